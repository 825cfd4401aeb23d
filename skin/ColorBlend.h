// Pixel blending of 32-bit rows (bytes blue, green, red, alpha; not premultiplied; alpha 0
// transparent), an AlphaBlend emulation between device contexts and a rectangle blend of
// two 32-bit bitmaps.
//
// The two per-pixel row routines exist as a plain and a vectorised (SSE2) implementation;
// InitColorBlend (the unit's initialisation) picks one for the processor. Both compute
// exactly the same bytes:
//   BlendPixelRow:       a = source alpha; 0 keeps the destination, 255 copies the source
//                        pixel, else each byte d := (d * 256 + (s - d) * a + 128) >> 8;
//   BlendPixelRowMaster: W = ((a + 1) * Master) >> 8; a = 0 or W = 0 keeps the
//                        destination, else each byte blends as above with W for a.
// BlendRowConstantAlpha: each byte d := (d * (256 - Alpha) + s * Alpha) >> 8.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics.h"

using TBlendRowProc = void (*)(const uint32_t* Src, uint32_t* Dst, int Count);
using TBlendRowMasterProc = void (*)(const uint32_t* Src, uint32_t* Dst, int Count, uint8_t Master);

// The processor offers MMX (CPUID leaf 1: family 5 or later, EDX bit 23).
bool HasMMX();
// The processor offers SSE2 (EDX bit 26), which the vectorised routines use.
bool HasSSE2();
// Picks the routines; answers true when the vectorised ones were chosen.
bool SetupBlendRoutines();
bool BlendVectorised();

void BlendPixelRow(const uint32_t* Src, uint32_t* Dst, int Count);
void BlendPixelRowMaster(const uint32_t* Src, uint32_t* Dst, int Count, uint8_t Master);
void BlendRowConstantAlpha(const uint32_t* Src, uint32_t* Dst, int Count, uint8_t Alpha);

// Both implementations, for tests and benchmarks (the vectorised ones need SSE2).
void BlendPixelRowPlain(const uint32_t* Src, uint32_t* Dst, int Count);
void BlendPixelRowMasterPlain(const uint32_t* Src, uint32_t* Dst, int Count, uint8_t Master);
void BlendPixelRowSSE2(const uint32_t* Src, uint32_t* Dst, int Count);
void BlendPixelRowMasterSSE2(const uint32_t* Src, uint32_t* Dst, int Count, uint8_t Master);

// The bits of the 32-bit DIB section selected into DC, with its width and height (a
// positive height is bottom-up); null, 0, 0 when DC holds no DIB section or one of another
// depth.
void* GetDCDibBits(HDC DC, int& Width, int& Height);

// The Windows AlphaBlend call's arguments in its order. BlendFunction is laid out like
// BLENDFUNCTION: byte 2 the constant alpha, byte 3 the alpha format (1 = per-pixel alpha).
// Rows outside either DIB are clipped away.
bool AlphaBlendDC(HDC DestDC, int XDest, int YDest, int WDest, int HDest, HDC SrcDC, int XSrc, int YSrc, int WSrc,
                  int HSrc, uint32_t BlendFunction);
// The path for different sizes (or DCs without 32-bit DIBs): through two 32-bit copies.
bool AlphaBlendDCStretched(HDC DestDC, int XDest, int YDest, int WDest, int HDest, HDC SrcDC, int XSrc, int YSrc,
                           int WSrc, int HSrc, uint32_t BlendFunction);
// Blends Height rows of Width pixels of Src at (SrcX, SrcY) onto Dest at (DestX, DestY)
// with BlendPixelRowMaster; false unless both are 32-bit. Clipped to both bitmaps.
bool BlendBitmaps32(TBitmap* Dest, TBitmap* Src, int DestX, int DestY, int SrcX, int SrcY, int Width, int Height,
                    uint8_t Master);

void InitColorBlend();
void DoneColorBlend();
inline constexpr TUnitEntry ColorBlendUnit{L"ColorBlend", &InitColorBlend, &DoneColorBlend};
