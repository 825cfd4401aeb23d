// INI files held in memory (TMemIniFile): the whole file is read when the object is made and
// written back by UpdateFile. Sections and keys compare without regard to case; sections
// keep their file order. Comments and lines before the first section are dropped, names and
// values are trimmed. The file is written in the encoding it was read in (UTF-8 when new).
#pragma once

#include <memory>
#include <unordered_map>

#include "strings.h"
#include "system.h"

class TStream;

class TCustomIniFile : public TObject {
  RW_CLASS(TCustomIniFile, TObject)
public:
  explicit TCustomIniFile(const UnicodeString& FileName) : FFileName(FileName) {}
  const UnicodeString& FileName() const { return FFileName; }

  virtual UnicodeString ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                                   const UnicodeString& Default) = 0;
  virtual void WriteString(const UnicodeString& Section, const UnicodeString& Ident, const UnicodeString& Value) = 0;
  // Decimal or hexadecimal ("$1F", "0x1F"); anything else gives Default.
  int ReadInteger(const UnicodeString& Section, const UnicodeString& Ident, int Default);
  void WriteInteger(const UnicodeString& Section, const UnicodeString& Ident, int Value);
  // Any integer; 0 is false. Written as "1" or "0".
  bool ReadBool(const UnicodeString& Section, const UnicodeString& Ident, bool Default);
  void WriteBool(const UnicodeString& Section, const UnicodeString& Ident, bool Value);
  // In the user's number format, as the platform stores them.
  double ReadFloat(const UnicodeString& Section, const UnicodeString& Ident, double Default);
  void WriteFloat(const UnicodeString& Section, const UnicodeString& Ident, double Value);
  // Bytes as two upper-case hexadecimal digits each, no separators. Reading writes the bytes
  // into Value at its position (up to the first character that is no hexadecimal pair) and
  // answers their number.
  int ReadBinaryStream(const UnicodeString& Section, const UnicodeString& Ident, TStream* Value);
  // Writes the bytes from Value's position to its end.
  void WriteBinaryStream(const UnicodeString& Section, const UnicodeString& Ident, TStream* Value);

  bool SectionExists(const UnicodeString& Section);
  virtual bool ValueExists(const UnicodeString& Section, const UnicodeString& Ident);
  // The keys of a section; the section names; the Name=Value lines of a section.
  virtual void ReadSection(const UnicodeString& Section, TStrings* Strings) = 0;
  virtual void ReadSections(TStrings* Strings) = 0;
  virtual void ReadSectionValues(const UnicodeString& Section, TStrings* Strings) = 0;
  virtual void EraseSection(const UnicodeString& Section) = 0;
  virtual void DeleteKey(const UnicodeString& Section, const UnicodeString& Ident) = 0;
  virtual void UpdateFile() = 0;

protected:
  UnicodeString FFileName;
};

class TMemIniFile : public TCustomIniFile {
  RW_CLASS(TMemIniFile, TCustomIniFile)
public:
  // Reads the file when it exists (an unreadable file raises EFOpenError).
  explicit TMemIniFile(const UnicodeString& FileName);
  ~TMemIniFile() override;

  UnicodeString ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                           const UnicodeString& Default) override;
  void WriteString(const UnicodeString& Section, const UnicodeString& Ident, const UnicodeString& Value) override;
  void ReadSection(const UnicodeString& Section, TStrings* Strings) override;
  void ReadSections(TStrings* Strings) override;
  void ReadSectionValues(const UnicodeString& Section, TStrings* Strings) override;
  void EraseSection(const UnicodeString& Section) override;
  void DeleteKey(const UnicodeString& Section, const UnicodeString& Ident) override;
  // Writes every section: "[name]", its lines, then an empty line.
  void UpdateFile() override;

  void Clear();
  // The file's text form, and replacing the contents from such text.
  void GetStrings(TStrings* List);
  void SetStrings(TStrings* List);
  // Another file name; with Reload, its contents replace the current ones.
  void Rename(const UnicodeString& FileName, bool Reload);

private:
  TStringList* SectionOf(const UnicodeString& Section);  // null when absent
  int IndexOfSection(const UnicodeString& Section) const;  // -1 when absent
  void ReindexSections();
  TStringList* AddSection(const UnicodeString& Section);
  void LoadValues();

  TStringList FSections;  // name -> owned TStringList of Name=Value lines
  // Upper-cased name -> position in FSections: a file of thousands of sections is read and
  // written without a search through all of them for each one.
  std::unordered_map<UnicodeString, int> FIndex;
  TTextEncoding FEncoding = teUTF8;
  bool FWriteBOM = true;
};
