#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "SkinAnimators.h"
#include "WideFileUtils.h"
#include "labelcheck_support.h"

TSkinForm* ShowHostForm(int W, int H) {
  auto* f = CreateNew<TSkinForm>(nullptr);
  f->SetShowAnimate(false);
  f->SetBounds(100, 100, W, H);
  f->Show();
  Pump();
  return f;
}

TDib::TDib(int W, int H, uint32_t FillColor) : FW(W), FH(H) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = W;
  bi.bmiHeader.biHeight = -H;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  FBitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  FBits = static_cast<uint32_t*>(bits);
  FDC = CreateCompatibleDC(nullptr);
  FOld = SelectObject(FDC, FBitmap);
  Fill(FillColor);
}

TDib::~TDib() {
  SelectObject(FDC, FOld);
  DeleteDC(FDC);
  DeleteObject(FBitmap);
}

void TDib::Fill(uint32_t Color) {
  GdiFlush();
  for (int i = 0; i < FW * FH; ++i) FBits[i] = Color;
}

int TDib::Differences(const TDib& Other, const TRect& R) const {
  GdiFlush();
  int n = 0;
  for (int y = std::max(0, int(R.top)); y < std::min(FH, int(R.bottom)); ++y)
    for (int x = std::max(0, int(R.left)); x < std::min(FW, int(R.right)); ++x)
      if (At(x, y) != Other.At(x, y)) ++n;
  return n;
}

int TDib::Count(uint32_t Color, const TRect& R) const {
  GdiFlush();
  int n = 0;
  for (int y = std::max(0, int(R.top)); y < std::min(FH, int(R.bottom)); ++y)
    for (int x = std::max(0, int(R.left)); x < std::min(FW, int(R.right)); ++x)
      if (At(x, y) == Color) ++n;
  return n;
}

int TDib::LongestRun(uint32_t Color, const TRect& R) const {
  GdiFlush();
  int best = 0;
  for (int y = std::max(0, int(R.top)); y < std::min(FH, int(R.bottom)); ++y) {
    int run = 0;
    for (int x = std::max(0, int(R.left)); x < std::min(FW, int(R.right)); ++x) {
      run = At(x, y) == Color ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

void PaintWindowInto(TWinControl* Control, TDib& Dib) {
  Control->PaintTo(Dib.DC(), 0, 0);
  GdiFlush();
}

void PaintGraphicInto(TControl* Control, TDib& Dib) {
  int saved = SaveDC(Dib.DC());
  IntersectClipRect(Dib.DC(), 0, 0, Control->Width(), Control->Height());
  Control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dib.DC()), 0);
  RestoreDC(Dib.DC(), saved);
  GdiFlush();
}

uint32_t Rgb(TColor Color) {
  COLORREF c = ColorToRGB(Color);
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

int main(int argc, char** argv) { return RunSkinTests(argc, argv); }
