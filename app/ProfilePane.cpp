/*
 * Loads output profiles and their categories from XML catalogue files, lays the current language's
 * texts over them and sorts the profiles into categories. A list's LoadFromFile empties the list,
 * builds an object from each accepted element and then calls ApplyLanguage, which matches
 * translations by id. Categories stay without items until FillItems picks them from the picker's
 * format and user lists, so those lists and the category list have to be loaded first. The picked
 * items are the same objects, not copies, so a change to a profile shows in each category that
 * holds it.
 */
#include "ProfilePane.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "Langs.h"
#include "OvLogFile.h"
#include "colors.h"
#include "sysutils.h"

RW_REGISTER(TProfileItem) {}
RW_REGISTER(TProfileItemList) {}
RW_REGISTER(TProfileCategory) {}
RW_REGISTER(TProfileCategoryList) {}

namespace {

// Strips spaces, tabs and line ends from both ends. A text of blanks alone comes back empty: the
// first loop moves a up to b, and the second stops at once because b is no longer above a.
UnicodeString TrimBlanks(const UnicodeString& S) {
  size_t a = 0, b = S.size();
  while (a < b && (S[a] == L' ' || S[a] == L'\t' || S[a] == L'\r' || S[a] == L'\n')) ++a;
  while (b > a && (S[b - 1] == L' ' || S[b - 1] == L'\t' || S[b - 1] == L'\r' || S[b - 1] == L'\n')) --b;
  return S.substr(a, b - a);
}

// Decimal only (the files hold no other notation); false for anything else or a value
// outside 32 bits.
bool TryParseInt(const UnicodeString& Text, int32_t& Value) {
  // Value is written only on success, so a caller's variable keeps its old content after a
  // refusal. An empty text or a lone sign has no digit and is refused.
  const UnicodeString s = TrimBlanks(Text);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) negative = s[i++] == L'-';
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < L'0' || s[i] > L'9') return false;
    v = v * 10 + (s[i] - L'0');
    // Checked after each digit, so v cannot overflow 64 bits however long the text is. The bound
    // is one above INT_MAX because the sign is applied later: "-2147483648" must get through here,
    // while the same digits without the minus are refused by the range check after the loop.
    if (v > int64_t(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

int32_t ParseInt(const UnicodeString& Text, int32_t Default) {
  int32_t v = 0;
  return TryParseInt(Text, v) ? v : Default;
}

// true and false in any case, or a number (0 false, other true).
bool ParseBool(const UnicodeString& Text, bool Default) {
  const UnicodeString s = TrimBlanks(Text);
  if (SameText(s, L"true")) return true;
  if (SameText(s, L"false")) return false;
  int32_t n = 0;
  // Text that is neither a word nor a number gives the default: "2" is true, "0" is false, and
  // "yes" or a missing attribute gives Default.
  return TryParseInt(s, n) ? n != 0 : Default;
}

// The element children of a node, in document order.
template <class F>
void ForEachElement(IXMLNode* Parent, F&& Fn) {
  // A null parent counts as a node without children, so callers can pass a missing root or section
  // straight in.
  if (!Parent) return;
  XMLRef<IXMLNodeList> children = Parent->GetChildNodes();
  if (!children) return;
  const int n = children->GetCount();
  for (int i = 0; i < n; ++i) {
    XMLRef<IXMLNode> c = children->GetItem(i);
    if (c && c->GetNodeType() == ntElement) Fn(c.get());
  }
}

// An attribute by name without regard to case.
UnicodeString Attr(IXMLNode* Element, const wchar_t* Name) {
  XMLRef<IXMLNamedNodeMap> attrs = Element->GetAttributes();
  if (!attrs) return UnicodeString();
  XMLRef<IXMLNode> a = attrs->FindNode(Name);
  return a ? a->GetNodeValue() : UnicodeString();
}

// A child element by name without regard to case, nil when none.
XMLRef<IXMLNode> Child(IXMLNode* Element, const wchar_t* Name) {
  XMLRef<IXMLNode> found;
  ForEachElement(Element, [&](IXMLNode* c) {
    // The walk goes on to the last child, but the !found test keeps the first match when a name
    // occurs twice.
    if (!found && SameXMLName(c->GetNodeName(), Name)) found = c;
  });
  return found;
}

UnicodeString ChildText(IXMLNode* Element, const wchar_t* Name) {
  XMLRef<IXMLNode> c = Child(Element, Name);
  return c ? c->GetText() : UnicodeString();
}

// A missing child and a text that is not a number both read as 0, so the two can't be told apart
// afterwards.
int32_t ChildInt(IXMLNode* Element, const wchar_t* Name) { return ParseInt(ChildText(Element, Name), 0); }

void LoadList(IXMLNode* Element, const wchar_t* Name, TStringList* List) {
  // Cleared before reading, so an element without this child leaves an empty list and not the
  // entries of an earlier load.
  List->Clear();
  SplitProfileList(ChildText(Element, Name), List);
}

// Stores the four-character code of each entry in its object slot. The slot holds a number cast to
// a pointer, not an object: it must be cast back and never dereferenced or freed.
void LoadEncoderList(IXMLNode* Element, const wchar_t* Name, TStringList* List) {
  LoadList(Element, Name, List);
  for (int i = 0; i < List->Count(); ++i)
    List->SetObjects(i, reinterpret_cast<TObject*>(static_cast<uintptr_t>(ProfileFourCC(List->Strings(i)))));
}

// "0.##": at most two decimals, no trailing zeros; always a point.
UnicodeString FormatRate(double Value) {
  wchar_t buf[64];
  // Infinity and not-a-number have no digits to trim and would show as words, so they become 0.
  if (!std::isfinite(Value)) Value = 0;
  std::swprintf(buf, 64, L"%.2f", Value);
  UnicodeString s = buf;
  while (!s.empty() && s.back() == L'0') s.pop_back();
  // The zeros go first and the point after them: "30.00" becomes "30." and then "30", "29.97"
  // stays, and "100.00" keeps its own zeros because the trimming stops at the point. A tiny
  // negative value such as -0.001 ends as "-0", which the next line turns into "0".
  if (!s.empty() && s.back() == L'.') s.pop_back();
  if (s == L"-0") s = L"0";
  return s;
}

// Finds the first entry that begins with the prefix, so an entry may carry a unit after its
// number: "25" finds "25 fps". The list order decides between several matches; -1 means none.
int IndexOfPrefix(TStrings* List, const UnicodeString& Prefix) {
  for (int i = 0; i < List->Count(); ++i)
    if (List->Strings(i).compare(0, Prefix.size(), Prefix) == 0) return i;
  return -1;
}

TLanguageItem* CurrentLanguage() {
  TLanguageMgr* mgr = GetLanguageMgr();
  return mgr ? mgr->CurrentItem : nullptr;
}

// The document of a catalogue file, null when it is missing or unreadable. Error is empty
// when the file parsed whole, else says where it stopped; the elements before that point
// are still in the document.
XMLRef<IXMLDocument> LoadCatalogueFile(const UnicodeString& FileName, UnicodeString& Error) {
  Error.clear();
  TXMLDocument* doc = nullptr;
  try {
    // The parser's exception is turned into Error, and doc stays null. Callers therefore see one
    // form of failure, a null result, while the reason is kept for them and written to the log.
    doc = LoadXMLDocumentFile(FileName);
  } catch (const Exception& e) {
    Error = FileName + L": " + e.Message();
  }
  XMLRef<IXMLDocument> held = AdoptXMLDocument(doc);
  if (held) {
    XMLRef<IXMLParseError> err = held->GetParseError();
    if (err && err->GetErrorCode() != 0)
      Error = Format(L"%s, line %d, column %d: %s", {FileName, err->GetLine(), err->GetLinePos(), err->GetReason()});
  }
  if (!Error.empty()) LogText(L"Output profiles: " + Error + L"; the entries after it are not read");
  return held;
}

// Each element called Name in a language section that carries a non-zero "ID", with the id.
template <class F>
void ForEachTranslation(IXMLNode* Section, const wchar_t* Name, F Each) {
  if (!Section) return;
  ForEachElement(Section, [&](IXMLNode* e) {
    if (!SameXMLName(e->GetNodeName(), Name)) return;
    // A missing or unreadable ID also parses to 0, so 0 serves as "no id" and an entry without an
    // id changes nothing.
    const int32_t id = ParseInt(Attr(e, L"ID"), 0);
    if (id != 0) Each(id, e);
  });
}

// The current language's section of that name; nil without a language or the section.
XMLRef<IXMLNode> CurrentLanguageSection(const wchar_t* Name) {
  TLanguageItem* lang = CurrentLanguage();
  if (!lang) return XMLRef<IXMLNode>();
  return lang->FindSection(Name);
}

}  // namespace

uint32_t ProfileFourCC(const UnicodeString& Text) {
  if (Text.empty()) return 0;
  // Starts as four spaces and overwrites a byte per character, the first character in the lowest
  // byte. "mp3" gives 0x2033706D, the same as "mp3 ". Characters after the fourth are ignored, and
  // an empty text gives 0 rather than four spaces.
  uint32_t v = 0x20202020;
  for (size_t i = 0; i < Text.size() && i < 4; ++i) {
    const uint32_t shift = 8 * static_cast<uint32_t>(i);
    v = (v & ~(0xFFu << shift)) | (uint32_t(uint8_t(Text[i])) << shift);
  }
  return v;
}

uint8_t ParseCategoryType(const UnicodeString& Text) {
  if (SameText(Text, L"all")) return pctAll;
  if (SameText(Text, L"custom")) return pctCustom;
  if (SameText(Text, L"recent")) return pctRecent;
  // An unknown or missing type is an ordinary category, which is filled by matching ids. The text
  // is not trimmed before the comparison.
  return pctNormal;
}

// Splits at commas and line ends outside quotes. The quotes stay part of the item and empty items
// are dropped: a, "b,c",,d gives a, "b,c" and d. Leading spaces are skipped but trailing ones are
// kept, and an unclosed quote takes in the rest of the text. Into is added to, not cleared.
void SplitProfileList(const UnicodeString& Text, TStrings* Into) {
  size_t i = 0;
  const size_t n = Text.size();
  while (i < n) {
    while (i < n && (Text[i] == L' ' || Text[i] == L'\r' || Text[i] == L'\n')) ++i;
    UnicodeString item;
    wchar_t quote = 0;
    for (; i < n; ++i) {
      const wchar_t c = Text[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == L'"' || c == L'\'') {
        quote = c;
      } else if (c == L',' || c == L'\r' || c == L'\n') {
        break;
      }
      item += c;
    }
    if (i < n) ++i;  // the separator
    if (!item.empty()) Into->Add(item);
  }
}

// ---------------------------------------------------------------------------------------
// TProfileItem

void TProfileItem::Init() {
  inherited::Init();
  // The lists exist from here until Destroy, so loading and the IndexOf methods use them without a
  // null test. A new list member has to be added both here and in Destroy.
  for (TStringList** l : {&ResolutionList, &ChannelList, &FrameRateList, &AudioBitrateList, &VideoBitrateList,
                          &SampleRateList, &AudioEncoderList, &VideoEncoderList})
    *l = Create<TStringList>();
}

void TProfileItem::Destroy() {
  for (TStringList** l : {&ResolutionList, &ChannelList, &FrameRateList, &AudioBitrateList, &VideoBitrateList,
                          &SampleRateList, &AudioEncoderList, &VideoEncoderList})
    FreeAndNil(*l);
  inherited::Destroy();
}

void TProfileItem::LoadFromXml(IXMLNode* Element) {
  Id = ParseInt(Attr(Element, L"id"), 0);
  NewId = ParseInt(Attr(Element, L"newid"), 0);
  Enabled = ParseBool(Attr(Element, L"Enabled"), true);
  CategoryId = ParseInt(Attr(Element, L"categoryid"), 0);
  FourCC = ProfileFourCC(Attr(Element, L"FourCC"));
  Icon = Attr(Element, L"icon");
  Extension = Attr(Element, L"Format");
  Name = ChildText(Element, L"name");
  Description = ChildText(Element, L"description");
  // A profile without a name is shown by its description; that is then cleared so the same text
  // does not appear as both.
  if (Name.empty()) {
    Name = Description;
    Description.clear();
  }
  // EncParam is optional. Without it the encoding values are set to 0, which also wipes what an
  // earlier load left in them. The choice lists further down are read from the element itself, not
  // from EncParam.
  XMLRef<IXMLNode> p = Child(Element, L"EncParam");
  IXMLNode* e = p.get();
  Interpolation = e ? ChildInt(e, L"Interpolation") : 0;
  ResizeStyle = e ? ChildInt(e, L"ResizeStyle") : 0;
  SampleRate = e ? ChildInt(e, L"SampleRate") : 0;
  Width = e ? ChildInt(e, L"Width") : 0;
  Height = e ? ChildInt(e, L"Height") : 0;
  AudioEncoder = e ? ProfileFourCC(TrimBlanks(ChildText(e, L"AudioEncoder"))) : 0;
  VideoEncoder = e ? ProfileFourCC(TrimBlanks(ChildText(e, L"VideoEncoder"))) : 0;
  Channels = e ? ChildInt(e, L"Channels") : 0;
  // The file holds thousandths of a frame per second: 29970 becomes 29.97.
  FrameRate = e ? ChildInt(e, L"FrameRate") / 1000.0 : 0;
  AudioBitrate = e ? ChildInt(e, L"AudioBitrate") : 0;
  VideoBitrate = e ? ChildInt(e, L"VideoBitrate") : 0;
  Formate = e ? ChildInt(e, L"Formate") : 0;
  Norm = e ? ChildInt(e, L"Norm") : 0;
  LoadList(Element, L"Resolution", ResolutionList);
  LoadList(Element, L"FrameRate", FrameRateList);
  LoadList(Element, L"VideoBitrate", VideoBitrateList);
  LoadList(Element, L"AudioBitrate", AudioBitrateList);
  LoadList(Element, L"SampleRate", SampleRateList);
  LoadList(Element, L"Channel", ChannelList);
  LoadEncoderList(Element, L"VideoEnclist", VideoEncoderList);
  LoadEncoderList(Element, L"AudioEnclist", AudioEncoderList);
}

void TProfileItem::ApplyTranslation(IXMLNode* Element) {
  const UnicodeString name = ChildText(Element, L"name");
  const UnicodeString description = ChildText(Element, L"description");
  // A user's profile keeps the name it has, whatever the translation says, though its description
  // may still be replaced. An empty translated text never wipes an existing one.
  if (!IsUserFormat && !name.empty()) Name = name;
  if (!description.empty()) Description = description;
  if (Name.empty()) {
    Name = Description;
    Description.clear();
  }
  // The stored layouts belong to the old texts, so they are reset together with them.
  for (auto& l : Layouts) l = TProfileItemLayout{};
}

// The bitrate is divided by 1000 before the search: 128000 looks for an entry beginning with
// "128". The division drops the remainder, so 128500 finds the same entry. The video bitrate is
// handled in the same way.
int TProfileItem::IndexOfAudioBitrate() { return IndexOfPrefix(AudioBitrateList, IntToStr(AudioBitrate / 1000)); }
int TProfileItem::IndexOfChannels() { return IndexOfPrefix(ChannelList, IntToStr(Channels)); }
int TProfileItem::IndexOfFrameRate() { return IndexOfPrefix(FrameRateList, FormatRate(FrameRate)); }
int TProfileItem::IndexOfSampleRate() { return IndexOfPrefix(SampleRateList, IntToStr(SampleRate)); }
int TProfileItem::IndexOfVideoBitrate() { return IndexOfPrefix(VideoBitrateList, IntToStr(VideoBitrate / 1000)); }

UnicodeString TProfileItem::FrameRateText() const { return FormatRate(FrameRate) + L" fps"; }

UnicodeString TProfileItem::ResolutionText() const { return IntToStr(Width) + L"*" + IntToStr(Height); }

// ---------------------------------------------------------------------------------------
// TProfileItemList

void TProfileItemList::Init(TProfilePaneHost* Picker) {
  inherited::Init();
  FPicker = Picker;
}

void TProfileItemList::Destroy() {
  // Clear sends a change notification, so the handler is dropped first; otherwise it would be
  // called with a list that is being destroyed.
  FOnChange = nullptr;
  Clear();
  inherited::Destroy();
}

void TProfileItemList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
}

