/*
 * Keeps lists of strings with attached objects and converts them to and from lines of text,
 * delimited text, encoded files and component streams. The base class builds this on a few
 * primitives that a descendant supplies, such as Get, GetCount, Insert and Delete; TStringList
 * supplies them over a vector and adds sorting, binary search and object ownership. Loading goes
 * from bytes through DecodeText to SetTextStr, and saving goes back through GetTextStr and
 * EncodeText, with the encoding and mark remembered in between. Bulk changes run between
 * BeginUpdate and EndUpdate, so listeners hear of one change.
 */
#include "strings.h"

#include <windows.h>

#include "consts.h"
#include "filer.h"
#include "streams.h"

RW_REGISTER(TStrings) {}
RW_REGISTER(TStringList) {}

namespace {

// BeginUpdate/EndUpdate around a block, also when it raises.
struct TUpdateScope {
  explicit TUpdateScope(TStrings* s) : FStrings(s) { FStrings->BeginUpdate(); }
  ~TUpdateScope() { FStrings->EndUpdate(); }
  TStrings* FStrings;
};

// With no output buffer, Windows checks the bytes and answers the length they would need;
// MB_ERR_INVALID_CHARS makes a malformed sequence answer 0. Empty input is settled first because
// the call also answers 0 for a length of 0.
bool ValidUtf8(const std::string& b, size_t from) {
  if (from >= b.size()) return true;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, b.data() + from, (int)(b.size() - from), nullptr, 0) > 0;
}

// Joins byte pairs into UTF-16 units: 41 00 gives 0x0041 in little-endian order, and 00 41 gives
// the same in big-endian order. An odd last byte is dropped by the i + 1 test.
UnicodeString DecodeUtf16(const std::string& b, size_t from, bool bigEndian) {
  UnicodeString r;
  r.reserve((b.size() - from) / 2);
  for (size_t i = from; i + 1 < b.size(); i += 2) {
    auto lo = (uint8_t)b[i], hi = (uint8_t)b[i + 1];
    r += bigEndian ? (wchar_t)(lo << 8 | hi) : (wchar_t)(hi << 8 | lo);
  }
  return r;
}

bool HasPrefix(const std::string& b, const char* p, size_t n) { return b.size() >= n && b.compare(0, n, p, n) == 0; }

// Text of a file's bytes: the encoding forced, or found from the byte-order mark.
UnicodeString DecodeText(const std::string& b, const TTextEncoding* forced, TTextEncoding& enc, bool& bom) {
  bom = false;
  // A mark counts only when no encoding is forced or the forced one agrees with it. With teANSI
  // forced, the bytes EF BB BF stay in the text as characters and bom stays false.
  if (HasPrefix(b, "\xEF\xBB\xBF", 3) && (!forced || *forced == teUTF8)) {
    enc = teUTF8;
    bom = true;
    return Utf8ToString(b.substr(3));
  }
  if (HasPrefix(b, "\xFF\xFE", 2) && (!forced || *forced == teUTF16LE)) {
    enc = teUTF16LE;
    bom = true;
    return DecodeUtf16(b, 2, false);
  }
  if (HasPrefix(b, "\xFE\xFF", 2) && (!forced || *forced == teUTF16BE)) {
    enc = teUTF16BE;
    bom = true;
    return DecodeUtf16(b, 2, true);
  }
  // Plain ASCII and empty input pass the UTF-8 check, so without a mark ANSI is chosen only when
  // some sequence is not valid UTF-8.
  enc = forced ? *forced : (ValidUtf8(b, 0) ? teUTF8 : teANSI);
  switch (enc) {
    case teUTF16LE: return DecodeUtf16(b, 0, false);
    case teUTF16BE: return DecodeUtf16(b, 0, true);
    case teANSI: return AnsiToString(b);
    default: return Utf8ToString(b);
  }
}

