/*
 * Draws a horizontal slider from four skin parts and turns mouse movement into values between Min
 * and Max. PartRect maps values to pixels, and ThumbPosFromX and CutPosFromX run that mapping
 * backwards for the mouse. Position and the cut marks go through setters that limit the value,
 * raise the matching event and invalidate; Paint later draws from the stored fields. The mouse
 * handlers set hover and drag flags, which choose the drawn state and tell MouseMove what to drag.
 * Event handlers may free the control, so a TControlWatch is asked before members are touched
 * again.
 */
#include "QzTrackBar.h"

#include <algorithm>
#include <climits>

#include "ControlProps.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"

namespace {

TSkinItemPos* PosOf(TSkinItemPart* Part) { return Part ? Part->Position.get() : nullptr; }

// PtInRect leaves out the right and bottom edges, and an empty rectangle contains no point, so a
// part without room is never hit.
bool InRect(const TRect& R, int X, int Y) {
  const POINT p{X, Y};
  return PtInRect(&R, p) != 0;
}

// Products are formed as integers (64-bit: values from a file may be large), the division
// in floating point.
int64_t RoundDiv(int64_t Numerator, int64_t Denominator) {
  return Round(Extended(Numerator) / Extended(Denominator));
}

// A mouse x near an edge can map past the int range when Min and Max are far apart. Holding the
// result at the limit keeps its sign, so the setter stops at the near end and not at the opposite
// one.
int ToInt(int64_t V) { return int(std::clamp<int64_t>(V, INT_MIN, INT_MAX)); }

}  // namespace

