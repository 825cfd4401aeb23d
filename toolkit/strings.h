// String lists in the platform's shape.
//
// TStrings is the abstract list of strings with attached objects (the Lines of a memo, the
// Items of a combo box); TStringList keeps them itself. A TStringList may be made with
// Create<TStringList>() and Free, or as a plain object (new/delete, or on the stack).
//
// Comparisons ignore case unless CaseSensitive; they are ordinal (each UTF-16 unit folded to
// its upper-case form), not the locale's collation. A sorted list keeps its strings in that
// order: Add finds the place, Insert and the string setter raise EStringListError "Operation
// not allowed on sorted list", and Duplicates decides what adding an equal string does
// (dupIgnore: answers the existing index; dupAccept: inserts before the equal ones;
// dupError: raises "String list does not allow duplicates"). Duplicates only matters while
// sorted. Find answers the lowest index of an equal string, or where it would go.
//
// Text files load with byte-order-mark detection (UTF-8, UTF-16 LE/BE; without one, UTF-8
// when valid, else the ANSI code page) and save in the encoding they were loaded with, UTF-8
// for a new list, with a byte-order mark while WriteBOM.
#pragma once

// The C library has a header of this name too, and its <string.h> includes it (on Linux,
// where the host tools build with this folder on their include path): hand such includes
// on to it, and keep our classes to Windows C++.
#if __has_include_next(<strings.h>)
#include_next <strings.h>
#endif

#if defined(__cplusplus) && defined(_WIN32)

#include <initializer_list>
#include <vector>

#include "events.h"
#include "lists.h"
#include "system.h"
#include "typinfo.h"

class TStream;
class TReader;
class TWriter;

RW_EXCEPTION(EStringListError, EListError);

enum TTextEncoding { teANSI, teUTF8, teUTF16LE, teUTF16BE };

class TStrings : public TPersistent {
  RW_CLASS(TStrings, TPersistent)
public:
  virtual int Add(const UnicodeString& S);
  virtual int AddObject(const UnicodeString& S, TObject* AObject);
  void Append(const UnicodeString& S) { Add(S); }
  virtual void AddStrings(TStrings* Strings);
  void AddStrings(std::initializer_list<UnicodeString> Strings);
  // From another TStrings: its strings, objects and separators; else inherited.
  void Assign(TPersistent* Source) override;
  void BeginUpdate();
  void EndUpdate();
  virtual void Clear() = 0;
  virtual void Delete(int Index) = 0;
  virtual void Insert(int Index, const UnicodeString& S) = 0;
  virtual void InsertObject(int Index, const UnicodeString& S, TObject* AObject);
  virtual void Exchange(int Index1, int Index2);
  virtual void Move(int CurIndex, int NewIndex);
  // Same strings in the same order (case matters).
  bool Equals(TStrings* Strings);
  virtual int IndexOf(const UnicodeString& S);
  int IndexOfName(const UnicodeString& Name);
  int IndexOfObject(TObject* AObject);

  virtual void LoadFromFile(const UnicodeString& FileName);
  void LoadFromFile(const UnicodeString& FileName, TTextEncoding Encoding);
  virtual void LoadFromStream(TStream* Stream);
  void LoadFromStream(TStream* Stream, TTextEncoding Encoding);
  virtual void SaveToFile(const UnicodeString& FileName);
  void SaveToFile(const UnicodeString& FileName, TTextEncoding Encoding);
  virtual void SaveToStream(TStream* Stream);
  void SaveToStream(TStream* Stream, TTextEncoding Encoding);
  TTextEncoding Encoding() const { return FEncoding; }
  bool WriteBOM() const { return FWriteBOM; }
  void SetWriteBOM(bool v) { FWriteBOM = v; }

  int Count() { return GetCount(); }
  UnicodeString Strings(int Index) { return Get(Index); }
  void SetStrings(int Index, const UnicodeString& S) { Put(Index, S); }
  TObject* Objects(int Index) { return GetObject(Index); }
  void SetObjects(int Index, TObject* AObject) { PutObject(Index, AObject); }
  virtual int Capacity() { return GetCount(); }
  virtual void SetCapacity(int NewCapacity);

  // Name=Value pairs (the separator is NameValueSeparator). Names of a string without the
  // separator is empty; setting a value to "" deletes the pair.
  UnicodeString Names(int Index);
  UnicodeString Values(const UnicodeString& Name);
  void SetValues(const UnicodeString& Name, const UnicodeString& Value);
  UnicodeString ValueFromIndex(int Index);
  void SetValueFromIndex(int Index, const UnicodeString& Value);
  wchar_t NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(wchar_t c) { FNameValueSeparator = c; }

