/*
 * Keeps the position, range and native scroll bar of each axis in step with the children of a
 * scrolling container. Scroll messages end in SetPosition, which clamps the value, moves the
 * children through ScrollBy and then sets the window's bar. Layout, size and range changes go
 * through UpdateScrollBars, which recomputes automatic ranges, pulls positions back into range and
 * shows or hides the bars. The children's Left and Top already include the scrolling, so a place
 * in the content is Left or Top plus the bar's position.
 */
#include "scrolling.h"

#include <algorithm>

void TControlScrollBar::SetRange(int Value) {
  // A negative range counts as 0. From here on FRangeSet makes CalcAutoRange leave this bar's
  // range alone.
  FRange = std::max(0, Value);
  FRangeSet = true;
  if (FControl) FControl->UpdateScrollBars();
}

int TControlScrollBar::ControlSize() {
  if (!FControl) return 0;
  TRect r = FControl->ClientRect();
  return FKind == sbHorizontal ? r.right - r.left : r.bottom - r.top;
}

// The position that brings the end of the content into view: a range of 500 in a client area of
// 200 gives 300, and a range that fits gives 0.
int TControlScrollBar::MaxPos() { return std::max(0, FRange - ControlSize()); }

bool TControlScrollBar::IsScrollBarVisible() { return FVisible && FRange > ControlSize(); }

void TControlScrollBar::SetVisible(bool Value) {
  FVisible = Value;
  if (FControl) FControl->UpdateScrollBars();
}

void TControlScrollBar::SetPosition(int Value) {
  Value = std::clamp(Value, 0, MaxPos());
  if (Value == FPosition) return;
  // The children move against the position: going from 10 to 30 gives -20, which shifts them left
  // or up by 20.
  int delta = FPosition - Value;
  // Stored before the children move, so that code run by the move already sees the new position.
  FPosition = Value;
  if (!FControl) return;
  if (FKind == sbHorizontal) FControl->ScrollBy(delta, 0);
  else FControl->ScrollBy(0, delta);
  if (FControl->HandleAllocated()) {
    // Only the position is set here; the range and page given by UpdateScrollBars stay as they
    // are.
    SCROLLINFO si{sizeof si, SIF_POS};
    si.nPos = FPosition;
    SetScrollInfo(FControl->Handle(), FKind == sbHorizontal ? SB_HORZ : SB_VERT, &si, TRUE);
  }
}

void TControlScrollBar::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TControlScrollBar*>(Source)) {
    // The fields are copied without their setters, and the position comes last so that it is
    // clamped to the new range. FKind and FControl are not copied: the bar keeps its own axis and
    // window.
    FRange = s->FRange;
    FIncrement = s->FIncrement;
    FVisible = s->FVisible;
    FTracking = s->FTracking;
    FRangeSet = s->FRangeSet;
    SetPosition(s->FPosition);
    return;
  }
  inherited::Assign(Source);
}

int TControlScrollBar::TrackPos(int Fallback) {
  // The message carries only 16 bits of the position.
  SCROLLINFO si{sizeof si, SIF_TRACKPOS};
  // A drag to 70000 arrives in the message as 4464 (70000 - 65536), while the window still knows
  // the full number. Fallback serves when there is no window or the call fails.
  if (FControl && FControl->HandleAllocated() &&
      GetScrollInfo(FControl->Handle(), FKind == sbHorizontal ? SB_HORZ : SB_VERT, &si))
    return si.nTrackPos;
  return Fallback;
}

void TControlScrollBar::ScrollMessage(TWMScroll& Message) {
  // At least 1, so that paging still moves when the client area is empty.
  int page = std::max(1, ControlSize());
  // The targets may lie below 0 or past the end, because SetPosition clamps them.
  switch (Message.ScrollCode) {
    case SB_LINEUP: SetPosition(FPosition - FIncrement); break;
    case SB_LINEDOWN: SetPosition(FPosition + FIncrement); break;
    case SB_PAGEUP: SetPosition(FPosition - page); break;
    case SB_PAGEDOWN: SetPosition(FPosition + page); break;
    case SB_THUMBPOSITION: SetPosition(TrackPos(WORD(Message.Pos))); break;
    case SB_THUMBTRACK:
      if (FTracking) SetPosition(TrackPos(WORD(Message.Pos)));
      break;
    case SB_TOP: SetPosition(0); break;
    case SB_BOTTOM: SetPosition(MaxPos()); break;
    default: break;
  }
  Message.Result = 0;
}