RW_REGISTER(TQzVideoTrackBar) {
  b.prop(L"SkinName", &TQzVideoTrackBar::SkinName, &TQzVideoTrackBar::SetSkinName)
      .stored(&TQzVideoTrackBar::IsSkinNameStored);
  b.prop(L"Min", &TQzVideoTrackBar::Min, &TQzVideoTrackBar::SetMin).def();
  b.prop(L"Max", &TQzVideoTrackBar::Max, &TQzVideoTrackBar::SetMax).def();
  b.prop(L"Position", &TQzVideoTrackBar::Position, &TQzVideoTrackBar::SetPosition).def();
  b.prop(L"SlideVisible", &TQzVideoTrackBar::SlideVisible, &TQzVideoTrackBar::SetSlideVisible).def();
  b.prop(L"CutRangeSlide", &TQzVideoTrackBar::CutRangeSlide, &TQzVideoTrackBar::SetCutRangeSlide).def();
  b.prop(L"ShowCuts", &TQzVideoTrackBar::ShowCuts, &TQzVideoTrackBar::SetShowCuts).def();
  b.prop(L"CutStartPos", &TQzVideoTrackBar::CutStartPos, &TQzVideoTrackBar::SetCutStartPos).def();
  b.prop(L"CutEndPos", &TQzVideoTrackBar::CutEndPos, &TQzVideoTrackBar::SetCutEndPos).def();
  b.prop(L"CutRangeColor", &TQzVideoTrackBar::CutRangeColor, &TQzVideoTrackBar::SetCutRangeColor)
      .type(TColorTypeInfo())
      .def();
  b.prop(L"ShowTicks", &TQzVideoTrackBar::ShowTicks, &TQzVideoTrackBar::SetShowTicks).def();
  b.prop(L"TickStyle", &TQzVideoTrackBar::TickStyle, &TQzVideoTrackBar::SetTickStyle).def();
  b.prop(L"TickColor", &TQzVideoTrackBar::TickColor, &TQzVideoTrackBar::SetTickColor)
      .type(TColorTypeInfo())
      .def();
  b.prop(L"TickStep", &TQzVideoTrackBar::TickStep, &TQzVideoTrackBar::SetTickStep).def();
  b.prop(L"OnDrawTick", &TQzVideoTrackBar::OnDrawTick, &TQzVideoTrackBar::OnDrawTick);
  b.prop(L"OnChanging", &TQzVideoTrackBar::OnChanging, &TQzVideoTrackBar::OnChanging);
  b.prop(L"OnChange", &TQzVideoTrackBar::OnChange, &TQzVideoTrackBar::OnChange);
  b.prop(L"OnCutRangeChanging", &TQzVideoTrackBar::OnCutRangeChanging, &TQzVideoTrackBar::OnCutRangeChanging);
  b.prop(L"OnCutRangeChange", &TQzVideoTrackBar::OnCutRangeChange, &TQzVideoTrackBar::OnCutRangeChange);
  b.prop(L"OnCutButtonDown", &TQzVideoTrackBar::OnCutButtonDown, &TQzVideoTrackBar::OnCutButtonDown);
  b.prop(L"OnCutButtonUp", &TQzVideoTrackBar::OnCutButtonUp, &TQzVideoTrackBar::OnCutButtonUp);
  b.prop(L"OnTrackButtonDown", &TQzVideoTrackBar::OnTrackButtonDown, &TQzVideoTrackBar::OnTrackButtonDown);
  b.prop(L"OnTrackButtonUp", &TQzVideoTrackBar::OnTrackButtonUp, &TQzVideoTrackBar::OnTrackButtonUp);
  // What the forms set of the inherited control.
  b.prop(L"Action", &TQzVideoTrackBar::Action, &TQzVideoTrackBar::SetAction);
  b.prop(L"Align", &TQzVideoTrackBar::Align, &TQzVideoTrackBar::SetAlign).def();
  b.prop(L"AutoSize", &TQzVideoTrackBar::AutoSize, &TQzVideoTrackBar::SetAutoSize).def();
  b.prop(L"Color", &TQzVideoTrackBar::Color, &TQzVideoTrackBar::SetColor).type(TColorTypeInfo());
  b.prop(L"Enabled", &TQzVideoTrackBar::Enabled, &TQzVideoTrackBar::SetEnabled).def();
  b.prop(L"Font", &TQzVideoTrackBar::Font, &TQzVideoTrackBar::SetFont);
  b.prop(L"ParentFont", &TQzVideoTrackBar::ParentFont, &TQzVideoTrackBar::SetParentFont).def();
  b.prop(L"ParentShowHint", &TQzVideoTrackBar::ParentShowHint, &TQzVideoTrackBar::SetParentShowHint).def();
  b.prop(L"ShowHint", &TQzVideoTrackBar::ShowHint, &TQzVideoTrackBar::SetShowHint).def();
  b.prop(L"Visible", &TQzVideoTrackBar::Visible, &TQzVideoTrackBar::SetVisible).def();
  b.prop(L"OnClick", &TQzVideoTrackBar::OnClick, &TQzVideoTrackBar::OnClick);
  b.prop(L"OnDblClick", &TQzVideoTrackBar::OnDblClick, &TQzVideoTrackBar::OnDblClick);
  PublishMouseDragEvents(b);
  b.message(CM_MOUSELEAVE, &TQzVideoTrackBar::CMMouseLeave2);
  b.message(CM_SKINCHANGED, &TQzVideoTrackBar::CMSkinChanged);
}

void TQzVideoTrackBar::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  SetBounds(FLeft, FTop, 360, 24);
  ResolveSkin();
}

// ---------------------------------------------------------------------------------------
// Skin.

void TQzVideoTrackBar::ResolveSkin() {
  // The item must be resolved first, because the four part pointers are taken from it and have to
  // be fetched again whenever it changes.
  FSkin.Resolve();
  FTrackPart = TSkinItem::GetPartByIndex(FSkin.Item, 0);
  FThumbPart = TSkinItem::GetPartByIndex(FSkin.Item, 1);
  FCutStartPart = TSkinItem::GetPartByIndex(FSkin.Item, 2);
  FCutEndPart = TSkinItem::GetPartByIndex(FSkin.Item, 3);
  Invalidate();
}

void TQzVideoTrackBar::SetSkinName(const UnicodeString& Value) {
  if (FSkin.SetSkinName(Value)) ResolveSkin();
}

// ---------------------------------------------------------------------------------------
// Values.

void TQzVideoTrackBar::SetPosition(int Value) {
  Value = std::max(Value, FMin);
  Value = std::min(Value, FMax);
  if (FCutRangeSlide) {
    Value = std::max(Value, FCutStartPos);
    Value = std::min(Value, FCutEndPos);
  }
  // Setting the same value raises nothing. Other setters rely on this when they pass FPosition
  // back in only to have it held in new limits.
  if (Value == FPosition) return;
  FPosition = Value;
  TControlWatch watch(this);
  if (OnChanging) OnChanging(this);
  if (watch.Alive()) Invalidate();
}

