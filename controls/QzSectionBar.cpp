/*
 * Shows two values on one bar: Sec1 grows from the left end, Sec2 from the right, and both share
 * the range Max. Skin part 0 is the background, 1 and 3 are the marks, 2 and 4 the fills leading
 * to them. The fields keep what code sets; DrawnSec1 and DrawnSec2 bring them into range for the
 * geometry, which painting and hit testing both use. Mouse handlers turn pixels back into values
 * and go through the setters, which fire the changing events, while the changed events come on
 * release of the button.
 */
#include "QzSectionBar.h"

#include <algorithm>
#include <climits>

#include "ControlLook.h"
#include "ControlProps.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "cursors.h"

namespace {

bool InRect(const TRect& R, int X, int Y) {
  const POINT p{X, Y};
  // PtInRect leaves out the right and bottom edges, and an empty rectangle contains no point, so a
  // mark without a skin part is never hit.
  return PtInRect(&R, p) != 0;
}

int RoundInt(Extended V) { return int(Round(V)); }

// A dragged value: at most Limit (Max less the other value), at least 0. Counted in 64
// bits, since values set in code are not checked.
int DragValue(Extended V, int64_t Limit) {
  // V is clamped before rounding so that the result fits 64 bits. The lower bound is applied last:
  // with Max 100 and the other value at 120, Limit is -20 and the result is 0.
  int64_t v = std::min<int64_t>(Round(std::clamp<Extended>(V, INT64_MIN / 2, INT64_MAX / 2)), Limit);
  return int(std::clamp<int64_t>(v, 0, INT_MAX));
}

}  // namespace

RW_REGISTER(TQzSectionBar) {
  b.prop(L"SkinName", &TQzSectionBar::SkinName, &TQzSectionBar::SetSkinName).stored(&TQzSectionBar::IsSkinNameStored);
  b.prop(L"Max", &TQzSectionBar::Max, &TQzSectionBar::SetMax).def();
  b.prop(L"Sec1", &TQzSectionBar::Sec1, &TQzSectionBar::SetSec1).def();
  b.prop(L"Sec2", &TQzSectionBar::Sec2, &TQzSectionBar::SetSec2).def();
  b.prop(L"Transparent", &TQzSectionBar::Transparent, &TQzSectionBar::SetTransparent).def();
  b.prop(L"Enabled", &TQzSectionBar::Enabled, &TQzSectionBar::SetEnabled).def();
  b.prop(L"OnSec1Changed", &TQzSectionBar::OnSec1Changed, &TQzSectionBar::OnSec1Changed);
  b.prop(L"OnSec2Changed", &TQzSectionBar::OnSec2Changed, &TQzSectionBar::OnSec2Changed);
  b.prop(L"OnSec1Changing", &TQzSectionBar::OnSec1Changing, &TQzSectionBar::OnSec1Changing);
  b.prop(L"OnSec2Changing", &TQzSectionBar::OnSec2Changing, &TQzSectionBar::OnSec2Changing);
  // What the forms set of the inherited control.
  b.prop(L"Align", &TQzSectionBar::Align, &TQzSectionBar::SetAlign).def();
  b.prop(L"DragCursor", &TQzSectionBar::DragCursor, &TQzSectionBar::SetDragCursor)
      .type(TCursorTypeInfo())
      .def();
  b.prop(L"DragKind", &TQzSectionBar::DragKind, &TQzSectionBar::SetDragKind).def();
  b.prop(L"DragMode", &TQzSectionBar::DragMode, &TQzSectionBar::SetDragMode).def();
  b.prop(L"Font", &TQzSectionBar::Font, &TQzSectionBar::SetFont);
  b.prop(L"ParentFont", &TQzSectionBar::ParentFont, &TQzSectionBar::SetParentFont).def();
  b.prop(L"ParentShowHint", &TQzSectionBar::ParentShowHint, &TQzSectionBar::SetParentShowHint).def();
  b.prop(L"ShowHint", &TQzSectionBar::ShowHint, &TQzSectionBar::SetShowHint).def();
  b.prop(L"Visible", &TQzSectionBar::Visible, &TQzSectionBar::SetVisible).def();
  PublishMouseDragEvents(b);
  b.message(WM_SIZE, &TQzSectionBar::WMSize);
  b.message(CM_MOUSELEAVE, &TQzSectionBar::CMMouseLeave2);
  b.message(CM_SKINCHANGED, &TQzSectionBar::CMSkinChanged);
}

void TQzSectionBar::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // Transparent: csOpaque stays off.
  FControlStyle >> csOpaque;
  ResolveSkin();
  SetBounds(0, 0, 200, 16);
}

// ---------------------------------------------------------------------------------------
// Skin.

void TQzSectionBar::ResolveSkin() {
  // An entry is null without an engine or when the part is not found; geometry and painting test
  // for that.
  for (int id = 0; id < 5; ++id) FParts[id] = SkinEngine ? SkinEngine->FindSkinPart(FSkinName, id) : nullptr;
  Invalidate();
}