RW_REGISTER(TControlScrollBar) {
  b.prop(L"Range", &TControlScrollBar::Range, &TControlScrollBar::SetRange);
  b.prop(L"Position", &TControlScrollBar::Position, &TControlScrollBar::SetPosition);
  b.prop(L"Increment", &TControlScrollBar::Increment, &TControlScrollBar::SetIncrement);
  b.prop(L"Visible", &TControlScrollBar::Visible, &TControlScrollBar::SetVisible);
  b.prop(L"Tracking", &TControlScrollBar::Tracking, &TControlScrollBar::SetTracking);
}

// ---------------------------------------------------------------------------------------
void TScrollingWinControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // Until both bars exist UpdateScrollBars returns at once, so calls made during the inherited
  // Init do no harm.
  FHorzScrollBar = Create<TControlScrollBar>();
  FHorzScrollBar->FControl = this;
  FHorzScrollBar->FKind = sbHorizontal;
  FVertScrollBar = Create<TControlScrollBar>();
  FVertScrollBar->FControl = this;
  FVertScrollBar->FKind = sbVertical;
  FControlStyle << csAcceptsControls;
}

void TScrollingWinControl::Destroy() {
  // Children may still move while dying: the bars stay until the chain has run.
  inherited::Destroy();
  FreeAndNil(FHorzScrollBar);
  FreeAndNil(FVertScrollBar);
}

void TScrollingWinControl::CreateWnd() {
  inherited::CreateWnd();
  UpdateScrollBars();
}

void TScrollingWinControl::SetAutoScroll(bool Value) {
  FAutoScroll = Value;
  UpdateScrollBars();
}

void TScrollingWinControl::ScrollBy(int DeltaX, int DeltaY) {
  if (!DeltaX && !DeltaY) return;
  // While the align level is raised AlignControl returns at once, so the moves below do not start
  // layout passes here.
  DisableAlign();
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // SetBounds records the anchor distances again. Scrolling must not change them, so the old
    // ones are put back after the move.
    TPoint keep = c->FAnchorOrigin;
    c->SetBounds(c->Left() + DeltaX, c->Top() + DeltaY, c->Width(), c->Height());
    c->FAnchorOrigin = keep;
  }
  --FAlignLevel;  // no realign: scrolling is not a layout change
  Invalidate();
}

void TScrollingWinControl::ShiftChildren(int DeltaX, int DeltaY) {
  if (!DeltaX && !DeltaY) return;
  DisableAlign();
  // Writing the fields directly skips the child's SetBounds and its repainting; the caller has to
  // invalidate the window afterwards.
  for (TControl* c : FControls) {
    c->FLeft += DeltaX;
    c->FTop += DeltaY;
  }
  for (TWinControl* c : FWinControls) {
    TPoint keep = c->FAnchorOrigin;
    c->SetBounds(c->Left() + DeltaX, c->Top() + DeltaY, c->Width(), c->Height());
    c->FAnchorOrigin = keep;
  }
  --FAlignLevel;
}

// Left and Top are relative to the scrolled client area, so the overshoot is the correction: at
// position 40 a child with Left -15 leads to 25, and a right edge at 260 in a client width of 200
// moves the position on by 60. Controls that are not direct children are ignored.
void TScrollingWinControl::ScrollInView(TControl* AControl) {
  if (!AControl || AControl->Parent() != this) return;
  TRect cr = ClientRect();
  if (AControl->Left() < 0) FHorzScrollBar->SetPosition(FHorzScrollBar->Position() + AControl->Left());
  else if (AControl->Left() + AControl->Width() > cr.right)
    FHorzScrollBar->SetPosition(FHorzScrollBar->Position() + AControl->Left() + AControl->Width() - cr.right);
  if (AControl->Top() < 0) FVertScrollBar->SetPosition(FVertScrollBar->Position() + AControl->Top());
  else if (AControl->Top() + AControl->Height() > cr.bottom)
    FVertScrollBar->SetPosition(FVertScrollBar->Position() + AControl->Top() + AControl->Height() - cr.bottom);
}

