// The program's units, forms, a settings file of the test's own, the skins and the English
// language file, for tests of the program's windows in-process.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "program_setup.h"

class ProgramTestEnvironment : public ::testing::Environment {
public:
  // Settings is the settings file's text; Name makes its file name.
  ProgramTestEnvironment(const wchar_t* Name, std::string Settings) : FName(Name), FSettings(std::move(Settings)) {}
  void SetUp() override { IniFile = SetUpProgram(FName, FSettings); }
  void TearDown() override { TearDownProgram(IniFile); }
  UnicodeString IniFile;

private:
  const wchar_t* FName;
  std::string FSettings;
};
