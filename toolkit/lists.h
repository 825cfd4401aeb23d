// Pointer lists in the platform's shape: TList and its owning, ordered, interface and
// thread-safe forms.
//
// TList reports every change through the virtual Notify, after the change is made: an item
// added (lnAdded), taken out by Extract (lnExtracted) or removed otherwise (lnDeleted). Nil
// items are never reported. Clear deletes from the last item to the first.
//
// Lists are plain objects (new/delete or Free). A class overriding Notify should say Clear()
// in its own destructor when it may be deleted rather than freed: Free runs Clear while the
// whole object still exists, a bare destructor of TList cannot reach the override.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "system.h"
#include "typinfo.h"

RW_EXCEPTION(EListError, Exception);

// Where Item stands in Items, -1 when it is not there.
template <class C, class T>
int IndexIn(const C& Items, const T& Item) {
  auto it = std::find(Items.begin(), Items.end(), Item);
  return it == Items.end() ? -1 : static_cast<int>(it - Items.begin());
}

enum TListNotification { lnAdded, lnExtracted, lnDeleted };
enum TDuplicates { dupIgnore, dupAccept, dupError };

// Negative, zero or positive as Item1 sorts before, with or after Item2.
using TListSortCompare = int (*)(void* Item1, void* Item2);

inline constexpr int MaxListSize = 0x7FFFFFF;  // 134217727

class TList : public TObject {
  RW_CLASS(TList, TObject)
public:
  TList() = default;
  ~TList() override;

  int Add(void* Item);
  void Insert(int Index, void* Item);
  virtual void Clear();
  void Delete(int Index);
  // Removes the first occurrence; answers its former index, or -1.
  int Remove(void* Item);
  // Takes Item out without deleting it (lnExtracted); answers it, or null when absent.
  void* Extract(void* Item);
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  int IndexOf(void* Item) const;
  void* First() const { return Get(0); }
  void* Last() const { return Get(FCount - 1); }
  // Drops the nil items.
  void Pack();
  void Sort(TListSortCompare Compare);
  TList* Expand();
  // Copies Source's items (after a Clear).
  void Assign(TList* Source);

  int Count() const { return FCount; }
  void SetCount(int NewCount);
  int Capacity() const { return (int)FList.size(); }
  void SetCapacity(int NewCapacity);
  void* Items(int Index) const { return Get(Index); }
  void SetItems(int Index, void* Item) { Put(Index, Item); }
  void** List() { return FList.data(); }

  // Raises EListError with Msg formatted with Data ("List index out of bounds (%d)").
  [[noreturn]] static void Error(const UnicodeString& Msg, int Data);

protected:
  void* Get(int Index) const;
  void Put(int Index, void* Item);
  virtual void Grow();
  virtual void Notify(void* Ptr, TListNotification Action);
  void Destroy() override;

private:
  std::vector<void*> FList;  // size() is the capacity
  int FCount = 0;
};

// A list of objects that frees them on deletion while OwnsObjects (the default).
class TObjectList : public TList {
  RW_CLASS(TObjectList, TList)
public:
  explicit TObjectList(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
  ~TObjectList() override;

  int Add(TObject* AObject) { return TList::Add(AObject); }
  void Insert(int Index, TObject* AObject) { TList::Insert(Index, AObject); }
  int Remove(TObject* AObject) { return TList::Remove(AObject); }
  TObject* Extract(TObject* Item) { return static_cast<TObject*>(TList::Extract(Item)); }
  int IndexOf(TObject* AObject) const { return TList::IndexOf(AObject); }
  TObject* First() const { return static_cast<TObject*>(TList::First()); }
  TObject* Last() const { return static_cast<TObject*>(TList::Last()); }
  TObject* Items(int Index) const { return static_cast<TObject*>(Get(Index)); }
  void SetItems(int Index, TObject* AObject) { Put(Index, AObject); }
  // Index of the first object from AStartAt of class AClass (or, unless AExact, a
  // descendant); -1 when none.
  int FindInstanceOf(TClass AClass, bool AExact = true, int AStartAt = 0) const;
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool v) { FOwnsObjects = v; }

protected:
  void Notify(void* Ptr, TListNotification Action) override;

private:
  bool FOwnsObjects = true;
};

