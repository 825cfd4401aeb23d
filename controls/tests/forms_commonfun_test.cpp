// The routines every window shares: time texts, Explorer and the folder picker.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "CommonFun.h"
#include "Langs.h"
#include "WideFileUtils.h"
#include "forms_support.h"

namespace {
UnicodeString TempFolder(const wchar_t* Name) {
  wchar_t buf[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, buf);
  UnicodeString dir = UnicodeString(buf) + Name;
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

struct TShellCall {
  UnicodeString Program, Params;
};
std::vector<TShellCall> GShellCalls;
void RecordShell(const UnicodeString& Program, const UnicodeString& Params) {
  GShellCalls.push_back({Program, Params});
}

// The picker runs its own loop: a timer on this thread plays the user.
HWND GPicker = nullptr;
int GPickerAction = IDCANCEL;
BOOL CALLBACK FindPicker(HWND Wnd, LPARAM) {
  wchar_t cls[32] = {};
  GetClassNameW(Wnd, cls, 32);
  if (std::wstring(cls) == L"#32770" && IsWindowVisible(Wnd)) {
    GPicker = Wnd;
    return FALSE;
  }
  return TRUE;
}
void CALLBACK PlayUser(HWND, UINT, UINT_PTR Id, DWORD) {
  GPicker = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindPicker, 0);
  if (!GPicker) return;
  KillTimer(nullptr, Id);
  PostMessageW(GPicker, WM_COMMAND, MAKEWPARAM(GPickerAction, BN_CLICKED), 0);
}
}  // namespace

TEST(CommonFun, SecondsToTimeText) {
  const struct {
    int Seconds;
    const wchar_t* Text;
  } cases[] = {{0, L"00:00:00"}, {65, L"00:01:05"}, {3599, L"00:59:59"}, {360000, L"100:00:00"}};
  for (const auto& c : cases) {
    UnicodeString text;
    SecondsToTimeText(c.Seconds, text);
    EXPECT_EQ(text, c.Text) << c.Seconds;
  }
}

TEST(CommonFun, ShowInExplorerSelectsAFileAndOpensTheFolderOfOneThatIsGone) {
  const UnicodeString dir = TempFolder(L"rw-explorer");
  const UnicodeString file = dir + L"\\clip one.mp4";
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  auto* old = ShellOpenProc;
  ShellOpenProc = &RecordShell;
  GShellCalls.clear();
  ShowInExplorer(file);
  DeleteFileW(file.c_str());
  ShowInExplorer(file);
  ShowInExplorer(dir);
  ShellOpenProc = old;
  RemoveDirectoryW(dir.c_str());
  ASSERT_EQ(GShellCalls.size(), 3u);
  EXPECT_EQ(GShellCalls[0].Program, L"Explorer.exe");
  EXPECT_EQ(GShellCalls[0].Params, L"/select, " + file);
  EXPECT_EQ(GShellCalls[1].Program, L"explorer.exe");
  EXPECT_EQ(GShellCalls[1].Params, dir + L"\\");
  // A folder is not a file to select: its parent opens.
  EXPECT_EQ(GShellCalls[2].Params, dir.substr(0, dir.find_last_of(L'\\') + 1));
}

TEST(CommonFun, SelectDirectoryClearsAMissingStartAndAnswersTheChoice) {
  UnicodeString dir = TempFolder(L"rw-picker") + L"\\gone";
  GPickerAction = IDCANCEL;
  SetTimer(nullptr, 0, 100, &PlayUser);
  EXPECT_FALSE(SelectDirectory(nullptr, L"Output folder", L"", dir, 11));
  EXPECT_TRUE(dir.empty());

  // Outside the temporary folder, which the shell may keep hidden from the tree.
  const UnicodeString start = L"C:\\rw-picker-start";
  CreateDirectoryW(start.c_str(), nullptr);
  dir = start;
  GPickerAction = IDOK;
  SetTimer(nullptr, 0, 100, &PlayUser);
  ASSERT_TRUE(SelectDirectory(nullptr, L"Output folder", L"", dir, 11));
  EXPECT_EQ(WideExcludeTrailingBackslash(dir), start);
  RemoveDirectoryW(start.c_str());
}

namespace {
// Closes the error box the callback shows and keeps its text.
UnicodeString GErrorText;
BOOL CALLBACK FindErrorBox(HWND Wnd, LPARAM Out) {
  wchar_t title[64] = {};
  GetWindowTextW(Wnd, title, 64);
  if (std::wstring(title) == L"Error" && IsWindowVisible(Wnd)) {
    *reinterpret_cast<HWND*>(Out) = Wnd;
    return FALSE;
  }
  return TRUE;
}
BOOL CALLBACK ReadStatic(HWND Wnd, LPARAM) {
  wchar_t cls[32] = {}, text[512] = {};
  GetClassNameW(Wnd, cls, 32);
  GetWindowTextW(Wnd, text, 512);
  if (std::wstring(cls) == L"Static" && text[0]) GErrorText = text;
  return TRUE;
}
void CALLBACK CloseErrorBox(HWND, UINT, UINT_PTR Id, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindErrorBox, reinterpret_cast<LPARAM>(&box));
  if (!box) return;
  KillTimer(nullptr, Id);
  EnumChildWindows(box, &ReadStatic, 0);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}
}  // namespace

// Wine's picker never asks for validation itself, so the callback is driven directly.
TEST(CommonFun, ATypedPathThatFailsValidationIsReportedAndKeepsThePickerOpen) {
  GErrorText.clear();
  SetTimer(nullptr, 0, 100, &CloseErrorBox);
  const wchar_t* typed = L"Q:\\no\\such folder";
  TSkinForm* owner = ShowSkinForm(100, 100, 300, 200);
  EXPECT_EQ(BrowseCallback(owner->Handle(), BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(typed), nullptr), 1);
  EXPECT_NE(GErrorText.find(typed), UnicodeString::npos) << GErrorText;
  EXPECT_EQ(BrowseCallback(owner->Handle(), BFFM_SELCHANGED, 0, nullptr), 0);

  Free(owner);
  Pump();
  // The text lookup made the language manager; the program frees it at its end.
  FreeLanguageMgr();
}
