#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "SkinAnimators.h"
#include "WideFileUtils.h"
#include "labelcheck_support.h"

namespace {
class TLabelCheckEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    InitializeUnits(
        {GDIPOBJUnit, GPGraphicsUnit, ColorBlendUnit, QzSkinEngineUnit, SkinAnimatorsUnit, FormBaseUnit});
    InitForms();
    THintWindow::Animate = false;
    SkinEngine->SetSkinFolder(WideAppFilePath(L"Skin\\Default"));
    ASSERT_TRUE(SkinEngine->LoadSkinFile(L"Controls.xml")) << "the default skin is laid out beside the tests";
  }
  // The skin engine, animator thread and image units are process-wide: they go here, so
  // the live-object check sees only what the tests left.
  void TearDown() override {
    DoneForms();
    FinalizeUnits();
  }
};
}  // namespace

bool PumpUntil(const std::function<bool()>& Done, int Ms) {
  DWORD end = GetTickCount() + DWORD(Ms);
  while (!Done()) {
    if (int(GetTickCount() - end) > 0) return Done();
    Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void Pump() { Application->ProcessMessages(); }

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

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TLabelCheckEnvironment);
  return RUN_ALL_TESTS();
}
