// Small value types the controls layer shares with its users: points, rectangles, shift
// states, mouse buttons and cursor numbers, in the platform's names.
#pragma once

#include <windows.h>

#include <cstdint>

#include "system.h"
#include "typinfo.h"

#ifndef RW_HAVE_TYPES_RECT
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
#endif

RW_DECLARE_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter);
RW_DECLARE_ENUM(TVerticalAlignment, taAlignTop, taAlignBottom, taVerticalCenter);

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };

#ifndef RW_HAVE_CURSOR_TYPE
using TCursor = int16_t;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                  crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
                  crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                  crSizeAll = -22, crSize = -22;
#endif

// Mouse key flags of a message (MK_*) plus the keyboard's shift keys now.
TShiftState KeysToShiftState(WORD Keys);
// The shift keys of a key message's key data (Alt from bit 29).
TShiftState KeyDataToShiftState(LONG KeyData);
