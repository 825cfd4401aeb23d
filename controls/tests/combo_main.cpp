#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "FormBase.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "SkinAnimators.h"
#include "WideFileUtils.h"
#include "combo_support.h"

namespace {
TForm* gHost = nullptr;
}  // namespace

TForm* ShowHostForm() {
  if (!gHost) {
    gHost = CreateNew<TForm>(nullptr);
    gHost->SetBounds(100, 100, 400, 300);
    gHost->SetColor(TColor(kHostRgb));
    gHost->Show();
  }
  SetForegroundWindow(gHost->Handle());
  Pump();
  return gHost;
}

void FreeHostForm() { FreeAndNil(gHost); }

TDib::TDib(int W, int H, COLORREF Fill) : FW(W), FH(H) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = W;
  bi.bmiHeader.biHeight = -H;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  FDC = CreateCompatibleDC(nullptr);
  FBmp = CreateDIBSection(FDC, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
  FOld = SelectObject(FDC, FBmp);
  for (int i = 0; i < W * H; ++i) FBits[i] = Rgb(Fill);
}

TDib::~TDib() {
  SelectObject(FDC, FOld);
  DeleteObject(FBmp);
  DeleteDC(FDC);
}

uint32_t TDib::At(int X, int Y) const {
  GdiFlush();
  return FBits[Y * FW + X] & 0xFFFFFF;
}

int TDib::CountDiff(const TDib& Other, const RECT& R) const {
  GdiFlush();
  int n = 0;
  for (int y = std::max(0L, R.top); y < std::min<LONG>(FH, R.bottom); ++y)
    for (int x = std::max(0L, R.left); x < std::min<LONG>(FW, R.right); ++x)
      if ((FBits[y * FW + x] & 0xFFFFFF) != (Other.FBits[y * FW + x] & 0xFFFFFF)) ++n;
  return n;
}

void RenderCombo(TQzCustomComboBox* Combo, TDib& Dib) {
  if (TSkinFadeAnimator* a = Combo->FadeAnimator()) {
    Combo->Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dib.DC()), 0);  // hands the animator the state
    PumpUntil([&] { return !a->Running(); }, 3000);
  }
  Combo->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(Dib.DC()), reinterpret_cast<LPARAM>(Dib.DC()));
  Combo->Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dib.DC()), 0);
}

int main(int argc, char** argv) { return RunSkinTests(argc, argv, {{}, {}, [] {
    FreeHostForm();
    RemoveScrollHooks();
  }}); }
