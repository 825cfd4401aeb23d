/*
 * Reads and writes INI text as named sections of Name=Value lines. The typed readers and writers
 * of the base class convert numbers, flags and bytes to and from text and go through the virtual
 * ReadString and WriteString. The memory version holds each section as an owned list in FSections
 * and finds it through FIndex, which has to be kept in step whenever sections are added, removed
 * or cleared. Loading replaces all contents; edits stay in memory until UpdateFile writes the
 * whole text.
 */
#include "inifiles.h"

#include <windows.h>

#include "streams.h"

RW_REGISTER(TCustomIniFile) {}
RW_REGISTER(TMemIniFile) {}

// ---------------------------------------------------------------------------------------
// TCustomIniFile

int TCustomIniFile::ReadInteger(const UnicodeString& Section, const UnicodeString& Ident, int Default) {
  UnicodeString s = ReadString(Section, Ident, UnicodeString());
  // A missing key gives an empty string, which is no number, so it ends in Default just like
  // unreadable text.
  return StrToIntDef(s, Default);
}

void TCustomIniFile::WriteInteger(const UnicodeString& Section, const UnicodeString& Ident, int Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const UnicodeString& Section, const UnicodeString& Ident, bool Default) {
  // "5" gives true; "yes" is no integer and gives Default.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const UnicodeString& Section, const UnicodeString& Ident, bool Value) {
  WriteString(Section, Ident, Value ? L"1" : L"0");
}

double TCustomIniFile::ReadFloat(const UnicodeString& Section, const UnicodeString& Ident, double Default) {
  UnicodeString s = ReadString(Section, Ident, UnicodeString());
  double v;
  return !s.empty() && TryStrToFloat(s, v) ? v : Default;
}

void TCustomIniFile::WriteFloat(const UnicodeString& Section, const UnicodeString& Ident, double Value) {
  WriteString(Section, Ident, FloatToStr(Value));
}

namespace {
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}
}  // namespace

int TCustomIniFile::ReadBinaryStream(const UnicodeString& Section, const UnicodeString& Ident, TStream* Value) {
  UnicodeString text = ReadString(Section, Ident, UnicodeString());
  std::string bytes;
  bytes.reserve(text.size() / 2);
  // Testing i + 1 ignores an odd last digit and copes with empty text: "4A6F7" gives the bytes 74
  // and 111 and the result 2.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes += (char)(hi << 4 | lo);
  }
  if (!bytes.empty()) Value->WriteBuffer(bytes.data(), (int32_t)bytes.size());
  return (int)bytes.size();
}

void TCustomIniFile::WriteBinaryStream(const UnicodeString& Section, const UnicodeString& Ident, TStream* Value) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  // A position past the end makes n negative, which counts as no bytes; the key is then written
  // with an empty value.
  int64_t n = Value->Size() - Value->Position();
  std::string bytes(n > 0 ? (size_t)n : 0, '\0');
  if (!bytes.empty()) Value->ReadBuffer(bytes.data(), (int32_t)bytes.size());
  UnicodeString text;
  text.reserve(bytes.size() * 2);
  // The unsigned type keeps b >> 4 within 0 to 15: 0xAF gives the indexes 10 and 15, so "AF".
  for (unsigned char b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  WriteString(Section, Ident, text);
}

