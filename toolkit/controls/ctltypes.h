// Small value types the controls layer shares with its users: points, rectangles,
// alignments, shift states and mouse buttons, in the platform's names (cursor numbers come
// from the graphics layer's cursors.h).
#pragma once

#include <windows.h>

#include <cstdint>

#include "cursors.h"
#include "system.h"
#include "typinfo.h"

using TPoint = POINT;
using TRect = RECT;
inline TPoint Point(int X, int Y) { return TPoint{X, Y}; }
inline TRect Rect(int Left, int Top, int Right, int Bottom) { return TRect{Left, Top, Right, Bottom}; }
inline TRect Bounds(int Left, int Top, int Width, int Height) {
  return TRect{Left, Top, Left + Width, Top + Height};
}
inline bool PtInRect(const TRect& R, const TPoint& P) {
  return P.x >= R.left && P.x < R.right && P.y >= R.top && P.y < R.bottom;
}

RW_DECLARE_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter);
RW_DECLARE_ENUM(TVerticalAlignment, taAlignTop, taAlignBottom, taVerticalCenter);
// Reading order of a control's text; honoured only under a right-to-left locale.
RW_DECLARE_ENUM(TBiDiMode, bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly);

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };


// Mouse key flags of a message (MK_*) plus the keyboard's shift keys now.
TShiftState KeysToShiftState(WORD Keys);
// The shift keys of a key message's key data (Alt from bit 29).
TShiftState KeyDataToShiftState(LONG KeyData);