TProfileItem* TProfileItemList::Items(int Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TProfileItemList::Notify() {
  // Silent while an update is open; EndUpdate makes up for it with a single call when the
  // outermost update closes.
  if (FUpdateCount == 0 && FOnChange) FOnChange(this);
}

void TProfileItemList::Raise(TProfileItem* Item) {
  // FMaxId only rises here: deleting, extracting or clearing items does not lower it, so it can
  // exceed the ids still in the list.
  if (Item && Item->EffectiveId() > FMaxId) FMaxId = Item->EffectiveId();
}

int TProfileItemList::Add(TProfileItem* Item) {
  FItems.push_back(Item);
  Raise(Item);
  Notify();
  return Count() - 1;
}

void TProfileItemList::Insert(int Index, TProfileItem* Item) {
  // Count itself is a valid position here and appends, which is why CheckIndex, which refuses it,
  // is not used.
  if (Index < 0 || Index > Count()) throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  FItems.insert(FItems.begin() + Index, Item);
  Raise(Item);
}

void TProfileItemList::Delete(int Index) {
  CheckIndex(Index);
  TProfileItem* item = FItems[static_cast<size_t>(Index)];
  // Taken out of the list before it is freed, so the list does not hold a dead pointer, and the
  // handler runs only after both steps.
  FItems.erase(FItems.begin() + Index);
  if (OwnsItems()) Free(item);
  Notify();
}

// Removes the item without freeing it, whoever owns the list's items; from then on the caller has
// to look after it. Null means the item was not in the list.
TProfileItem* TProfileItemList::Extract(TProfileItem* Item) {
  const int i = IndexOf(Item);
  if (i < 0) return nullptr;
  FItems.erase(FItems.begin() + i);
  Notify();
  return Item;
}

void TProfileItemList::Clear() {
  std::vector<TProfileItem*> items;
  // The swap empties the list first, so code that runs while the items are freed finds no
  // half-freed entries in it.
  items.swap(FItems);
  if (OwnsItems())
    for (auto it = items.rbegin(); it != items.rend(); ++it) Free(*it);
  Notify();
}

void TProfileItemList::Move(int From, int To) {
  if (From == To) return;
  CheckIndex(From);
  CheckIndex(To);
  TProfileItem* item = FItems[static_cast<size_t>(From)];
  FItems.erase(FItems.begin() + From);
  // To is the index the item has afterwards, counted with the item already taken out: moving 0 to
  // 2 in A B C D gives B C A D. With To at the last index the insertion is at the end.
  FItems.insert(FItems.begin() + To, item);
}

int TProfileItemList::IndexOf(TProfileItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TProfileItemList::IndexOfEffectiveId(int32_t Id) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)]->EffectiveId() == Id) return i;
  return -1;
}

