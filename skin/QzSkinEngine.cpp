/*
 * Loads skin files on demand and answers their items by name. A lookup goes to the engine's sorted
 * item list first; on a miss the engine reads a file of that name through the reader, and the file
 * registers its items with the engine as it adds them. Files own the items while the engine's list
 * only points at them, so a file that drops an item also withdraws it from that list through
 * OnChange. Changing the folder starts a reload, which sets the old objects aside, reads the files
 * of ReloadList and then notifies the listeners.
 */
#include "QzSkinEngine.h"

#include <algorithm>

#include "QzXMLDOM.h"
#include "WideFileUtils.h"
#include "controls.h"

TQzSkinEngine* SkinEngine = nullptr;

RW_REGISTER(TSkinItemList) {}
RW_REGISTER(TSkinFile) {}
RW_REGISTER(TSkinFileList) {}
RW_REGISTER(TSkinShareImageList) {}
RW_REGISTER(TQzSkinReader) {}
RW_REGISTER(TQzFileSkinReader) {}
RW_REGISTER(TQzSkinEngine) {}

// ---------------------------------------------------------------------------------------
// Item lists.

void TSkinItemList::Init(bool ASorted, bool AOwnsObjects) {
  inherited::Init();
  FSorted = ASorted;
  FOwnsObjects = AOwnsObjects;
}

// Clears first, while the list and its OnChange still work, so the owner hears of each entry
// before it goes.
void TSkinItemList::Destroy() {
  Clear();
  inherited::Destroy();
}

// Binary search for the first entry not below Name, or Count() when all are below it. The result
// means something only on a list kept in CompareText order, so callers test FSorted first.
int TSkinItemList::Lower(const UnicodeString& Name) const {
  auto it = std::lower_bound(FItems.begin(), FItems.end(), Name, [](TSkinItem* a, const UnicodeString& n) {
    return CompareText(a->Name, n) < 0;
  });
  return static_cast<int>(it - FItems.begin());
}

// On a sorted list an equal name goes in front of the entries already there, so Find answers the
// newest one: adding a second "Button" to [Button, Edit] puts it at index 0, and removing it
// brings the older one back into view.
int TSkinItemList::Add(TSkinItem* Item) {
  int index = static_cast<int>(FItems.size());
  if (FSorted) index = Lower(Item->Name);
  FItems.insert(FItems.begin() + index, Item);
  if (OnChange) OnChange(Item, 0);
  return index;
}

// Matches the pointer, not the name, so of several items with one name exactly this one leaves.
// OnChange runs while the entry is still in the list.
TSkinItem* TSkinItemList::Remove(TSkinItem* Item) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it == FItems.end()) return nullptr;
  if (OnChange) OnChange(Item, 1);
  // The callback may have changed the list; find the entry again.
  it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
  return Item;
}

void TSkinItemList::Clear() {
  while (!FItems.empty()) {
    TSkinItem* item = FItems.back();
    // Taken out before the notification, so a callback that looks at the list no longer finds this
    // item, and the loop advances even when the callback throws.
    FItems.pop_back();
    try {
      if (OnChange) OnChange(item, 2);
    } catch (...) {
      // A failing notification must not keep the rest of the list alive.
    }
    if (FOwnsObjects) Free(item);
  }
}

