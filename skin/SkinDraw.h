// Drawing skin states into rectangles: sliced, centred and tiled pictures with their
// transparency, animation frames and grey disabled copies; box, round-rectangle, ellipse and
// line shapes with pen, brush and shadow; window regions of a state's opaque pixels; and a
// progress bar drawn from two states. Main thread only; nothing here raises, and pens,
// brushes and grey copies are released on every path.
#pragma once

#include <windows.h>

#include "SkinModel.h"

// Draws State into Rect. FrameIndex picks the animation frame; SlicePart the cells of the
// sliced picture (0 all nine, 1 the border, 2 the centre, 3-5 columns, 6-8 rows); ClipRect
// (or nil) clips the picture; Center draws the picture at its own size centred whatever the
// part's fill mode, and NoShrink then draws nothing when it is larger than Rect. True when a
// picture was drawn (every tile of a tiled fill); always false for shape states.
bool DrawSkinState(TSkinItemState* State, TCanvas* Canvas, const RECT& Rect, int FrameIndex = 0,
                   uint8_t SlicePart = 0, const RECT* ClipRect = nullptr, bool Center = false,
                   bool NoShrink = false);
bool DrawSkinStateDC(TSkinItemState* State, HDC DC, const RECT& Rect, int FrameIndex = 0, uint8_t SlicePart = 0,
                     const RECT* ClipRect = nullptr, bool Center = false, bool NoShrink = false);
// Into the rectangle at (X, Y) of the state's own size.
bool DrawSkinStateAt(TSkinItemState* State, TCanvas* Canvas, int X, int Y, int FrameIndex = 0, uint8_t SlicePart = 0,
                     const RECT* ClipRect = nullptr);

// A stretched state kept drawn at one size: a large picture painted again and again (a
// window's frame, for each child that shows it through) is then one copy. The copy is drawn
// over black, so a transparent state is taken only when OverBlack says Rect in DC is still
// black (a new bitmap). Draw answers false, drawing nothing, for what it does not keep
// (shape, shadow, grey, centred or tiled, transparent elsewhere); the caller then draws the
// state itself. Clear after the skin changes.
class TSkinStateCache {
public:
  TSkinStateCache() = default;
  TSkinStateCache(const TSkinStateCache&) = delete;
  TSkinStateCache& operator=(const TSkinStateCache&) = delete;
  ~TSkinStateCache() { Clear(); }
  bool Draw(TSkinItemState* State, HDC DC, const RECT& Rect, bool OverBlack);
  void Clear();

private:
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOld = nullptr;
  TSkinItemState* FState = nullptr;
  TBitmap* FSource = nullptr;
  SIZE FSize{0, 0};
};

// A new window region (the caller owns it) of the state's opaque pixels at Width x Height,
// the borders kept and the middle stretched as the sliced drawing does; 0 for none.
HRGN CreateStateRegion(TSkinItemState* State, int Width, int Height);

// A bar filled to Position from the empty and the filled state (a plain framed bar when
// either is missing), with the percentage when ShowText.
void DrawSkinProgress(TCanvas* Canvas, const RECT& Rect, TSkinItemState* EmptyState, TSkinItemState* FilledState,
                      int Position, int Min, int Max, bool ShowText);
// The same with states 0 (empty) and 1 (filled) of Part.
void DrawSkinProgressPart(TCanvas* Canvas, const RECT& Rect, TSkinItemPart* Part, int Position, int Min, int Max,
                          bool ShowText);