void TQzVideoTrackBar::SetMin(int Value) {
  // A Min above Max is ignored, so the order matters when both move. To go from 0..100 to
  // 200..300, set Max to 300 first; setting Min to 200 first would have no effect.
  if (Value > FMax || Value == FMin) return;
  FMin = Value;
  if (FCutStartPos < Value) FCutStartPos = Value;
  TControlWatch watch(this);
  SetPosition(FPosition);
  if (watch.Alive()) Invalidate();
}

void TQzVideoTrackBar::SetMax(int Value) {
  if (Value < FMin || Value == FMax) return;
  FMax = Value;
  if (FCutEndPos > Value) FCutEndPos = Value;
  TControlWatch watch(this);
  SetPosition(FPosition);
  if (watch.Alive()) Invalidate();
}

void TQzVideoTrackBar::SetCutStartPos(int Value) {
  // A start past the end is stopped at the end, while one below Min is dropped. The end begins at
  // 0, so CutEndPos has to be set first: with Min 0 and both marks at 0, a start of 20 becomes 0
  // and nothing changes.
  Value = std::min(Value, FCutEndPos);
  if (Value < FMin || Value == FCutStartPos) return;
  FCutStartPos = Value;
  CutMoved(cpCutStart);
}

void TQzVideoTrackBar::SetCutEndPos(int Value) {
  Value = std::max(Value, FCutStartPos);
  if (Value > FMax || Value == FCutEndPos) return;
  FCutEndPos = Value;
  CutMoved(cpCutEnd);
}

void TQzVideoTrackBar::CutMoved(TCutPointer Which) {
  TControlWatch watch(this);
  // With CutRangeSlide on, the moved mark can push the position along, and OnChanging then fires
  // before OnCutRangeChanging. The new mark is already stored when either handler runs.
  SetPosition(FPosition);
  if (!watch.Alive()) return;
  if (OnCutRangeChanging) OnCutRangeChanging(this, Which);
  if (watch.Alive()) Invalidate();
}

void TQzVideoTrackBar::SetCutRangeSlide(bool Value) {
  if (Value == FCutRangeSlide) return;
  FCutRangeSlide = Value;
  SetPosition(FPosition);
}

void TQzVideoTrackBar::SetTickStep(int Value) {
  // DrawTicks takes a remainder by the step and advances its loop by it, so zero would divide by
  // zero and a negative step would never reach Max.
  if (Value <= 0 || Value == FTickStep) return;
  FTickStep = Value;
  Invalidate();
}

// Takes the field by reference, so hover and drag flags can be set on every mouse message and cost
// a repaint only when they change.
void TQzVideoTrackBar::SetFlag(bool& Flag, bool Value) {
  if (Flag == Value) return;
  Flag = Value;
  Invalidate();
}

void TQzVideoTrackBar::SetShowCuts(bool Value) { SetFlag(FShowCuts, Value); }
void TQzVideoTrackBar::SetShowTicks(bool Value) { SetFlag(FShowTicks, Value); }
void TQzVideoTrackBar::SetSlideVisible(bool Value) { SetFlag(FSlideVisible, Value); }

void TQzVideoTrackBar::SetCutRangeColor(TColor Value) {
  if (Value == FCutRangeColor) return;
  FCutRangeColor = Value;
  Invalidate();
}

void TQzVideoTrackBar::SetTickColor(TColor Value) {
  if (Value == FTickColor) return;
  FTickColor = Value;
  Invalidate();
}

