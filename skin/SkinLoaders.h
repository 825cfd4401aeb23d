// The skin reader's use of the bitmap utilities, behind names of its own: the model's
// margins class and the utilities' margins record share a name, so no unit includes both.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "graphics.h"

// Kind 1: a bitmap (Windows bitmap for Type "bmp" or none, else the PNG loader, which may
// answer a multi-frame PNG graphic); any other Kind: a GDI+ graphic. Nil on failure; never
// raises. The caller owns the result.
TGraphic* SkinLoadGraphicFile(const UnicodeString& Path, const UnicodeString& Type, int Kind);
// Alpha 255 over Rect of a 32-bit bitmap, clipped to the bitmap.
void SkinMakeRectOpaque(TBitmap* Bitmap, const RECT& Rect);
// The utilities' sliced drawing; margins as Left, Right, Top, Bottom.
struct TSkinSliceMargins {
  int Left = 0, Right = 0, Top = 0, Bottom = 0;
};
bool SkinDrawSliced(HDC DC, const RECT& Dest, TBitmap* Bitmap, const RECT& Source, const TSkinSliceMargins& SourceMargins,
                    const TSkinSliceMargins& DestMargins, int Transparency, COLORREF TransparentColor, int SliceMode,
                    const RECT* ClipRect);
// A grey copy of Rect (caller owns it), nil for no bitmap.
TBitmap* SkinMakeGrayed(TBitmap* Bitmap, const RECT& Rect, int Transparency);
// The region data of Rect's opaque pixels (alpha test for Key clNone, else colour key);
// empty when there is no region.
std::vector<uint8_t> SkinRegionData(TBitmap* Bitmap, const RECT& Rect, TColor Key);
// A window region from region data, scaled from the sliced source geometry to W x H
// (unscaled when the size is the source's); 0 when there is none. The caller owns it.
HRGN SkinRegionFromData(const std::vector<uint8_t>& Data, const RECT& Source, const TSkinSliceMargins& SourceMargins,
                        const TSkinSliceMargins& DestMargins, int Width, int Height);
