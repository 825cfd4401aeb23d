/*
 * Keeps an ordered list of items and the two-way link between each item and its collection.
 * Joining and leaving both go through the item's SetCollection, which calls InsertItem or
 * RemoveItem, so creating an item adds it and destroying it takes it out. Each change ends in
 * Changed, which calls Update unless a BeginUpdate is still open.
 */
#include "collection.h"

#include <algorithm>

#include "lists.h"

RW_REGISTER(TCollectionItem) {}
RW_REGISTER(TCollection) {}
RW_REGISTER(TOwnedCollection) {}

namespace {
[[noreturn]] void IndexError(int Index) {
  throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
}
}  // namespace

// ---------------------------------------------------------------------------------------
void TCollectionItem::Init(TCollection* Collection) {
  inherited::Init();
  SetCollection(Collection);
}

void TCollectionItem::Destroy() {
  SetCollection(nullptr);
  inherited::Destroy();
}

void TCollectionItem::SetCollection(TCollection* Value) {
  // Setting the same collection again keeps the item's ID and position. It also makes Destroy
  // harmless for an item that has already left.
  if (FCollection == Value) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  // The position is searched for on each call, not stored, so moves and removals leave nothing to
  // renumber.
  return IndexIn(FCollection->FItems, this);
}

void TCollectionItem::SetIndex(int Value) {
  if (FCollection && Value != Index()) {
    FCollection->MoveItem(this, Value);
    Changed(true);
  }
}

UnicodeString TCollectionItem::GetNamePath() {
  if (!FCollection) return ClassName();
  return FCollection->GetNamePath() + L"[" + IntToStr(Index()) + L"]";
}

TPersistent* TCollectionItem::GetOwner() { return FCollection; }

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

// ---------------------------------------------------------------------------------------
void TCollection::Init(TCollectionItemClass ItemClass) {
  inherited::Init();
  FItemClass = ItemClass ? ItemClass : TCollectionItem::StaticClass();
}

void TCollection::Destroy() {
  // Clear raises the count to 2 and brings it back to 1, so it never reaches 0 and Update stays
  // silent.
  FUpdateCount = 1;  // no Update calls while tearing down
  Clear();
  inherited::Destroy();
}

TCollectionItem* TCollection::Add() {
  // There is no push here: the new item's Init gets this collection and joins it. Added therefore
  // runs before a derived item's Init has finished.
  return CreateFromClass<TCollectionItem>(FItemClass, this);
}

TCollectionItem* TCollection::Insert(int Index) {
  TCollectionItem* item = Add();
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(int Index) {
  TCollectionItem* item = Items(Index);
  // Deleting sees the item while it is still listed; cnExtracting follows from RemoveItem during
  // the free. Clear sends only cnExtracting.
  Notify(item, cnDeleting);
  TObject::Free(item);
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  auto restoreState = ScopeExit([&] { EndUpdate(); });
  while (!FItems.empty()) TObject::Free(FItems.back());
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* i : FItems)
    if (i->FID == ID) return i;
  return nullptr;
}

void TCollection::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TCollection*>(Source);
  if (!src) {
    inherited::Assign(Source);
    return;
  }
  BeginUpdate();
  auto restoreState = ScopeExit([&] { EndUpdate(); });
  Clear();
  // Copies are made in this collection's own item class and get new IDs. The open update folds all
  // the changes into one Update(nullptr).
  for (TCollectionItem* i : src->FItems) Add()->Assign(i);
}

void TCollection::EndUpdate() {
  // Nested updates count down, and an extra EndUpdate stops at 0 but still reports a change.
  if (FUpdateCount > 0) --FUpdateCount;
  Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  if (Action == cnAdded) Added(Item);
  if (Action == cnDeleting) Deleting(Item);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  // IDs count up and are not reused after a removal, unlike indexes.
  Item->FID = FNextID++;
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  Notify(Item, cnExtracting);
  FItems.erase(std::remove(FItems.begin(), FItems.end(), Item), FItems.end());
  Item->FCollection = nullptr;
  Changed();
}

void TCollection::MoveItem(TCollectionItem* Item, int NewIndex) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  // Count is taken after the erase, so the end is a valid target: moving A in A, B, C to 9 clamps
  // to 2 and gives B, C, A.
  NewIndex = std::clamp(NewIndex, 0, Count());
  FItems.insert(FItems.begin() + NewIndex, Item);
}

UnicodeString TCollection::PropName() {
  if (!FPropName.empty()) return FPropName;
  TPersistent* owner = GetOwner();
  if (!owner) return {};
  // Looks for the owner's object property that holds this collection and remembers its name, so
  // later calls skip the search.
  for (PPropInfo p : GetPropList(owner->ClassType(), {tkClass}))
    if (GetObjectProp(owner, p) == this) return FPropName = p->Name;
  return {};
}

UnicodeString TCollection::GetNamePath() {
  TPersistent* owner = GetOwner();
  if (!owner) return ClassName();
  UnicodeString ownerPath = owner->GetNamePath();
  if (ownerPath.empty()) return ClassName();
  UnicodeString p = PropName();
  // With an owner path of Grid1 and a property Columns this gives Grid1.Columns, and its third
  // item is Grid1.Columns[2].
  return p.empty() ? ClassName() : ownerPath + L"." + p;
}

// ---------------------------------------------------------------------------------------
void TOwnedCollection::Init(TPersistent* AOwner, TCollectionItemClass ItemClass) {
  FOwner = AOwner;
  inherited::Init(ItemClass);
}
