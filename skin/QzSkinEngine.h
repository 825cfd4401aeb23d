// The skin engine: the one TQzSkinEngine of the process (global SkinEngine) knows the skin
// folder, keeps the skin files loaded from it with their items, answers items and parts by
// name (loading a file named after an item on demand), keeps one shared cache of the skin
// images and picks language-specific parts through LangID.
//
// Everything here runs on the main thread; no lock guards the lists or the image cache.
// Pointers handed out stay valid until the next ReloadSkin, whose listeners run while the
// old objects are still alive (they are freed right after).
#pragma once

#include <vector>

#include "Langs.h"  // CM_SKINCHANGED, and the language manager's LangID hand-over
#include "SkinModel.h"

class TQzSkinEngine;
class TXMLDocument;

// (name, item) entries. The engine's list is sorted by name without regard to case and
// does not own; a file's list keeps file order and owns its items. OnChange(item, action)
// reports 0 added, 1 extracted, 2 deleted.
class TSkinItemList : public TObject {
  RW_CLASS(TSkinItemList, TObject)
public:
  void Init(bool ASorted, bool AOwnsObjects);
  int Add(TSkinItem* Item);
  TSkinItem* Remove(TSkinItem* Item);  // nil when absent; never frees
  void Clear();                        // deleted for every entry, last to first
  int IndexOf(const UnicodeString& Name) const;
  TSkinItem* Find(const UnicodeString& Name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TSkinItem* operator[](int Index) const { return FItems[Index]; }
  const std::vector<TSkinItem*>& Items() const { return FItems; }

  TEvent<void(TSkinItem*, int)> OnChange;

protected:
  void Destroy() override;

private:
  int Lower(const UnicodeString& Name) const;
  std::vector<TSkinItem*> FItems;
  bool FSorted = false;
  bool FOwnsObjects = false;
};

// One loaded skin file and its items.
class TSkinFile : public TPersistent {
  RW_CLASS(TSkinFile, TPersistent)
public:
  void Init(TQzSkinEngine* AEngine);
  // Reads the file through the engine's reader; true when it held an Item element.
  bool LoadFromFile(const UnicodeString& Name);
  bool LoadFromDocument(const UnicodeString& Name, IXMLNode* Root);
  // Adds an item to the file and, at once, to the engine's items.
  void AddItem(TSkinItem* Item);
  void ClearItems();

  TQzSkinEngine* Engine = nullptr;
  TOwned<TSkinItemList> Items;
  UnicodeString Folder;  // folder part of FileName, empty for a bare name
  UnicodeString FileName;
  TOwned<TSkinImageRef> Graphic;

protected:
  void Destroy() override;

private:
  void ItemChanged(TSkinItem* Item, int Action);
};

// The engine's loaded files; a file that leaves takes its items out of the engine.
class TSkinFileList : public TObject {
  RW_CLASS(TSkinFileList, TObject)
public:
  void Add(TSkinFile* File) { FFiles.emplace_back(File); }
  int Count() const { return static_cast<int>(FFiles.size()); }
  TSkinFile* operator[](int Index) const { return FFiles[Index].get(); }
  // Moves every file to Target without freeing them.
  void MoveTo(TSkinFileList* Target);
  void Clear() { FFiles.clear(); }

private:
  std::vector<TOwned<TSkinFile>> FFiles;
};

// The shared image cache: sorted by name without case, owning, duplicates ignored.
struct TSkinImage {
  UnicodeString Name;
  TOwned<TGraphic> Image;
};

class TSkinShareImageList : public TObject {
  RW_CLASS(TSkinShareImageList, TObject)
public:
  void Add(const UnicodeString& Name, TGraphic* Image);  // takes Image over (frees a duplicate)
  TSkinImage* Find(const UnicodeString& Name);
  void Remove(const UnicodeString& Name);
  // Takes over Other's entries; Other is left empty.
  void TakeOver(TSkinShareImageList* Other);
  void Clear() { FImages.clear(); }
  int Count() const { return static_cast<int>(FImages.size()); }

private:
  int Lower(const UnicodeString& Name) const;
  std::vector<TSkinImage> FImages;
};

// Where skins come from. The only reader is the file-system one.
class TQzSkinReader : public TObject {
  RW_CLASS(TQzSkinReader, TObject)
public:
  using TEnumSkinsCallback = bool (*)(const UnicodeString& Name, const UnicodeString& Folder,
                                      void* A, void* B);
  virtual int EnumSkins(void* A, void* B, TEnumSkinsCallback Callback) = 0;
  virtual bool SelectSkin(const UnicodeString& Name) = 0;
  // A new parsed document (the caller frees it), or nil.
  virtual TXMLDocument* LoadXMLDocument(const UnicodeString& Name) = 0;
  // A new image (the caller owns it), or nil. Kind 1 a bitmap, otherwise a GDI+ graphic.
  virtual TGraphic* LoadGraphic(const UnicodeString& Name, const UnicodeString& Type, int Kind,
                                const UnicodeString& Folder) = 0;
};

class TQzFileSkinReader : public TQzSkinReader {
  RW_CLASS(TQzFileSkinReader, TQzSkinReader)
public:
  void Init(TQzSkinEngine* AEngine);
  int EnumSkins(void* A, void* B, TEnumSkinsCallback Callback) override;
  bool SelectSkin(const UnicodeString& Name) override;
  TXMLDocument* LoadXMLDocument(const UnicodeString& Name) override;
  TGraphic* LoadGraphic(const UnicodeString& Name, const UnicodeString& Type, int Kind,
                        const UnicodeString& Folder) override;
  // A changed folder (exact text) reloads the engine's skin.
  void SetSkinFolder(const UnicodeString& Folder);