TProfileItem* TProfileItemList::FindByEffectiveId(int32_t Id) const {
  const int i = IndexOfEffectiveId(Id);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)];
}

// Start lets a caller walk through items that share an Id by searching again from one past the
// last hit. A negative Start counts as 0.
int TProfileItemList::IndexOfId(int32_t Id, int Start) const {
  for (int i = std::max(Start, 0); i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)]->Id == Id) return i;
  return -1;
}

void TProfileItemList::EndUpdate() {
  // Updates nest, and only the last EndUpdate notifies. A call without an open update is ignored,
  // so the count can't go below 0.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Notify();
}

void TProfileItemList::LoadFromFile(const UnicodeString& FileName, bool SkipFlagged) {
  // Closes the update on an exception too; otherwise the list would stay silent for good. The
  // clearing and the many Add calls of a load thus end in one change notification.
  struct UpdateScope {
    TProfileItemList* L;
    ~UpdateScope() { L->EndUpdate(); }
  } scope{this};
  BeginUpdate();
  Clear();
  XMLRef<IXMLDocument> held = LoadCatalogueFile(FileName, FLoadError);
  if (held) {
    TStringList* filter = FPicker ? FPicker->FourCCFilter() : nullptr;
    // A null or empty filter lets everything through. Otherwise the FourCC attribute has to equal
    // an entry exactly, including case and blanks.
    const bool filtered = filter && filter->Count() > 0;
    XMLRef<IXMLElement> root = held->GetDocumentElement();
    ForEachElement(root.get(), [&](IXMLNode* e) {
      if (!SameXMLName(e->GetNodeName(), L"FormatInfo")) return;
      if (filtered) {
        const UnicodeString code = Attr(e, L"FourCC");
        bool found = false;
        for (int i = 0; i < filter->Count() && !found; ++i) found = filter->Strings(i) == code;
        if (!found) return;
      }
      if (SkipFlagged && ParseBool(Attr(e, L"skip"), false)) return;
      TProfileItem* item = Create<TProfileItem>();
      try {
        item->LoadFromXml(e);
        item->IsUserFormat = FIsUserList;
        Add(item);
      } catch (...) {
        // Add puts the item in the list before it notifies, so a failure can come on either side
        // of that. An item already in the list belongs there and must not be freed here.
        if (IndexOf(item) < 0) Free(item);
        throw;
      }
    });
  }
  held = nullptr;
  ApplyLanguage();
}