// Stacks and queues over a TList. TQueue keeps the newest item at index 0 and the oldest
// last; TStack keeps the newest last. Pop and Peek of an empty one raise EListError
// "List index out of bounds (-1)".
class TOrderedList : public TObject {
  RW_CLASS(TOrderedList, TObject)
public:
  TOrderedList() = default;
  int Count() const { return FList.Count(); }
  bool AtLeast(int ACount) const { return FList.Count() >= ACount; }
  void* Push(void* AItem) {
    PushItem(AItem);
    return AItem;
  }
  void* Pop() { return PopItem(); }
  void* Peek() const { return PeekItem(); }
  // The underlying list (for walks under the caller's own lock).
  TList* List() { return &FList; }

protected:
  virtual void PushItem(void* AItem) = 0;
  virtual void* PopItem();
  virtual void* PeekItem() const { return FList.Items(FList.Count() - 1); }
  TList FList;
};

class TStack : public TOrderedList {
  RW_CLASS(TStack, TOrderedList)
protected:
  void PushItem(void* AItem) override { FList.Add(AItem); }
};

class TQueue : public TOrderedList {
  RW_CLASS(TQueue, TOrderedList)
protected:
  void PushItem(void* AItem) override { FList.Insert(0, AItem); }
};

class TObjectStack : public TStack {
  RW_CLASS(TObjectStack, TStack)
public:
  TObject* Push(TObject* AObject) { return static_cast<TObject*>(TStack::Push(AObject)); }
  TObject* Pop() { return static_cast<TObject*>(TStack::Pop()); }
  TObject* Peek() const { return static_cast<TObject*>(TStack::Peek()); }
};

class TObjectQueue : public TQueue {
  RW_CLASS(TObjectQueue, TQueue)
public:
  TObject* Push(TObject* AObject) { return static_cast<TObject*>(TQueue::Push(AObject)); }
  TObject* Pop() { return static_cast<TObject*>(TQueue::Pop()); }
  TObject* Peek() const { return static_cast<TObject*>(TQueue::Peek()); }
};

// A list of pointers behind a lock: LockList enters it and answers the list, UnlockList
// leaves it. Add ignores, accepts or rejects duplicates as Duplicates says (default ignore).
class TThreadList : public TObject {
  RW_CLASS(TThreadList, TObject)
public:
  TThreadList();
  ~TThreadList() override;
  void Add(void* Item);
  void Clear();
  void Remove(void* Item);
  TList* LockList();
  void UnlockList();
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates d) { FDuplicates = d; }

private:
  CRITICAL_SECTION FLock;
  TList FList;
  TDuplicates FDuplicates = dupIgnore;
};

// Counted interface references behind a re-entrant lock; every operation takes it, Lock and
// Unlock hold it across several.
class TInterfaceList : public TObject {
  RW_CLASS(TInterfaceList, TObject)
public:
  TInterfaceList();
  ~TInterfaceList() override;
  int Add(IUnknown* Item);
  void Insert(int Index, IUnknown* Item);
  void Clear();
  void Delete(int Index);
  int Remove(IUnknown* Item);
  int IndexOf(IUnknown* Item);
  void Exchange(int Index1, int Index2);
  TIntf<IUnknown> First();
  TIntf<IUnknown> Last();
  TIntf<IUnknown> Items(int Index);
  void SetItems(int Index, IUnknown* Item);
  int Count();
  int Capacity();
  void SetCapacity(int NewCapacity);
  void Lock();
  void Unlock();

private:
  CRITICAL_SECTION FLock;
  std::vector<TIntf<IUnknown>> FItems;
};
