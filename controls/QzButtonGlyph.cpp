/*
 * Keeps a button's glyph as either an owned picture or the skin's glyph part, with the picture
 * taking precedence when it holds a graphic. Init must run before Assign, which repaints through
 * the bound control.
 */
#include "QzButtonGlyph.h"

#include "QzCommon.h"

void TQzButtonGlyph::Init(TControl* AControl, TNotifyEvent OnChange) {
  FControl = AControl;
  FOnChange = OnChange;
  Skin.Init(AControl);
  Make();
}

void TQzButtonGlyph::Done() {
  Skin.Done();
  FreeAndNil(FPicture);
}

void TQzButtonGlyph::Make() {
  // An existing picture is kept, so Assign can call this every time and gets a new object only
  // after the old one was dropped.
  if (FPicture) return;
  FPicture = Create<TPicture>();
  FPicture->SetOwnerObject(FControl);
  FPicture->OnChange = FOnChange;
}

void TQzButtonGlyph::Assign(TPicture* Value) {
  TGraphic* g = Value ? Value->Graphic() : nullptr;
  if (g && !g->Empty()) {
    Make();
    FPicture->Assign(Value);
    return;
  }
  if (FPicture) {
    FPicture->SetGraphic(nullptr);
    if (!FControl->ComponentState().Contains(csDesigning)) FreeAndNil(FPicture);
  }
  FControl->Invalidate();
}

TGraphic* TQzButtonGlyph::Graphic() const {
  TGraphic* g = FPicture ? FPicture->Graphic() : nullptr;
  // A picture object without a graphic counts as no picture, which lets Size fall through to the
  // skin part.
  return g && !g->Empty() ? g : nullptr;
}

SIZE TQzButtonGlyph::Size() const {
  SIZE s{0, 0};
  if (TGraphic* g = Graphic()) {
    if (auto* icon = dynamic_cast<TIcon*>(g))
      GetIconSize(icon->Handle(), s);
    else
      s = SIZE{FPicture->Width(), FPicture->Height()};
    return s;
  }
  if (TSkinItemState* st = TSkinItemPart::GetPartState(Skin.Part, 0))
    s = SIZE{st->GetWidth(), st->GetHeight()};
  return s;
}
