// TCollection: an owned, ordered list of items of one class (columns, panels, sections),
// streamed as one value. Items are made with Collection->Add() or Create<TItem>(collection).
#pragma once

#include <vector>

#include "system.h"
#include "typinfo.h"

class TCollection;

class TCollectionItem : public TPersistent {
  RW_CLASS(TCollectionItem, TPersistent)
public:
  // Joins Collection (may be null).
  virtual void Init(TCollection* Collection);

  TCollection* Collection() const { return FCollection; }
  void SetCollection(TCollection* Value);
  int ID() const { return FID; }
  int Index() const;
  virtual void SetIndex(int Value);
  UnicodeString DisplayName() { return GetDisplayName(); }
  virtual void SetDisplayName(const UnicodeString&) { Changed(false); }
  UnicodeString GetNamePath() override;

protected:
  void Destroy() override;
  TPersistent* GetOwner() override;
  virtual UnicodeString GetDisplayName() { return ClassName(); }
  // Tells the collection this item (or, with AllItems, every item) changed.
  void Changed(bool AllItems);

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};
using TCollectionItemClass = TClass;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollection : public TPersistent {
  RW_CLASS(TCollection, TPersistent)
public:
  virtual void Init(TCollectionItemClass ItemClass);

  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem* Items(int Index) const;  // EListError "List index out of bounds (%d)"
  TCollectionItem* FindItemID(int ID) const;
  TCollectionItemClass ItemClass() const { return FItemClass; }
  void Assign(TPersistent* Source) override;
  virtual void BeginUpdate() { ++FUpdateCount; }
  virtual void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  UnicodeString GetNamePath() override;
  // The name of the owner's property holding this collection ("Columns").
  UnicodeString PropName();
  void SetPropName(const UnicodeString& Value) { FPropName = Value; }

protected:
  void Destroy() override;
  // Item is the one that changed, or null for all; not called while updating.
  virtual void Update(TCollectionItem* Item);
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
  virtual void Added(TCollectionItem*) {}
  virtual void Deleting(TCollectionItem*) {}
  void Changed();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void MoveItem(TCollectionItem* Item, int NewIndex);

  TCollectionItemClass FItemClass = nullptr;
  std::vector<TCollectionItem*> FItems;
  int FUpdateCount = 0;
  int FNextID = 0;
  UnicodeString FPropName;
};

// A collection whose owner is a given persistent (the component publishing it).
class TOwnedCollection : public TCollection {
  RW_CLASS(TOwnedCollection, TCollection)
public:
  virtual void Init(TPersistent* AOwner, TCollectionItemClass ItemClass);

protected:
  TPersistent* GetOwner() override { return FOwner; }

private:
  using TCollection::Init;
  TPersistent* FOwner = nullptr;
};
