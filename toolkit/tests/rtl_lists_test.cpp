/*
 * Checks the pointer lists through their public calls: plain, owning, thread-locked and interface
 * lists, plus the queue and the stack. Small subclasses override Notify to log what a list
 * reports, and the tests compare that log with the list's contents. The plain lists hold addresses
 * of chars, so an entry is identified by its pointer while its letter shows the order. Ownership
 * is measured with the shared live-object counter, which has to be reset before a test relies on
 * it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lists.h"
#include "rtl_support.h"
#include "typinfo.h"

namespace {

// Records every notification with what the list looked like at that moment.
class TRecordingList : public TList {
  RW_CLASS(TRecordingList, TList)
  struct TEvent {
    char item;
    TListNotification action;
    int count;     // Count when notified
    bool present;  // the item was still in the list
  };
  std::vector<TEvent> Events;
  // Clearing here, while the object is still a TRecordingList, sends the last notifications to the
  // override below. During the base destructor virtual calls no longer reach it.
  ~TRecordingList() override { Clear(); }

protected:
  void Notify(void* Ptr, TListNotification Action) override {
    // Reads the item as a char, so this list may hold only addresses of chars or nil. Count and
    // IndexOf are sampled before the base call, so they show the list as it was on entry.
    Events.push_back({*static_cast<char*>(Ptr), Action, Count(), IndexOf(Ptr) >= 0});
    TList::Notify(Ptr, Action);
  }
};
RW_REGISTER(TRecordingList) {}

char A = 'a', B = 'b', C = 'c', D = 'd';

// Catches EListError only. Another exception type passes through and fails the test, and a call
// that raises nothing gives "(none)", which matches no expected text.
UnicodeString ErrorText(const std::function<void()>& f) { return RaisedMessage<EListError>(f); }

}  // namespace

TEST(Lists, NotificationsComeAfterTheChangeInOrder) {
  TRecordingList l;
  l.Add(&A);
  l.Add(&B);
  l.Insert(0, &C);
  l.Add(nullptr);  // nil items are never reported
  ASSERT_EQ(l.Events.size(), 3u);
  EXPECT_TRUE(l.Events[0].present);  // added: already in the list
  EXPECT_EQ(l.Events[2].item, 'c');
  l.Events.clear();

  // The list is c, a, b, nil at this point, so index 1 is a and three entries remain, the nil
  // included.
  l.Delete(1);  // A
  ASSERT_EQ(l.Events.size(), 1u);
  EXPECT_EQ(l.Events[0].item, 'a');
  EXPECT_EQ(l.Events[0].action, lnDeleted);
  EXPECT_FALSE(l.Events[0].present);  // sent after removal
  EXPECT_EQ(l.Events[0].count, 3);
  l.Events.clear();

  EXPECT_EQ(l.Extract(&B), &B);
  ASSERT_EQ(l.Events.size(), 1u);  // extracted only, never also deleted
  EXPECT_EQ(l.Events[0].action, lnExtracted);
  EXPECT_FALSE(l.Events[0].present);
  // B is gone from the list, so a second Extract answers nil instead of raising.
  EXPECT_EQ(l.Extract(&B), nullptr);
  l.Events.clear();

  l.SetItems(0, &D);  // replaces C: the old one deleted, then the new one added
  ASSERT_EQ(l.Events.size(), 2u);
  EXPECT_EQ(l.Events[0].item, 'c');
  EXPECT_EQ(l.Events[0].action, lnDeleted);
  EXPECT_EQ(l.Events[1].item, 'd');
  EXPECT_EQ(l.Events[1].action, lnAdded);
  l.Events.clear();

  // The list is d, nil here; Pack drops the nil entry.
  l.Pack();
  EXPECT_EQ(l.Count(), 1);
  l.Add(&A);
  l.Add(&B);
  l.Events.clear();
  l.Clear();  // last to first
  ASSERT_EQ(l.Events.size(), 3u);
  EXPECT_EQ(l.Events[0].item, 'b');
  EXPECT_EQ(l.Events[1].item, 'a');
  EXPECT_EQ(l.Events[2].item, 'd');
  EXPECT_EQ(l.Capacity(), 0);
}

namespace {
// Logs deletions into a vector that the test owns, because the list is gone when the result is
// read. It does not clear itself in a destructor, so the log fills only if Free empties the list
// while the object is still a whole TList2.
struct TList2 : TList {
  RW_CLASS(TList2, TList)
  std::vector<char>* Seen = nullptr;
  void Notify(void* p, TListNotification a) override {
    if (a == lnDeleted) Seen->push_back(*static_cast<char*>(p));
  }
};
RW_REGISTER(TList2) {}
}  // namespace

TEST(Lists, FreeReachesTheNotifyOverride) {
  std::vector<char> seen;
  auto* l = new TList2;
  // Must be set before the first deletion, since Notify writes through it unchecked.
  l->Seen = &seen;
  l->Add(&A);
  l->Add(&B);
  Free(l);
  EXPECT_EQ(seen, (std::vector<char>{'b', 'a'}));
}

TEST(Lists, BoundsErrorsCarryThePlatformTexts) {
  TList l;
  l.Add(&A);
  EXPECT_EQ(ErrorText([&] { l.Items(1); }), L"List index out of bounds (1)");
  EXPECT_EQ(ErrorText([&] { l.Delete(-1); }), L"List index out of bounds (-1)");
  EXPECT_EQ(ErrorText([&] { l.Insert(3, &B); }), L"List index out of bounds (3)");
  // Index 0 exists, so the text names the target position instead.
  EXPECT_EQ(ErrorText([&] { l.Move(0, 5); }), L"List index out of bounds (5)");
  // One item is stored, and the capacity may not drop below the count.
  EXPECT_EQ(ErrorText([&] { l.SetCapacity(0); }), L"List capacity out of bounds (0)");
  EXPECT_EQ(ErrorText([&] { l.SetCapacity(MaxListSize + 1); }), L"List capacity out of bounds (134217728)");
  EXPECT_EQ(ErrorText([&] { l.SetCount(-1); }), L"List count out of bounds (-1)");
  TList empty;
  EXPECT_EQ(ErrorText([&] { empty.First(); }), L"List index out of bounds (0)");
  // The last index is Count - 1, which is -1 for an empty list.
  EXPECT_EQ(ErrorText([&] { empty.Last(); }), L"List index out of bounds (-1)");
}

TEST(Lists, GrowthFollowsThePlatformSteps) {
  // +4 up to 8, +16 up to 64, then a quarter.
  TList l;
  // Each pair is a count and the capacity expected on reaching it. Adding item 61 finds 60 slots
  // full and still takes the step of 16, giving 76; item 77 then adds a quarter of 76, which is
  // 19, giving 95. Counts must ascend, as the same list keeps growing.
  std::vector<std::pair<int, int>> want = {{1, 4}, {5, 8}, {9, 12}, {13, 28}, {29, 44}, {61, 76}, {77, 95}};
  int added = 0;
  for (auto [count, cap] : want) {
    while (added < count) {
      l.Add(&A);
      ++added;
    }
    EXPECT_EQ(l.Capacity(), cap) << "after " << count;
  }
}

TEST(Lists, MoveExchangeSortAndSetCount) {
  char items[] = {'e', 'b', 'd', 'a', 'c'};
  TList l;
  for (char& c : items) l.Add(&c);
  l.Move(0, 4);  // e to the end
  // After the move the order is b d a c e; swapping the first two gives d b a c e.
  l.Exchange(0, 1);
  std::string s;
  for (int i = 0; i < l.Count(); ++i) s += *static_cast<char*>(l.Items(i));
  EXPECT_EQ(s, "dbace");
  l.Sort([](void* x, void* y) { return *static_cast<char*>(x) - *static_cast<char*>(y); });
  s.clear();
  for (int i = 0; i < l.Count(); ++i) s += *static_cast<char*>(l.Items(i));
  EXPECT_EQ(s, "abcde");
  // Growing the count from 5 to 7 fills the new places with nil.
  l.SetCount(7);
  EXPECT_EQ(l.Items(6), nullptr);
  // Sorting moved the pointers, not the chars, so items[0] is still e and its pointer now sits at
  // index 4.
  EXPECT_EQ(l.Remove(&items[0]), 4);
  EXPECT_EQ(l.Remove(&items[0]), -1);
}

namespace {
// As a list that reports before freeing: the object is still alive when told.
struct TCheckingList : TObjectList {
  RW_CLASS(TCheckingList, TObjectList)
  std::vector<int> AliveAtNotify;
  ~TCheckingList() override { Clear(); }
  void Notify(void* p, TListNotification a) override {
    // Sampled before the base call, so a 1 for the deletion shows that the object had not been
    // freed yet.
    AliveAtNotify.push_back(TAliveCounted::Alive);
    TObjectList::Notify(p, a);
  }
};
RW_REGISTER(TCheckingList) {}
}  // namespace

TEST(Lists, ObjectListFreesWhatItOwns) {
  TAliveCounted::Alive = 0;
  {
    TObjectList l;
    auto* a = new TAliveCounted;
    auto* b = new TAliveCounted;
    auto* c = new TAliveCounted;
    l.Add(a);
    l.Add(b);
    l.Add(c);
    l.Delete(0);
    EXPECT_EQ(TAliveCounted::Alive, 2);
    EXPECT_EQ(l.Extract(b), b);  // not freed
    EXPECT_EQ(TAliveCounted::Alive, 2);
    // Extract gave b back to the caller, so it has to be freed here or the final count would be 1.
    Free(b);
    EXPECT_EQ(l.IndexOf(c), 0);
    // The entry is a TAliveCounted, not exactly a TObject; passing false lets a descendant match.
    EXPECT_EQ(l.FindInstanceOf(TObject::StaticClass(), false), 0);
  }
  EXPECT_EQ(TAliveCounted::Alive, 0);  // the last one went with the list
  {
    // A list built with false does not own its entries, so it may hold the address of a local.
    TObjectList l(false);
    TAliveCounted x;
    l.Add(&x);
    l.Clear();
    EXPECT_EQ(TAliveCounted::Alive, 1);
  }
  {
    TCheckingList l;
    l.Add(new TAliveCounted);
    // Drops the entry logged by the add, leaving only the deletion to compare.
    l.AliveAtNotify.clear();
    l.Delete(0);
    EXPECT_EQ(l.AliveAtNotify, (std::vector<int>{1}));
    EXPECT_EQ(TAliveCounted::Alive, 0);
  }
}

TEST(Lists, QueueKeepsTheNewestFirstAndStackLast) {
  TQueue q;
  q.Push(&A);
  q.Push(&B);
  q.Push(&C);
  TList* l = q.List();
  ASSERT_EQ(l->Count(), 3);
  EXPECT_EQ(l->Items(0), &C);
  EXPECT_EQ(l->Items(2), &A);
  EXPECT_EQ(q.Peek(), &A);
  EXPECT_EQ(q.Pop(), &A);
  EXPECT_EQ(q.Pop(), &B);
  EXPECT_EQ(q.Pop(), &C);
  EXPECT_EQ(ErrorText([&] { q.Pop(); }), L"List index out of bounds (-1)");
  EXPECT_EQ(ErrorText([&] { q.Peek(); }), L"List index out of bounds (-1)");
  TStack s;
  s.Push(&A);
  s.Push(&B);
  EXPECT_TRUE(s.AtLeast(2));
  EXPECT_EQ(s.Pop(), &B);
  EXPECT_EQ(s.Pop(), &A);
}

TEST(Lists, ThreadListDuplicates) {
  TThreadList l;
  l.Add(&A);
  l.Add(&A);  // ignored
  // EXPECT rather than ASSERT lets the UnlockList below run even when the count is wrong.
  EXPECT_EQ(l.LockList()->Count(), 1);
  l.UnlockList();
  l.SetDuplicates(dupAccept);
  l.Add(&A);
  EXPECT_EQ(l.LockList()->Count(), 2);
  l.UnlockList();
  l.SetDuplicates(dupError);
  EXPECT_THROW(l.Add(&A), EListError);
  // A is in the list twice, and Remove takes out one of them.
  l.Remove(&A);
  EXPECT_EQ(l.LockList()->Count(), 1);
  l.UnlockList();
}

namespace {
// Release only counts and never deletes, so these objects can live on the stack and be inspected
// after the list has let go. Refs starts at 0 and so equals the references held by others.
struct TUnk : IUnknown {
  LONG Refs = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++Refs; }
  ULONG STDMETHODCALLTYPE Release() override { return (ULONG)--Refs; }
  virtual ~TUnk() = default;
};
}  // namespace

TEST(Lists, InterfaceListHoldsCountedReferences) {
  TUnk x, y;
  {
    TInterfaceList l;
    l.Add(&x);
    l.Add(&y);
    l.Add(&x);
    EXPECT_EQ(x.Refs, 2);
    EXPECT_EQ(l.IndexOf(&y), 1);
    l.Delete(0);
    EXPECT_EQ(x.Refs, 1);
    {
      // The list holds one reference to y and this variable a second. The block drops it before
      // Remove, so that the count can reach 0 there.
      TIntf<IUnknown> first = l.First();
      EXPECT_EQ(first.Get(), &y);
      EXPECT_EQ(y.Refs, 2);
    }
    l.Lock();  // re-entrant across calls
    EXPECT_EQ(l.Count(), 2);
    l.Unlock();
    EXPECT_EQ(l.Remove(&y), 0);
    EXPECT_EQ(y.Refs, 0);
    EXPECT_THROW(l.Items(5), EListError);
  }
  EXPECT_EQ(x.Refs, 0);  // released with the list
}