void TProfileItemList::ApplyTranslations(IXMLNode* Section) {
  ForEachTranslation(Section, L"FormatInfo", [&](int32_t Id, IXMLNode* E) {
    // Several profiles may share an Id, and the translation goes to all of them, unlike in the
    // category list, where only the first match gets it.
    for (int i = IndexOfId(Id, 0); i >= 0; i = IndexOfId(Id, i + 1)) Items(i)->ApplyTranslation(E);
  });
}

void TProfileItemList::ApplyLanguage() {
  if (XMLRef<IXMLNode> section = CurrentLanguageSection(L"Formats")) ApplyTranslations(section.get());
}

// ---------------------------------------------------------------------------------------
// TProfileCategory

void TProfileCategory::Init(TProfilePaneHost* APicker) {
  inherited::Init();
  Picker = APicker;
  Items = Create<TProfileItemList>(nullptr);
}

void TProfileCategory::Destroy() {
  FreeAndNil(Items);
  inherited::Destroy();
}

void TProfileCategory::LoadFromXml(IXMLNode* Element) {
  Id = ParseInt(Attr(Element, L"id"), 0);
  Title = Attr(Element, L"title");
  Icon = Attr(Element, L"icon");
  Class = Attr(Element, L"class");
  Type = ParseCategoryType(Attr(Element, L"type"));
  Skip = ParseBool(Attr(Element, L"skip"), false);
  const UnicodeString color = TrimBlanks(Attr(Element, L"BackColor"));
  BackColor = clNone;
  if (!color.empty()) {
    // A text that is not a colour leaves the heading without one.
    try {
      BackColor = StringToColor(color);
    } catch (const EConvertError&) {
      BackColor = clNone;
    }
  }
}

