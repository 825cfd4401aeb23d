/*
 * Splits a control's skin text into a name and part number, looks them up in the global engine and
 * passes the state being drawn to an animator; a new name leaves the old pointer in place until
 * the caller resolves again.
 */
#include "ControlSkinPart.h"

#include "QzSkinEngine.h"
#include "controls.h"

bool TControlSkinItem::SetSkinName(const UnicodeString& Value) {
  UnicodeString name;
  int id = 0;
  ParseSkinName(Value, name, id);  // no name: nothing bound
  // Only the parsed name counts: with the name Button bound, Button(2) yields Button again and
  // returns false.
  if (name == SkinName) return false;
  SkinName = name;
  return true;
}

void TControlSkinItem::Resolve() { Item = SkinEngine ? SkinEngine->FindSkinItem(SkinName) : nullptr; }

void TControlSkinPart::Init(TControl* AControl) {
  SkinName.clear();
  PartIndex = 0;
  Part = nullptr;
  Control = AControl;
}

void TControlSkinPart::Done() { Animator.reset(); }

bool TControlSkinPart::SetSkinName(const UnicodeString& Value) {
  if (Value == GetSkinName()) return false;
  ParseSkinName(Value, SkinName, PartIndex);
  return true;
}

void TControlSkinPart::AssignChoice(const TControlSkinPart& Source) {
  SkinName = Source.SkinName;
  PartIndex = Source.PartIndex;
  Part = Source.Part;
}

void TControlSkinPart::ResolvePart() {
  Part = SkinEngine ? SkinEngine->FindSkinPart(SkinName, PartIndex) : nullptr;
  if (Control) Control->Invalidate();
}

void TControlSkinPart::ApplyToControl(TControl* AControl) const {
  if (Part) TSkinItemPart::ApplyToControl(Part, AControl);
}

void TControlSkinPart::SetState(TSkinItemState* State, bool Active) {
  // The first call hands Active to the constructor; later, a null State leaves the active flag
  // alone but still reaches the animator.
  if (!Animator)
    Animator.reset(Create<TControlSkinFrameAnimator>(Control, Active));
  else if (State)
    Animator->SetActive(Active);
  Animator->SetState(State);
}
