// Typed values of a named INI file through the system's private-profile functions; no
// cache of our own, so every write is visible to the next read. Writes that fail raise
// "Unable to write to %s".
#pragma once

#include <utility>
#include <vector>

#include "sysutils.h"

class EIniWriteError : public Exception {
public:
  using Exception::Exception;
};

UnicodeString IniReadString(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                            const UnicodeString& def);
UnicodeString IniReadStringW(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                             const UnicodeString& def);
AnsiString IniReadStringA(const AnsiString& file, const AnsiString& section, const AnsiString& key,
                          const AnsiString& def);
int IniReadInteger(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key, int def);
bool IniReadBool(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key, bool def);
double IniReadFloat(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key, double def);
TDateTime IniReadDateTime(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                          TDateTime def);

void IniWriteString(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                    const UnicodeString& value);
void IniWriteStringW(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                     const UnicodeString& value);
void IniWriteStringA(const AnsiString& file, const AnsiString& section, const AnsiString& key,
                     const AnsiString& value);
void IniWriteInteger(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key, int value);
void IniWriteBool(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key, bool value);
void IniWriteFloat(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key, double value);
void IniWriteDateTime(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                      TDateTime value);

// Several keys of one section with one write of the file (the system rewrites the whole file
// for every single write); the section's other keys stay as they are, in their order.
void IniWriteValues(const UnicodeString& file, const UnicodeString& section,
                    const std::vector<std::pair<UnicodeString, UnicodeString>>& values);

// Key names of a section in file order. The list is read into a buffer of
// IniSectionBufferChars characters first, grown while the system cuts the list.
constexpr unsigned IniSectionBufferChars = 16384;
void IniReadSection(const UnicodeString& file, const UnicodeString& section, std::vector<UnicodeString>& keys);
void IniReadSectionA(const AnsiString& file, const AnsiString& section, std::vector<AnsiString>& keys);
bool IniValueExists(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key);
void IniEraseSection(const UnicodeString& file, const UnicodeString& section);
void IniDeleteKey(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key);
void IniUpdateFile(const UnicodeString& file);
