// Start-up: the log-size limit, the data folders, the splash, every compiled-in form, and
// the program started a second time while it runs.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "CommonFun.h"
#include "Langs.h"
#include "MainFrm.h"
#include "QzSkinEngine.h"
#include "Reelwright.h"
#include "SplashFrm.h"
#include "SysConfigs.h"
#include "WideFileUtils.h"
#include "forms.h"

namespace {

// The process id keeps runs that go on at the same time apart. GetTempPathW ends its answer with a
// backslash, so Name follows directly. Nothing is created here, and a repeated call gives the same
// path again.
UnicodeString TempFolder(const wchar_t* Name) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  return UnicodeString(tmp) + Name + L"-" + IntToStr(int(GetCurrentProcessId()));
}

bool WaitFor(const std::function<bool()>& Done, int Ms) {
  // The deadline is judged by the sign of a difference, so a tick count that wraps to zero during
  // the wait still compares right: an end of 0x10 seen from 0xFFFFFFF0 gives -32, not over yet.
  // Done is asked once more after the deadline, so a condition that came true during the last
  // sleep still counts.
  DWORD end = GetTickCount() + DWORD(Ms);
  while (!Done()) {
    if (int(GetTickCount() - end) > 0) return Done();
    if (Application) Application->ProcessMessages();
    Sleep(20);
  }
  return true;
}

void RemoveTree(const UnicodeString& Dir) {
  // The shell reads pFrom as a list of names closed by an empty one, so two nulls must end it:
  // this one and the terminator c_str() adds. With a single null it would read on past the string.
  UnicodeString from = Dir + L'\0';
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  // No dialog may stop an unattended run. The result is ignored, so a folder that is not there is
  // no failure.
  op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  SHFileOperationW(&op);
}

class StartupEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    InitializeProgramUnits();
    InitForms();
    IniFile = TempFolder(L"rwstart") + L".ini";
    HANDLE h = CreateFileW(IniFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // The product name comes back in what the tests expect: the data folder ends in \RwStartTest
    // and the main caption begins with it.
    const char ini[] = "[Product]\r\nProductName=RwStartTest\r\nDefLanguage=ENU\r\n";
    DWORD n;
    // Leaves out the literal's closing null, which would otherwise end up in the file.
    WriteFile(h, ini, sizeof ini - 1, &n, nullptr);
    CloseHandle(h);
    Config = TConfig::Init(IniFile, L"");
    LoadSkins();
    InitLanguage();
  }
  void TearDown() override {
    // A splash test that stopped at a failed assertion can leave the window open; it has to go
    // while the forms and units are still up.
    CloseSplash();
    Config.Done();
    DeleteFileW(IniFile.c_str());
    DoneForms();
    // Process-wide objects go before the live-object check.
    FreeLanguageMgr();
    FinalizeUnits();
  }
  UnicodeString IniFile;
};

