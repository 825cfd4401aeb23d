// The settings dialog: the interval it preselects, what OK and Cancel write, and its four
// entries when no translation gives them.
#include "update_support.h"

#include <gtest/gtest.h>

#include "Langs.h"
#include "QzButton.h"
#include "QzComboBox.h"
#include "Setting.h"
#include "SysConfigs.h"
#include "UpdateMain.h"
#include "WideFileUtils.h"
#include "forms.h"
#include "modal_support.h"
#include "rw_png.h"

namespace {

// Copies the list in its order, so a test can compare entries and positions in one step.
std::vector<UnicodeString> Entries(TSettingForm* F) {
  std::vector<UnicodeString> out;
  for (int i = 0; i < F->cbUpdate->Items()->Count(); ++i) out.push_back(F->cbUpdate->Items()->Strings(i));
  return out;
}

// The position carries the meaning: entries 0 to 3 stand for 0, 1, 7 and 30 days.
const std::vector<UnicodeString> kEnglish = {L"Never", L"Every day", L"Every week", L"Every month"};

// Answers the dialog's modal result. The Acts below each post a click on OK or Cancel, and that
// click is what ends the dialog.
int ShowAnd(const std::function<void(TSettingForm*)>& Act) {
  return ShowModalAnd<TSettingForm>(Act, [] { return ExecuteSettingDialog(nullptr); });
}

UnicodeString IniText() {
  // Flushed first, so that the text read back also holds settings not yet written to the file.
  Config.UpdateFile();
  TOwned<TStringList> lines(Create<TStringList>());
  lines->LoadFromFile(TestIniFile());
  return lines->Text();
}

}  // namespace

TEST(SettingDialog, TheStoredIntervalSelectsItsEntry) {
  ResetUpdateSettings();
  struct Case {
    int Days;
    int Entry;
  } cases[] = {{0, 0}, {1, 1}, {7, 2}, {30, 3}, {5, -1}, {-1, -1}};
  for (const Case& c : cases) {
    // Stored before the form is made, because the selection is already read right after
    // construction, without showing it. Values with no entry, 5 and -1, select nothing.
    SetUpdatePeriod(c.Days);
    auto* f = Create<TSettingForm>(static_cast<TComponent*>(nullptr));
    EXPECT_EQ(f->cbUpdate->ItemIndex(), c.Entry) << c.Days;
    EXPECT_EQ(Entries(f), kEnglish);
    Free(f);
  }
}

TEST(SettingDialog, OkWritesTheChosenIntervalAndCancelWritesNothing) {
  ResetUpdateSettings();
  // Starts from a value other than the one chosen below, so a 7 afterwards can only come from OK.
  SetUpdatePeriod(30);
  // The third entry is a weekly check.
  EXPECT_EQ(ShowAnd([](TSettingForm* f) {
              // Topmost and fully repainted, so that no other window covers the picture and no
              // stale part gets into it. The window is not activated by this.
              SetWindowPos(f->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
              f->cbUpdate->SetItemIndex(2);
              RedrawWindow(f->Handle(), nullptr, nullptr,
                           RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
              EXPECT_FALSE(rwpng::SaveWindowShot(f->Handle(), L"settings.png").empty());
              EXPECT_EQ(f->ClientWidth(), 428);
              EXPECT_EQ(f->ClientHeight(), 170);
              ClickControl(f->btnOk);
            }),
            mrOk);
  // The default of -1 would show a key that was never written. Entry 2 has become 7 days.
  EXPECT_EQ(Config.ReadSectionInteger(L"System", L"UpdatePeriod", -1), 7);
  EXPECT_EQ(GetUpdatePeriod(), 7);

  // Cancel after changing the selection leaves the file as it was.
  UnicodeString before = IniText();
  EXPECT_EQ(ShowAnd([](TSettingForm* f) {
              f->cbUpdate->SetItemIndex(0);
              ClickControl(f->btnCancel);
            }),
            mrCancel);
  // Had Cancel stored entry 0, the file would differ and the period would be 0.
  EXPECT_EQ(IniText(), before);
  EXPECT_EQ(GetUpdatePeriod(), 7);

  // A value the list does not hold shows no entry, and OK keeps it.
  SetUpdatePeriod(5);
  EXPECT_EQ(ShowAnd([](TSettingForm* f) {
              // With no entry selected there is nothing to turn into days, so the stored 5 must
              // survive OK.
              EXPECT_EQ(f->cbUpdate->ItemIndex(), -1);
              ClickControl(f->btnOk);
            }),
            mrOk);
  EXPECT_EQ(GetUpdatePeriod(), 5);
}

TEST(SettingDialog, ATranslationWithoutTheEntriesKeepsTheEnglishOnes) {
  // A language whose form texts give the list no entries.
  UnicodeString folder = IncludeTrailingPathDelimiter(WideGetTempPath()) + L"rw-settings-lang\\";
  WideForceDirectories(folder);
  TOwned<TStringList> dat(Create<TStringList>());
  dat->SetText(
      L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      L"<LanguageResource Id=\"TST\" name=\"Test\" LangID=\"1031\" CodePage=\"1252\"><Forms>\r\n"
      L"<SettingForm Caption=\"Einstellungen\"><cbUpdate><Items.Strings></Items.Strings></cbUpdate>"
      L"<btnOk Caption=\"Gut\"/></SettingForm>\r\n"
      L"</Forms><Strings/></LanguageResource>\r\n");
  // The file has to be on disk before LoadLanguages looks for files matching the pattern.
  dat->SaveToFile(folder + L"Test.dat");
  LoadLanguages(folder + L"*.dat");
  ASSERT_TRUE(SelectLanguage(L"TST"));
  auto* f = Create<TSettingForm>(static_cast<TComponent*>(nullptr));
  EXPECT_EQ(f->btnOk->Caption(), L"Gut");  // the translation applied
  // The empty Items.Strings element must not clear the list, since the positions are what the
  // dialog turns into days.
  EXPECT_EQ(Entries(f), kEnglish);
  Free(f);
  // The language holds for the whole process, so English comes back for the tests that compare
  // English texts.
  SelectLanguage(L"ENU");
  WideDeleteFile(folder + L"Test.dat");
  RemoveDirectoryW(folder.c_str());
}