void TProfileCategory::FillItems() {
  // Once filled, the category keeps its pointers until Reload, even if the picker's lists change.
  // After those lists are reloaded, call Reload before using the items. Filled is set without a
  // picker as well, which leaves the category empty until then.
  if (Filled) return;
  Items->Clear();
  TProfileItemList* formats = Picker ? Picker->FormatItems() : nullptr;
  TProfileItemList* users = Picker ? Picker->UserItems() : nullptr;
  TProfileCategoryList* categories = Picker ? Picker->Categories() : nullptr;
  switch (Type) {
    case pctNormal:
      if (formats)
        for (int i = 0; i < formats->Count(); ++i)
          if (formats->Items(i)->CategoryId == Id) Items->Add(formats->Items(i));
      break;
    case pctAll:
      if (formats)
        for (int i = 0; i < formats->Count(); ++i) {
          TProfileItem* item = formats->Items(i);
          // Profiles with category 0 are always taken. Others need a loaded ordinary category with
          // their id, so those of a category skipped on loading do not turn up here either.
          if (item->CategoryId == 0 || (categories && categories->HasNormalCategory(item->CategoryId)))
            Items->Add(item);
        }
      // Picker needs no test of its own: users is non-null only when Picker is. User profiles join
      // this category only while the picker shows no categories.
      if (users && !Picker->ShowCategory())
        for (int i = 0; i < users->Count(); ++i) Items->Add(users->Items(i));
      break;
    case pctCustom:
      if (users)
        for (int i = 0; i < users->Count(); ++i) {
          // This writes to the shared profile itself, not to a copy: filling the custom category
          // moves the user profiles into it.
          users->Items(i)->CategoryId = Id;
          Items->Add(users->Items(i));
        }
      break;
    // The recent category has no source here, so it ends up empty but counts as filled.
    default:
      break;
  }
  Filled = true;
}

