// How the skinned controls take their look: the bound skin part, and the opaque style that
// follows their Transparent setting.
#pragma once

#include "ControlSkinPart.h"
#include "SkinModel.h"
#include "controls.h"

// Resolves Skin and applies its part to Control, whose transparency then follows the part's;
// without a part the control keeps its bounds and transparency (and draws as the system's
// control). Repaints. C has SetTransparent(bool).
template <class C>
void ResolveSkinPartOf(TControlSkinPart& Skin, C* Control) {
  Skin.ResolvePart();
  if (Skin.Part) {
    Skin.ApplyToControl(Control);
    Control->SetTransparent(TSkinItemPart::IsTransparent(Skin.Part));
  }
  Control->Invalidate();
}

// Field := Transparent; a transparent control leaves csOpaque out of Style so that its parent
// paints behind it. True when Field changed (nothing is touched otherwise).
inline bool SetTransparentStyle(bool& Field, bool Transparent, TControlStyle& Style) {
  if (Field == Transparent) return false;
  Field = Transparent;
  if (Transparent)
    Style >> csOpaque;
  else
    Style << csOpaque;
  return true;
}

// A skinned control whose part is looked up again (ResolveSkin) whenever the skin changes.
// The class registers CMSkinChanged for CM_SKINCHANGED in its own message table.
template <class Base>
class TSkinFollowing : public Base {
  RW_TEMPLATE_CLASS(TSkinFollowing, Base)
protected:
  // Binds the control to its skin again and repaints.
  virtual void ResolveSkin() = 0;
  void CMSkinChanged(TMessage& Message) {
    RW_INHERITED(Message);
    ResolveSkin();
  }
};

// ... and also once its form has loaded it.
template <class Base>
class TSkinResolved : public TSkinFollowing<Base> {
  RW_TEMPLATE_CLASS(TSkinResolved, TSkinFollowing<Base>)
protected:
  void Loaded() override {
    inherited::Loaded();
    this->ResolveSkin();
  }
};