// ---- log size ---------------------------------------------------------------------------
class LogSize : public ::testing::Test {
protected:
  void SetUp() override {
    // The log lies in the program's own folder, so a real one may be there. It is moved aside for
    // the test and put back in TearDown; HadFile stays false when there was none, and then only
    // the test's file is deleted.
    File = WideAppFilePath(L"Log\\Log.txt");
    WideForceDirectories(WideAppFilePath(L"Log"));
    Kept = File + L".kept";
    HadFile = MoveFileExW(File.c_str(), Kept.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  }
  void TearDown() override {
    DeleteFileW(File.c_str());
    if (HadFile) MoveFileExW(Kept.c_str(), File.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  void WriteSize(DWORD Size) {
    HANDLE h = CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Setting the end behind the data gives the file its length without writing that many bytes.
    // CREATE_ALWAYS has emptied it before, so a small size after a larger one holds too.
    SetFilePointer(h, LONG(Size), nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
  }
  UnicodeString File, Kept;
  bool HadFile = false;
};

// The limit counts megabytes of 1048576 bytes: 5 * 1048576 = 5242880, and only a size above that
// is too large.
TEST_F(LogSize, FiveMegabytesExactlyIsKeptOneByteMoreStartsAfresh) {
  EXPECT_FALSE(IsLogTooLarge(5)) << "no log file";
  struct Case {
    DWORD Size;
    bool TooLarge;
  } cases[] = {{0, false}, {5242879, false}, {5242880, false}, {5242881, true}};
  for (const Case& c : cases) {
    WriteSize(c.Size);
    EXPECT_EQ(IsLogTooLarge(5), c.TooLarge) << c.Size;
  }
  // A file held without write sharing cannot be opened: it is taken as not too large.
  WriteSize(5242881);
  // This size answered true in the table above, so a false here comes from the held handle alone.
  HANDLE held = CreateFileW(File.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(IsLogTooLarge(5));
  CloseHandle(held);
}

// ---- data folders -------------------------------------------------------------------------
UnicodeString MissingDocuments;
// The override takes a plain function, which can capture nothing, so the path reaches it through
// the global. That has to be set before CreateDataFolders runs.
UnicodeString MissingDocumentsDir() { return MissingDocuments; }

TEST(DataFolders, AreMadeUnderAMyDocumentsFolderThatDoesNotExistYet) {
  // Three levels are missing, so the parents have to be made as well.
  MissingDocuments = TempFolder(L"rwdocs") + L"\\deeper\\My Documents";
  RemoveTree(TempFolder(L"rwdocs"));
  ASSERT_FALSE(WideDirectoryExists(MissingDocuments));
  MyDocumentsOverride = &MissingDocumentsDir;
  CreateDataFolders();
  UnicodeString first = CategoryFile;
  // DataDir carries no closing backslash here, while the three folders checked below do.
  EXPECT_EQ(DataDir, MissingDocuments + L"\\RwStartTest");
  EXPECT_TRUE(WideDirectoryExists(DataDir));
  for (const UnicodeString* d : {&ThumbnailDir, &OutputDir, &TempDir}) {
    EXPECT_TRUE(WideDirectoryExists(*d)) << *d;
    EXPECT_EQ(d->back(), L'\\');
  }
  EXPECT_EQ(ThumbnailDir, DataDir + L"\\Thumbnail\\");
  EXPECT_EQ(OutputDir, DataDir + L"\\Output\\");
  EXPECT_EQ(TempDir, DataDir + L"\\Temp\\");
  EXPECT_TRUE(WideDirectoryExists(DataDir + L"\\Categories"));
  UnicodeString prefix = DataDir + L"\\Categories\\";
  ASSERT_EQ(first.compare(0, prefix.size(), prefix), 0) << first;
  UnicodeString name = first.substr(prefix.size());
  // 32 hex digits, 4 hyphens and 2 braces make 38; the ending makes the other 4.
  EXPECT_EQ(name.size(), 38u + 4u) << "a registry-form GUID and .cat";
  EXPECT_EQ(name.front(), L'{');
  EXPECT_EQ(name.substr(name.size() - 4), L".cat");
  CreateDataFolders();
  EXPECT_NE(CategoryFile, first) << "every run names a fresh category file";
  MyDocumentsOverride = nullptr;
  RemoveTree(TempFolder(L"rwdocs"));
}

// ---- splash and forms -------------------------------------------------------------------
TEST(Splash, IsShownSkinnedAndClosed) {
  ASSERT_EQ(SplashWindow, nullptr);
  ShowSplash();
  ASSERT_NE(SplashWindow, nullptr);
  // The window handle is kept because the form object is gone after CloseSplash, and IsWindow can
  // still be asked about the handle.
  HWND h = SplashWindow->Handle();
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(SplashWindow->SkinActive());
  EXPECT_EQ(SplashWindow->SkinName(), L"SplashSkinForm");
  EXPECT_EQ(SplashWindow->BorderStyle(), bsNone);
  EXPECT_EQ(SplashWindow->ClientWidth(), 523);
  EXPECT_EQ(SplashWindow->ClientHeight(), 298);
  // Searching backwards from position 0 finds only a match at the very start, so 0 means "begins
  // with" and a text further in gives npos.
  EXPECT_EQ(SplashWindow->VersionCaption().rfind(L"Version ", 0), 0u) << "the English text";
  CloseSplash();
  EXPECT_EQ(SplashWindow, nullptr);
  EXPECT_FALSE(IsWindow(h));
  CloseSplash();  // nothing to close
}

TEST(Splash, TheProgramCarriesItsVersionAndIcon) {
  const UnicodeString exe = ExtractFilePath(ParamStr(0)) + L"Reelwright.exe";
  EXPECT_EQ(GetFileVersionText(exe), L"1.0.0.0");
  // Loaded as data, the module gives its resources without any of its code running.
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  for (int size : {16, 32, 48}) {
    HICON icon = HICON(LoadImageW(module, L"MAINICON", IMAGE_ICON, size, size, 0));
    EXPECT_NE(icon, nullptr) << size;
    ICONINFO info{};
    // GetIconInfo hands out copies of both bitmaps, which the caller must delete besides the icon
    // itself.
    if (icon && GetIconInfo(icon, &info)) {
      BITMAP bm{};
      GetObjectW(info.hbmColor, sizeof(bm), &bm);
      EXPECT_EQ(bm.bmWidth, size);
      DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
    }
    if (icon) DestroyIcon(icon);
  }
  FreeLibrary(module);
}

template <class T>
void ConstructAndFree() {
  Free(Create<T>(static_cast<TComponent*>(nullptr)));
}

TEST(CompiledInForms, EachConstructsAndFreesWithNoLiveObjectLeft) {
  struct Case {
    const char* Name;
    void (*Make)();
  } forms[] = {{"TMainForm", &ConstructAndFree<TMainForm>}, {"TFrmSplash", &ConstructAndFree<TFrmSplash>}};
  for (const Case& f : forms) {
    SCOPED_TRACE(f.Name);
    f.Make();  // fills the skin's shared caches once
    // Counted only after the first round: objects the caches keep from it would otherwise look
    // like a leak of the form.
    int before = TObject::LiveInstances();
    f.Make();
    EXPECT_EQ(TObject::LiveInstances(), before);
  }
  auto* main = Create<TMainForm>(static_cast<TComponent*>(nullptr));
  EXPECT_EQ(main->Caption(), L"RwStartTest - Untitled.rwsp");
  EXPECT_EQ(main->SkinName(), L"MainForm");
  EXPECT_TRUE(main->TaskIcon());
  EXPECT_TRUE(main->SkinActive());
  Free(main);
}

// ---- the program itself ---------------------------------------------------------------------
struct TFound {
  UnicodeString Prefix;
  HWND Wnd = nullptr;
  int Count = 0;
};

BOOL CALLBACK FindByCaption(HWND Wnd, LPARAM P) {
  auto* f = reinterpret_cast<TFound*>(P);
  wchar_t caption[256] = {};
  GetWindowTextW(Wnd, caption, 255);
  if (IsWindowVisible(Wnd) && UnicodeString(caption).rfind(f->Prefix, 0) == 0) {
    // The main window is the big one (the splash carries the same caption).
    RECT r;
    GetWindowRect(Wnd, &r);
    if (r.right - r.left > 600) f->Wnd = Wnd;
    ++f->Count;
  }
  return TRUE;
}

// Windows of all processes are searched, so a copy of the program that was already open would be
// counted too. This process's own main form does not match, as its caption begins with
// RwStartTest.
TFound FindProgramWindows() {
  TFound f;
  f.Prefix = L"Reelwright";
  EnumWindows(&FindByCaption, reinterpret_cast<LPARAM>(&f));
  return f;
}

HANDLE StartProgram() {
  UnicodeString exe = WideAppFilePath(L"Reelwright.exe");
  // Quoted because the path may hold spaces, and kept in a string of its own because
  // CreateProcessW may write into the command line.
  UnicodeString cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      WideExtractFileDir(exe).c_str(), &si, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// Ends the started programs however the test ends, so no process outlives it.
struct TProcesses {
  std::vector<HANDLE> List;
  ~TProcesses() {
    for (HANDLE h : List) {
      // A timeout of 0 only asks whether the process has ended; one that has is not terminated,
      // just its handle closed.
      if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) TerminateProcess(h, 1);
      CloseHandle(h);
    }
  }
};

TEST(Program, ASecondStartBringsTheFirstToTheFrontAndShowsNothing) {
  TProcesses running;
  HANDLE first = StartProgram();
  ASSERT_NE(first, nullptr);
  // Listed at once, since a failed ASSERT below returns from the test and leaves the process to
  // the destructor.
  running.List.push_back(first);
  ASSERT_TRUE(WaitFor([] { return FindProgramWindows().Wnd != nullptr; }, 60000)) << "the main window appears";
  // The splash is gone once the main window shows.
  ASSERT_TRUE(WaitFor([] { return FindProgramWindows().Count == 1 && FindProgramWindows().Wnd; }, 20000));
  HWND main = FindProgramWindows().Wnd;
  // Another window takes the front; the second start must give it back to the first.
  auto* other = CreateNew<TForm>(nullptr);
  other->SetBounds(10, 10, 200, 100);
  other->Show();
  SetForegroundWindow(other->Handle());
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == other->Handle(); }, 5000));
  HANDLE second = StartProgram();
  ASSERT_NE(second, nullptr);
  running.List.push_back(second);
  int most = 0;
  bool ended = WaitFor([&] {
    // Sampled at every poll while the second process lives: a splash or main window of its own
    // would raise the count to 2.
    most = std::max(most, FindProgramWindows().Count);
    return WaitForSingleObject(second, 0) == WAIT_OBJECT_0;
  }, 60000);
  EXPECT_TRUE(ended) << "the second instance ends by itself";
  // Starts at 1 so that a failed query does not pass for a clean exit.
  DWORD code = 1;
  GetExitCodeProcess(second, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(most, 1) << "the second instance shows no window";
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == main; }, 5000)) << "the first is brought to the front";
  Free(other);
  // Closing the main window ends the program.
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(first, 30000), WAIT_OBJECT_0);
}

}  // namespace

// The test framework owns the environment and deletes it; its SetUp runs inside RUN_ALL_TESTS,
// before the first test.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new StartupEnvironment);
  return RUN_ALL_TESTS();
}