void TProfileCategory::Reload() {
  Filled = false;
  ResetLayout();
  FillItems();
}

void TProfileCategory::ApplyTranslation(IXMLNode* Element) {
  const UnicodeString title = Attr(Element, L"title");
  const UnicodeString cls = Attr(Element, L"class");
  if (!title.empty()) Title = title;
  if (!cls.empty()) Class = cls;
  ResetLayout();
}

void TProfileCategory::ResetLayout() {
  LayoutValid = false;
  LayoutHeight = 0;
}

// Resets the layout and also tells the picker, which ResetLayout alone does not; Reload and
// ApplyTranslation leave that to their callers.
void TProfileCategory::Invalidate() {
  ResetLayout();
  if (Picker) Picker->CategoryInvalidated(this);
}

// ---------------------------------------------------------------------------------------
// TProfileCategoryList

void TProfileCategoryList::Init(TProfilePaneHost* Picker) {
  inherited::Init();
  FPicker = Picker;
}

void TProfileCategoryList::Destroy() {
  Clear();
  inherited::Destroy();
}

int TProfileCategoryList::Add(TProfileCategory* Category) {
  FItems.push_back(Category);
  return Count() - 1;
}

void TProfileCategoryList::Clear() {
  std::vector<TProfileCategory*> items;
  items.swap(FItems);
  // The list owns its categories, so pointers obtained from Items or FindById are dead after
  // Clear, and so after LoadFromFile, which begins with it.
  for (auto it = items.rbegin(); it != items.rend(); ++it) Free(*it);
}

