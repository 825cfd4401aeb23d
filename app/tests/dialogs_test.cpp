// The small dialogs: the save-changes answers, the project-error notice, the About box and
// the please-wait window, each shown as a user sees it and kept as a screenshot.
#include <gtest/gtest.h>

#include <functional>

#include "AbortFrm.h"
#include "CommonFun.h"
#include "Langs.h"
#include "ProjectDialog.h"
#include "QzButton.h"
#include "QzExtCtrls.h"
#include "QzProgressBar.h"
#include "QzSkinEngine.h"
#include "Reelwright.h"
#include "SaveProjectDialog.h"
#include "ShowProgress.h"
#include "SysConfigs.h"
#include "forms.h"
#include "modal_support.h"
#include "program_env.h"
#include "rw_png.h"
#include "timer.h"

namespace {


// Opens the small dialogs through the calls the program uses, acts on each from a callback while
// it is modal, and checks the answer that comes back. The please-wait window is not run modally:
// its test creates it, ticks it by hand and frees it. The texts and links compared here come from
// the language file and from the settings text handed over in main. Shot raises a window above the
// others and repaints it with its children before the picture is saved.
void Shot(TForm* F, const wchar_t* Name) {
  SetWindowPos(F->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // RDW_UPDATENOW paints before the call returns, so the picture does not catch a half-drawn
  // window.
  RedrawWindow(F->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_FALSE(rwpng::SaveWindowShot(F->Handle(), Name).empty()) << Name;
}

TEST(SaveChanges, YesNoCancelAndTheCloseButtonAnswerSixSevenTwoTwo) {
  // The answers are the Windows values IDYES (6), IDNO (7) and IDCANCEL (2); closing the window
  // counts as Cancel. Each action has to close the dialog, since the modal call returns only then.
  struct Case {
    std::function<void(TSaveProDialog*)> Act;
    int Expected;
  } cases[] = {
      {[](TSaveProDialog* f) {
         EXPECT_EQ(f->lblhint->Caption(), GetLangString(L"Save_Project_Change"));
         EXPECT_EQ(f->ClientWidth(), 463);
         EXPECT_EQ(f->ClientHeight(), 172);
         Shot(f, L"dialog-save-changes.png");
         ClickControl(f->btnOk);
       },
       6},
      {[](TSaveProDialog* f) { ClickControl(f->btnNo); }, 7},
      {[](TSaveProDialog* f) { ClickControl(f->BtnCancel); }, 2},
      {[](TSaveProDialog* f) { PostMessageW(f->Handle(), WM_CLOSE, 0, 0); }, 2},
  };
  // Checked first because the caption comparison would also hold between two empty texts.
  ASSERT_FALSE(GetLangString(L"Save_Project_Change").empty());
  ASSERT_FALSE(GetLangString(L"lbl_Save_Info_Caption").empty());
  for (const Case& c : cases)
    EXPECT_EQ(ShowModalAnd<TSaveProDialog>(c.Act, [] { return AskSaveChanges(GetLangString(L"Save_Project_Change")); }),
              c.Expected);
}

TEST(ProjectError, ShowsItsTextAndOkClosesIt) {
  // Copied out while the dialog is open, since the form is not there to ask afterwards.
  UnicodeString hint;
  ShowModalAnd<TProjectDialogForm>(
      [&](TProjectDialogForm* f) {
        hint = f->lblhint->Caption();
        EXPECT_EQ(f->ClientWidth(), 374);
        EXPECT_EQ(f->ClientHeight(), 123);
        Shot(f, L"dialog-project-error.png");
        ClickControl(f->btnOk);
      },
      [] {
        ShowProjectError();
        return 0;
      });
  EXPECT_FALSE(hint.empty());
}

TEST(About, ShowsTheVersionAndTheLinksOfTheSettingsFile) {
  bool ok = ShowModalAnd<TFrmAbout>(
      [](TFrmAbout* f) {
        // Compares just the nine characters of the prefix, so the version number itself may
        // change.
        EXPECT_EQ(f->lblVersion->Caption().compare(0, 9, L"Version: "), 0);
        EXPECT_EQ(f->lblSupurl->Caption(), L"https://support.example.com/");
        EXPECT_EQ(f->lblHPurl->Caption(), L"https://www.example.com/");
        EXPECT_TRUE(f->lblSupurl->IsHyperLink());
        EXPECT_EQ(f->ReadLink(L"HTTP", L"NoSuchKey"), L"");
        Shot(f, L"dialog-about.png");
        ClickControl(f->btnOK);
      },
      [] { return ShowAboutBox(nullptr); });
  EXPECT_TRUE(ok);
}

TEST(PleaseWait, CountsFifteenDotsThenStartsAgainAndFillsInProjectMode) {
  // Made without an owner, so the test frees it at the end.
  auto* f = Create<TShowProgressForm>(static_cast<TComponent*>(nullptr));
  UnicodeString wait = GetLangString(L"FrmProcess_PleaseWait");
  ASSERT_FALSE(wait.empty());
  EXPECT_EQ(f->lblHeadInfo->Caption(), GetLangString(L"FrmProcess_LoadVideo"));
  // The timer is off until the window is shown, so up to then the only ticks are those made by
  // hand.
  EXPECT_FALSE(f->Timer1->Enabled());
  f->SetProjectMode(true);
  EXPECT_EQ(f->lblHeadInfo->Caption(), GetLangString(L"FrmProcess_LoadProject"));
  for (int i = 1; i <= 15; ++i) {
    f->Timer1Timer(f->Timer1);
    EXPECT_EQ(f->lblDynamicInfo->Caption(), wait + UnicodeString(size_t(i), L'.'));
  }
  // The sixteenth tick drops all the dots.
  f->Timer1Timer(f->Timer1);
  EXPECT_EQ(f->lblDynamicInfo->Caption(), wait);
  // Ten a tick fills the default bar and then stays full.
  EXPECT_EQ(f->pbProgress->Position(), 100);
  // Position 30 under a new maximum of 200; the text does not matter here.
  f->SetProgress(L"ignored", 30, 200);
  EXPECT_EQ(f->pbProgress->Max(), 200);
  EXPECT_EQ(f->pbProgress->Position(), 30);
  // 500 is cut to the maximum of 100.
  f->SetProgress(L"", 500, 100);
  EXPECT_EQ(f->pbProgress->Position(), 100);
  // Leaves the bar partly filled for the screenshot.
  f->SetProgress(L"", 40, 100);
  f->Show();
  EXPECT_TRUE(f->Timer1->Enabled());
  EXPECT_EQ(f->ClientWidth(), 434);
  Application->ProcessMessages();
  Shot(f, L"dialog-please-wait.png");
  Free(f);
}

}  // namespace

// The environment is added before the run so that its settings are in place for the first test;
// googletest then owns and deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ProgramTestEnvironment(L"rwdialogs", "[Product]\r\nProductName=RwDialogsTest\r\nDefLanguage=ENU\r\n"
        "[HTTP]\r\nSupportPage=https://support.example.com/\r\nHomePage=https://www.example.com/\r\n"));
  return RUN_ALL_TESTS();
}
