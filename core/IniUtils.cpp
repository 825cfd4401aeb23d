/*
 * Reads and writes INI values as text through the Windows private-profile calls, and converts
 * numbers, flags and dates on top of that text. The typed functions go through IniReadString and
 * IniWriteString, which pick the wide calls on NT systems and the ANSI ones elsewhere.
 * Whole-section reads share SectionKeys, which grows its buffer until the list fits. Wide value
 * writes first see to it that a new file starts as UTF-16, then strip line breaks and raise if the
 * system refuses.
 */
#include "IniUtils.h"

#include <windows.h>

#include "WideFileUtils.h"

namespace {

constexpr DWORD kValueBuffer = 2048;
constexpr DWORD kSectionBuffer = IniSectionBufferChars;

[[noreturn]] void RaiseWriteError(const UnicodeString& file) {
  throw EIniWriteError(L"Unable to write to " + file);
}

// A line break or NUL inside a section, key or value would end the line in the file and
// let the rest become a key (or section) of its own, so they never reach the file.
template <class S>
S Flatten(const S& s) {
  S r;
  r.reserve(s.size());
  for (auto c : s)
    if (c != '\r' && c != '\n' && c != 0) r += c;
  return r;
}

template <class C, class Fn>
std::vector<std::basic_string<C>> SectionKeys(Fn fill) {
  // The system cuts the list when it does not fit; grow the buffer until it does.
  for (DWORD size = kSectionBuffer;; size *= 2) {
    std::vector<C> buf(size);
    DWORD n = fill(buf.data(), size);
    // A cut list is reported as size - 2 characters, so 16382 from a buffer of 16384 means another
    // try with 32768. Doubling stops at 1 << 26 characters, where whatever was read is taken, so
    // the loop ends even if the list never fits.
    if (n < size - 2 || size >= (1u << 26)) {
      std::vector<std::basic_string<C>> keys;
      // The strings lie one after the other, each closed by a NUL, and an empty one ends the list:
      // a, NUL, b, NUL, NUL gives a and b.
      for (const C* p = buf.data(); *p && p < buf.data() + n; p += std::char_traits<C>::length(p) + 1)
        keys.emplace_back(p);
      return keys;
    }
  }
}

// The system writes a new INI file in the ANSI code page, which loses every character
// outside it; a file that starts with a UTF-16 byte-order mark is kept in UTF-16.
void EnsureUnicodeFile(const UnicodeString& file) {
  // CREATE_NEW fails when the file is there, so an existing file is not truncated and keeps the
  // encoding it has.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return;  // exists already, or cannot be made: the write reports it
  static const unsigned char bom[2] = {0xFF, 0xFE};
  DWORD n = 0;
  WriteFile(h, bom, 2, &n, nullptr);
  CloseHandle(h);
}

}  // namespace

UnicodeString IniReadStringW(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                             const UnicodeString& def) {
  // Holds 2047 characters and the NUL; a longer value comes back cut. The returned count leaves
  // out the NUL, so it is the string's length.
  wchar_t buf[kValueBuffer];
  DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), def.c_str(), buf, kValueBuffer, file.c_str());
  return UnicodeString(buf, n);
}

AnsiString IniReadStringA(const AnsiString& file, const AnsiString& section, const AnsiString& key,
                          const AnsiString& def) {
  char buf[kValueBuffer];
  DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buf, kValueBuffer, file.c_str());
  return AnsiString(buf, n);
}

UnicodeString IniReadString(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                            const UnicodeString& def) {
  if (IsWinNT) return IniReadStringW(file, section, key, def);
  return AnsiToString(IniReadStringA(StringToAnsi(file), StringToAnsi(section), StringToAnsi(key), StringToAnsi(def)));
}

int IniReadInteger(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key, int def) {
  UnicodeString s = IniReadString(file, section, key, L"");
  // StrToIntDef takes $ as its hex mark, so 0x1F is turned into $1F and reads as 31. A missing key
  // or text that is no number gives def.
  if (s.size() >= 3 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) s = L"$" + s.substr(2);
  return StrToIntDef(s, def);
}

// A number other than 0 is true. Text such as yes is no number, so it gives def, which is carried
// through as 1 or 0.
bool IniReadBool(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key, bool def) {
  return IniReadInteger(file, section, key, def ? 1 : 0) != 0;
}

double IniReadFloat(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key, double def) {
  UnicodeString s = IniReadString(file, section, key, L"");
  double r = def;
  if (!s.empty() && !TryStrToFloat(s, r, FormatSettings)) r = def;
  return r;
}

TDateTime IniReadDateTime(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                          TDateTime def) {
  UnicodeString s = IniReadString(file, section, key, L"");
  TDateTime r = def;
  if (!s.empty() && !TryStrToDateTime(s, r, FormatSettings)) r = def;
  return r;
}

