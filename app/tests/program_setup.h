// The program's units, forms, a settings file of one's own, the skins and the English
// language file, for code that runs the program's windows in-process (tests, benchmarks).
#pragma once

#include <windows.h>

#include <string>

#include "Langs.h"
#include "QzSkinEngine.h"
#include "Reelwright.h"
#include "SysConfigs.h"
#include "forms.h"

// Sets up with a settings file named after Name holding Settings; answers the file's name.
inline UnicodeString SetUpProgram(const wchar_t* Name, const std::string& Settings) {
  InitializeProgramUnits();
  InitForms();
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  UnicodeString ini = UnicodeString(tmp) + Name + L"-" + IntToStr(int(GetCurrentProcessId())) + L".ini";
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
  DoneForms();
  FreeLanguageMgr();
  FinalizeUnits();
}