void TScrollingWinControl::CalcAutoRange() {
  int right = 0, bottom = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // Aligned children take their size from the client area, so counting them would tie the range
    // to the window's own size.
    if (!c->Visible() || c->Align() != alNone) continue;
    // Adding the position undoes the scrolling: a child at Left -30 with width 100 at position 50
    // ends at 120 in the content.
    right = std::max(right, c->Left() + c->Width() + FHorzScrollBar->FPosition);
    bottom = std::max(bottom, c->Top() + c->Height() + FVertScrollBar->FPosition);
  }
  if (!FHorzScrollBar->FRangeSet) FHorzScrollBar->FRange = right;
  if (!FVertScrollBar->FRangeSet) FVertScrollBar->FRange = bottom;
}

void TScrollingWinControl::UpdateScrollBars() {
  // Showing or hiding a bar changes the client area, and the resulting WM_SIZE leads back here;
  // the flag ends that recursion.
  if (FUpdatingScrollBars || !FHorzScrollBar || !FVertScrollBar) return;
  if (ScrollBarsDeferred()) {
    // The window's bars wait; the ranges that positions are clamped to do not.
    if (FAutoScroll) CalcAutoRange();
    return;
  }
  FUpdatingScrollBars = true;
  auto restoreState = ScopeExit([&] { FUpdatingScrollBars = false; });
  if (FAutoScroll) CalcAutoRange();
  // The client size is measured anew for each bar, so the vertical one takes account of the height
  // that a horizontal bar has just used up.
  for (TControlScrollBar* bar : {FHorzScrollBar, FVertScrollBar}) {
    // A shrunk range pulls the position back in.
    if (bar->FPosition > bar->MaxPos()) bar->SetPosition(bar->MaxPos());
    if (!HandleAllocated()) continue;
    int which = bar->FKind == sbHorizontal ? SB_HORZ : SB_VERT;
    bool show = bar->IsScrollBarVisible();
    SCROLLINFO si{sizeof si, SIF_ALL | SIF_DISABLENOSCROLL};
    si.nMin = 0;
    // nMax is inclusive, so a range of 500 runs from 0 to 499. With a page of 200 the thumb then
    // stops at 499 - 200 + 1 = 300, the same as MaxPos.
    si.nMax = show ? bar->FRange - 1 : 0;
    si.nPage = show ? UINT(bar->ControlSize()) : 0;
    si.nPos = show ? bar->FPosition : 0;
    // Setting the same state again still repaints the bar (and a skinned one costs):
    // skip it when nothing changed.
    bool shown = GetWindowLongW(FHandle, GWL_STYLE) & (which == SB_HORZ ? WS_HSCROLL : WS_VSCROLL);
    SCROLLINFO cur{sizeof cur, SIF_ALL};
    if (shown == show && (!show || (GetScrollInfo(FHandle, which, &cur) && cur.nMin == si.nMin &&
                                    cur.nMax == si.nMax && cur.nPage == si.nPage && cur.nPos == si.nPos)))
      continue;
    // Showing a bar that is already shown still recalculates and repaints the frame.
    if (shown != show) ShowScrollBar(FHandle, which, show);
    if (show) SetScrollInfo(FHandle, which, &si, TRUE);
  }
}

void TScrollingWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  inherited::AlignControls(AControl, Rect);
  UpdateScrollBars();
}

void TScrollingWinControl::WMHScroll(TWMScroll& Message) {
  if (Message.ScrollBar) RW_INHERITED(Message);  // a child scroll bar: reflected
  else FHorzScrollBar->ScrollMessage(Message);
}

void TScrollingWinControl::WMVScroll(TWMScroll& Message) {
  if (Message.ScrollBar) RW_INHERITED(Message);
  else FVertScrollBar->ScrollMessage(Message);
}

void TScrollingWinControl::WMSize2(TWMSize& Message) {
  RW_INHERITED(Message);
  // Needed even when the inherited handler could not realign because alignment is held back: the
  // client size that the ranges are compared with has changed.
  UpdateScrollBars();
}

RW_REGISTER(TScrollingWinControl) {
  b.prop(L"AutoScroll", &TScrollingWinControl::AutoScroll, &TScrollingWinControl::SetAutoScroll);
  b.message(WM_HSCROLL, &TScrollingWinControl::WMHScroll);
  b.message(WM_VSCROLL, &TScrollingWinControl::WMVScroll);
  b.message(WM_SIZE, &TScrollingWinControl::WMSize2);
}