std::string EncodeText(const UnicodeString& s, TTextEncoding enc, bool bom) {
  std::string r;
  switch (enc) {
    // ANSI has no byte-order mark, so bom is ignored here.
    case teANSI: return StringToAnsi(s);
    case teUTF16LE:
    case teUTF16BE: {
      bool be = enc == teUTF16BE;
      if (bom) r = be ? "\xFE\xFF" : "\xFF\xFE";
      r.reserve(r.size() + s.size() * 2);
      for (wchar_t c : s) {
        // The unit 0x20AC splits into lo AC and hi 20, written as AC 20 in little-endian and 20 AC
        // in big-endian order.
        char lo = (char)(c & 0xFF), hi = (char)((uint16_t)c >> 8);
        r += be ? hi : lo;
        r += be ? lo : hi;
      }
      return r;
    }
    default:
      if (bom) r = "\xEF\xBB\xBF";
      return r + StringToUtf8(s);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TStrings

void TStrings::Error(const UnicodeString& Msg, int Data) { throw EStringListError(Msg, {Data}); }

// The count before the insert is the index of the new last string. A descendant that picks another
// place, as a sorted TStringList does, overrides this.
int TStrings::Add(const UnicodeString& S) {
  int index = GetCount();
  Insert(index, S);
  return index;
}

// Uses the index that Add answers rather than the count, because an override of Add may place the
// string elsewhere.
int TStrings::AddObject(const UnicodeString& S, TObject* AObject) {
  int index = Add(S);
  PutObject(index, AObject);
  return index;
}

void TStrings::AddStrings(TStrings* Strings) {
  TUpdateScope u(this);
  for (int i = 0; i < Strings->Count(); ++i) AddObject(Strings->Get(i), Strings->GetObject(i));
}

void TStrings::AddStrings(std::initializer_list<UnicodeString> Strings) {
  TUpdateScope u(this);
  for (const auto& s : Strings) Add(s);
}

// AddStrings opens a second update scope inside this one, and the counter lets just the outer one
// notify. A source that is no TStrings goes to TPersistent::Assign, which asks the source to
// assign itself to this list.
void TStrings::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TStrings*>(Source)) {
    TUpdateScope u(this);
    Clear();
    FNameValueSeparator = src->FNameValueSeparator;
    FDelimiter = src->FDelimiter;
    FQuoteChar = src->FQuoteChar;
    FStrictDelimiter = src->FStrictDelimiter;
    FLineBreak = src->FLineBreak;
    AddStrings(src);
    return;
  }
  inherited::Assign(Source);
}

// SetUpdateState runs while the count is still 0, because TStringList::Changing fires its event
// only then. Raising the count first would swallow OnChanging.
void TStrings::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

