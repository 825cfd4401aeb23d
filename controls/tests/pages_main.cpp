#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "FormBase.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzComCtrls.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "WideFileUtils.h"
#include "pages_support.h"

TSkinForm* ShowHostForm(int W, int H) {
  auto* f = CreateNew<TSkinForm>(nullptr);
  f->SetShowAnimate(false);
  f->SetBounds(80, 80, W, H);
  f->Show();
  Pump();
  return f;
}

TDib::TDib(int W, int H, uint32_t FillRGB) : FW(W), FH(H) {
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), W, -H, 1, 32, BI_RGB};
  HDC screen = GetDC(nullptr);
  FDC = CreateCompatibleDC(screen);
  FBmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
  ReleaseDC(nullptr, screen);
  FOld = SelectObject(FDC, FBmp);
  Fill(FillRGB);
}

TDib::~TDib() {
  SelectObject(FDC, FOld);
  DeleteObject(FBmp);
  DeleteDC(FDC);
}

void TDib::Fill(uint32_t RGB) {
  for (int i = 0; i < FW * FH; ++i) FBits[i] = RGB;
}

uint32_t TDib::Pixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FW || Y >= FH) return 0xFFFFFFFF;
  GdiFlush();
  return FBits[Y * FW + X] & 0xFFFFFF;
}

uint32_t PixelOf(TColor Color) {
  const COLORREF c = ColorToRGB(Color);
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

uint32_t SkinPixel(TSkinItemState* S, const RECT& Rect, int W, int H, int X, int Y) {
  TDib ref(W, H, 0xFF00FF);
  DrawSkinStateDC(S, ref.DC(), Rect);
  return ref.Pixel(X, Y);
}

int main(int argc, char** argv) { return RunSkinTests(argc, argv, {{QzComCtrlsUnit}, {}, {}}); }
