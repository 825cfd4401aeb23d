/*
 * Implements growable pointer lists over a vector, with stacks, queues and locked lists built on
 * the same idea. In TList the vector's size is the capacity and FCount marks the used part, so an
 * insertion makes room first, edits the slots and then calls Notify. Ownership hangs on that call:
 * Delete, Put and a shrinking SetCount reach TObjectList::Notify, which can free the object.
 * TThreadList puts a plain TList behind a critical section, while TInterfaceList keeps its own
 * vector of counted references and locks within its methods.
 */
#include "lists.h"

#include <algorithm>
#include <cstring>

#include "consts.h"

RW_REGISTER(TInterfaceList) {}
RW_REGISTER(TOrderedList) {}
RW_REGISTER(TStack) {}
RW_REGISTER(TQueue) {}
RW_REGISTER(TObjectStack) {}
RW_REGISTER(TObjectQueue) {}
RW_REGISTER(TThreadList) {}

RW_REGISTER(TList) {}
RW_REGISTER(TObjectList) {}

// ---------------------------------------------------------------------------------------
// TList

TList::~TList() {
  // Free has run Clear (with notifications) already; a bare delete only drops the items.
  FCount = 0;
}

void TList::Destroy() {
  Clear();
  inherited::Destroy();
}

void TList::Error(const UnicodeString& Msg, int Data) { throw EListError(Msg, {Data}); }

void* TList::Get(int Index) const {
  if (Index < 0 || Index >= FCount) Error(SListIndexError, Index);
  return FList[(size_t)Index];
}

// Storing the pointer already in the slot returns early; otherwise an owning list would free an
// object it still holds. The old item is reported only once the new one is in place.
void TList::Put(int Index, void* Item) {
  if (Index < 0 || Index >= FCount) Error(SListIndexError, Index);
  void* old = FList[(size_t)Index];
  if (old == Item) return;
  FList[(size_t)Index] = Item;
  if (old) Notify(old, lnDeleted);
  if (Item) Notify(Item, lnAdded);
}

// Adds 4 slots up to capacity 8, 16 up to 64 and a quarter beyond that, so an empty list steps
// through 4, 8, 12, 28, 44, 60, 76 and 95.
void TList::Grow() {
  int cap = Capacity();
  int delta = cap > 64 ? cap / 4 : (cap > 8 ? 16 : 4);
  SetCapacity(cap + delta);
}

void TList::SetCapacity(int NewCapacity) {
  if (NewCapacity < FCount || NewCapacity > MaxListSize) Error(SListCapacityError, NewCapacity);
  FList.resize((size_t)NewCapacity, nullptr);
}

// Growing appends nil items without a Notify. Shrinking goes through Delete from the end, so
// non-nil items are reported and nothing has to shift.
void TList::SetCount(int NewCount) {
  if (NewCount < 0 || NewCount > MaxListSize) Error(SListCountError, NewCount);
  if (NewCount > Capacity()) SetCapacity(NewCount);
  if (NewCount > FCount) {
    std::fill(FList.begin() + FCount, FList.begin() + NewCount, nullptr);
    FCount = NewCount;
  } else {
    for (int i = FCount - 1; i >= NewCount; --i) Delete(i);
  }
}

int TList::Add(void* Item) {
  int index = FCount;
  // The slot must exist before it is written, since indexing a vector does not enlarge it.
  if (index == Capacity()) Grow();
  FList[(size_t)index] = Item;
  ++FCount;
  if (Item) Notify(Item, lnAdded);
  return index;
}

void TList::Insert(int Index, void* Item) {
  if (Index < 0 || Index > FCount) Error(SListIndexError, Index);
  if (FCount == Capacity()) Grow();
  // With 3 items and Index 1, two pointers shift up. Index equal to FCount moves nothing and
  // appends.
  std::memmove(FList.data() + (Index + 1), FList.data() + (Index), sizeof(void*) * (size_t)(FCount - Index));
  FList[(size_t)Index] = Item;
  ++FCount;
  if (Item) Notify(Item, lnAdded);
}

void TList::Clear() {
  SetCount(0);
  SetCapacity(0);
}

void TList::Delete(int Index) {
  if (Index < 0 || Index >= FCount) Error(SListIndexError, Index);
  void* item = FList[(size_t)Index];
  --FCount;
  // FCount is already reduced here: deleting index 1 of 5 items moves 4 - 1 = 3 pointers down and
  // leaves slot 4 to be cleared.
  std::memmove(FList.data() + (Index), FList.data() + (Index + 1), sizeof(void*) * (size_t)(FCount - Index));
  FList[(size_t)FCount] = nullptr;
  if (item) Notify(item, lnDeleted);
}

int TList::Remove(void* Item) {
  int i = IndexOf(Item);
  if (i >= 0) Delete(i);
  return i;
}