// The count drops before SetUpdateState, since Changed also needs to see 0. For two nested scopes
// the count goes 1, 2, 1, 0 and notifies once at each end. A call without a matching BeginUpdate
// is ignored, so the count cannot go negative.
void TStrings::EndUpdate() {
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::InsertObject(int Index, const UnicodeString& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

// The first string and object are saved because the first two writes replace them before the
// second slot is filled.
void TStrings::Exchange(int Index1, int Index2) {
  TUpdateScope u(this);
  UnicodeString s = Get(Index1);
  TObject* o = GetObject(Index1);
  Put(Index1, Get(Index2));
  PutObject(Index1, GetObject(Index2));
  Put(Index2, s);
  PutObject(Index2, o);
}

// NewIndex is the position after the removal: in A B C D, moving 0 to 2 deletes A, which leaves B
// C D, then inserts it at 2 for B C A D.
void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  TUpdateScope u(this);
  UnicodeString s = Get(CurIndex);
  TObject* o = GetObject(CurIndex);
  PutObject(CurIndex, nullptr);  // a list owning its objects must not free it on the way
  Delete(CurIndex);
  InsertObject(NewIndex, s, o);
}

bool TStrings::Equals(TStrings* Strings) {
  int n = GetCount();
  if (n != Strings->GetCount()) return false;
  for (int i = 0; i < n; ++i)
    if (Get(i) != Strings->Get(i)) return false;
  return true;
}

// Linear search for the first match. CompareStrings is virtual, so a descendant's case rule
// applies here and in IndexOfName.
int TStrings::IndexOf(const UnicodeString& S) {
  for (int i = 0; i < GetCount(); ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(const UnicodeString& Name) {
  for (int i = 0; i < GetCount(); ++i) {
    UnicodeString s = Get(i);
    // The name ends at the first separator, so a=b=c has the name a and the value b=c. A string
    // without a separator matches no name, not even an empty one.
    size_t p = s.find(FNameValueSeparator);
    if (p != UnicodeString::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(TObject* AObject) {
  for (int i = 0; i < GetCount(); ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

// Replaces a string by deleting and inserting, for descendants that do not override it. The object
// is fetched first because its slot goes away with the string.
void TStrings::Put(int Index, const UnicodeString& S) {
  TObject* o = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, o);
}

void TStrings::SetCapacity(int) {}

int TStrings::CompareStrings(const UnicodeString& S1, const UnicodeString& S2) { return CompareTextOrdinal(S1, S2); }

UnicodeString TStrings::Names(int Index) {
  UnicodeString s = Get(Index);
  size_t p = s.find(FNameValueSeparator);
  return p == UnicodeString::npos ? UnicodeString() : s.substr(0, p);
}

UnicodeString TStrings::Values(const UnicodeString& Name) {
  int i = IndexOfName(Name);
  return i >= 0 ? ValueFromIndex(i) : UnicodeString();
}

// A missing name first gets an empty string at the end, so that Put writes the whole pair in both
// cases. An empty value deletes the pair, or does nothing when there is none.
void TStrings::SetValues(const UnicodeString& Name, const UnicodeString& Value) {
  int i = IndexOfName(Name);
  if (!Value.empty()) {
    if (i < 0) i = Add(UnicodeString());
    Put(i, Name + FNameValueSeparator + Value);
  } else if (i >= 0) {
    Delete(i);
  }
}

UnicodeString TStrings::ValueFromIndex(int Index) {
  if (Index < 0) return UnicodeString();
  UnicodeString s = Get(Index);
  size_t p = s.find(FNameValueSeparator);
  return p == UnicodeString::npos ? UnicodeString() : s.substr(p + 1);
}

// A negative Index with a value appends a string that has no name, so the value x is stored as =x.
void TStrings::SetValueFromIndex(int Index, const UnicodeString& Value) {
  if (!Value.empty()) {
    if (Index < 0) Index = Add(UnicodeString());
    Put(Index, Names(Index) + FNameValueSeparator + Value);
  } else if (Index >= 0) {
    Delete(Index);
  }
}

// The last string gets a line break too: a and b become a CR LF b CR LF by default, which
// SetTextStr reads back as two strings, not three.
UnicodeString TStrings::GetTextStr() {
  UnicodeString r;
  for (int i = 0; i < GetCount(); ++i) r += Get(i) + FLineBreak;
  return r;
}

void TStrings::SetTextStr(const UnicodeString& Value) {
  TUpdateScope u(this);
  Clear();
  size_t i = 0, n = Value.size();
  // Each pass takes one line, then at most one CR and one LF, so CR LF counts as a single break.
  // The text a CR LF LF b gives a, an empty string and b.
  while (i < n) {
    size_t start = i;
    while (i < n && Value[i] != L'\r' && Value[i] != L'\n') ++i;
    Add(Value.substr(start, i - start));
    if (i < n && Value[i] == L'\r') ++i;
    if (i < n && Value[i] == L'\n') ++i;
  }
}

UnicodeString TStrings::DelimitedText() {
  int n = GetCount();
  // A single empty string would otherwise give the same empty text as an empty list; the pair of
  // quotes keeps the two apart.
  if (n == 1 && Get(0).empty()) return UnicodeString(2, FQuoteChar);
  UnicodeString r;
  for (int i = 0; i < n; ++i) {
    UnicodeString s = Get(i);
    bool quote = false;
    for (wchar_t c : s) {
      // Quotes what SetDelimitedText would otherwise split or take for a quote. With
      // StrictDelimiter off, that includes a blank inside the string.
      if (c == L'\0' || c == FQuoteChar || c == FDelimiter || (!FStrictDelimiter && c <= L' ')) {
        quote = true;
        break;
      }
    }
    if (i > 0) r += FDelimiter;
    r += quote ? AnsiQuotedStr(s, FQuoteChar) : s;
  }
  return r;
}

// The pointer p walks to the terminating NUL. AnsiExtractQuotedStr moves it past the closing
// quote, and then blanks and one delimiter are skipped. With the default settings, the text a
// b,"c,d", gives a, b, c,d and a last empty string.
void TStrings::SetDelimitedText(const UnicodeString& Value) {
  TUpdateScope u(this);
  Clear();
  const wchar_t* p = Value.c_str();
  // NUL is not a blank, which stops the skipping loops at the end of the text.
  auto blank = [](wchar_t c) { return c >= 1 && c <= L' '; };
  if (!FStrictDelimiter)
    while (blank(*p)) ++p;
  while (*p) {
    UnicodeString s;
    if (*p == FQuoteChar) {
      s = AnsiExtractQuotedStr(p, FQuoteChar);
    } else {
      const wchar_t* start = p;
      while (*p && *p != FDelimiter && (FStrictDelimiter || *p > L' ')) ++p;
      s.assign(start, (size_t)(p - start));
    }
    Add(s);
    if (!FStrictDelimiter)
      while (blank(*p)) ++p;
    if (*p == FDelimiter) {
      if (p[1] == L'\0') Add(UnicodeString());  // a trailing delimiter ends with an empty string
      do {
        ++p;
      } while (!FStrictDelimiter && blank(*p));
    }
  }
}

// Reuses DelimitedText by switching the three fields it reads, and builds the result before the
// caller's settings come back.
UnicodeString TStrings::CommaText() {
  wchar_t d = FDelimiter, q = FQuoteChar;
  bool strict = FStrictDelimiter;
  FDelimiter = L',';
  FQuoteChar = L'"';
  FStrictDelimiter = false;
  UnicodeString r = DelimitedText();
  FDelimiter = d;
  FQuoteChar = q;
  FStrictDelimiter = strict;
  return r;
}

void TStrings::SetCommaText(const UnicodeString& Value) {
  wchar_t d = FDelimiter, q = FQuoteChar;
  bool strict = FStrictDelimiter;
  FDelimiter = L',';
  FQuoteChar = L'"';
  FStrictDelimiter = false;
  // Puts the caller's settings back on leaving, also when SetDelimitedText raises.
  auto restoreState = ScopeExit([&] {
    FDelimiter = d;
    FQuoteChar = q;
    FStrictDelimiter = strict;
  });
  SetDelimitedText(Value);
}

void TStrings::LoadFromFile(const UnicodeString& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f);
}

void TStrings::LoadFromFile(const UnicodeString& FileName, TTextEncoding Encoding) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f, Encoding);
}

namespace {
// Reads from the current position, not from the start, so text may follow other data in the
// stream. A position at or past the end gives an empty string.
std::string ReadRest(TStream* Stream) {
  int64_t size = Stream->Size() - Stream->Position();
  std::string b(size > 0 ? (size_t)size : 0, '\0');
  if (!b.empty()) Stream->ReadBuffer(b.data(), (int32_t)b.size());
  return b;
}
}  // namespace

void TStrings::LoadFromStream(TStream* Stream) {
  std::string b = ReadRest(Stream);
  TTextEncoding enc;
  bool bom;
  // Reading and decoding come before the list is touched, so a failure there leaves the old
  // strings in place. The encoding and mark found are stored last, for later plain saves.
  UnicodeString text = DecodeText(b, nullptr, enc, bom);
  TUpdateScope u(this);
  SetTextStr(text);
  FEncoding = enc;
  FWriteBOM = bom;
}

void TStrings::LoadFromStream(TStream* Stream, TTextEncoding Encoding) {
  std::string b = ReadRest(Stream);
  TTextEncoding enc;
  bool bom;
  UnicodeString text = DecodeText(b, &Encoding, enc, bom);
  TUpdateScope u(this);
  SetTextStr(text);
  FEncoding = enc;
  // Forcing a Unicode encoding turns the mark on for later saves even if the bytes had none. With
  // teANSI forced, bom is false, so the mark is turned off.
  FWriteBOM = bom || Encoding != teANSI;
}

void TStrings::SaveToFile(const UnicodeString& FileName) {
  TFileStream f(FileName, fmCreate);
  SaveToStream(&f);
}

void TStrings::SaveToFile(const UnicodeString& FileName, TTextEncoding Encoding) {
  TFileStream f(FileName, fmCreate);
  SaveToStream(&f, Encoding);
}

void TStrings::SaveToStream(TStream* Stream) { SaveToStream(Stream, FEncoding); }

// The encoding applies to this call and FEncoding stays as it was, so a later plain save still
// uses the remembered one.
void TStrings::SaveToStream(TStream* Stream, TTextEncoding Encoding) {
  std::string b = EncodeText(GetTextStr(), Encoding, FWriteBOM);
  Stream->WriteBuffer(b.data(), (int32_t)b.size());
}

void TStrings::DefineProperties(TFiler* Filer) {
  bool hasData;
  // Against an ancestor the strings are written when they differ from its own, so an empty list is
  // still written if the ancestor's has strings.
  if (auto* a = dynamic_cast<TStrings*>(Filer->Ancestor())) hasData = !Equals(a);
  else hasData = GetCount() > 0;
  Filer->DefineProperty(
      L"Strings", [this](TReader& r) { ReadData(r); }, [this](TWriter& w) { WriteData(w); }, hasData);
}

void TStrings::ReadData(TReader& Reader) {
  Reader.ReadListBegin();
  TUpdateScope u(this);
  Clear();
  while (!Reader.EndOfList()) Add(Reader.ReadString());
  Reader.ReadListEnd();
}

// Writes the strings alone; attached objects are not streamed.
void TStrings::WriteData(TWriter& Writer) {
  Writer.WriteListBegin();
  for (int i = 0; i < GetCount(); ++i) Writer.WriteString(Get(i));
  Writer.WriteListEnd();
}

// ---------------------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() {
  // This also serves lists on the stack, which do not pass through Destroy. Each pointer is
  // cleared before its object is freed, so teardown code finds no dangling pointer in the item.
  if (FOwnsObjects)
    for (auto& item : FList) TObject::Free(std::exchange(item.FObject, nullptr));
}

void TStringList::Destroy() {
  // No change events while the list is torn down.
  FOnChange = nullptr;
  FOnChanging = nullptr;
  inherited::Destroy();
}

void TStringList::CheckIndex(int Index) {
  if (Index < 0 || Index >= (int)FList.size()) Error(SListIndexError, Index);
}

// Silent while an update is open. The call that EndUpdate makes through SetUpdateState comes at
// count 0 and gets through.
void TStringList::Changed() {
  if (UpdateCount() == 0 && FOnChange) FOnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && FOnChanging) FOnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating) Changing();
  else Changed();
}

int TStringList::Add(const UnicodeString& S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const UnicodeString& S, TObject* AObject) {
  int index;
  if (!FSorted) {
    index = (int)FList.size();
  } else if (Find(S, index)) {
    switch (FDuplicates) {
      case dupIgnore: return index;
      case dupError: Error(SDuplicateString, 0);
      case dupAccept: break;
    }
  }
  InsertItem(index, S, AObject);
  return index;
}

// The shared insertion step, without checks of its own: Index must lie from 0 to the count and, in
// a sorted list, keep the order. AddObject and InsertObject see to that first.
void TStringList::InsertItem(int Index, const UnicodeString& S, TObject* AObject) {
  Changing();
  FList.insert(FList.begin() + Index, TStringItem{S, AObject});
  Changed();
}

void TStringList::Insert(int Index, const UnicodeString& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const UnicodeString& S, TObject* AObject) {
  if (FSorted) Error(SSortedListError, 0);
  if (Index < 0 || Index > (int)FList.size()) Error(SListIndexError, Index);
  InsertItem(Index, S, AObject);
}

void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  // The items move to a local vector first, so teardown code of the freed objects sees a list that
  // is already empty.
  std::vector<TStringItem> old;
  old.swap(FList);
  if (FOwnsObjects)
    for (auto& item : old) TObject::Free(item.FObject);
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  // The item leaves the vector before its object is freed, so teardown code that looks at the list
  // no longer finds it.
  TObject* o = FList[(size_t)Index].FObject;
  FList.erase(FList.begin() + Index);
  if (FOwnsObjects) TObject::Free(o);
  Changed();
}

