// The error-list window: its numbered lines, its translated heading, and how it ends.
#include <gtest/gtest.h>

#include <functional>

#include "CommonFun.h"
#include "ErrorInfo.h"
#include "Langs.h"
#include "QzButton.h"
#include "QzExtCtrls.h"
#include "QzMemo.h"
#include "QzSkinEngine.h"
#include "Reelwright.h"
#include "SysConfigs.h"
#include "forms.h"
#include "modal_support.h"
#include "rw_png.h"

namespace {

// Fills and shows the error-list window and checks its numbering, its heading and the answer each
// way of closing gives. The environment brings up the program units, the forms, a settings file of
// its own, the skins and the language before the first test, and takes them down after the last.
// Two tests create the form directly without showing it; ShowAnd goes through ShowErrorInfo and a
// modal run. The string list belongs to the test in both cases and is freed after the window is
// done with it.
class ErrorInfoEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    InitializeProgramUnits();
    InitForms();
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // The process id in the name keeps runs at the same time from sharing one file.
    IniFile = UnicodeString(tmp) + L"rwerrorinfo-" + IntToStr(int(GetCurrentProcessId())) + L".ini";
    HANDLE h = CreateFileW(IniFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const char ini[] = "[Product]\r\nProductName=RwErrorInfoTest\r\nDefLanguage=ENU\r\n";
    DWORD n;
    // One byte less than the array, so the closing zero stays out of the file.
    WriteFile(h, ini, sizeof ini - 1, &n, nullptr);
    // Opened with no sharing, so the handle must be closed before the settings can be read from
    // the file.
    CloseHandle(h);
    Config = TConfig::Init(IniFile, L"");
    LoadSkins();
    InitLanguage();
  }
  void TearDown() override {
    // The settings are let go before their file is deleted.
    Config.Done();
    DeleteFileW(IniFile.c_str());
    DoneForms();
    FreeLanguageMgr();
    FinalizeUnits();
  }
  UnicodeString IniFile;
};

// The caller owns the list and frees it.
TStringList* NewList(std::initializer_list<const wchar_t*> Items) {
  auto* l = Create<TStringList>();
  for (const wchar_t* s : Items) l->Add(s);
  return l;
}

// Copies the lines, so they can be compared after the form is gone.
std::vector<UnicodeString> MemoLines(TFrmErrorInfo* F) {
  std::vector<UnicodeString> out;
  TStrings* lines = F->lbErrorInfo->Lines();
  for (int i = 0; i < lines->Count(); ++i) out.push_back(lines->Strings(i));
  return out;
}

TEST(ErrorInfo, NumbersEachEntryInOrderUnderTheTranslatedHeading) {
  struct Case {
    std::initializer_list<const wchar_t*> Items;
    const wchar_t* Key;
    std::vector<UnicodeString> Expected;
  } cases[] = {
      {{L"C:\\clips\\a.avi", L"D:\\b c.mp4", L"e.png"}, L"INF_DecodeFailed",
       {L"1. C:\\clips\\a.avi", L"2. D:\\b c.mp4", L"3. e.png"}},
      {{}, L"Project_file_Not_deleted", {}},
      {{L"only.wav"}, L"No_Such_Key_Here", {L"1. only.wav"}},
  };
  for (const Case& c : cases) {
    TStringList* list = NewList(c.Items);
    auto* f = Create<TFrmErrorInfo>(static_cast<TComponent*>(nullptr));
    // Lines and TitleKey are what FillList works from, so both are set before it is called.
    f->Lines = list;
    f->TitleKey = c.Key;
    // A stale line that must be gone afterwards: FillList replaces the content and does not append
    // to it.
    f->lbErrorInfo->Lines()->Add(L"left from before");
    f->FillList();
    EXPECT_EQ(MemoLines(f), c.Expected) << c.Key;
    // A missing text leaves the heading empty rather than showing the key.
    EXPECT_EQ(f->lblErrorInfo->Caption(), GetLangString(c.Key)) << c.Key;
    // The form was given a pointer to the list, so it goes first.
    Free(f);
    Free(list);
  }
  // The heading check above would also pass with two empty texts, so the real keys must have one
  // and the made-up key none.
  EXPECT_FALSE(GetLangString(L"INF_DecodeFailed").empty());
  EXPECT_FALSE(GetLangString(L"Project_file_Not_deleted").empty());
  EXPECT_TRUE(GetLangString(L"No_Such_Key_Here").empty());
}

TEST(ErrorInfo, TheFormMatchesItsLayout) {
  auto* f = Create<TFrmErrorInfo>(static_cast<TComponent*>(nullptr));
  // These end the test before a missing control is dereferenced below.
  ASSERT_NE(f->lbErrorInfo, nullptr);
  ASSERT_NE(f->lblErrorInfo, nullptr);
  ASSERT_NE(f->btnClose, nullptr);
  EXPECT_TRUE(f->lbErrorInfo->ReadOnly());
  EXPECT_EQ(f->lbErrorInfo->Color(), TColor(0x231710));
  EXPECT_EQ(f->lbErrorInfo->Font()->Color(), clWhite);
  Free(f);
}

// Shows the window with two entries, lets Act work on it and returns what ShowErrorInfo answered.
// Act must see to it that the window closes, or the modal call does not return.
bool ShowAnd(const std::function<void(TFrmErrorInfo*)>& Act, std::vector<UnicodeString>* Shown = nullptr) {
  TStringList* list = NewList({L"a.avi", L"b.avi"});
  bool result = ShowModalAnd<TFrmErrorInfo>(
      [&](TFrmErrorInfo* f) {
        // Taken before Act, which closes the window.
        if (Shown) *Shown = MemoLines(f);
        Act(f);
      },
      [&] { return ShowErrorInfo(nullptr, list, L"INF_DecodeFailed"); });
  Free(list);
  return result;
}

TEST(ErrorInfo, TheCloseButtonAnswersTrueAndClosingTheWindowFalse) {
  std::vector<UnicodeString> shown;
  EXPECT_TRUE(ShowAnd(
      [](TFrmErrorInfo* f) {
        // Kept as a screenshot of the run, for looking at the window as a user sees it.
        SetWindowPos(f->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        RedrawWindow(f->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_FALSE(rwpng::SaveWindowShot(f->Handle(), L"errorinfo.png").empty());
        // Shown, the window has the file's client size and its anchored controls stand
        // where the file put them.
        EXPECT_EQ(f->ClientWidth(), 482);
        EXPECT_EQ(f->ClientHeight(), 251);
        EXPECT_EQ(f->btnClose->Left(), 386);
        EXPECT_EQ(f->btnClose->Top(), 214);
        EXPECT_EQ(f->lbErrorInfo->Width(), 450);
        EXPECT_EQ(f->lbErrorInfo->Height(), 152);
        HWND b = f->btnClose->Handle();
        LPARAM at = MAKELPARAM(f->btnClose->Width() / 2, f->btnClose->Height() / 2);
        // A click in the middle of the button, in its own client coordinates. The messages are
        // posted, so they are handled from the message loop and not inside this callback.
        PostMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(b, WM_LBUTTONUP, 0, at);
      },
      &shown));
  EXPECT_EQ(shown, (std::vector<UnicodeString>{L"1. a.avi", L"2. b.avi"}));
  // WM_CLOSE goes around the button and gives the other answer, false.
  EXPECT_FALSE(ShowAnd([](TFrmErrorInfo* f) { PostMessageW(f->Handle(), WM_CLOSE, 0, 0); }));
}

}  // namespace

// googletest takes ownership of the environment, so nothing here deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ErrorInfoEnvironment);
  return RUN_ALL_TESTS();
}
