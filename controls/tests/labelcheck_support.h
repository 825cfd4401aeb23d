// Shared set-up of the label, image, panel and check-box tests: the default skin, a shown
// skinned host form, and 32-bit top-down DIB sections to paint controls into.
#pragma once

#include "skin_tests.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>

#include "SkinForm.h"

// A shown skinned form without a form file.
TSkinForm* ShowHostForm(int W = 400, int H = 300);

// A 32-bit top-down DIB section selected into a memory DC, filled with Fill (0x00RRGGBB).
class TDib {
public:
  TDib(int W, int H, uint32_t Fill = 0x00FF00FF);
  ~TDib();
  TDib(const TDib&) = delete;
  TDib& operator=(const TDib&) = delete;
  HDC DC() const { return FDC; }
  int Width() const { return FW; }
  int Height() const { return FH; }
  // 0x00RRGGBB.
  uint32_t At(int X, int Y) const { return FBits[Y * FW + X] & 0xFFFFFF; }
  void Fill(uint32_t Color);
  // Pixels that differ from Other's inside R.
  int Differences(const TDib& Other, const TRect& R) const;
  // Pixels of exactly Color (0x00RRGGBB) inside R.
  int Count(uint32_t Color, const TRect& R) const;
  // The longest horizontal run of Color inside R.
  int LongestRun(uint32_t Color, const TRect& R) const;

private:
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOld = nullptr;
  uint32_t* FBits = nullptr;
  int FW = 0, FH = 0;
};

// The window and its children, as it paints itself (erase, then paint).
void PaintWindowInto(TWinControl* Control, TDib& Dib);
// A window-less control painted at (0, 0) of the DIB.
void PaintGraphicInto(TControl* Control, TDib& Dib);
// 0x00RRGGBB of a toolkit colour.
uint32_t Rgb(TColor Color);
