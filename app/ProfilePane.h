// The output-profile catalogue: categories of output formats and the formats themselves, each
// with its container, default encode parameters and the option lists the export wizard
// offers. Read from the XML profile files in the program folder ("profile.dat",
// "format.dat", "UserFormats.dat", "profile2.dat", "format2.dat") and translated from the
// current language file ("Formats" and "Profiles" sections).
//
// Ownership: a picker's format lists own their items; a category's list only refers to them.
// Reloading a picker's lists frees the items, so every category must be refilled (Reload)
// before it is shown again. Everything here runs on the GUI thread.
#pragma once

#include <cstdint>

#include "QzXMLDOM.h"
#include "strings.h"
#include "system.h"

class TProfileItem;
class TProfileItemList;
class TProfileCategory;
class TProfileCategoryList;

// Category types.
constexpr uint8_t pctNormal = 0;
constexpr uint8_t pctRecent = 1;
constexpr uint8_t pctCustom = 2;
constexpr uint8_t pctAll = 3;

// The file names of the catalogue, in the program folder.
inline constexpr const wchar_t* ProfileFileName = L"profile.dat";
inline constexpr const wchar_t* FormatFileName = L"format.dat";
inline constexpr const wchar_t* UserFormatFileName = L"UserFormats.dat";
inline constexpr const wchar_t* DeviceProfileFileName = L"profile2.dat";
inline constexpr const wchar_t* DeviceFormatFileName = L"format2.dat";

// What the lists need of the picker that owns them (the profile picker implements it).
class TProfilePaneHost {
public:
  // Container FourCC texts a format must have to be loaded; empty: every format.
  virtual TStringList* FourCCFilter() = 0;
  virtual TProfileItemList* FormatItems() = 0;
  virtual TProfileItemList* UserItems() = 0;
  virtual TProfileCategoryList* Categories() = 0;
  // True while the picker shows its category list (the "all" category then leaves out the
  // user formats, which have their own category).
  virtual bool ShowCategory() = 0;
  // Asked when a category's layout was cleared; the picker lays itself out again when the
  // category is its current one.
  virtual void CategoryInvalidated(TProfileCategory* Category) = 0;

protected:
  ~TProfilePaneHost() = default;
};

// FourCCFromText (ProfileSettings.h): four blanks with the text's first characters put in.
uint32_t ProfileFourCC(const UnicodeString& Text);

// "all" 3, "custom" 2, "recent" 1, anything else 0; without regard to case.
uint8_t ParseCategoryType(const UnicodeString& Text);

// Splits an option list: commas and line breaks separate; blanks, CR and LF before an item
// are skipped, blanks after it stay; commas inside single or double quotes belong to the
// item (the quotes stay); empty items are dropped.
void SplitProfileList(const UnicodeString& Text, TStrings* Into);

// The picker's layout of one item in one category type (owned by the picker): the row's
// size, the height of its name line, and the items-area width it was measured for.
struct TProfileItemLayout {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t TitleHeight = 0;
  int32_t AreaWidth = 0;
};

class TProfileItem : public TObject {
  RW_CLASS(TProfileItem, TObject)
public:
  void Init() override;

  // Fills every field from one "FormatInfo" element.
  void LoadFromXml(IXMLNode* Element);
  // A "Formats" section's "FormatInfo" element for this item's id.
  void ApplyTranslation(IXMLNode* Element);
  // newid when not 0, else id: pickers, settings and lookups use it.
  int32_t EffectiveId() const { return NewId != 0 ? NewId : Id; }

  // Index of the first entry of an option list that begins with the value's text; -1: none.
  int IndexOfAudioBitrate();
  int IndexOfChannels();
  int IndexOfFrameRate();
  int IndexOfSampleRate();
  int IndexOfVideoBitrate();
  // Frame rate as "0.##" followed by " fps"; the size as "%d*%d".
  UnicodeString FrameRateText() const;
  UnicodeString ResolutionText() const;

  int32_t Id = 0;
  int32_t NewId = 0;
  int32_t CategoryId = 0;
  uint32_t FourCC = 0;  // container
  UnicodeString Icon;
  UnicodeString Name;
  UnicodeString Extension;  // "Format": the file extension with its dot
  UnicodeString Description;
  TStringList* ResolutionList = nullptr;
  TStringList* ChannelList = nullptr;
  TStringList* FrameRateList = nullptr;
  TStringList* AudioBitrateList = nullptr;
  TStringList* VideoBitrateList = nullptr;
  TStringList* SampleRateList = nullptr;
  int32_t ResizeStyle = 0;
  int32_t Interpolation = 0;
  int32_t SampleRate = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t AudioEncoder = 0;
  uint32_t VideoEncoder = 0;
  int32_t Channels = 0;
  double FrameRate = 0;
  int32_t AudioBitrate = 0;
  int32_t VideoBitrate = 0;
  int32_t Norm = 0;
  int32_t Formate = 0;
  // Entries are FourCC texts; each entry's object is its FourCC (cast from the integer).
  TStringList* AudioEncoderList = nullptr;
  TStringList* VideoEncoderList = nullptr;
  TProfileItemLayout Layouts[4];
  bool IsUserFormat = false;  // its name is never translated
  bool Enabled = true;

protected:
  void Destroy() override;
};