void TQzVideoTrackBar::SetTickStyle(TTickStyle Value) {
  if (Value == FTickStyle) return;
  FTickStyle = Value;
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// Geometry.

int TQzVideoTrackBar::DrawnPosition() const { return std::clamp(FPosition, FMin, FMax); }

void TQzVideoTrackBar::DrawnCutRange(int& Start, int& End) const {
  Start = std::clamp(FCutStartPos, FMin, FMax);
  End = std::clamp(FCutEndPos, FMin, FMax);
  // Marks can be inverted after Min was raised and lowered again. With start 80 and end 60 in
  // 0..100, both are drawn at 60; the stored fields stay as they are.
  if (Start > End) Start = End;
}

int TQzVideoTrackBar::Travel(TSkinItemPart* Part) {
  TSkinItemPos* p = PosOf(Part);
  // A bar 360 wide with a part 20 wide and insets of 5 on both sides leaves 330 pixels. A part
  // without a position gives 0, which callers treat as no room.
  return p ? Width() - p->Width - p->X - p->X2 : 0;
}

// Turns a value into the part's rectangle. With Min 0, Max 100, travel 330, X 5 and width 20,
// value 50 gives left 50 * 330 / 100 + 5 = 170 and right 190.
TRect TQzVideoTrackBar::PartRect(TSkinItemPart* Part, int Value, bool InsetWhenEmptyRange) {
  TSkinItemPos* p = PosOf(Part);
  const int travel = Travel(Part);
  if (!p || travel <= 0) return TRect{};
  int left;
  // Equal limits would divide by zero, so the left edge is fixed here.
  if (FMax == FMin)
    left = InsetWhenEmptyRange ? p->X : 0;
  else
    left = int(RoundDiv((int64_t(Value) - FMin) * travel, int64_t(FMax) - FMin)) + p->X;
  return TRect{left, p->Y, left + p->Width, p->Y + p->Height};
}

TRect TQzVideoTrackBar::ThumbRect() { return PartRect(FThumbPart, DrawnPosition(), true); }

TRect TQzVideoTrackBar::CutStartRect() {
  int s, e;
  DrawnCutRange(s, e);
  return PartRect(FCutStartPart, s, false);
}

TRect TQzVideoTrackBar::CutEndRect() {
  int s, e;
  DrawnCutRange(s, e);
  return PartRect(FCutEndPart, e, false);
}

int TQzVideoTrackBar::ThumbPosFromX(int X) {
  if (X < 0) return FMin;
  if (X > Width()) return FMax;
  const int64_t span = int64_t(FMax) - FMin;
  // Without a thumb the pointer itself is the position, measured across the width less one pixel
  // at either side. On a bar 102 wide, x 51 in 0..100 gives 50.
  if (!FThumbPart) {
    const int room = Width() - 2;
    if (room <= 0) return FMin;
    return ToInt(RoundDiv((int64_t(X) - 1) * span, room) + FMin);
  }
  const int travel = Travel(FThumbPart);
  if (travel <= 0) return FMin;
  TSkinItemPos* p = PosOf(FThumbPart);
  // Half the width is taken off to put the thumb's centre under the pointer. With the numbers from
  // PartRect, x 180 gives (180 - 5 - 10) * 100 / 330 = 50, the value whose thumb spans 170 to 190.
  return ToInt(RoundDiv((int64_t(X) - p->X - p->Width / 2) * span, travel) + FMin);
}

int TQzVideoTrackBar::CutPosFromX(TSkinItemPart* Part, int X) {
  if (X < 0) return FMin;
  if (X > Width()) return FMax;
  const int travel = Travel(Part);
  if (travel <= 0) return FMin;
  // Unlike the thumb, a mark is placed by its left edge: x 170 with X 5 and travel 330 gives 50.
  return ToInt(RoundDiv((int64_t(X) - PosOf(Part)->X) * (int64_t(FMax) - FMin), travel) + FMin);
}

// ---------------------------------------------------------------------------------------
// Painting.

void TQzVideoTrackBar::Paint() {
  // The order decides what lies on top: ticks over the track, then the thumb, and the cut marks
  // last.
  DrawTrack();
  DrawTicks();
  DrawThumb();
  DrawCuts();
}

void TQzVideoTrackBar::DrawTrack() {
  TSkinItemState* empty = GetPartState(FTrackPart, 0);
  TSkinItemState* filled = GetPartState(FTrackPart, 1);
  TRect r = ClientRect();
  if (empty && filled) {
    TSkinItemPos* p = PosOf(FTrackPart);
    r.top += p->Y;
    r.left += p->X;
    r.right -= p->X2;
    if (p->Height > 0) r.bottom = r.top + p->Height;
    DrawSkinProgress(Canvas(), r, empty, filled, DrawnPosition(), FMin, FMax, false);
  } else {
    DrawSkinProgressPart(Canvas(), r, FTrackPart, DrawnPosition(), FMin, FMax, false);
  }
}

void TQzVideoTrackBar::DrawTicks() {
  if (!FShowTicks || !FTrackPart || FMax < FMin) return;
  TSkinItemPos* p = PosOf(FTrackPart);
  int top, length;
  // Ticks go into the first strip found: above the track, below it, or beyond its height, and
  // failing those over the height of its first state. A top inset of 6 gives top 0 and length 5,
  // which leaves one row clear before the track.
  if (p->Y > 0) {
    top = 0;
    length = p->Y - 1;
  } else if (p->Y2 > 0) {
    length = p->Y2 - 1;
    top = Height() - length;
  } else if (p->Height > 0) {
    top = p->Height;
    length = Height() - p->Height - 2;
  } else {
    top = 2;
    TSkinItemState* s0 = GetPartState(FTrackPart, 0);
    length = (s0 ? s0->GetHeight() : 0) - 2;
  }
  const int64_t span = int64_t(FMax) - FMin;
  // One pixel is taken off so that Max falls on the last column inside the right inset: width 360
  // and insets of 5 give 349, and 5 + 349 = 354. Equal limits use scale 0, which puts their one
  // possible tick at the left inset.
  const Extended scale = span == 0 ? 0 : Extended(Width() - p->X - p->X2 - 1) / Extended(span);
  Canvas()->Pen()->SetColor(FTickColor);
  // Only the multiples of the step, counted in 64 bits: a Max at the top of the integer
  // range must not wrap the loop around.
  int64_t first = FMin - (int64_t(FMin) % FTickStep);
  // C++ remainders take the sign of the dividend, so the rounded value is below Min only for a
  // positive Min. Min 5 with step 10 gives 0 and then 10; Min -5 gives 0 directly.
  if (first < FMin) first += FTickStep;
  TControlWatch watch(this);
  for (int64_t v = first; v <= FMax; v += FTickStep) {
    const int x = p->X + int(Trunc(Extended(v - FMin) * scale));
    const TPoint at{x, top};
    // A false from the owner-draw handler suppresses the standard line. The handler may also have
    // freed the control, so the watch is asked on both paths.
    if (FTickStyle == tkOwnerDraw && !DoDrawTick(at, length, int(v))) {
      if (!watch.Alive()) return;
      continue;
    }
    if (!watch.Alive()) return;
    Canvas()->MoveTo(x, top);
    Canvas()->LineTo(x, top + length);
  }
}

bool TQzVideoTrackBar::DoDrawTick(const TPoint& Location, int AMaxTickHeight, int Index) {
  if (!OnDrawTick) return true;
  return OnDrawTick(this, Location, AMaxTickHeight, Index);
}

void TQzVideoTrackBar::DrawThumb() {
  if (!FSlideVisible || !FThumbPart) return;
  const TRect r = ThumbRect();
  if (IsRectEmpty(&r)) return;
  DrawSkinState(SelectPartStateNoFocus(FThumbPart, Enabled(), FThumbHot, FTracking), Canvas(), r);
}

void TQzVideoTrackBar::DrawCuts() {
  if (!FShowCuts || !FCutStartPart || !FCutEndPart) return;
  int start, end;
  DrawnCutRange(start, end);
  // Draws one mark and returns its rectangle for the joining line; an empty rectangle means it had
  // no room.
  auto mark = [&](TSkinItemPart* Part, int Value, bool Hot, bool Down) {
    TSkinItemPos* p = PosOf(Part);
    const int travel = Travel(Part);
    if (travel <= 0) return TRect{};
    int left = p->X;
    if (FMax != FMin)
      left += int(Round(Extended(int64_t(Value) - FMin) * (Extended(travel) / Extended(int64_t(FMax) - FMin))));
    const TRect r{left, p->Y, left + p->Width, p->Y + p->Height};
    DrawSkinState(SelectPartStateNoFocus(Part, Enabled(), Hot, Down), Canvas(), r);
    return r;
  };
  const TRect s = mark(FCutStartPart, start, FCutStartHot, FCutStartDown);
  const TRect e = mark(FCutEndPart, end, FCutEndHot, FCutEndDown);
  // The line is left out when the marks span the whole of Min to Max. This test reads the stored
  // marks, not the clamped ones.
  if (FCutRangeColor == clNone || (FCutStartPos == FMin && FCutEndPos == FMax)) return;
  // The line joins the marks left to right; marks that touch or overlap have none.
  if (IsRectEmpty(&s) || IsRectEmpty(&e) || e.left <= s.right) return;
  Canvas()->Pen()->SetColor(FCutRangeColor);
  Canvas()->MoveTo(s.right, s.top + (s.bottom - s.top) / 2);
  Canvas()->LineTo(e.left, e.top + (e.bottom - e.top) / 2);
}

// ---------------------------------------------------------------------------------------
// Mouse.

void TQzVideoTrackBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!watch.Alive()) return;
  // Where parts overlap, the first test wins: thumb, start mark, end mark, then the bare track.
  if (InRect(ThumbRect(), X, Y)) {
    SetFlag(FTracking, true);
    if (OnTrackButtonDown) OnTrackButtonDown(this);
  } else if (InRect(CutStartRect(), X, Y)) {
    SetFlag(FCutStartDown, true);
    FSavedCutStart = FCutStartPos;
    if (OnCutButtonDown) OnCutButtonDown(this);
  } else if (InRect(CutEndRect(), X, Y)) {
    SetFlag(FCutEndDown, true);
    FSavedCutEnd = FCutEndPos;
    if (OnCutButtonDown) OnCutButtonDown(this);
  } else if (FSlideVisible) {
    // A press on the bare track jumps there and starts a thumb drag, so later moves carry on from
    // that point.
    SetFlag(FThumbHot, true);
    SetFlag(FTracking, true);
    if (OnTrackButtonDown) OnTrackButtonDown(this);
    if (watch.Alive()) SetPosition(ThumbPosFromX(X));
  }
}