  TQzSkinEngine* Engine = nullptr;
  UnicodeString BaseFolder{L"Skin"};
  UnicodeString SkinName;
  UnicodeString SkinFolder;
  UnicodeString DefaultExt{L"xml"};
};

class TQzSkinEngine : public TComponent {
  RW_CLASS(TQzSkinEngine, TComponent)
public:
  using TSkinListener = TEvent<void(TObject* Sender, int Phase)>;

  void Init(TComponent* AOwner) override;

  // nil for an empty name; else the loaded item, or the one from a file named after it.
  TSkinItem* FindSkinItem(const UnicodeString& Name);
  TSkinItemPart* FindSkinPart(const UnicodeString& Name, int Id);
  // Among the loaded items only; an empty name looks up "Default".
  TSkinItem* LookupSkinItem(const UnicodeString& Name);
  // True when the file was read and held an Item element; the file is then kept. Never
  // raises: a file that fails (a colour that is not one) is dropped with all it read.
  bool LoadSkinFile(const UnicodeString& Name);
  void SetSkinFolder(const UnicodeString& Folder);
  UnicodeString GetSkinFolder() const;
  // Drops every file, item and image, loads ReloadList again and calls the listeners
  // (phase 0, then phase 1) while the old objects still live.
  bool ReloadSkin();
  bool AddSkinListener(TSkinListener Listener);
  bool RemoveSkinListener(TSkinListener Listener);
  void AddSharedImage(const UnicodeString& Name, TGraphic* Image);
  // CM_SKINCHANGED to Control and, depth first in child order, to every control inside it.
  static void BroadcastSkinChanged(TControl* Control);

  TQzFileSkinReader* Reader() const { return FReader.get(); }
  TSkinItemList* Items() const { return FItems.get(); }
  TSkinFileList* Files() const { return FFiles.get(); }
  TSkinShareImageList* Images() const { return FImages.get(); }
  bool Destroying() const { return FDestroying; }

  int LangID = 0;                  // written by the language manager
  std::vector<UnicodeString> ReloadList{L"Controls"};

protected:
  void Destroy() override;

private:
  void ItemListChanged(TSkinItem* Item, int Action);

  TOwned<TSkinFileList> FFiles;
  TOwned<TSkinItemList> FItems;
  TOwned<TSkinShareImageList> FImages;
  TOwned<TQzFileSkinReader> FReader;
  std::vector<TSkinListener> FListeners;
  // Paths of files loaded on demand for an item they turned out not to define; asking for
  // that item again must not read the same file on every paint.
  std::vector<UnicodeString> FMissFiles;
  UnicodeString FLastName;
  TSkinItem* FLastItem = nullptr;
  bool FDestroying = false;
};

// The process-wide engine, component name "SkinEngine", made by the unit's initialization
// before any form exists and freed by its finalization. While it lives, the language
// manager's selection hands the language's LangID to it.
extern TQzSkinEngine* SkinEngine;
void InitSkinEngineUnit();
void DoneSkinEngineUnit();
inline constexpr TUnitEntry QzSkinEngineUnit{L"QzSkinEngine", &InitSkinEngineUnit, &DoneSkinEngineUnit};