// An owning list gives up its object this way, because TObjectList::Notify frees on lnDeleted but
// not on lnExtracted.
void* TList::Extract(void* Item) {
  int i = IndexOf(Item);
  if (i < 0) return nullptr;
  FList[(size_t)i] = nullptr;  // so Delete reports nothing
  Delete(i);
  Notify(Item, lnExtracted);
  return Item;
}

void TList::Exchange(int Index1, int Index2) {
  if (Index1 < 0 || Index1 >= FCount) Error(SListIndexError, Index1);
  if (Index2 < 0 || Index2 >= FCount) Error(SListIndexError, Index2);
  std::swap(FList[(size_t)Index1], FList[(size_t)Index2]);
}

// NewIndex is the item's final position: Move(0, 2) on a, b, c, d shifts b and c down and gives b,
// c, a, d.
void TList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  if (NewIndex < 0 || NewIndex >= FCount) Error(SListIndexError, NewIndex);
  if (CurIndex < 0 || CurIndex >= FCount) Error(SListIndexError, CurIndex);
  // A move is no deletion: no notifications.
  void* item = FList[(size_t)CurIndex];
  if (CurIndex < NewIndex)
    std::memmove(FList.data() + (CurIndex), FList.data() + (CurIndex + 1), sizeof(void*) * (size_t)(NewIndex - CurIndex));
  else
    std::memmove(FList.data() + (NewIndex + 1), FList.data() + (NewIndex), sizeof(void*) * (size_t)(CurIndex - NewIndex));
  FList[(size_t)NewIndex] = item;
}

int TList::IndexOf(void* Item) const {
  for (int i = 0; i < FCount; ++i)
    if (FList[(size_t)i] == Item) return i;
  return -1;
}

// Kept items slide down in order without a Notify: a, nil, b becomes a, b with FCount 2. The
// capacity stays as it was.
void TList::Pack() {
  int j = 0;
  for (int i = 0; i < FCount; ++i)
    if (FList[(size_t)i]) FList[(size_t)j++] = FList[(size_t)i];
  for (int i = j; i < FCount; ++i) FList[(size_t)i] = nullptr;
  FCount = j;
}

// Equal items may change their relative order, as std::sort is not stable. Compare must give a
// consistent ordering and cope with nil items if the list holds them.
void TList::Sort(TListSortCompare Compare) {
  if (FCount > 1 && Compare)
    std::sort(FList.begin(), FList.begin() + FCount, [Compare](void* a, void* b) { return Compare(a, b) < 0; });
}

TList* TList::Expand() {
  if (FCount == Capacity()) Grow();
  return this;
}

void TList::Assign(TList* Source) {
  Clear();
  if (!Source) return;
  SetCapacity(Source->Count());
  for (int i = 0; i < Source->Count(); ++i) Add(Source->Items(i));
}

void TList::Notify(void*, TListNotification) {}

// ---------------------------------------------------------------------------------------
TObjectList::~TObjectList() {
  // Reached by a bare delete too: free the owned objects while this class still exists.
  Clear();
}

// Runs after the item has left its slot. Once the object is freed, Ptr is passed on only as a
// value and must not be dereferenced by an inherited handler.
void TObjectList::Notify(void* Ptr, TListNotification Action) {
  if (FOwnsObjects && Action == lnDeleted) TObject::Free(static_cast<TObject*>(Ptr));
  inherited::Notify(Ptr, Action);
}