void TStringList::ExchangeItems(int Index1, int Index2) { std::swap(FList[(size_t)Index1], FList[(size_t)Index2]); }

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  ExchangeItems(Index1, Index2);
  Changed();
}

// With dupAccept an equal string lowers the upper bound and the search goes on to the lowest one:
// for b in a b b c it probes 1, then 0, and ends with Index 1. Otherwise setting l to i ends the
// loop at the first hit. When nothing matches, l is the place to insert.
bool TStringList::Find(const UnicodeString& S, int& Index) {
  bool found = false;
  int l = 0, h = (int)FList.size() - 1;
  while (l <= h) {
    int i = (l + h) >> 1;
    int c = CompareStrings(FList[(size_t)i].FString, S);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) {
        found = true;
        if (FDuplicates != dupAccept) l = i;
      }
    }
  }
  Index = l;
  return found;
}

int TStringList::IndexOf(const UnicodeString& S) {
  if (!FSorted) return TStrings::IndexOf(S);
  int i;
  return Find(S, i) ? i : -1;
}

UnicodeString TStringList::Get(int Index) {
  CheckIndex(Index);
  return FList[(size_t)Index].FString;
}

TObject* TStringList::GetObject(int Index) {
  CheckIndex(Index);
  return FList[(size_t)Index].FObject;
}

