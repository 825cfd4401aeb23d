/*
 * Reads and writes typed settings by passing the record's file name, with a section and key, to
 * the Ini functions. The integer and float calls that take no section use the stored Section; the
 * other keyed calls name their own. The record holds no values itself, so its methods can all be
 * const even when they write. At program end a static object flushes the file and then clears
 * Config.
 */
#include "SysConfigs.h"

TConfig Config;

namespace {
// Flush the settings at program end, after every other user is gone.
struct ConfigFinalizer {
  // Statics in one source file are destroyed in reverse order of construction. This object is
  // defined after Config, so Config is still alive when this destructor runs.
  ~ConfigFinalizer() {
    Config.Done();
    // Must follow Done, which needs the file name. With the name cleared, a later UpdateFile does
    // nothing.
    Config = TConfig{};
  }
} finalizeConfig;
}  // namespace

// Only builds a record and leaves Config alone; the caller assigns the result where it is wanted.
TConfig TConfig::Init(const UnicodeString& fileName, const UnicodeString& section) {
  return TConfig{fileName, section};
}

UnicodeString TConfig::ReadStringW(const UnicodeString& section, const UnicodeString& key,
                                   const UnicodeString& def) const {
  return IniReadStringW(FileName, section, key, def);
}

UnicodeString TConfig::ReadString(const UnicodeString& section, const UnicodeString& key,
                                  const UnicodeString& def) const {
  return IniReadString(FileName, section, key, def);
}

void TConfig::WriteStringW(const UnicodeString& section, const UnicodeString& key, const UnicodeString& value) const {
  IniWriteStringW(FileName, section, key, value);
}

void TConfig::WriteString(const UnicodeString& section, const UnicodeString& key, const UnicodeString& value) const {
  IniWriteString(FileName, section, key, value);
}

int TConfig::ReadSectionInteger(const UnicodeString& section, const UnicodeString& key, int def) const {
  return IniReadInteger(FileName, section, key, def);
}

void TConfig::WriteSectionInteger(const UnicodeString& section, const UnicodeString& key, int value) const {
  IniWriteInteger(FileName, section, key, value);
}

int TConfig::ReadInteger(const UnicodeString& key, int def) const { return IniReadInteger(FileName, Section, key, def); }

void TConfig::WriteInteger(const UnicodeString& key, int value) const { IniWriteInteger(FileName, Section, key, value); }

double TConfig::ReadFloat(const UnicodeString& key, double def) const { return IniReadFloat(FileName, Section, key, def); }

void TConfig::WriteFloat(const UnicodeString& key, double value) const { IniWriteFloat(FileName, Section, key, value); }

bool TConfig::ReadBool(const UnicodeString& section, const UnicodeString& key, bool def) const {
  return IniReadBool(FileName, section, key, def);
}

void TConfig::WriteBool(const UnicodeString& section, const UnicodeString& key, bool value) const {
  IniWriteBool(FileName, section, key, value);
}

TDateTime TConfig::ReadDateTime(const UnicodeString& section, const UnicodeString& key, TDateTime def) const {
  return IniReadDateTime(FileName, section, key, def);
}

void TConfig::WriteDateTime(const UnicodeString& section, const UnicodeString& key, TDateTime value) const {
  IniWriteDateTime(FileName, section, key, value);
}

bool TConfig::ValueExists(const UnicodeString& section, const UnicodeString& key) const {
  return IniValueExists(FileName, section, key);
}

void TConfig::DeleteKey(const UnicodeString& section, const UnicodeString& key) const {
  IniDeleteKey(FileName, section, key);
}

void TConfig::EraseSection(const UnicodeString& section) const { IniEraseSection(FileName, section); }

void TConfig::UpdateFile() const {
  // An empty name means the record was never set up or has been cleared, so there is no file to
  // flush.
  if (!FileName.empty()) IniUpdateFile(FileName);
}

void TConfig::Done() const { UpdateFile(); }
