// The program's settings record: an INI file name and a current section, forwarding each
// typed read and write to IniUtils. Config is the program-wide instance, set up by the
// program body on the executable's path with the extension ".ini".
#pragma once

#include "IniUtils.h"

struct TConfig {
  UnicodeString FileName;  // empty: not set up
  UnicodeString Section;   // used by the section-less operations only

  static TConfig Init(const UnicodeString& fileName, const UnicodeString& section);

  UnicodeString ReadStringW(const UnicodeString& section, const UnicodeString& key, const UnicodeString& def) const;
  UnicodeString ReadString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& def) const;
  void WriteStringW(const UnicodeString& section, const UnicodeString& key, const UnicodeString& value) const;
  void WriteString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& value) const;
  int ReadSectionInteger(const UnicodeString& section, const UnicodeString& key, int def) const;
  void WriteSectionInteger(const UnicodeString& section, const UnicodeString& key, int value) const;
  int ReadInteger(const UnicodeString& key, int def) const;
  void WriteInteger(const UnicodeString& key, int value) const;
  double ReadFloat(const UnicodeString& key, double def) const;
  void WriteFloat(const UnicodeString& key, double value) const;
  bool ReadBool(const UnicodeString& section, const UnicodeString& key, bool def) const;
  void WriteBool(const UnicodeString& section, const UnicodeString& key, bool value) const;
  TDateTime ReadDateTime(const UnicodeString& section, const UnicodeString& key, TDateTime def) const;
  void WriteDateTime(const UnicodeString& section, const UnicodeString& key, TDateTime value) const;
  bool ValueExists(const UnicodeString& section, const UnicodeString& key) const;
  void DeleteKey(const UnicodeString& section, const UnicodeString& key) const;
  void EraseSection(const UnicodeString& section) const;
  void UpdateFile() const;
  void Done() const;
};

extern TConfig Config;
