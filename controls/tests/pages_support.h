// Shared set-up of the page, memo, group box, progress bar and tool bar tests: the units,
// the default skin, a host form, and 32-bit top-down DIB sections to paint into.
#pragma once

#include "skin_tests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "SkinForm.h"
#include "SkinModel.h"

// A shown skinned form without a form file.
TSkinForm* ShowHostForm(int W = 420, int H = 320);

// A 32-bit top-down DIB section in a memory DC; pixels read as 0xRRGGBB.
class TDib {
public:
  TDib(int W, int H, uint32_t Fill = 0xFF00FF);
  ~TDib();
  TDib(const TDib&) = delete;
  TDib& operator=(const TDib&) = delete;
  HDC DC() const { return FDC; }
  int Width() const { return FW; }
  int Height() const { return FH; }
  uint32_t Pixel(int X, int Y) const;
  void Fill(uint32_t RGB);

private:
  HDC FDC = nullptr;
  HBITMAP FBmp = nullptr;
  HGDIOBJ FOld = nullptr;
  uint32_t* FBits = nullptr;
  int FW = 0, FH = 0;
};

// A colour as TDib::Pixel reads it (0xRRGGBB).
uint32_t PixelOf(TColor Color);

// The pixel state S of the skin shows at (X, Y) when drawn into Rect of a W x H picture.
uint32_t SkinPixel(TSkinItemState* S, const RECT& Rect, int W, int H, int X, int Y);
