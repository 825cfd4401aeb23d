// The picture GUI tests paint into and read back: a 32-bit top-down DIB section selected
// into a memory DC. Plain Win32, so tests of every layer (the engine's too) can use it.
//   TTestDib dib(40, 20, 0xFF00FF);              // filled with magenta (0x00RRGGBB)
//   Control->PaintTo(dib.DC(), 0, 0);
//   EXPECT_EQ(dib.At(3, 4), 0x204060u);          // 0x00RRGGBB, alpha dropped
//   EXPECT_EQ(dib.ColorAt(3, 4), RGB(0x20, 0x40, 0x60));
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

// 0x00BBGGRR (COLORREF) as a pixel (0x00RRGGBB), and back.
inline constexpr uint32_t RgbOf(COLORREF C) { return ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF); }
inline constexpr COLORREF ColorOf(uint32_t Rgb) { return RgbOf(Rgb); }
// A COLORREF as "#RRGGBB", for readable failures.
inline std::string Hex(COLORREF C) {
  char b[16];
  snprintf(b, sizeof b, "#%02X%02X%02X", unsigned(GetRValue(C)), unsigned(GetGValue(C)),
           unsigned(GetBValue(C)));
  return b;
}

class TTestDib {
public:
  // Filled with FillRgb (0x00RRGGBB).
  TTestDib(int W, int H, uint32_t FillRgb = 0) : FW(W), FH(H) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = W;
    bi.bmiHeader.biHeight = -H;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    FDC = CreateCompatibleDC(nullptr);
    FBmp = CreateDIBSection(FDC, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
    FOld = SelectObject(FDC, FBmp);
    Fill(FillRgb);
  }
  ~TTestDib() {
    SelectObject(FDC, FOld);
    DeleteObject(FBmp);
    DeleteDC(FDC);
  }
  TTestDib(const TTestDib&) = delete;
  TTestDib& operator=(const TTestDib&) = delete;

  HDC DC() const { return FDC; }
  int Width() const { return FW; }
  int Height() const { return FH; }
  // The pixel as 0x00RRGGBB; 0xFFFFFFFF outside the picture.
  uint32_t At(int X, int Y) const { return Inside(X, Y) ? Raw(X, Y) & 0xFFFFFF : kOutside; }
  // The pixel as a COLORREF, for comparing with GDI colours.
  COLORREF ColorAt(int X, int Y) const { return ColorOf(At(X, Y)); }
  // The pixel with its alpha byte; 0xFFFFFFFF outside.
  uint32_t Raw(int X, int Y) const {
    if (!Inside(X, Y)) return kOutside;
    GdiFlush();
    return FBits[Y * FW + X];
  }
  // The pixels themselves (BGRA, top row first), once GDI finished drawing.
  uint32_t* Bits() const {
    GdiFlush();
    return FBits;
  }
  void Fill(uint32_t Rgb) {
    GdiFlush();
    std::fill(FBits, FBits + FW * FH, Rgb);
  }
  // Pixels of Rgb inside R.
  int Count(uint32_t Rgb, const RECT& R) const {
    int n = 0;
    ForEach(R, [&](int X, int Y) { n += At(X, Y) == Rgb; });
    return n;
  }
  // Pixels inside R (the whole picture without one) where Other differs.
  int Differences(const TTestDib& Other, const RECT* R = nullptr) const {
    const RECT all{0, 0, FW, FH};
    int n = 0;
    ForEach(R ? *R : all, [&](int X, int Y) { n += At(X, Y) != Other.At(X, Y); });
    return n;
  }
  int Differences(const TTestDib& Other, const RECT& R) const { return Differences(Other, &R); }
  bool Same(const TTestDib& Other) const { return Differences(Other) == 0; }
  // The longest horizontal run of Rgb inside R.
  int LongestRun(uint32_t Rgb, const RECT& R) const {
    int best = 0, run = 0, row = -1;
    ForEach(R, [&](int X, int Y) {
      if (Y != row) row = Y, run = 0;
      run = At(X, Y) == Rgb ? run + 1 : 0;
      best = std::max(best, run);
      (void)X;
    });
    return best;
  }

private:
  static constexpr uint32_t kOutside = 0xFFFFFFFF;
  bool Inside(int X, int Y) const { return X >= 0 && Y >= 0 && X < FW && Y < FH; }
  // Calls Fn(X, Y) for every pixel of R that lies inside the picture, row by row.
  template <class F>
  void ForEach(const RECT& R, F&& Fn) const {
    for (int y = std::max(0, int(R.top)); y < std::min(FH, int(R.bottom)); ++y)
      for (int x = std::max(0, int(R.left)); x < std::min(FW, int(R.right)); ++x) Fn(x, y);
  }
  int FW, FH;
  HDC FDC = nullptr;
  HBITMAP FBmp = nullptr;
  HGDIOBJ FOld = nullptr;
  uint32_t* FBits = nullptr;
};
