/*
 * Brings the toolkit's units, the forms layer and the skin up around a Google Test run, and offers
 * helpers to make a skinned form and draw a single skin state. RunSkinTests hands the setup to a
 * global environment, which starts everything before the first test and takes it down after the
 * last.
 */
#include "rw_skin_test.h"

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "SkinAnimators.h"
#include "SkinDraw.h"
#include "WideFileUtils.h"

namespace {
class TSkinTestEnvironment : public ::testing::Environment {
public:
  explicit TSkinTestEnvironment(TSkinTestSetup Setup) : FSetup(std::move(Setup)) {}
  void SetUp() override {
    InitializeUnits(
        {GDIPOBJUnit, GPGraphicsUnit, ColorBlendUnit, QzSkinEngineUnit, SkinAnimatorsUnit, FormBaseUnit});
    for (const TUnitEntry& u : FSetup.ExtraUnits) InitializeUnits({u});
    InitForms();
    THintWindow::Animate = false;
    // The folder is set first because the skin files below are named without a path.
    SkinEngine->SetSkinFolder(WideAppFilePath(L"Skin\\Default"));
    ASSERT_TRUE(SkinEngine->LoadSkinFile(L"Controls.xml")) << "the default skin is laid out beside the tests";
    for (const wchar_t* file : FSetup.ExtraSkinFiles) ASSERT_TRUE(SkinEngine->LoadSkinFile(file)) << file;
  }
  void TearDown() override {
    // Runs while forms and units are still up, so the suite can free objects that need them.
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

void DrawStateInto(TTestDib& Dib, TSkinItemState* State, const RECT& Rect) {
  TOwned<TCanvas> c(Create<TCanvas>());
  c->SetHandle(Dib.DC());
  DrawSkinState(State, c.get(), Rect);
  // Detaches the DC, which belongs to Dib, before the canvas is destroyed.
  c->SetHandle(nullptr);
  GdiFlush();
}
