// TScrollingWinControl: a window whose children scroll under two scroll bars.
//
// Positions and ranges are 32-bit: thumb messages read the track position through
// GetScrollInfo instead of the message's 16-bit field.
#pragma once

#include "controls.h"

enum TScrollBarKind { sbHorizontal, sbVertical };
RW_ENUM(TScrollBarKind, sbHorizontal, sbVertical);

class TScrollingWinControl;

class TControlScrollBar : public TPersistent {
  RW_CLASS(TControlScrollBar, TPersistent)
public:
  TScrollBarKind Kind() const { return FKind; }
  int Range() const { return FRange; }
  // Setting a range turns AutoScroll's computed range off for this bar.
  void SetRange(int Value);
  int Position() const { return FPosition; }
  // Clamped to 0 .. Range - client size; scrolls the children by the difference.
  void SetPosition(int Value);
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value) { FIncrement = Value > 0 ? Value : 1; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // Thumb drags scroll live (SB_THUMBTRACK) rather than on release only.
  bool Tracking() const { return FTracking; }
  void SetTracking(bool Value) { FTracking = Value; }
  // The bar is shown: Visible and the range exceeds the client size.
  bool IsScrollBarVisible();
  int MaxPos();
  void Assign(TPersistent* Source) override;

  void ScrollMessage(TWMScroll& Message);

private:
  friend class TScrollingWinControl;
  int ControlSize();
  int TrackPos(int Fallback);
  TScrollingWinControl* FControl = nullptr;
  TScrollBarKind FKind = sbHorizontal;
  int FRange = 0;
  int FPosition = 0;
  int FIncrement = 8;
  bool FVisible = true;
  bool FTracking = false;
  bool FRangeSet = false;
};

class TScrollingWinControl : public TWinControl {
  RW_CLASS(TScrollingWinControl, TWinControl)
public:
  void Init(TComponent* AOwner) override;
  TControlScrollBar* HorzScrollBar() const { return FHorzScrollBar; }
  TControlScrollBar* VertScrollBar() const { return FVertScrollBar; }
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value);
  // Moves every child by the deltas (positive: towards the right and bottom). Virtual: a
  // control with many children may move them more cheaply.
  virtual void ScrollBy(int DeltaX, int DeltaY);
  // Scrolls so that AControl lies inside the client area.
  void ScrollInView(TControl* AControl);
  // Recomputes the automatic ranges and shows, hides and sets both bars.
  void UpdateScrollBars();
  void AlignControls(TControl* AControl, TRect& Rect) override;

protected:
  void Destroy() override;
  void CreateWnd() override;
  // True while the window's bars must wait (a form whose window has yet to take its file's
  // size, a grid taking many cells); the ranges are still kept up to date meanwhile.
  virtual bool ScrollBarsDeferred() { return false; }
  // Moves every child by the deltas without repainting or realigning each one (a ScrollBy
  // that repaints once): window-less children only change their place, windowed ones move
  // their windows.
  void ShiftChildren(int DeltaX, int DeltaY);

private:
  void CalcAutoRange();
  TControlScrollBar* FHorzScrollBar = nullptr;
  TControlScrollBar* FVertScrollBar = nullptr;
  bool FAutoScroll = true;
  bool FUpdatingScrollBars = false;

protected:
  // Message handlers (reached through the class's message table).
  void WMHScroll(TWMScroll& Message);
  void WMVScroll(TWMScroll& Message);
  void WMSize2(TWMSize& Message);
};