bool TCustomIniFile::SectionExists(const UnicodeString& Section) {
  TStringList keys;
  ReadSection(Section, &keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const UnicodeString& Section, const UnicodeString& Ident) {
  TStringList keys;
  ReadSection(Section, &keys);
  return keys.IndexOf(Ident) >= 0;
}

// ---------------------------------------------------------------------------------------
// TMemIniFile

TMemIniFile::TMemIniFile(const UnicodeString& FileName) : TCustomIniFile(FileName) {
  // Ownership is set before loading, so Clear and EraseSection free the key lists with their
  // sections.
  FSections.SetOwnsObjects(true);
  LoadValues();
}

TMemIniFile::~TMemIniFile() = default;

int TMemIniFile::IndexOfSection(const UnicodeString& Section) const {
  auto it = FIndex.find(AnsiUpperCase(Section));
  return it == FIndex.end() ? -1 : it->second;
}

void TMemIniFile::ReindexSections() {
  FIndex.clear();
  for (int i = 0; i < FSections.Count(); ++i) FIndex.emplace(AnsiUpperCase(FSections.Strings(i)), i);
}

TStringList* TMemIniFile::SectionOf(const UnicodeString& Section) {
  int i = IndexOfSection(Section);
  return i >= 0 ? static_cast<TStringList*>(FSections.Objects(i)) : nullptr;
}

// Call only when SectionOf found nothing: emplace keeps an existing entry, so a second section of
// the same name could not be found through FIndex.
TStringList* TMemIniFile::AddSection(const UnicodeString& Section) {
  auto* keys = new TStringList;
  FSections.AddObject(Section, keys);
  FIndex.emplace(AnsiUpperCase(Section), FSections.Count() - 1);
  return keys;
}

void TMemIniFile::LoadValues() {
  if (FFileName.empty() || !FileExists(FFileName)) {
    Clear();
    return;
  }
  TStringList list;
  list.LoadFromFile(FFileName);
  FEncoding = list.Encoding();
  FWriteBOM = list.WriteBOM();
  SetStrings(&list);
}

void TMemIniFile::Clear() {
  FSections.Clear();
  FIndex.clear();
}

void TMemIniFile::SetStrings(TStrings* List) {
  Clear();
  TStringList* keys = nullptr;
  for (int i = 0; i < List->Count(); ++i) {
    UnicodeString s = Trim(List->Strings(i));
    // The line is already trimmed, so an indented comment is dropped as well.
    if (s.empty() || s[0] == L';') continue;
    if (s[0] == L'[' && s.back() == L']') {
      UnicodeString name = Trim(s.substr(1, s.size() - 2));
      keys = SectionOf(name);  // a repeated section continues the first
      if (!keys) keys = AddSection(name);
      continue;
    }
    if (!keys) continue;
    size_t eq = s.find(L'=');
    // Splits at the first '=', so "a = b=c" is stored as "a=b=c", with the value "b=c". Lines
    // without '=' are kept whole.
    if (eq != UnicodeString::npos) keys->Add(Trim(s.substr(0, eq)) + L"=" + Trim(s.substr(eq + 1)));
    else keys->Add(s);
  }
}

void TMemIniFile::GetStrings(TStrings* List) {
  List->BeginUpdate();
  auto restoreState = ScopeExit([&] { List->EndUpdate(); });
  List->Clear();
  for (int i = 0; i < FSections.Count(); ++i) {
    List->Add(L"[" + FSections.Strings(i) + L"]");
    auto* keys = static_cast<TStringList*>(FSections.Objects(i));
    for (int j = 0; j < keys->Count(); ++j) List->Add(keys->Strings(j));
    List->Add(UnicodeString());
  }
}

UnicodeString TMemIniFile::ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                                      const UnicodeString& Default) {
  TStringList* keys = SectionOf(Section);
  if (!keys) return Default;
  int i = keys->IndexOfName(Ident);
  // Default is for a missing section or key; a key with nothing after '=' gives an empty string.
  return i >= 0 ? keys->ValueFromIndex(i) : Default;
}

void TMemIniFile::WriteString(const UnicodeString& Section, const UnicodeString& Ident, const UnicodeString& Value) {
  TStringList* keys = SectionOf(Section);
  if (!keys) keys = AddSection(Section);
  UnicodeString line = Ident + L"=" + Value;
  // The first line with this name is replaced where it stands; a new key goes to the end.
  int i = keys->IndexOfName(Ident);
  if (i >= 0) keys->SetStrings(i, line);
  else keys->Add(line);
}

void TMemIniFile::ReadSection(const UnicodeString& Section, TStrings* Strings) {
  Strings->BeginUpdate();
  Strings->Clear();
  if (TStringList* keys = SectionOf(Section)) {
    for (int i = 0; i < keys->Count(); ++i) {
      UnicodeString name = keys->Names(i);
      // A line without a name, such as one with no '=', is listed whole.
      Strings->Add(name.empty() ? keys->Strings(i) : name);
    }
  }
  Strings->EndUpdate();
}

void TMemIniFile::ReadSections(TStrings* Strings) {
  Strings->BeginUpdate();
  Strings->Clear();
  for (int i = 0; i < FSections.Count(); ++i) Strings->Add(FSections.Strings(i));
  Strings->EndUpdate();
}

void TMemIniFile::ReadSectionValues(const UnicodeString& Section, TStrings* Strings) {
  Strings->BeginUpdate();
  Strings->Clear();
  if (TStringList* keys = SectionOf(Section)) Strings->AddStrings(keys);
  Strings->EndUpdate();
}

void TMemIniFile::EraseSection(const UnicodeString& Section) {
  int i = IndexOfSection(Section);
  if (i < 0) return;
  FSections.Delete(i);
  // Deleting moves later sections down by one, so the positions in FIndex have to be rebuilt.
  ReindexSections();
}

void TMemIniFile::DeleteKey(const UnicodeString& Section, const UnicodeString& Ident) {
  if (TStringList* keys = SectionOf(Section)) {
    // Only the first line with the name goes; the section stays even when it becomes empty.
    int i = keys->IndexOfName(Ident);
    if (i >= 0) keys->Delete(i);
  }
}

void TMemIniFile::UpdateFile() {
  TStringList list;
  GetStrings(&list);
  list.SetWriteBOM(FWriteBOM);
  list.SaveToFile(FFileName, FEncoding);
}

// No file on disk is renamed: without Reload the contents stay and the next UpdateFile writes them
// under the new name.
void TMemIniFile::Rename(const UnicodeString& FileName, bool Reload) {
  FFileName = FileName;
  if (Reload) LoadValues();
}
