// Shared set-up of the combo-box tests: the default skin, a host form of one solid colour,
// 32-bit top-down DIB sections to paint into and message pumping with deadlines.
#pragma once

#include "skin_tests.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>

#include "QzComboBox.h"
#include "forms.h"


// The host form's colour, seen around a transparent combo's frame.
inline constexpr COLORREF kHostRgb = RGB(0x20, 0x60, 0x90);

// The shown form of kHostRgb the tests place their combos on, brought to the front. One
// form serves every test (hiding an active window costs Wine seconds); each test frees the
// combos it made, the environment frees the form.
TForm* ShowHostForm();
void FreeHostForm();

class TDib {
public:
  TDib(int W, int H, COLORREF Fill = kHostRgb);
  ~TDib();
  TDib(const TDib&) = delete;
  TDib& operator=(const TDib&) = delete;
  HDC DC() const { return FDC; }
  int Width() const { return FW; }
  int Height() const { return FH; }
  // 0x00RRGGBB.
  uint32_t At(int X, int Y) const;
  // Pixels that differ from Other's inside R (both pictures of the same size).
  int CountDiff(const TDib& Other, const RECT& R) const;

private:
  int FW, FH;
  HDC FDC = nullptr;
  HBITMAP FBmp = nullptr;
  HGDIOBJ FOld = nullptr;
  uint32_t* FBits = nullptr;
};

inline uint32_t Rgb(COLORREF C) { return (uint32_t(GetRValue(C)) << 16) | (uint32_t(GetGValue(C)) << 8) | GetBValue(C); }

// The combo painted as its window would paint it (background erase, then paint), once any
// fade of its look has ended.
void RenderCombo(TQzCustomComboBox* Combo, TDib& Dib);