// The FourCC an encoder-list entry carries.
inline uint32_t EncoderListFourCC(TStrings* List, int Index) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(List->Objects(Index)));
}

// Walks one of the pane's lists from its first item: MoveNext, then Current.
template <class TListT, class TItemT>
class TProfileListEnumerator {
public:
  explicit TProfileListEnumerator(TListT* List) : FList(List) {}
  bool MoveNext() {
    if (FIndex >= FList->Count() - 1) return false;
    ++FIndex;
    return true;
  }
  TItemT* Current() const { return FList->Items(FIndex); }

private:
  TListT* FList;
  int FIndex = -1;
};

using TProfileItemListEnumerator = TProfileListEnumerator<TProfileItemList, TProfileItem>;

class TProfileItemList : public TObject {
  RW_CLASS(TProfileItemList, TObject)
public:
  // Owns its items only when a picker is given.
  void Init(TProfilePaneHost* Picker);

  int Add(TProfileItem* Item);
  void Insert(int Index, TProfileItem* Item);
  void Delete(int Index);
  TProfileItem* Extract(TProfileItem* Item);
  void Clear();
  void Move(int From, int To);
  int IndexOf(TProfileItem* Item) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TProfileItem* Items(int Index) const;
  TProfileItemListEnumerator GetEnumerator() { return TProfileItemListEnumerator(this); }

  int IndexOfEffectiveId(int32_t Id) const;
  TProfileItem* FindByEffectiveId(int32_t Id) const;
  // First index at or after Start whose plain id (not newid) equals Id; -1: none.
  int IndexOfId(int32_t Id, int Start = 0) const;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  // Replaces the list with the file's "FormatInfo" elements. A missing file gives an empty
  // list; a damaged one (users edit the user-format file) gives the entries before the
  // damage, never an exception, and LoadError says where it stopped.
  void LoadFromFile(const UnicodeString& FileName, bool SkipFlagged);
  // Empty when the last file read parsed whole, else its name, line and the reason (also
  // written to the log).
  const UnicodeString& LoadError() const { return FLoadError; }
  // False when the list came from a file that did not parse whole: saving it there would
  // lose the entries after the damage for good, so the file is kept as the user left it.
  bool MayWriteBack() const { return FLoadError.empty(); }
  void ApplyTranslations(IXMLNode* Section);
  void ApplyLanguage();

  TProfilePaneHost* Picker() const { return FPicker; }
  bool OwnsItems() const { return FPicker != nullptr; }
  int32_t MaxId() const { return FMaxId; }
  bool IsUserList() const { return FIsUserList; }
  void SetIsUserList(bool Value) { FIsUserList = Value; }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }

protected:
  void Destroy() override;

private:
  void Notify();
  void Raise(TProfileItem* Item);
  void CheckIndex(int Index) const;

  TProfilePaneHost* FPicker = nullptr;
  std::vector<TProfileItem*> FItems;
  int FUpdateCount = 0;
  int32_t FMaxId = 0;
  bool FIsUserList = false;
  TNotifyEvent FOnChange;
  UnicodeString FLoadError;
};

class TProfileCategory : public TObject {
  RW_CLASS(TProfileCategory, TObject)
public:
  void Init(TProfilePaneHost* Picker);

  void LoadFromXml(IXMLNode* Element);
  void FillItems();
  void Reload();
  void ApplyTranslation(IXMLNode* Element);
  void ResetLayout();
  void Invalidate();

  int32_t Id = 0;
  UnicodeString Title;
  UnicodeString Icon;
  UnicodeString Class;
  uint8_t Type = pctNormal;
  TProfileItemList* Items = nullptr;  // does not own its items
  bool Filled = false;
  bool LayoutValid = false;  // the picker's two layout values
  int32_t LayoutHeight = 0;
  TProfilePaneHost* Picker = nullptr;
  bool Skip = false;
  int32_t BackColor = 0x1FFFFFFF;

protected:
  void Destroy() override;
};

using TProfileCategoryListEnumerator = TProfileListEnumerator<TProfileCategoryList, TProfileCategory>;

class TProfileCategoryList : public TObject {
  RW_CLASS(TProfileCategoryList, TObject)
public:
  void Init(TProfilePaneHost* Picker);

  int Add(TProfileCategory* Category);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TProfileCategory* Items(int Index) const;
  int IndexOf(TProfileCategory* Category) const;
  TProfileCategoryListEnumerator GetEnumerator() { return TProfileCategoryListEnumerator(this); }
  int IndexOfId(int32_t Id) const;
  TProfileCategory* FindById(int32_t Id) const;
  int IndexOfType(uint8_t Type) const;
  bool HasNormalCategory(int32_t Id) const;

  // The categories before any damage in the file; LoadError says where it stopped.
  void LoadFromFile(const UnicodeString& FileName, bool SkipFlagged);
  const UnicodeString& LoadError() const { return FLoadError; }
  void ApplyTranslations(IXMLNode* Section);
  void ApplyLanguage();

  TProfilePaneHost* Picker() const { return FPicker; }

protected:
  void Destroy() override;

private:
  TProfilePaneHost* FPicker = nullptr;
  std::vector<TProfileCategory*> FItems;
  UnicodeString FLoadError;
};
