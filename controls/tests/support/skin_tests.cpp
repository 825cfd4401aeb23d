/*
 * Brings up the units, forms and default skin before a suite's first test and takes them down
 * after its last. RunSkinTests hands the setup to a gtest environment, whose SetUp and TearDown
 * enclose the whole run. The pumps let a test wait on window messages, and TPixelDib lets it read
 * painted pixels straight from memory.
 */
#include "skin_tests.h"

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "SkinAnimators.h"
#include "WideFileUtils.h"

namespace {
class TSkinTestEnvironment : public ::testing::Environment {
public:
  explicit TSkinTestEnvironment(TSkinTestSetup Setup) : FSetup(std::move(Setup)) {}
  void SetUp() override {
    InitializeUnits({GDIPOBJUnit, GPGraphicsUnit, ColorBlendUnit, QzSkinEngineUnit, SkinAnimatorsUnit, FormBaseUnit});
    for (const TUnitEntry& u : FSetup.ExtraUnits) InitializeUnits({u});
    InitForms();
    THintWindow::Animate = false;
    SkinEngine->SetSkinFolder(WideAppFilePath(L"Skin\\Default"));
    ASSERT_TRUE(SkinEngine->LoadSkinFile(L"Controls.xml")) << "the default skin is laid out beside the tests";
    for (const wchar_t* file : FSetup.ExtraSkinFiles) ASSERT_TRUE(SkinEngine->LoadSkinFile(file)) << file;
  }
  void TearDown() override {
    // Runs while units and forms are still up, so what it frees can still use them.
    if (FSetup.BeforeTearDown) FSetup.BeforeTearDown();
    DoneForms();
    FinalizeUnits();
  }

private:
  TSkinTestSetup FSetup;
};
}  // namespace

int RunSkinTests(int argc, char** argv, TSkinTestSetup Setup) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TSkinTestEnvironment(std::move(Setup)));
  return RUN_ALL_TESTS();
}

bool PumpUntil(const std::function<bool()>& Done, int Ms) {
  DWORD end = GetTickCount() + DWORD(Ms);
  while (!Done()) {
    // The signed difference survives the tick counter's wrap: with end at 5 and the counter at
    // 0xFFFFFFF0 it is -21, so the wait goes on.
    if (int(GetTickCount() - end) > 0) return Done();
    Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void Pump() { Application->ProcessMessages(); }

TPixelDib::TPixelDib(int W, int H) : FW(W), FH(H) {
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), W, -H, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC screen = GetDC(nullptr);
  FDC = CreateCompatibleDC(screen);
  FBmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
  ReleaseDC(nullptr, screen);
  FOld = SelectObject(FDC, FBmp);
}

TPixelDib::~TPixelDib() {
  // A bitmap cannot be deleted while a DC holds it, so the old one goes back first.
  SelectObject(FDC, FOld);
  DeleteObject(FBmp);
  DeleteDC(FDC);
}

uint32_t TPixelDib::At(int X, int Y) const {
  GdiFlush();
  return FBits[Y * FW + X] & 0xFFFFFF;
}

void TPixelDib::Fill(uint32_t Rgb) {
  GdiFlush();
  for (int i = 0; i < FW * FH; ++i) FBits[i] = Rgb;
}
