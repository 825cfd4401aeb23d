// The program's units, forms, a settings file of one's own, the skins and the English
// language file, for code that runs the program's windows in-process (tests, benchmarks).
#pragma once

#include <windows.h>

#include <string>

#include "CommonFun.h"
#include "Langs.h"
#include "QzSkinEngine.h"
#include "Reelwright.h"
#include "SysConfigs.h"
#include "forms.h"

// Sets up with a settings file named after Name holding Settings and a data folder of the
// process's own (the library cache goes there: a shared one would hand one run's library to
// the next, or to another suite running at the same time); answers the file's name.
inline UnicodeString SetUpProgram(const wchar_t* Name, const std::string& Settings) {
  InitializeProgramUnits();
  InitForms();
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  UnicodeString base = UnicodeString(tmp) + Name + L"-" + IntToStr(int(GetCurrentProcessId()));
  UnicodeString ini = base + L".ini";
  CreateDirectoryW((base + L"-data").c_str(), nullptr);
  DataDir = base + L"-data\\";
  HANDLE h = CreateFileW(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  WriteFile(h, Settings.data(), DWORD(Settings.size()), &n, nullptr);
  CloseHandle(h);
  Config = TConfig::Init(ini, L"");
  LoadSkins();
  InitLanguage();
  return ini;
}

inline void TearDownProgram(const UnicodeString& Ini) {
  Config.Done();
  DeleteFileW(Ini.c_str());
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((DataDir + L"*").c_str(), &d);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      DeleteFileW((DataDir + d.cFileName).c_str());
    } while (FindNextFileW(h, &d));
    FindClose(h);
  }
  RemoveDirectoryW(DataDir.c_str());
  DoneForms();
  FreeLanguageMgr();
  FinalizeUnits();
}