TProfileCategory* TProfileCategoryList::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  return FItems[static_cast<size_t>(Index)];
}

int TProfileCategoryList::IndexOf(TProfileCategory* Category) const {
  auto it = std::find(FItems.begin(), FItems.end(), Category);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TProfileCategoryList::IndexOfId(int32_t Id) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)]->Id == Id) return i;
  return -1;
}

TProfileCategory* TProfileCategoryList::FindById(int32_t Id) const {
  const int i = IndexOfId(Id);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)];
}

int TProfileCategoryList::IndexOfType(uint8_t Type) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)]->Type == Type) return i;
  return -1;
}

bool TProfileCategoryList::HasNormalCategory(int32_t Id) const {
  for (const TProfileCategory* c : FItems)
    if (c->Type == pctNormal && c->Id == Id) return true;
  return false;
}

void TProfileCategoryList::LoadFromFile(const UnicodeString& FileName, bool SkipFlagged) {
  Clear();
  XMLRef<IXMLDocument> held = LoadCatalogueFile(FileName, FLoadError);
  // On an unreadable file the list stays empty, since it was cleared before, and FLoadError holds
  // the reason.
  if (!held) return;
  XMLRef<IXMLElement> root = held->GetDocumentElement();
  ForEachElement(root.get(), [&](IXMLNode* e) {
    if (!SameXMLName(e->GetNodeName(), L"category")) return;
    if (SkipFlagged && ParseBool(Attr(e, L"skip"), false)) return;
    TProfileCategory* c = Create<TProfileCategory>(FPicker);
    try {
      c->LoadFromXml(e);
    } catch (...) {
      // The category is not in the list yet, so nothing else would free it when reading its
      // attributes fails.
      Free(c);
      throw;
    }
    Add(c);
  });
  held = nullptr;
  ApplyLanguage();
}

void TProfileCategoryList::ApplyTranslations(IXMLNode* Section) {
  ForEachTranslation(Section, L"category", [&](int32_t Id, IXMLNode* E) {
    if (TProfileCategory* c = FindById(Id)) c->ApplyTranslation(E);
  });
}

void TProfileCategoryList::ApplyLanguage() {
  if (XMLRef<IXMLNode> section = CurrentLanguageSection(L"Profiles")) ApplyTranslations(section.get());
}