  // Every string followed by LineBreak; setting splits at CR LF, LF or CR.
  UnicodeString Text() { return GetTextStr(); }
  void SetText(const UnicodeString& Value) { SetTextStr(Value); }
  const UnicodeString& LineBreak() const { return FLineBreak; }
  void SetLineBreak(const UnicodeString& v) { FLineBreak = v; }
  // Strings joined by Delimiter; a string holding a blank, the delimiter or the quote is
  // quoted (AnsiQuotedStr). Without StrictDelimiter, blanks also separate when reading.
  UnicodeString DelimitedText();
  void SetDelimitedText(const UnicodeString& Value);
  // DelimitedText with "," and '"' and no strict delimiter.
  UnicodeString CommaText();
  void SetCommaText(const UnicodeString& Value);
  wchar_t Delimiter() const { return FDelimiter; }
  void SetDelimiter(wchar_t c) { FDelimiter = c; }
  wchar_t QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(wchar_t c) { FQuoteChar = c; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool v) { FStrictDelimiter = v; }

protected:
  virtual UnicodeString Get(int Index) = 0;
  virtual int GetCount() = 0;
  virtual TObject* GetObject(int) { return nullptr; }
  virtual void Put(int Index, const UnicodeString& S);
  virtual void PutObject(int, TObject*) {}
  virtual UnicodeString GetTextStr();
  virtual void SetTextStr(const UnicodeString& Value);
  // Called with true by the first BeginUpdate and with false by the last EndUpdate.
  virtual void SetUpdateState(bool) {}
  virtual int CompareStrings(const UnicodeString& S1, const UnicodeString& S2);
  // Streams the strings as the "Strings" list value.
  void DefineProperties(TFiler* Filer) override;
  int UpdateCount() const { return FUpdateCount; }
  [[noreturn]] void Error(const UnicodeString& Msg, int Data);

private:
  void ReadData(TReader& Reader);
  void WriteData(TWriter& Writer);

  int FUpdateCount = 0;
  wchar_t FNameValueSeparator = L'=';
  wchar_t FDelimiter = L',';
  wchar_t FQuoteChar = L'"';
  bool FStrictDelimiter = false;
  UnicodeString FLineBreak = L"\r\n";
  TTextEncoding FEncoding = teUTF8;
  bool FWriteBOM = true;
};

class TStringList;
// Negative, zero or positive as the string at Index1 sorts before, with or after Index2's.
using TStringListSortCompare = int (*)(TStringList* List, int Index1, int Index2);

class TStringList : public TStrings {
  RW_CLASS(TStringList, TStrings)
public:
  TStringList() = default;
  ~TStringList() override;

  int Add(const UnicodeString& S) override;
  int AddObject(const UnicodeString& S, TObject* AObject) override;
  void Clear() override;
  void Delete(int Index) override;
  void Exchange(int Index1, int Index2) override;
  // Binary search (the list must be sorted): true when an equal string exists; Index is the
  // lowest equal one, or the place S would be inserted.
  virtual bool Find(const UnicodeString& S, int& Index);
  int IndexOf(const UnicodeString& S) override;
  void Insert(int Index, const UnicodeString& S) override;
  void InsertObject(int Index, const UnicodeString& S, TObject* AObject) override;
  virtual void Sort();
  virtual void CustomSort(TStringListSortCompare Compare);
  int Capacity() override { return (int)FList.capacity(); }
  void SetCapacity(int NewCapacity) override;

  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates d) { FDuplicates = d; }
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  // Frees each string's object when the string is deleted, and all of them with the list.
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool v) { FOwnsObjects = v; }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& e) { FOnChange = e; }
  const TNotifyEvent& OnChanging() const { return FOnChanging; }
  void SetOnChanging(const TNotifyEvent& e) { FOnChanging = e; }

protected:
  virtual void Changed();
  virtual void Changing();
  UnicodeString Get(int Index) override;
  int GetCount() override { return (int)FList.size(); }
  TObject* GetObject(int Index) override;
  void Put(int Index, const UnicodeString& S) override;
  void PutObject(int Index, TObject* AObject) override;
  void SetUpdateState(bool Updating) override;
  int CompareStrings(const UnicodeString& S1, const UnicodeString& S2) override;
  virtual void InsertItem(int Index, const UnicodeString& S, TObject* AObject);
  void Destroy() override;

private:
  struct TStringItem {
    UnicodeString FString;
    TObject* FObject = nullptr;
  };
  void QuickSort(int L, int R, TStringListSortCompare Compare);
  void ExchangeItems(int Index1, int Index2);
  void CheckIndex(int Index);

  std::vector<TStringItem> FList;
  TDuplicates FDuplicates = dupIgnore;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnChanging;
};

#endif  // __cplusplus && _WIN32
