#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "WideFileUtils.h"
#include "forms_support.h"

namespace {
class TSkinFormsEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    InitializeUnits({GDIPOBJUnit, GPGraphicsUnit, ColorBlendUnit, QzSkinEngineUnit, FormBaseUnit});
    InitForms();
    THintWindow::Animate = false;
    SkinEngine->SetSkinFolder(WideAppFilePath(L"Skin\\Default"));
    ASSERT_TRUE(SkinEngine->LoadSkinFile(L"Controls.xml")) << "the default skin is laid out beside the tests";
  }
  // The skin engine, hint window class and image units are process-wide: they go here, so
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

TSkinForm* ShowSkinForm(int X, int Y, int W, int H, bool Show) {
  auto* f = CreateNew<TSkinForm>(nullptr);
  f->SetShowAnimate(false);
  f->SetBounds(X, Y, W, H);
  if (Show) {
    f->Show();
    Pump();
  }
  return f;
}

LRESULT HitAt(TBaseForm* F, int WindowX, int WindowY) {
  TPoint s = F->WindowToScreen(TPoint{WindowX, WindowY});
  return SendMessageW(F->Handle(), WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y));
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TSkinFormsEnvironment);
  return RUN_ALL_TESTS();
}