void IniWriteStringW(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                     const UnicodeString& value) {
  EnsureUnicodeFile(file);
  if (!WritePrivateProfileStringW(Flatten(section).c_str(), Flatten(key).c_str(), Flatten(value).c_str(),
                                  file.c_str()))
    RaiseWriteError(file);
}

void IniWriteStringA(const AnsiString& file, const AnsiString& section, const AnsiString& key,
                     const AnsiString& value) {
  if (!WritePrivateProfileStringA(Flatten(section).c_str(), Flatten(key).c_str(), Flatten(value).c_str(),
                                  file.c_str()))
    RaiseWriteError(AnsiToString(file));
}

void IniWriteString(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                    const UnicodeString& value) {
  if (IsWinNT) return IniWriteStringW(file, section, key, value);
  IniWriteStringA(StringToAnsi(file), StringToAnsi(section), StringToAnsi(key), StringToAnsi(value));
}

void IniWriteInteger(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key, int value) {
  IniWriteString(file, section, key, IntToStr(value));
}

void IniWriteBool(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key, bool value) {
  IniWriteString(file, section, key, value ? L"1" : L"0");
}

void IniWriteFloat(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key, double value) {
  IniWriteString(file, section, key, FloatToStr(value, FormatSettings));
}

void IniWriteDateTime(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                      TDateTime value) {
  IniWriteString(file, section, key, DateTimeToStr(value, FormatSettings));
}

// Reads the section, merges the new values in memory and writes it back as one block. With a=1 and
// b=2 in the file, the values b=3 and c=4 give a=1, b=3, c=4. A key given twice in values ends up
// with its last value, since the second round finds the line the first one left.
void IniWriteValues(const UnicodeString& file, const UnicodeString& section,
                    const std::vector<std::pair<UnicodeString, UnicodeString>>& values) {
  EnsureUnicodeFile(file);
  const UnicodeString name = Flatten(section);
  // "key=value" lines as the file has them; ours replace theirs by key, the new ones follow.
  std::vector<UnicodeString> lines = SectionKeys<wchar_t>([&](wchar_t* buf, DWORD size) {
    return GetPrivateProfileSectionW(name.c_str(), buf, size, file.c_str());
  });
  for (const auto& [key, value] : values) {
    const UnicodeString k = Flatten(key), line = k + L"=" + Flatten(value);
    bool replaced = false;
    // Only the part before the = is compared, trimmed and without regard to case, and the first
    // match is replaced.
    for (UnicodeString& l : lines)
      if (SameText(Trim(l.substr(0, l.find(L'='))), k)) {
        l = line;
        replaced = true;
        break;
      }
    if (!replaced) lines.push_back(line);
  }
  UnicodeString block;
  // The section call wants each line closed by a NUL and one more NUL after the last, so they are
  // added as characters of the string.
  for (const UnicodeString& l : lines) block += l + UnicodeString(1, L'\0');
  block += L'\0';
  if (!WritePrivateProfileSectionW(name.c_str(), block.c_str(), file.c_str())) RaiseWriteError(file);
}

void IniReadSection(const UnicodeString& file, const UnicodeString& section, std::vector<UnicodeString>& keys) {
  if (!IsWinNT) {
    std::vector<AnsiString> a;
    IniReadSectionA(StringToAnsi(file), StringToAnsi(section), a);
    keys.clear();
    for (auto& k : a) keys.push_back(AnsiToString(k));
    return;
  }
  keys = SectionKeys<wchar_t>([&](wchar_t* buf, DWORD size) {
    // A null key asks for the names of all keys in the section instead of one value.
    return GetPrivateProfileStringW(section.c_str(), nullptr, L"", buf, size, file.c_str());
  });
}

void IniReadSectionA(const AnsiString& file, const AnsiString& section, std::vector<AnsiString>& keys) {
  keys = SectionKeys<char>([&](char* buf, DWORD size) {
    return GetPrivateProfileStringA(section.c_str(), nullptr, "", buf, size, file.c_str());
  });
}

// A key with an empty value counts as existing, which a read with an empty default could not tell
// from a missing one.
bool IniValueExists(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key) {
  std::vector<UnicodeString> keys;
  IniReadSection(file, section, keys);
  for (auto& k : keys)
    if (SameText(k, key)) return true;
  return false;
}

void IniEraseSection(const UnicodeString& file, const UnicodeString& section) {
  // A null key removes the whole section with its keys.
  BOOL ok = IsWinNT ? WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, file.c_str())
                    : WritePrivateProfileStringA(StringToAnsi(section).c_str(), nullptr, nullptr,
                                                 StringToAnsi(file).c_str());
  if (!ok) RaiseWriteError(file);
}

void IniDeleteKey(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key) {
  WritePrivateProfileStringW(section.c_str(), key.c_str(), nullptr, file.c_str());
}

// With these three arguments null the system flushes its cached copy of the file.
void IniUpdateFile(const UnicodeString& file) { WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str()); }
