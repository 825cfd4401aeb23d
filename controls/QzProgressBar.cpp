/*
 * Holds a position in a range and asks for a repaint only when the bar would visibly move. The
 * setters store the value, invalidate where needed and call DoChange last. SetPosition compares
 * with FStep, so each change of the range or the width has to run UpdateStep. FLastDrawn is set
 * when SetPosition requests a repaint, not in Paint.
 */
#include "QzProgressBar.h"

#include <cstdlib>

#include "ControlLook.h"
#include "ControlProps.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"

void TQzProgressBar::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FSkin.Init(this);
  FSkin.SkinName = kDefaultSkinName;
  FControlStyle << csOpaque;
  SetBounds(0, 0, 200, 16);
  ResolveSkin();
  UpdateStep();
}

void TQzProgressBar::ResolveSkin() { ResolveSkinPartOf(FSkin, this); }

void TQzProgressBar::SetSkinName(const UnicodeString& Value) {
  if (FSkin.SetSkinName(Value)) ResolveSkin();
}

void TQzProgressBar::UpdateStep() {
  int w = ClientWidth();
  // Integer division: a range of 1000 over 200 pixels gives 5, while 100 over 200 gives 0 and is
  // raised to 1. The absolute value is needed because Min may lie above Max.
  FStep = w > 0 ? std::abs(FMax - FMin) / w : 0;
  if (FStep == 0) FStep = 1;
}

void TQzProgressBar::Resize() {
  inherited::Resize();
  UpdateStep();
  Invalidate();
}

void TQzProgressBar::SetMax(int Value) {
  // Corrected before the comparison: with Min 0, a Value of -5 becomes 1.
  if (Value <= FMin) Value = FMin + 1;
  if (Value == FMax) return;
  FMax = Value;
  if (FPosition > Value) FPosition = Value;
  UpdateStep();
  Invalidate();
  DoChange();
}

void TQzProgressBar::SetMin(int Value) {
  if (Value == FMin) return;
  FMin = Value;
  if (FPosition < Value) FPosition = Value;
  UpdateStep();
  Invalidate();
  DoChange();
}

void TQzProgressBar::SetPosition(int Value) {
  if (Value < FMin) Value = FMin;
  if (Value > FMax) Value = FMax;
  if (Value == FPosition) return;
  // Stored even when no repaint follows: with FStep 5 and FLastDrawn 10, 11 to 14 only change the
  // field and fire OnChange, and 15 repaints.
  FPosition = Value;
  // Many small steps (a converter reports thousands) would repaint the same pixels.
  if (Value == 0 || Value == FMax || std::abs(Value - FLastDrawn) >= FStep) {
    FLastDrawn = Value;
    Invalidate();
  }
  DoChange();
}

void TQzProgressBar::SetShowPercent(bool Value) {
  if (Value == FShowPercent) return;
  FShowPercent = Value;
  Invalidate();
}

void TQzProgressBar::SetTransparent(bool Value) {
  if (SetTransparentStyle(FTransparent, Value, FControlStyle)) Invalidate();
}

void TQzProgressBar::DoChange() {
  if (OnChange) OnChange(this);
}

void TQzProgressBar::Paint() {
  Canvas()->SetFont(Font());
  DrawSkinProgressPart(Canvas(), ClientRect(), FSkin.Part, FPosition, FMin, FMax, FShowPercent);
}

RW_REGISTER(TQzProgressBar) {
  PublishControlProps(b);
  b.prop(L"SkinName", &TQzProgressBar::SkinName, &TQzProgressBar::SetSkinName)
      .stored(&TQzProgressBar::IsSkinNameStored);
  b.prop(L"Max", &TQzProgressBar::Max, &TQzProgressBar::SetMax).def();
  b.prop(L"Min", &TQzProgressBar::Min, &TQzProgressBar::SetMin).def();
  // SetPosition clamps at once, so a Position of 500 applied while Max is still 100 ends as 100;
  // Max has to be set first.
  b.prop(L"Position", &TQzProgressBar::Position, &TQzProgressBar::SetPosition);
  b.prop(L"Transparent", &TQzProgressBar::Transparent, &TQzProgressBar::SetTransparent).def();
  b.prop(L"ShowPercent", &TQzProgressBar::ShowPercent, &TQzProgressBar::SetShowPercent).def();
  b.prop(L"OnChange", &TQzProgressBar::OnChange, &TQzProgressBar::OnChange);
  b.message(CM_SKINCHANGED, &TQzProgressBar::CMSkinChanged);
}