void TStringList::Put(int Index, const UnicodeString& S) {
  if (FSorted) Error(SSortedListError, 0);
  CheckIndex(Index);
  Changing();
  FList[(size_t)Index].FString = S;
  Changed();
}

// Replaces the pointer without freeing the old object, even in a list that owns its objects.
// TStrings::Move relies on this to detach an object before Delete.
void TStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FList[(size_t)Index].FObject = AObject;
  Changed();
}

void TStringList::SetCapacity(int NewCapacity) {
  if (NewCapacity < (int)FList.size() || NewCapacity > MaxListSize) Error(SListCapacityError, NewCapacity);
  // Reserve does not shrink the storage, so an accepted value below the present capacity changes
  // nothing.
  FList.reserve((size_t)NewCapacity);
}

int TStringList::CompareStrings(const UnicodeString& S1, const UnicodeString& S2) {
  return FCaseSensitive ? CompareStr(S1, S2) : CompareTextOrdinal(S1, S2);
}

// Compare takes indexes, so the pivot is followed by position: when a swap moves it, p takes its
// new place. For c a b the pivot a is at 1; swapping 0 and 1 gives a c b and p becomes 0. The left
// part is sorted by recursion, the right part by the outer loop.
void TStringList::QuickSort(int L, int R, TStringListSortCompare Compare) {
  int i;
  do {
    i = L;
    int j = R, p = (L + R) >> 1;
    do {
      while (Compare(this, i, p) < 0) ++i;
      while (Compare(this, j, p) > 0) --j;
      if (i <= j) {
        if (i != j) ExchangeItems(i, j);
        if (p == i) p = j;
        else if (p == j) p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (L < j) QuickSort(L, j, Compare);
    L = i;
  } while (i < R);
}

void TStringList::CustomSort(TStringListSortCompare Compare) {
  // A list marked sorted is left alone, because another order would break the binary search in
  // Find.
  if (FSorted || FList.size() < 2) return;
  Changing();
  QuickSort(0, (int)FList.size() - 1, Compare);
  Changed();
}

void TStringList::Sort() {
  CustomSort([](TStringList* l, int a, int b) {
    return l->CompareStrings(l->FList[(size_t)a].FString, l->FList[(size_t)b].FString);
  });
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Sorting comes before the flag is set, because CustomSort returns at once on a list marked
  // sorted.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  // The order depends on the case rule, so Find needs the list sorted anew. The flag is lowered
  // meanwhile, or CustomSort would do nothing.
  if (FSorted) {
    FSorted = false;
    Sort();
    FSorted = true;
  }
}
