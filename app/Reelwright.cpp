/*
 * Starts the program and runs its message loop. ProgramMain loads the settings first, because the
 * product name in them names the instance mutex, the data folder and the caption to search for. A
 * second instance leaves right after that check; the first installs AppInitProc as the
 * initialization step, creates the main form and runs until the loop ends. The paths worked out on
 * the way stay in shared variables such as DataDir and TempDir.
 */
#include "Reelwright.h"

#include <objbase.h>

#include "ColorBlend.h"
#include "CommonFun.h"
#include "FormBase.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "Langs.h"
#include "LangsExport.h"
#include "MainFrm.h"
#include "OvLogFile.h"
#include "QzComCtrls.h"
#include "QzSkinEngine.h"
#include "SkinAnimators.h"
#include "SplashFrm.h"
#include "SysConfigs.h"
#include "TimeLineClips.h"
#include "TimeLineControl.h"
#include "WideFileUtils.h"
#include "forms.h"
#include "ve_entry.h"

namespace {
HANDLE InstanceMutex = nullptr;  // held by the first instance until the process ends

UnicodeString ProductName() { return Config.ReadStringW(L"Product", L"ProductName", L""); }

bool DebuggerAttached() { return DebugHook != 0 || IsDebuggerPresent(); }
}  // namespace

void InitializeProgramUnits() {
  InitializeUnits({GDIPOBJUnit, GPGraphicsUnit, ColorBlendUnit, QzSkinEngineUnit, SkinAnimatorsUnit, FormBaseUnit,
                   QzComCtrlsUnit, CommonFunUnit, TimeLineCursorsUnit, TimeLineControlUnit});
}

// Returning FALSE ends the enumeration and makes EnumWindows answer zero, which
// FindRunningInstance turns into true; TRUE moves on to the next window.
BOOL CALLBACK ActivateInstanceProc(HWND Wnd, LPARAM) noexcept {
  try {
    // The hidden application window carries the same caption; restoring it would show an
    // empty window instead of bringing the main window to the front.
    if (!IsWindowVisible(Wnd)) return TRUE;
    UnicodeString name = ProductName();
    wchar_t caption[255] = {};
    GetWindowTextW(Wnd, caption, 254);
    // A prefix match, since the caption may carry more text after the product name.
    if (UnicodeString(caption).compare(0, name.size(), name) == 0 && wcslen(caption) >= name.size()) {
      ShowWindow(Wnd, SW_RESTORE);
      SetForegroundWindow(Wnd);
      return FALSE;
    }
  } catch (...) {
  }
  // Reached for a window that does not match and after an exception, which must not travel through
  // the system's enumeration code.
  return TRUE;
}

bool FindRunningInstance() { return !EnumWindows(&ActivateInstanceProc, 0); }

bool CheckSingleInstance() {
  UnicodeString name = ProductName();
  HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
  // The last error has to be read straight after CreateMutexW: an existing mutex still yields a
  // valid handle, so only the error tells the two cases apart.
  if (m && GetLastError() == ERROR_ALREADY_EXISTS) {
    FindRunningInstance();
    ReleaseMutex(m);
    CloseHandle(m);
    return true;
  }
  // If the mutex could not be created, m is null and the program starts without the guard.
  InstanceMutex = m;
  return false;
}

void LoadSkins() {
  if (!SkinEngine) return;
  SkinEngine->SetSkinFolder(WideAppFilePath(L"Skin\\Default"));
  for (const wchar_t* f : {L"MainFrm.xml", L"Controls.xml", L"EditForm.xml", L"ProfileIcons.xml", L"FormatImage.xml"})
    SkinEngine->LoadSkinFile(f);
}

int InitLanguage() {
  int n = LoadLanguages(WideAppFilePath(L"Languages\\*.dat"));
  SelectLanguage(Config.ReadStringW(L"Product", L"DefLanguage", L"ENU"));
  return n;
}

bool IsLogTooLarge(int MegaBytes) {
  UnicodeString file = WideAppFilePath(L"Log\\Log.txt");
  if (!WideFileExists(file)) return false;
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A log that cannot be opened counts as not too large.
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(h, nullptr);
  CloseHandle(h);
  // The 64-bit product cannot overflow. With 5 the limit is 5242880 bytes, and a log of exactly
  // that size is not yet too large.
  return uint64_t(MegaBytes) * 1048576u < uint64_t(size);
}

void CreateDataFolders() {
  UnicodeString docs;
  GetMyDocumentsDir(docs);
  DataDir = docs + ProductName();
  if (!WideDirectoryExists(DataDir)) {
    try {
      WideForceDirectories(DataDir);
    } catch (...) {
      // Later writers into a missing folder fail on their own terms.
    }
  }
  UnicodeString base = WideIncludeTrailingBackslash(DataDir);
  UnicodeString categories = base + L"Categories\\";
  if (!WideDirectoryExists(categories)) WideCreateDir(categories);
  // A new GUID gives each run its own category file name.
  CategoryFile = categories + NewGUIDText() + L".cat";
  ThumbnailDir = base + L"Thumbnail\\";
  OutputDir = base + L"Output\\";
  TempDir = base + L"Temp\\";
  for (const UnicodeString* d : {&ThumbnailDir, &OutputDir, &TempDir})
    if (!WideDirectoryExists(*d)) WideCreateDir(*d);
}

void AppInitProc() {
  FCInitPlugins();
  if (Screen) Screen->SetPixelsPerInch(96);
  LoadSkins();
  InitLanguage();
  InitLog(L"", -1, IsLogTooLarge(5) ? -1 : 0, 0);
  CreateDataFolders();
  if (!DebuggerAttached()) ShowSplash();
}

int ProgramMain() {
  CoInitialize(nullptr);
  Config = TConfig::Init(WideChangeFileExt(WideParamStr(0), L".ini"), L"");
  if (CheckSingleInstance()) return 0;
  // The form-export switches end the program once the language files are read.
  LangExportSwitchHandler = &HandleResourceSwitches;
  // Set before Initialize, so that skins, language and folders are ready when CreateForm builds
  // the main form.
  TApplication::InitProc = &AppInitProc;
  Application->Initialize();
  TMainForm* main = nullptr;
  Application->CreateForm(main);
  Application->Run();
  // Does nothing when the splash is already gone; otherwise it is closed here.
  CloseSplash();
  Free(main);
  Config.Done();
  CoUninitialize();
  return 0;
}