// A negative AStartAt counts as 0, and one past the end gives -1. Passing the previous result plus
// 1 finds the next match.
int TObjectList::FindInstanceOf(TClass AClass, bool AExact, int AStartAt) const {
  for (int i = AStartAt < 0 ? 0 : AStartAt; i < Count(); ++i) {
    TObject* o = Items(i);
    if (!o) continue;
    if (AExact ? o->ClassType() == AClass : o->InheritsFrom(AClass)) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------
void* TOrderedList::PopItem() {
  // On an empty list the peek raises before anything is deleted. FList is a plain TList, so the
  // popped object is not freed and passes to the caller.
  void* item = PeekItem();
  FList.Delete(FList.Count() - 1);
  return item;
}

// ---------------------------------------------------------------------------------------
TThreadList::TThreadList() { InitializeCriticalSection(&FLock); }

TThreadList::~TThreadList() {
  LockList();
  FList.Clear();
  UnlockList();
  DeleteCriticalSection(&FLock);
}

void TThreadList::Add(void* Item) {
  TList* l = LockList();
  // Leaves the lock on every exit, including the exception raised for a duplicate.
  auto restoreState = ScopeExit([&] { UnlockList(); });
  if (FDuplicates == dupAccept || l->IndexOf(Item) < 0) {
    l->Add(Item);
  } else if (FDuplicates == dupError) {
    TList::Error(SDuplicateItem, (int)(intptr_t)Item);
  }
}

void TThreadList::Clear() {
  LockList()->Clear();
  UnlockList();
}

void TThreadList::Remove(void* Item) {
  LockList()->Remove(Item);
  UnlockList();
}

// The pointer may be used only until the matching UnlockList. The owning thread can enter again,
// so calling Add in between does not deadlock.
TList* TThreadList::LockList() {
  EnterCriticalSection(&FLock);
  return &FList;
}

void TThreadList::UnlockList() { LeaveCriticalSection(&FLock); }

// ---------------------------------------------------------------------------------------
namespace {
// Holds the section for a block and leaves it even when a range check throws. Nested scopes on one
// thread are fine, which lets methods here call each other.
struct TLockScope {
  explicit TLockScope(CRITICAL_SECTION& cs) : FCs(cs) { EnterCriticalSection(&FCs); }
  ~TLockScope() { LeaveCriticalSection(&FCs); }
  CRITICAL_SECTION& FCs;
};
}  // namespace

TInterfaceList::TInterfaceList() { InitializeCriticalSection(&FLock); }

TInterfaceList::~TInterfaceList() {
  // Must come before the section is deleted, because Clear enters it.
  Clear();
  DeleteCriticalSection(&FLock);
}

int TInterfaceList::Add(IUnknown* Item) {
  TLockScope g(FLock);
  FItems.emplace_back(Item);
  return (int)FItems.size() - 1;
}

void TInterfaceList::Insert(int Index, IUnknown* Item) {
  TLockScope g(FLock);
  if (Index < 0 || Index > (int)FItems.size()) TList::Error(SListIndexError, Index);
  FItems.insert(FItems.begin() + Index, TIntf<IUnknown>(Item));
}

void TInterfaceList::Clear() {
  std::vector<TIntf<IUnknown>> drop;
  {
    TLockScope g(FLock);
    drop.swap(FItems);
  }
  // Released outside the lock: a release may run code that uses this list.
}

void TInterfaceList::Delete(int Index) {
  // Declared before the guard, so it is destroyed after it: the reference is dropped once this
  // method has left its own hold on the lock.
  TIntf<IUnknown> drop;
  TLockScope g(FLock);
  if (Index < 0 || Index >= (int)FItems.size()) TList::Error(SListIndexError, Index);
  drop = FItems[(size_t)Index];
  FItems.erase(FItems.begin() + Index);
}

int TInterfaceList::Remove(IUnknown* Item) {
  // Held across both calls so that no other thread can shift the items between finding the index
  // and deleting it.
  TLockScope g(FLock);
  int i = IndexOf(Item);
  if (i >= 0) Delete(i);
  return i;
}

// Compares raw pointers, so a different interface pointer of the same object does not match.
int TInterfaceList::IndexOf(IUnknown* Item) {
  TLockScope g(FLock);
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Get() == Item) return (int)i;
  return -1;
}

void TInterfaceList::Exchange(int Index1, int Index2) {
  TLockScope g(FLock);
  int n = (int)FItems.size();
  if (Index1 < 0 || Index1 >= n) TList::Error(SListIndexError, Index1);
  if (Index2 < 0 || Index2 >= n) TList::Error(SListIndexError, Index2);
  std::swap(FItems[(size_t)Index1], FItems[(size_t)Index2]);
}

// Returns a counted reference, so the object stays alive for the caller even if another thread
// removes the item right afterwards.
TIntf<IUnknown> TInterfaceList::Items(int Index) {
  TLockScope g(FLock);
  if (Index < 0 || Index >= (int)FItems.size()) TList::Error(SListIndexError, Index);
  return FItems[(size_t)Index];
}

TIntf<IUnknown> TInterfaceList::First() { return Items(0); }

TIntf<IUnknown> TInterfaceList::Last() {
  // Keeps the count and the lookup consistent. An empty list asks for index -1 and raises
  // EListError.
  TLockScope g(FLock);
  return Items((int)FItems.size() - 1);
}

void TInterfaceList::SetItems(int Index, IUnknown* Item) {
  TIntf<IUnknown> old;
  TLockScope g(FLock);
  if (Index < 0 || Index >= (int)FItems.size()) TList::Error(SListIndexError, Index);
  old = FItems[(size_t)Index];
  FItems[(size_t)Index] = TIntf<IUnknown>(Item);
}

int TInterfaceList::Count() {
  TLockScope g(FLock);
  return (int)FItems.size();
}

int TInterfaceList::Capacity() {
  TLockScope g(FLock);
  return (int)FItems.capacity();
}

void TInterfaceList::SetCapacity(int NewCapacity) {
  TLockScope g(FLock);
  if (NewCapacity < (int)FItems.size() || NewCapacity > MaxListSize) TList::Error(SListCapacityError, NewCapacity);
  // Unlike TList, a value below the present capacity changes nothing, since reserve never shrinks
  // a vector.
  FItems.reserve((size_t)NewCapacity);
}

// Needed when several calls must agree, such as a loop over Count and Items; each Lock needs its
// own Unlock on the same thread.
void TInterfaceList::Lock() { EnterCriticalSection(&FLock); }
void TInterfaceList::Unlock() { LeaveCriticalSection(&FLock); }