void TQzSectionBar::SetSkinName(const UnicodeString& Value) {
  if (Value == FSkinName) return;
  FSkinName = Value;
  ResolveSkin();
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// Values.

void TQzSectionBar::SetSec1(int Value) {
  if (Value == FSec1) return;
  FSec1 = Value;
  Invalidate();
  // Fires for values set in code as well as for drags. It comes last because the handler may free
  // the bar.
  DoSec1Changing();
}

void TQzSectionBar::SetSec2(int Value) {
  if (Value == FSec2) return;
  FSec2 = Value;
  Invalidate();
  DoSec2Changing();
}

void TQzSectionBar::SetMax(int Value) {
  if (Value == FMax) return;
  // Sec1 and Sec2 stay as they are: with Sec1 80 and Max lowered to 50 the mark is drawn at 50,
  // and it returns to 80 when Max is raised again.
  FMax = Value;
  Invalidate();
}

void TQzSectionBar::SetTransparent(bool Value) {
  if (SetTransparentStyle(FTransparent, Value, FControlStyle)) Invalidate();
}

void TQzSectionBar::DoSec1Changed() {
  if (OnSec1Changed) OnSec1Changed(this);
}
void TQzSectionBar::DoSec2Changed() {
  if (OnSec2Changed) OnSec2Changed(this);
}
void TQzSectionBar::DoSec1Changing() {
  if (OnSec1Changing) OnSec1Changing(this);
}
void TQzSectionBar::DoSec2Changing() {
  if (OnSec2Changing) OnSec2Changing(this);
}

void TQzSectionBar::SetFlag(bool& Flag, bool Value) {
  if (Flag == Value) return;
  Flag = Value;
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// Geometry.

int TQzSectionBar::MarkWidth(int Id) const { return FParts[Id] ? FParts[Id]->Position->Width : 0; }
int TQzSectionBar::MarkHeight(int Id) const { return FParts[Id] ? FParts[Id]->Position->Height : 0; }
int TQzSectionBar::MarkTop(int Id) const { return FParts[Id] ? FParts[Id]->Position->Y : 0; }

// Both mark widths are taken off, so the marks can touch but not overlap: a width of 200 with
// marks of 10 leaves 180 pixels for the whole range.
int TQzSectionBar::Travel() { return Width() - MarkWidth(1) - MarkWidth(3); }

// Guards the divisions by FMax and by Travel() in the geometry, painting and mouse code.
bool TQzSectionBar::HasScale() { return FMax > 0 && Travel() > 0; }

int TQzSectionBar::DrawnSec1() const { return std::clamp(FSec1, 0, std::max(FMax, 0)); }

// Sec1 takes precedence: with Max 100, Sec1 70 and Sec2 50, this gives 30. The upper bound cannot
// be negative, as std::clamp requires.
int TQzSectionBar::DrawnSec2() const { return std::clamp(FSec2, 0, std::max(FMax, 0) - DrawnSec1()); }

TRect TQzSectionBar::Sec1Rect() {
  if (!FParts[1] || !HasScale()) return TRect{};
  // With a width of 200, marks of 10, Max 100 and Sec1 25, left is 180 * 0.25 = 45 and the mark
  // covers 45 to 55.
  const int left = RoundInt(Extended(Travel()) * (Extended(DrawnSec1()) / Extended(FMax)));
  const int top = ClientRect().top + MarkTop(1);
  return TRect{left, top, left + MarkWidth(1), top + MarkHeight(1)};
}

TRect TQzSectionBar::Sec2Rect() {
  if (!FParts[3] || !HasScale()) return TRect{};
  // Measured from the right end: in the same bar Sec2 25 gives right = 200 - 45 = 155. With Sec2
  // 75 the mark covers 55 to 65 and just touches the first one.
  const int right = RoundInt(Extended(Width()) - Extended(Travel()) * (Extended(DrawnSec2()) / Extended(FMax)));
  const int top = ClientRect().top + MarkTop(3);
  return TRect{right - MarkWidth(3), top, right, top + MarkHeight(3)};
}

// ---------------------------------------------------------------------------------------
// Painting.

void TQzSectionBar::Paint() {
  const bool enabled = Enabled();
  if (TSkinItemPart* bg = FParts[0]) {
    TSkinItemState* s = GetPartState(bg, enabled ? 0 : 1);
    TSkinItemPos* p = bg->Position.get();
    const TRect r{p->X, p->Y, ClientWidth() + p->X - p->X2, (s ? s->GetHeight() : 0) + p->Y - p->Y2};
    DrawSkinState(s, Canvas(), r);
  }
  // Without a scale only the background is drawn.
  if (!HasScale()) return;
  const Extended travel = Travel();
  if (FParts[2] && FParts[1]) {
    TRect fill = ClientRect();
    // The fill ends at the middle of the mark, 5 + 45 = 50 in the example, and the mark drawn
    // afterwards covers its edge.
    fill.right = RoundInt(MarkWidth(1) / 2 + travel * (Extended(DrawnSec1()) / Extended(FMax)));
    DrawSkinState(GetPartState(FParts[2], enabled ? 0 : 1), Canvas(), fill);
    DrawSkinState(SelectPartStateNoFocus(FParts[1], enabled, FSec1Hot, FSec1Down), Canvas(), Sec1Rect());
  }
  if (FParts[4] && FParts[3]) {
    TRect fill = ClientRect();
    fill.left = RoundInt(Extended(Width() - MarkWidth(3) / 2) - travel * (Extended(DrawnSec2()) / Extended(FMax)));
    DrawSkinState(GetPartState(FParts[4], enabled ? 0 : 1), Canvas(), fill);
    DrawSkinState(SelectPartStateNoFocus(FParts[3], enabled, FSec2Hot, FSec2Down), Canvas(), Sec2Rect());
  }
}

// ---------------------------------------------------------------------------------------
// Mouse.

void TQzSectionBar::JumpSec1(int X) {
  if (!HasScale()) return;
  // The distance that centres the mark on X. In the example bar a click at 95 gives 95 - 5 - 45 =
  // 45 pixels, worth 25, so Sec1 goes from 25 to 50.
  const int d = X - MarkWidth(1) / 2 - Sec1Rect().left;
  SetSec1(DragValue(Extended(d) * FMax / Travel() + DrawnSec1(), int64_t(FMax) - FSec2));
}

void TQzSectionBar::JumpSec2(int X) {
  if (!HasScale()) return;
  const int d = X - MarkWidth(3) / 2 - Sec2Rect().left;
  // Subtracted, because moving left makes Sec2 larger.
  SetSec2(DragValue(DrawnSec2() - Extended(d) * FMax / Travel(), int64_t(FMax) - FSec1));
}

void TQzSectionBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The inherited call and the changing events run handlers that may free the bar, so watch is
  // asked before members are touched again.
  TControlWatch watch(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!watch.Alive() || !HasScale()) return;
  const TRect r1 = Sec1Rect(), r2 = Sec2Rect();
  if (InRect(r1, X, Y)) {
    SetFlag(FSec1Down, true);
  } else if (InRect(r2, X, Y)) {
    SetFlag(FSec2Down, true);
  } else if (X < r1.right + (r2.left - r1.right) / 2) {
    JumpSec1(X);
    if (!watch.Alive()) return;
    SetFlag(FSec1Down, true);
  } else {
    JumpSec2(X);
    if (!watch.Alive()) return;
    SetFlag(FSec2Down, true);
  }
  FDragStartX = X;
  // Taken after a jump, so the drag goes on from the new value.
  FDragStartSec1 = FSec1;
  FDragStartSec2 = FSec2;
}

void TQzSectionBar::MouseMove(TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseMove(Shift, X, Y);
  if (!watch.Alive()) return;
  SetFlag(FSec1Hot, InRect(Sec1Rect(), X, Y));
  SetFlag(FSec2Hot, InRect(Sec2Rect(), X, Y));
  if ((!FSec1Down && !FSec2Down) || !HasScale()) return;
  const Extended travel = Travel();
  if (FSec1Down) {
    // Counted from the start of the drag, not from the last move, so rounding errors do not add
    // up. With 180 pixels of travel and Max 100, 36 pixels to the right add 20.
    SetSec1(DragValue(Round(Extended(X - FDragStartX) / travel * FMax) + Extended(FDragStartSec1),
                      int64_t(FMax) - FSec2));
  } else {
    SetSec2(DragValue(Round(Extended(FDragStartX - X) / travel * FMax) + Extended(FDragStartSec2),
                      int64_t(FMax) - FSec1));
  }
}

void TQzSectionBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseUp(Button, Shift, X, Y);
  if (!watch.Alive()) return;
  if (FSec1Down) {
    // Cleared before the event, whose handler may free the bar. The event also comes when the
    // value did not change, as after a plain click on the mark.
    SetFlag(FSec1Down, false);
    DoSec1Changed();
  } else if (FSec2Down) {
    SetFlag(FSec2Down, false);
    DoSec2Changed();
  }
}

void TQzSectionBar::WMSize(TWMSize& Message) {
  RW_INHERITED(Message);
  // Both marks depend on the width, so the whole bar is repainted.
  Invalidate();
}

void TQzSectionBar::CMMouseLeave2(TCMMouseEnterLeave& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive()) return;
  // Leaving ends a drag without a changed event.
  SetFlag(FSec1Down, false);
  SetFlag(FSec1Hot, false);
  SetFlag(FSec2Down, false);
  SetFlag(FSec2Hot, false);
}