int TSkinItemList::IndexOf(const UnicodeString& Name) const {
  if (FSorted) {
    const int i = Lower(Name);
    return (i < Count() && SameText(FItems[i]->Name, Name)) ? i : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (SameText(FItems[i]->Name, Name)) return i;
  return -1;
}

TSkinItem* TSkinItemList::Find(const UnicodeString& Name) const {
  const int i = IndexOf(Name);
  return i < 0 ? nullptr : FItems[i];
}

// ---------------------------------------------------------------------------------------
// Files.

void TSkinFile::Init(TQzSkinEngine* AEngine) {
  inherited::Init();
  Engine = AEngine;
  Items.reset(Create<TSkinItemList>(false, true));
  Items->OnChange = TEvent<void(TSkinItem*, int)>(this, &TSkinFile::ItemChanged);
  Graphic.reset(Create<TSkinImageRef>(AEngine, static_cast<TPersistent*>(this)));
}

void TSkinFile::Destroy() {
  ClearItems();
  inherited::Destroy();
}

// Withdraws an item from the engine's list before the file's own list frees it, so the engine
// keeps no pointer to a freed item. Additions are skipped here because AddItem registers them
// itself.
void TSkinFile::ItemChanged(TSkinItem* Item, int Action) {
  if (!Engine || Engine->Destroying() || Action == 0) return;
  Engine->Items()->Remove(Item);
}

void TSkinFile::AddItem(TSkinItem* Item) {
  Items->Add(Item);
  if (Engine && !Engine->Destroying()) Engine->Items()->Add(Item);
}

void TSkinFile::ClearItems() {
  if (Items) Items->Clear();
}

// Only the owning pointers move; the clear then removes emptied slots and frees no file.
void TSkinFileList::MoveTo(TSkinFileList* Target) {
  for (auto& f : FFiles) Target->FFiles.push_back(std::move(f));
  FFiles.clear();
}

// ---------------------------------------------------------------------------------------
// Shared images.

int TSkinShareImageList::Lower(const UnicodeString& Name) const {
  auto it = std::lower_bound(FImages.begin(), FImages.end(), Name, [](const TSkinImage& a, const UnicodeString& n) {
    return CompareText(a.Name, n) < 0;
  });
  return static_cast<int>(it - FImages.begin());
}

void TSkinShareImageList::Add(const UnicodeString& Name, TGraphic* Image) {
  // Takes ownership at once, so Image is freed on the duplicate return as well as on an exception.
  TOwned<TGraphic> owned(Image);
  const int i = Lower(Name);
  if (i < Count() && SameText(FImages[i].Name, Name)) return;  // duplicate: ignored, freed
  FImages.insert(FImages.begin() + i, TSkinImage{Name, std::move(owned)});
}

// The result points into the vector, so adding or removing an image can invalidate it; the graphic
// it owns stays where it is.
TSkinImage* TSkinShareImageList::Find(const UnicodeString& Name) {
  const int i = Lower(Name);
  return (i < Count() && SameText(FImages[i].Name, Name)) ? &FImages[i] : nullptr;
}

void TSkinShareImageList::Remove(const UnicodeString& Name) {
  const int i = Lower(Name);
  if (i < Count() && SameText(FImages[i].Name, Name)) FImages.erase(FImages.begin() + i);
}

void TSkinShareImageList::TakeOver(TSkinShareImageList* Other) {
  for (auto& e : Other->FImages) Add(e.Name, e.Image.release());
  Other->FImages.clear();
}

// ---------------------------------------------------------------------------------------
// The file reader.

void TQzFileSkinReader::Init(TQzSkinEngine* AEngine) {
  inherited::Init();
  Engine = AEngine;
}

namespace {

bool HasFolderPart(const UnicodeString& Name) {
  return Name.find_first_of(L"\\/:") != UnicodeString::npos;
}

// An empty folder stays empty, since a lone backslash would mean the root of the drive.
UnicodeString WithBackslash(const UnicodeString& Folder) {
  if (Folder.empty() || Folder.back() == L'\\' || Folder.back() == L'/') return Folder;
  return Folder + L"\\";
}

}  // namespace

// With SkinFolder "Skin\Blue" and DefaultExt "xml", the name "Controls" is tried as
// "Skin\Blue\Controls.xml" and then as plain "Controls". A name with a folder part skips
// SkinFolder, and one with an extension keeps it.
TXMLDocument* TQzFileSkinReader::LoadXMLDocument(const UnicodeString& Name) {
  if (Name.empty()) return nullptr;
  UnicodeString path = (HasFolderPart(Name) || SkinFolder.empty()) ? Name : WithBackslash(SkinFolder) + Name;
  if (ExtractFileExt(Name).empty()) path += L"." + DefaultExt;
  TXMLDocument* doc = LoadXMLDocumentFile(path);
  if (!doc && path != Name) doc = LoadXMLDocumentFile(Name);
  return doc;
}

// A name without a backslash means a folder below BaseFolder. The folder becomes current even when
// it does not exist; the result only reports whether it does.
bool TQzFileSkinReader::SelectSkin(const UnicodeString& Name) {
  const UnicodeString folder = Name.find(L'\\') == UnicodeString::npos
                                   ? WideAppFilePath(BaseFolder + L"\\" + Name)
                                   : Name;
  SkinName = Name;
  const DWORD attr = GetFileAttributesW(folder.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so it must be ruled out before the directory bit is
  // tested.
  const bool exists = attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
  SetSkinFolder(folder);
  return exists;
}

// Counts the folders the callback accepted; the one it stops at is not included, so stopping at
// the second folder answers 1.
int TQzFileSkinReader::EnumSkins(void* A, void* B, TEnumSkinsCallback Callback) {
  if (!Callback) return 0;
  const UnicodeString pattern = WideAppFilePath(BaseFolder + L"\\*.*");
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    const UnicodeString name = fd.cFileName;
    // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..") continue;
    bool more = false;
    try {
      more = Callback(name, name, A, B);
    } catch (...) {
      FindClose(h);
      throw;
    }
    if (!more) break;
    ++count;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return count;
}

void TQzFileSkinReader::SetSkinFolder(const UnicodeString& Folder) {
  if (Folder == SkinFolder) return;
  // Stored before the reload, because the files are read again through this folder.
  SkinFolder = Folder;
  if (Engine) Engine->ReloadSkin();
}

// ---------------------------------------------------------------------------------------
// The engine.

void TQzSkinEngine::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FFiles.reset(Create<TSkinFileList>());
  // Sorted and not owning: the items belong to their files.
  FItems.reset(Create<TSkinItemList>(true, false));
  FItems->OnChange = TEvent<void(TSkinItem*, int)>(this, &TQzSkinEngine::ItemListChanged);
  FImages.reset(Create<TSkinShareImageList>());
  FReader.reset(Create<TQzFileSkinReader>(this));
}

void TQzSkinEngine::Destroy() {
  // Set first so that the files, freed next, leave FItems alone. FItems then holds pointers to
  // freed items, but clearing it only compares their addresses.
  FDestroying = true;
  FFiles.reset();
  FListeners.clear();
  FItems.reset();
  ReloadList.clear();
  FReader.reset();
  FImages.reset();
  inherited::Destroy();
}

void TQzSkinEngine::ItemListChanged(TSkinItem* Item, int Action) {
  if (Action != 0 && Item == FLastItem) FLastItem = nullptr;
}

// Remembers the last hit, since painting tends to ask for the same name repeatedly. The shortcut
// compares exact text; a name in other case takes the search, which ignores case.
TSkinItem* TQzSkinEngine::LookupSkinItem(const UnicodeString& Name) {
  if (FLastItem && Name == FLastName) return FLastItem;
  TSkinItem* item = FItems->Find(Name.empty() ? UnicodeString(L"Default") : Name);
  if (item) {
    FLastItem = item;
    FLastName = Name;
  }
  return item;
}

TSkinItem* TQzSkinEngine::FindSkinItem(const UnicodeString& Name) {
  if (Name.empty()) return nullptr;
  if (TSkinItem* item = LookupSkinItem(Name)) return item;
  // A name whose file is missing, or was read and did not define it, is not looked for
  // again until the skin is reloaded: misses are asked for on every paint, and each costs
  // a search of the folder.
  for (const UnicodeString& miss : FMissFiles)
    if (SameText(miss, Name)) return nullptr;
  // A file can load and still not define Name, hence the second lookup. Such a file stays loaded
  // with its other items, while Name is recorded as a miss.
  TSkinItem* item = LoadSkinFile(Name) ? LookupSkinItem(Name) : nullptr;
  if (!item) FMissFiles.push_back(Name);
  return item;
}

TSkinItemPart* TQzSkinEngine::FindSkinPart(const UnicodeString& Name, int Id) {
  TSkinItem* item = FindSkinItem(Name);
  return item ? TSkinItem::GetPart(item, Id) : nullptr;
}

bool TQzSkinEngine::LoadSkinFile(const UnicodeString& Name) {
  TSkinFile* file = nullptr;
  try {
    file = Create<TSkinFile>(this);
    if (file->LoadFromFile(Name)) {
      FFiles->Add(file);
      return true;
    }
  } catch (...) {
    // A file that fails while it is read is dropped with everything read from it.
  }
  // Reached only when the file was not kept. Freeing it clears its items, which also withdraws
  // those already registered with the engine.
  Free(file);
  return false;
}

void TQzSkinEngine::SetSkinFolder(const UnicodeString& Folder) {
  FReader->SetSkinFolder(Folder);
}

UnicodeString TQzSkinEngine::GetSkinFolder() const {
  return FReader ? FReader->SkinFolder : UnicodeString();
}

bool TQzSkinEngine::ReloadSkin() {
  // The old files and images stay alive until every listener has run.
  TOwned<TSkinShareImageList> oldImages(Create<TSkinShareImageList>());
  // Emptying the cache before the files are read matters: an old image left in it would win over a
  // new one of the same name, as duplicates are ignored.
  oldImages->TakeOver(FImages.get());
  TOwned<TSkinFileList> oldFiles(Create<TSkinFileList>());
  FItems->Clear();
  FFiles->MoveTo(oldFiles.get());
  FLastName.clear();
  FLastItem = nullptr;
  FMissFiles.clear();
  for (const UnicodeString& name : std::vector<UnicodeString>(ReloadList)) LoadSkinFile(name);
  // The list must not change while a notification runs: call a copy.
  const std::vector<TSkinListener> listeners = FListeners;
  // Phase 0 reaches all listeners before phase 1 starts: with A and B the order is A0, B0, A1, B1.
  for (int phase = 0; phase < 2; ++phase)
    for (const TSkinListener& l : listeners) l(this, phase);
  // The old files' items are no longer in FItems, so freeing them leaves the engine alone.
  oldFiles.reset();
  oldImages.reset();
  return true;
}

// Registering a listener twice keeps one entry, so a single removal is enough; the answer is true
// either way.
bool TQzSkinEngine::AddSkinListener(TSkinListener Listener) {
  if (std::find(FListeners.begin(), FListeners.end(), Listener) == FListeners.end())
    FListeners.push_back(Listener);
  return true;
}

bool TQzSkinEngine::RemoveSkinListener(TSkinListener Listener) {
  auto it = std::find(FListeners.begin(), FListeners.end(), Listener);
  if (it == FListeners.end()) return false;
  FListeners.erase(it);
  return true;
}

void TQzSkinEngine::AddSharedImage(const UnicodeString& Name, TGraphic* Image) {
  FImages->Add(Name, Image);
}

void TQzSkinEngine::BroadcastSkinChanged(TControl* Control) {
  if (!Control) return;
  Control->Perform(CM_SKINCHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(Control))
    for (int i = 0; i < w->ControlCount(); ++i) BroadcastSkinChanged(w->Controls(i));
}

namespace {
void TakeLanguageID(int LangID) {
  if (SkinEngine) SkinEngine->LangID = LangID;
}
}  // namespace

void InitSkinEngineUnit() {
  if (SkinEngine) return;
  SkinEngine = Create<TQzSkinEngine>(static_cast<TComponent*>(nullptr));
  SkinEngine->SetName(L"SkinEngine");
  SkinLanguageIDHandler = &TakeLanguageID;
}

void DoneSkinEngineUnit() {
  // Unhooked before the engine is freed, and only if the handler is still this one, so a
  // replacement set elsewhere stays.
  if (SkinLanguageIDHandler == &TakeLanguageID) SkinLanguageIDHandler = nullptr;
  FreeAndNil(SkinEngine);
}
