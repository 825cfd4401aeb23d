// Bitmap operations the skin drawing stands on: window regions from images, sliced
// (nine-cell) stretching in three transparency kinds, a colour-key stretch, alpha fills,
// pixel copies, crops, grey looks, and the image loaders of the skin reader.
//
// Every rectangle is clipped to the bitmap it addresses: parts that fall outside a bitmap
// are neither read nor written. The drawing functions report failure through their result
// and never raise; device contexts whose origins they move get them back on every path.
#pragma once

#include <windows.h>

#include <cstdint>

#include "GPGraphics.h"
#include "graphics.h"

// Margins in the order the skin files give them: Left, Right, Top, Bottom.
struct TMarginValues {
  int Left = 0;
  int Right = 0;
  int Top = 0;
  int Bottom = 0;
};

// Transparency kinds of a sliced drawing.
enum TSliceTransparency { stOpaque = 0, stColorKey = 1, stAlpha = 2 };
// The per-pixel alpha blend the sliced drawing uses (source alpha, constant alpha 255).
inline constexpr uint32_t SliceBlendFunction = 0x01FF0000;

// A new 32-bit top-down DIB section of W x H (nil when empty or out of memory); Bits, when
// given, receives its pixels.
HBITMAP NewDib32(int W, int H, void** Bits = nullptr);

// The region of the non-transparent pixels of Rect (coordinates relative to its top-left),
// one pixel wider and taller than Rect; null for no bitmap, a format other than 24- or
// 32-bit, or an empty bitmap. Transparent: alpha 0 when the bitmap is 32-bit and Color is
// clNone, else red, green and blue equal to Color. The caller deletes the region.
HRGN BitmapToRegion(TBitmap* Bitmap, const RECT& Rect, TColor Color);
// The region's rectangle list (RGNDATA, rectangles kind), or null when there is no region
// or it is empty. Free it with FreeRegionData.
RGNDATA* BitmapToRegionData(TBitmap* Bitmap, const RECT& Rect, TColor Color);
void FreeRegionData(RGNDATA* Data);
// 32 + 16 * nCount for a rectangle list; 0 for null or another kind.
int RegionDataSize(const RGNDATA* Data);
// Maps every rectangle of Data from the sliced source geometry to a target of DestWidth x
// DestHeight, margins fixed and centres stretched (margins shrink when the target is
// smaller than them).
bool ScaleRegionData(RGNDATA* Data, const RECT& SourceRect, const TMarginValues& SourceMargins,
                     const TMarginValues& DestMargins, int DestWidth, int DestHeight);

// Draws SourceRect of the source into DestRect in nine cells; SliceMode 0-8 picks the cells
// and the part of DestRect they fill. Transparency: 0 opaque, 1 colour key TransparentColor
// (an RGB value), 2 per-pixel alpha. ClipRect (destination coordinates) is intersected with
// the destination's clipping region and stays so.
bool DrawSlicedBitmap(HDC DestDC, const RECT& DestRect, HBITMAP SourceBitmap, const RECT& SourceRect,
                      const TMarginValues& SourceMargins, const TMarginValues& DestMargins, int Transparency,
                      COLORREF TransparentColor, int SliceMode, const RECT* ClipRect = nullptr);
bool DrawSlicedDC(HDC DestDC, const RECT& DestRect, HDC SourceDC, const RECT& SourceRect,
                  const TMarginValues& SourceMargins, const TMarginValues& DestMargins, int Transparency,
                  COLORREF TransparentColor, int SliceMode, const RECT* ClipRect = nullptr);
// The TransparentBlt call's arguments, done with monochrome masks.
bool StretchBltTransparent(HDC DestDC, int X, int Y, int Width, int Height, HDC SourceDC, int XSrc, int YSrc,
                           int WSrc, int HSrc, COLORREF TransparentColor);
// Stretch-draws Graphic into Rect of DC through a temporary canvas (DC is not released).
void StretchDrawToDC(TGraphic* Graphic, HDC DC, const RECT& Rect);

// 32-bit bitmaps only; others are left unchanged.
void SetBitmapAlpha(TBitmap* Bitmap, uint8_t Alpha);
void SetBitmapRectAlpha(TBitmap* Bitmap, const RECT& Rect, uint8_t Alpha);
// Copies SourceRect's pixels to (DestX, DestY); nothing unless both are 32-bit.
void CopyBitmapRect32(TBitmap* Source, TBitmap* Dest, const RECT& SourceRect, int DestX, int DestY);
// Every row, when size and format (24- or 32-bit) are equal; otherwise nothing.
void CopyBitmapPixels(TBitmap* Dest, TBitmap* Source);
// Dest becomes Rect of Source, in Source's format; false for a format without whole bytes
// or bits per pixel, or a Rect outside Source.
bool CropBitmap(TBitmap* Source, const RECT& Rect, TBitmap* Dest);
// grey = (R * 77 + G * 150 + B * 29 + 128) >> 8 for every pixel whose RGB is not KeepColor
// (clNone keeps none); alpha stays. Formats other than 24/32-bit become 24-bit first.
void GrayscaleBitmap(TBitmap* Bitmap, TColor KeepColor);
// A grey copy of Rect, owned by the caller (null for no bitmap): 32-bit with alpha kept for
// Transparency 2, else 24-bit with its transparent colour (bottom-left) kept.
TBitmap* MakeGrayedBitmap(TBitmap* Bitmap, const RECT& Rect, int Transparency);
// A GDI+ graphic drawn grey into Rect; any other graphic stretch-drawn as it is.
void DrawGraphicOnCanvas(TCanvas* Canvas, TGraphic* Graphic, const RECT& Rect);

// The skin reader's loaders (owned by the caller).
// A TGPGraphic in bitmap mode, or null on any failure.
TGPGraphic* LoadGPGraphicFile(const UnicodeString& FileName);
// A PNG as a TBitmap (32-bit when it has alpha, else 24-bit); a multi-frame image stays a
// TPNGImage; null when the file cannot be loaded or taken over.
TGraphic* LoadPNGAsBitmap(const UnicodeString& FileName);
// A 24-bit TBitmap; file and reader errors raise.
TBitmap* LoadBitmapFile(const UnicodeString& FileName);
