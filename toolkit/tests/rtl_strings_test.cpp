/*
 * Pins down the string lists: sorting and duplicates, name and value pairs, delimited and line
 * text, change events, object ownership, encodings and component streaming. Most checks fill a
 * TStringList and compare its entries at once through Items, or compare the text of the list error
 * that a call raises. The encoding cases load and save through in-memory streams, so exact bytes
 * can be given and checked without a file. The last test goes through a small component instead,
 * written to a stream and read back into a second one that already has other contents.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classes.h"
#include "consts.h"
#include "rtl_support.h"
#include "streams.h"
#include "strings.h"

namespace {

std::vector<UnicodeString> Items(TStrings& s) {
  std::vector<UnicodeString> r;
  for (int i = 0; i < s.Count(); ++i) r.push_back(s.Strings(i));
  return r;
}

// Narrower than EListError: an error of another class passes through and fails the test.
UnicodeString ErrorText(const std::function<void()>& f) { return RaisedMessage<EStringListError>(f); }

using V = std::vector<UnicodeString>;

}  // namespace

TEST(StringList, SortedDuplicatesRules) {
  struct {
    TDuplicates dup;
    V want;
    int thirdIndex;  // what adding "B" (equal to "b") answered
    bool raises;
  } cases[] = {
      {dupIgnore, {L"a", L"b", L"c"}, 1, false},
      {dupAccept, {L"a", L"B", L"b", L"c"}, 1, false},  // inserted before the equal one
      {dupError, {L"a", L"b", L"c"}, -1, true},
  };
  for (auto& c : cases) {
    TStringList l;
    l.SetSorted(true);
    l.SetDuplicates(c.dup);
    // Add answers the position at that moment: c at 0, then a in front of it at 0, then b between
    // them at 1.
    EXPECT_EQ(l.Add(L"c"), 0);
    EXPECT_EQ(l.Add(L"a"), 0);
    EXPECT_EQ(l.Add(L"b"), 1);
    if (c.raises) {
      // The refused string must leave the list as it was, which the comparison after the branch
      // confirms.
      EXPECT_EQ(ErrorText([&] { l.Add(L"B"); }), L"String list does not allow duplicates");
    } else {
      EXPECT_EQ(l.Add(L"B"), c.thirdIndex);
    }
    EXPECT_EQ(Items(l), c.want) << c.dup;
  }
  // Unsorted lists take duplicates whatever the rule says.
  TStringList u;
  u.SetDuplicates(dupError);
  u.Add(L"x");
  u.Add(L"x");
  EXPECT_EQ(u.Count(), 2);
}

TEST(StringList, FindAnswersTheLowestEqualEntryOrTheInsertionPoint) {
  TStringList l;
  l.SetSorted(true);
  l.SetDuplicates(dupAccept);
  for (const wchar_t* s : {L"m", L"a", L"M", L"z", L"m", L"b", L"m"}) l.Add(s);
  int i = -1;
  EXPECT_TRUE(l.Find(L"M", i));
  EXPECT_EQ(i, 2);  // a b [m M m m] z
  EXPECT_EQ(l.IndexOf(L"m"), 2);
  // The insertion point for c is also 2, right behind b, so only the result tells a hit from a
  // miss.
  EXPECT_FALSE(l.Find(L"c", i));
  EXPECT_EQ(i, 2);
  EXPECT_FALSE(l.Find(L"zz", i));
  // Greater than every entry, so the insertion point is the count, one past the last index.
  EXPECT_EQ(i, 7);
  EXPECT_FALSE(l.Find(L"", i));
  EXPECT_EQ(i, 0);
  EXPECT_EQ(l.IndexOf(L"q"), -1);
  // Sorted lists refuse positional changes.
  EXPECT_EQ(ErrorText([&] { l.Insert(0, L"x"); }), L"Operation not allowed on sorted list");
  EXPECT_EQ(ErrorText([&] { l.SetStrings(0, L"x"); }), L"Operation not allowed on sorted list");
  EXPECT_EQ(ErrorText([&] { l.Strings(7); }), L"List index out of bounds (7)");
  EXPECT_THROW(l.Delete(-1), EListError);  // string list errors are list errors
}

TEST(StringList, CaseSensitivityDecidesEqualityAndOrder) {
  TStringList l;
  l.AddStrings({L"b", L"B", L"a", L"\u00E4", L"\u00C4", L"A"});
  // Index 3 is the lower-case form, which comes first and matches when case is ignored; the exact
  // match is at 4.
  EXPECT_EQ(l.IndexOf(L"\u00C4"), 3);  // ignoring case, beyond ASCII too
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf(L"\u00C4"), 4);
  l.SetSorted(true);
  // Ordinal order goes by character code, so the capitals A and B come before a and b, and the
  // accented letters follow after ASCII.
  EXPECT_EQ(Items(l), (V{L"A", L"B", L"a", L"b", L"\u00C4", L"\u00E4"}));  // ordinal
  l.SetCaseSensitive(false);  // re-sorts
  // Without case, a and A are equal and their order among themselves is not fixed, so the check
  // ignores case too. Entries 0 and 1 are the a's, 2 and 3 the b's.
  EXPECT_EQ(CompareTextOrdinal(l.Strings(0), L"a"), 0);
  EXPECT_EQ(CompareTextOrdinal(l.Strings(2), L"b"), 0);
}

TEST(StringList, NamesAndValues) {
  TStringList l;
  l.AddStrings({L"Width=100", L"noequals", L"Path=C:\\a=b"});
  EXPECT_EQ(l.Names(0), L"Width");
  // An entry without a separator has an empty name.
  EXPECT_EQ(l.Names(1), L"");
  EXPECT_EQ(l.Values(L"width"), L"100");
  // The split is at the first equals sign, so a later one stays in the value.
  EXPECT_EQ(l.Values(L"Path"), L"C:\\a=b");
  EXPECT_EQ(l.ValueFromIndex(2), L"C:\\a=b");
  EXPECT_EQ(l.Values(L"missing"), L"");
  l.SetValues(L"Height", L"5");
  // No entry has this name yet, so the pair is appended behind the first three.
  EXPECT_EQ(l.Strings(3), L"Height=5");
  l.SetValues(L"WIDTH", L"7");  // replaces in place, under the new name's spelling
  EXPECT_EQ(l.Strings(0), L"WIDTH=7");
  l.SetValues(L"Width", L"");  // empty value deletes the pair
  EXPECT_EQ(l.IndexOfName(L"Width"), -1);
  EXPECT_EQ(l.Count(), 3);
  l.SetNameValueSeparator(L':');
  l.Add(L"k:v");
  EXPECT_EQ(l.Values(L"k"), L"v");
}

TEST(StringList, CommaAndDelimitedText) {
  // The cases cover, in order: a blank separating like a comma, and two commas enclosing an empty
  // item; blanks around items dropped; a doubled quote standing for one, and a trailing comma
  // adding an empty item; empty text giving no items; an open quote running to the end.
  struct {
    const wchar_t* text;
    V items;
  } reads[] = {
      {L"a b,\"c d\",,e", {L"a", L"b", L"c d", L"", L"e"}},
      {L"  x , y ", {L"x", L"y"}},
      {L"\"q\"\"x\",last,", {L"q\"x", L"last", L""}},
      {L"", {}},
      {L"\"unterminated", {L"unterminated"}},
  };
  for (auto& r : reads) {
    TStringList l;
    l.SetCommaText(r.text);
    EXPECT_EQ(Items(l), r.items) << StringToUtf8(r.text);
  }
  TStringList w;
  w.AddStrings({L"a b", L"", L"q\"x", L"plain", L"c,d"});
  // Items with a blank, a quote or a comma are quoted. An empty item among others needs no quotes,
  // as the two commas already show it.
  EXPECT_EQ(w.CommaText(), L"\"a b\",,\"q\"\"x\",plain,\"c,d\"");
  TStringList one;
  one.Add(L"");
  // A lone empty item has to be quoted, because empty text reads back as no items at all.
  EXPECT_EQ(one.CommaText(), L"\"\"");
  // Round trip.
  TStringList back;
  back.SetCommaText(w.CommaText());
  EXPECT_EQ(Items(back), Items(w));
  // A strict delimiter keeps blanks inside items.
  TStringList s;
  s.SetDelimiter(L';');
  s.SetStrictDelimiter(true);
  s.SetDelimitedText(L"a b;c ; d");
  EXPECT_EQ(Items(s), (V{L"a b", L"c ", L" d"}));
  // With a strict delimiter the blanks do not force quotes when writing either.
  EXPECT_EQ(s.DelimitedText(), L"a b;c ; d");
  EXPECT_EQ(s.Delimiter(), L';');  // CommaText does not change the settings
  s.CommaText();
  EXPECT_EQ(s.Delimiter(), L';');
}

TEST(StringList, TextSplitsAtEveryLineBreakKind) {
  TStringList l;
  l.SetText(L"a\r\nb\nc\rd\r\n");
  // The final break ends the line d and does not start an empty fifth one.
  EXPECT_EQ(Items(l), (V{L"a", L"b", L"c", L"d"}));
  // Writing uses CR LF after every line, the last included, whatever the breaks were in the text
  // that was set.
  EXPECT_EQ(l.Text(), L"a\r\nb\r\nc\r\nd\r\n");
  l.SetText(L"\r\n\r\nx");
  EXPECT_EQ(Items(l), (V{L"", L"", L"x"}));
  l.SetText(L"");
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Text(), L"");
}

namespace {
struct TChangeCounter : TObject {
  RW_CLASS(TChangeCounter, TObject)
  int Changes = 0, Changings = 0;
  void Changed(TObject*) { ++Changes; }
  void Changing(TObject*) { ++Changings; }
};
RW_REGISTER(TChangeCounter) {}
}  // namespace

TEST(StringList, ChangeEventsAndUpdateBlocks) {
  // Declared before the list, so it is destroyed after it and the bound handlers never point to a
  // dead object.
  TChangeCounter c;
  TStringList l;
  l.SetOnChange(Bind(&c, &TChangeCounter::Changed));
  l.SetOnChanging(Bind(&c, &TChangeCounter::Changing));
  l.Add(L"a");
  l.Add(L"b");
  EXPECT_EQ(c.Changes, 2);
  EXPECT_EQ(c.Changings, 2);
  l.BeginUpdate();
  l.BeginUpdate();
  l.Add(L"c");
  l.Delete(0);
  l.EndUpdate();
  EXPECT_EQ(c.Changes, 2);  // nothing until the last EndUpdate
  // The blocks nest, so the second EndUpdate closes the outer one. The add and the delete inside
  // together count as one Changing and one Change.
  l.EndUpdate();
  EXPECT_EQ(c.Changes, 3);
  EXPECT_EQ(c.Changings, 3);
  l.SetText(L"x\ny\nz");  // one change for the whole text
  EXPECT_EQ(c.Changes, 4);
  l.Clear();
  l.Clear();  // already empty: no event
  EXPECT_EQ(c.Changes, 5);
}

TEST(StringList, ObjectsOwnedAndAssigned) {
  TAliveCounted::Alive = 0;
  // Taken before anything is created, so the comparison after the block shows whether list, copy
  // or objects were left behind.
  int live = TObject::LiveInstances();
  {
    TStringList l;
    l.SetOwnsObjects(true);
    l.AddObject(L"one", new TAliveCounted);
    l.AddObject(L"two", new TAliveCounted);
    l.AddObject(L"three", new TAliveCounted);
    TObject* two = l.Objects(1);
    l.Move(1, 0);  // moving keeps the object alive
    EXPECT_EQ(l.Objects(0), two);
    EXPECT_EQ(TAliveCounted::Alive, 3);
    // After the move, index 0 is "two"; deleting it frees its object. The pointer kept in two is
    // only compared from here on, not followed.
    l.Delete(0);
    EXPECT_EQ(TAliveCounted::Alive, 2);
    EXPECT_EQ(l.IndexOfObject(two), -1);

    TOwned<TStringList> copy(Create<TStringList>());
    copy->Assign(&l);
    EXPECT_EQ(Items(*copy), (V{L"one", L"three"}));
    // Both lists now hold the same pointers, so only one of them may own the objects, or they
    // would be freed twice.
    EXPECT_EQ(copy->Objects(1), l.Objects(1));  // objects are shared, not copied
    EXPECT_TRUE(copy->Equals(&l));
    copy->SetStrings(0, L"ONE");
    EXPECT_FALSE(copy->Equals(&l));
  }
  EXPECT_EQ(TAliveCounted::Alive, 0);  // freed with the owning list
  EXPECT_EQ(TObject::LiveInstances(), live);
  // Assigning from a non-list raises the platform's assign error.
  TStringList l;
  TOwned<TPersistent> p(Create<TPersistent>());
  try {
    l.Assign(p.get());
    // Reached only when Assign raises nothing.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), L"Cannot assign a TPersistent to a TStringList");
  }
}

TEST(StringList, ExchangeAndCustomSort) {
  TStringList l;
  l.AddStrings({L"ccc", L"a", L"bb"});
  l.Exchange(0, 2);
  EXPECT_EQ(Items(l), (V{L"bb", L"a", L"ccc"}));
  // The callback gets two indexes, not strings. Taking the first length from the second gives a
  // negative result when the first is longer, which puts it in front.
  l.CustomSort([](TStringList* s, int a, int b) {
    return (int)s->Strings(b).size() - (int)s->Strings(a).size();  // longest first
  });
  EXPECT_EQ(Items(l), (V{L"ccc", L"bb", L"a"}));
  l.Sort();
  EXPECT_EQ(Items(l), (V{L"a", L"bb", L"ccc"}));
  EXPECT_EQ(ErrorText([&] { l.Exchange(0, 3); }), L"List index out of bounds (3)");
}

namespace {
std::string Bytes(TStrings& l, TTextEncoding e) {
  TMemoryStream m;
  l.SaveToStream(&m, e);
  return std::string(static_cast<const char*>(m.Memory()), (size_t)m.Size());
}
// Takes raw bytes and names no encoding, so the list has to detect it from the content.
void LoadBytes(TStrings& l, const std::string& b) {
  TStringStream s(b);
  l.LoadFromStream(&s);
}
}  // namespace

TEST(StringList, LoadAndSaveDetectTheEncoding) {
  const UnicodeString text = L"gr\u00FC\u00DF\r\n\u20AC";
  // The UTF-16 cases give their length of 16 because they contain zero bytes: 2 for the mark, 8
  // for four letters, 4 for the line break and 2 for the euro sign.
  struct {
    std::string bytes;
    TTextEncoding enc;
  } cases[] = {
      {"\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F\r\n\xE2\x82\xAC", teUTF8},
      {std::string("\xFF\xFEg\0r\0\xFC\0\xDF\0\r\0\n\0\xAC\x20", 16), teUTF16LE},
      {std::string("\xFE\xFF\0g\0r\0\xFC\0\xDF\0\r\0\n\x20\xAC", 16), teUTF16BE},
      {"gr\xC3\xBC\xC3\x9F\n\xE2\x82\xAC", teUTF8},  // no mark, valid UTF-8
  };
  for (auto& c : cases) {
    TStringList l;
    LoadBytes(l, c.bytes);
    // The input has no break after its last line, but Text adds one.
    EXPECT_EQ(l.Text(), text + L"\r\n");
    EXPECT_EQ(l.Encoding(), c.enc);
  }
  // Saving keeps the loaded form: the mark only when the file had one.
  TStringList l;
  LoadBytes(l, cases[0].bytes);
  EXPECT_EQ(Bytes(l, l.Encoding()), cases[0].bytes + "\r\n");
  // This input reports teUTF8 just as the marked one did, yet is saved without a mark, so the list
  // remembers the mark apart from Encoding.
  LoadBytes(l, cases[3].bytes);
  EXPECT_EQ(Bytes(l, l.Encoding()), "gr\xC3\xBC\xC3\x9F\r\n\xE2\x82\xAC\r\n");
  // Not UTF-8: the ANSI code page.
  LoadBytes(l, "caf\xE9");
  // E9 would open a three-byte UTF-8 sequence, but nothing follows it, so the text cannot be
  // UTF-8.
  EXPECT_EQ(l.Encoding(), teANSI);
  // Converted at run time, since the result depends on the machine's ANSI code page.
  EXPECT_EQ(l.Strings(0), AnsiToString("caf\xE9"));
  // A new list saves UTF-8 with a mark.
  TStringList fresh;
  fresh.Add(L"\u20AC");
  EXPECT_EQ(Bytes(fresh, fresh.Encoding()), "\xEF\xBB\xBF\xE2\x82\xAC\r\n");
}

TEST(StringList, FileRoundTrip) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  UnicodeString name = UnicodeString(dir) + L"rw_sl_" + IntToStr(GetCurrentProcessId()) + L".txt";
  TStringList l;
  // The empty last entry survives because each saved line, this one included, ends with a break.
  l.AddStrings({L"\u65E5\u672C", L"x=1", L""});
  l.SaveToFile(name);
  TStringList back;
  back.LoadFromFile(name);
  EXPECT_TRUE(back.Equals(&l));
  // The file was saved as UTF-8, so reading its bytes as ANSI gives a different first entry.
  back.LoadFromFile(name, teANSI);  // a forced encoding is taken as it is
  EXPECT_NE(back.Strings(0), l.Strings(0));
  DeleteFileW(name.c_str());
  EXPECT_THROW(back.LoadFromFile(name), EFOpenError);
}

// ---------------------------------------------------------------------------------------

namespace {
// A component with a published string list, as a memo has its Lines.
class TNotes : public TComponent {
  RW_CLASS(TNotes, TComponent)
public:
  void Init(TComponent* AOwner) override {
    inherited::Init(AOwner);
    FLines = Create<TStringList>();
  }
  TStrings* Lines() const { return FLines; }
  // Copies the contents into the component's own list; the caller keeps the list it passed in.
  void SetLines(TStrings* Value) { FLines->Assign(Value); }

protected:
  void Destroy() override {
    // The component created this list in Init and frees it before the inherited part goes.
    FreeAndNil(FLines);
    inherited::Destroy();
  }

private:
  TStringList* FLines = nullptr;
};
}  // namespace

// Publishes Lines through its getter and setter; this registration is how streaming comes to know
// the property.
RW_REGISTER(TNotes) { b.prop(L"Lines", &TNotes::Lines, &TNotes::SetLines); }

TEST(StringList, StreamsAsTheStringsValueOfAComponent) {
  int live = TObject::LiveInstances();
  {
    TOwned<TNotes> a(Create<TNotes>(nullptr));
    a->Lines()->AddStrings({L"first", L"", L"gr\u00FC\u00DF", UnicodeString(300, L'x')});
    TMemoryStream m;
    WriteComponentToStream(&m, a.get());
    TOwned<TNotes> b(Create<TNotes>(nullptr));
    // Must be gone after the read: the streamed value replaces the contents and is not added to
    // them.
    b->Lines()->Add(L"replaced");
    // Writing left the position behind the data, so the stream is rewound before reading.
    m.SetPosition(0);
    ReadComponentFromStream(&m, b.get());
    EXPECT_TRUE(b->Lines()->Equals(a->Lines()));
    // An empty list writes no value at all, and reading it leaves the default.
    TOwned<TNotes> empty(Create<TNotes>(nullptr));
    TMemoryStream e;
    WriteComponentToStream(&e, empty.get());
    // The full stream carries an entry of 300 characters, so the one without the list must be
    // shorter by more than 300 bytes.
    EXPECT_LT(e.Size(), m.Size() - 300);
  }
  EXPECT_EQ(TObject::LiveInstances(), live);
}
