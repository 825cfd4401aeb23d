// The program's units, forms, a settings file of the test's own, the skins and the English
// language file, for tests of the program's windows in-process.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "Langs.h"
#include "QzSkinEngine.h"
#include "Reelwright.h"
#include "SysConfigs.h"
#include "forms.h"

class ProgramTestEnvironment : public ::testing::Environment {
public:
  // Settings is the settings file's text; Name makes its file name.
  ProgramTestEnvironment(const wchar_t* Name, std::string Settings) : FName(Name), FSettings(std::move(Settings)) {}
  void SetUp() override {
    InitializeProgramUnits();
    InitForms();
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    IniFile = UnicodeString(tmp) + FName + L"-" + IntToStr(int(GetCurrentProcessId())) + L".ini";
    HANDLE h = CreateFileW(IniFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(h, FSettings.data(), DWORD(FSettings.size()), &n, nullptr);
    CloseHandle(h);
    Config = TConfig::Init(IniFile, L"");
    LoadSkins();
    InitLanguage();
  }
  void TearDown() override {
    Config.Done();
    DeleteFileW(IniFile.c_str());
    DoneForms();
    FreeLanguageMgr();
    FinalizeUnits();
  }
  UnicodeString IniFile;

private:
  const wchar_t* FName;
  std::string FSettings;
};