void TQzVideoTrackBar::MouseMove(TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  if (FTracking) {
    // The position moves before the hover test below, so FThumbHot is judged against the thumb's
    // new place.
    SetPosition(ThumbPosFromX(X));
    if (!watch.Alive()) return;
  }
  SetFlag(FThumbHot, InRect(ThumbRect(), X, Y));
  SetFlag(FCutStartHot, InRect(CutStartRect(), X, Y));
  SetFlag(FCutEndHot, InRect(CutEndRect(), X, Y));
  if (FCutStartDown) {
    SetCutStartPos(CutPosFromX(FCutStartPart, X));
    if (!watch.Alive()) return;
  }
  if (FCutEndDown) {
    SetCutEndPos(CutPosFromX(FCutEndPart, X));
    if (!watch.Alive()) return;
  }
  inherited::MouseMove(Shift, X, Y);
}

void TQzVideoTrackBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  if (FTracking) {
    // Tracking ends before the handlers run, so they see the drag as finished. OnChange follows
    // even when the position did not move.
    SetFlag(FTracking, false);
    if (OnTrackButtonUp) OnTrackButtonUp(this);
    if (!watch.Alive()) return;
    if (OnChange) OnChange(this);
    if (!watch.Alive()) return;
  }
  if (FCutStartDown) {
    // The cut flags are still set while these handlers run and are cleared after them. A release
    // with the mark where it started skips OnCutRangeChange but still raises OnCutButtonUp.
    if (FCutStartPos != FSavedCutStart && OnCutRangeChange) OnCutRangeChange(this, cpCutStart);
    if (!watch.Alive()) return;
    if (OnCutButtonUp) OnCutButtonUp(this);
    if (!watch.Alive()) return;
  }
  if (FCutEndDown) {
    if (FCutEndPos != FSavedCutEnd && OnCutRangeChange) OnCutRangeChange(this, cpCutEnd);
    if (!watch.Alive()) return;
    if (OnCutButtonUp) OnCutButtonUp(this);
    if (!watch.Alive()) return;
  }
  SetFlag(FCutStartDown, false);
  SetFlag(FCutEndDown, false);
  inherited::MouseUp(Button, Shift, X, Y);
}

void TQzVideoTrackBar::CMMouseLeave2(TCMMouseEnterLeave& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive()) return;
  // A drag goes on: the capture keeps the moves coming.
  SetFlag(FThumbHot, false);
  SetFlag(FCutStartHot, false);
  SetFlag(FCutEndHot, false);
}
