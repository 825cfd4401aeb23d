/*
 * Exercises the queue, thread, timer, list, singleton and stream classes together with the
 * ScanToken function. Small helper classes declared between the tests count calls, live objects or
 * frees, and the tests compare those counters before and after an operation. Several counters are
 * static or global, so a test resets them or relies on the objects of earlier tests being gone.
 * Thread tests create the thread, attach handlers while it is still suspended, start it, wait and
 * free it; timer tests must pump messages for ticks to arrive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "typinfo.h"
#include "rw_test.h"
#include "QzClasses.h"
#include "test_support.h"

// ---------------------------------------------------------------------------------------
TEST(ThreadedQueue, FirstInFirstOutAndNewestFirstList) {
  TThreadedQueue q;
  int a, b, c;
  EXPECT_EQ(q.Push(&a), &a);
  q.Push(&b);
  q.Push(&c);
  TList* list = q.LockList();
  ASSERT_EQ(list->Count(), 3);
  // The newest item is at index 0 and the oldest at the end, which is where Peek and Pop take
  // from.
  EXPECT_EQ(list->Items(0), &c);
  EXPECT_EQ(list->Items(2), &a);
  q.UnlockList();
  EXPECT_EQ(q.Peek(), &a);
  EXPECT_EQ(q.Pop(), &a);
  EXPECT_EQ(q.Pop(), &b);
  EXPECT_EQ(q.Pop(), &c);
  EXPECT_EQ(q.Count(), 0);
  try {
    q.Pop();
    FAIL();
  } catch (const EListError& e) {
    // The oldest item has index Count - 1, so an empty queue gives 0 - 1 = -1 in the message.
    EXPECT_EQ(e.Message(), L"List index out of bounds (-1)");
  }
  EXPECT_THROW(q.Peek(), EListError);
}

TEST(ThreadedQueue, SeveralWorkersLoseAndDuplicateNothing) {
  TThreadedQueue q;
  constexpr int kItems = 20000;
  std::vector<int> items(kItems);
  std::atomic<bool> producing{true};
  std::mutex seenLock;
  // A multiset keeps repeated pointers, so an item popped twice shows up as a count of 2 instead
  // of vanishing.
  std::multiset<int*> seen;
  auto consumer = [&] {
    for (;;) {
      TList* l = q.LockList();  // test and pop under one hold of the lock
      void* p = nullptr;
      // If the lock were released between Count and Pop, another worker could take the last item.
      // Pop would then throw in this thread, and an exception that leaves a std::thread ends the
      // process.
      if (l->Count() > 0) p = q.Pop();
      q.UnlockList();
      if (p) {
        std::lock_guard<std::mutex> g(seenLock);
        seen.insert(static_cast<int*>(p));
      } else if (!producing) {
        return;
      }
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) workers.emplace_back(consumer);
  // The producers split the indexes into even ones here and odd ones below, so each address is
  // pushed exactly once.
  std::thread p1([&] { for (int i = 0; i < kItems; i += 2) q.Push(&items[i]); });
  std::thread p2([&] { for (int i = 1; i < kItems; i += 2) q.Push(&items[i]); });
  p1.join();
  p2.join();
  producing = false;
  for (auto& w : workers) w.join();
  ASSERT_EQ(seen.size(), (size_t)kItems);
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(seen.count(&items[i]), 1u);
}

// ---------------------------------------------------------------------------------------
namespace {

// Atomic and outside the sink because the handler may run on another thread than the test; the
// test that reads it sets it to 0 first.
std::atomic<int> terminateRuns{0};

class TRaisingThread : public TQzThread {
  RW_CLASS(TRaisingThread, TQzThread)
protected:
  // Leaves Execute by an exception, so the tests can see where it is kept and whether the
  // terminate handler still runs.
  void Execute() override { throw EConvertError(L"worker failed"); }
};
RW_REGISTER(TRaisingThread) {}

class TSpinningThread : public TQzThread {
  RW_CLASS(TSpinningThread, TQzThread)
public:
  std::atomic<int> Synced{0};
  std::atomic<bool> Started{false};
protected:
  // Loops until termination is requested and spends most of its time handing calls to the main
  // thread. Started is set before the first Synchronize, so a test that sees a pending call knows
  // the loop was entered.
  void Execute() override {
    Started = true;
    while (!Terminated()) {
      Synchronize([this] { ++Synced; });
      Sleep(1);
    }
  }
};
RW_REGISTER(TSpinningThread) {}

struct TerminateSink : TObject {
  RW_CLASS(TerminateSink, TObject)
  void OnTerminate(TObject*) { ++terminateRuns; }
  // Throws out of the terminate handler itself, the case that must end up in Report.
  void Raise(TObject*) { throw EConvertError(L"terminate handler failed"); }
  int reported = 0;
  void Report(TObject*) { ++reported; }
};
RW_REGISTER(TerminateSink) {}

}  // namespace

TEST(QzThread, ExceptionOfExecuteIsKeptAndTerminateStillRuns) {
  TerminateSink sink;
  terminateRuns = 0;
  // Passing true keeps the thread from running until Start, so the handler is in place before
  // Execute can throw.
  TRaisingThread* t = Create<TRaisingThread>(true);
  t->SetOnTerminate(Bind(&sink, &TerminateSink::OnTerminate));
  t->Start();
  t->WaitFor();
  ASSERT_TRUE(t->FatalException());
  try {
    // The stored exception is a std::exception_ptr; rethrowing it is the way to get at its type
    // and message.
    std::rethrow_exception(t->FatalException());
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), L"worker failed");
  }
  EXPECT_EQ(terminateRuns, 1);
  TObject::Free(t);
}

TEST(QzThread, ATerminateHandlerExceptionGoesToTheApplicationHandler) {
  TerminateSink sink;
  // This handler is global and bound to a local sink, so it is cleared again below before the sink
  // goes out of scope.
  ApplicationHandleException = Bind(&sink, &TerminateSink::Report);
  TRaisingThread* t = Create<TRaisingThread>(true);
  t->SetOnTerminate(Bind(&sink, &TerminateSink::Raise));
  t->Start();
  t->WaitFor();
  TObject::Free(t);
  ApplicationHandleException = nullptr;
  EXPECT_EQ(sink.reported, 1);
}

TEST(QzThread, DestroyWhileRunningWithPendingSynchronizeDoesNotDeadlock) {
  // Taken before the thread exists: a leaked thread would leave the later count higher, a double
  // free lower.
  int before = TObject::LiveInstances();
  TSpinningThread* t = Create<TSpinningThread>(false);
  // The worker now waits in Synchronize for this thread.
  ASSERT_TRUE(WaitUntil([&] { return t->Started && PendingSynchronizeCalls() == 1; }));
  TObject::Free(t);  // terminates, serves the pending call while waiting, frees once
  EXPECT_EQ(TObject::LiveInstances(), before);
}

// ---------------------------------------------------------------------------------------
namespace {

struct Ticks : TObject {
  RW_CLASS(Ticks, TObject)
  int count = 0;
  void OnTick(TObject*) { ++count; }
};
RW_REGISTER(Ticks) {}

// Dispatches messages for about ms milliseconds. Timer ticks arrive as messages, so without this
// loop no handler would run. The signed difference keeps working when the tick count wraps:
// starting at 0xFFFFFFF0 with 50 ms gives an end of 0x22 and a first difference of 50, and at 0x23
// it is -1 and the loop stops.
void Pump(int ms) {
  DWORD end = GetTickCount() + ms;
  MSG m;
  while ((int)(end - GetTickCount()) > 0) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(5);
  }
}

}  // namespace

TEST(WndLessTimer, ArmsOnlyWithIntervalEnabledAndHandler) {
  Ticks ticks;
  TQzTimer* timer = Create<TQzTimer>(nullptr);
  EXPECT_EQ(timer->Interval(), 1000u);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->TimerID(), 0u);  // no handler: never armed
  timer->SetInterval(20);
  EXPECT_EQ(timer->TimerID(), 0u);

  timer->SetOnTimer(Bind(&ticks, &Ticks::OnTick));
  UINT_PTR id = timer->TimerID();
  EXPECT_NE(id, 0u);
  Pump(200);
  // At 20 ms about ten ticks would fit into 200 ms, but Windows merges timer messages that wait,
  // so one is enough.
  EXPECT_GT(ticks.count, 0);

  timer->SetEnabled(true);  // the same value: the system timer is not touched
  EXPECT_EQ(timer->TimerID(), id);
  timer->SetInterval(0);
  // Interval 0 disarms the timer but leaves Enabled and the handler alone, so a nonzero interval
  // further down is enough to arm it again.
  EXPECT_EQ(timer->TimerID(), 0u);
  int stopped = ticks.count;
  Pump(100);
  EXPECT_EQ(ticks.count, stopped);
  timer->SetInterval(20);
  EXPECT_NE(timer->TimerID(), 0u);
  TObject::Free(timer);
  int freed = ticks.count;
  Pump(100);
  // No tick may reach the handler after the timer is freed, even though messages are still being
  // dispatched.
  EXPECT_EQ(ticks.count, freed);
}

// ---------------------------------------------------------------------------------------
namespace {

// Counts its live instances, which lets a test tell an object that was freed from one that was
// merely taken out of a list.
struct Victim : TObject {
  RW_CLASS(Victim, TObject)
  static inline int alive = 0;
  Victim() { ++alive; }
  ~Victim() override { --alive; }
};
RW_REGISTER(Victim) {}

struct Recorder : TObject {
  RW_CLASS(Recorder, TObject)
  std::vector<std::pair<void*, TQzListAction>> calls;
  // Number of Victim objects alive during the latest callback; -1 means no callback has come yet.
  int aliveAtCall = -1;
  void OnNotify(void* item, TQzListAction a) {
    calls.push_back({item, a});
    aliveAtCall = Victim::alive;
  }
  // Has the same signature as OnNotify, so an event list must compare the method as well as the
  // object to tell the two apart.
  void Other(void*, TQzListAction) {}
};
RW_REGISTER(Recorder) {}

}  // namespace

TEST(QzObjectList, OwningListNotifiesBeforeFreeing) {
  Recorder rec;
  TQzObjectList list(true);
  list.SetOnNotify(Bind(&rec, &Recorder::OnNotify));
  Victim* a = new Victim;
  Victim* b = new Victim;
  list.Add(a);
  list.Add(b);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0].second, qlaAdded);
  list.Delete(0);
  EXPECT_EQ(rec.calls.back(), std::make_pair((void*)a, qlaDeleted));
  EXPECT_EQ(rec.aliveAtCall, 2);  // the callback saw it before it was freed
  EXPECT_EQ(Victim::alive, 1);
  list.Extract(b);
  EXPECT_EQ(rec.calls.back(), std::make_pair((void*)b, qlaExtracted));
  EXPECT_EQ(Victim::alive, 1);  // extracted, not freed
  // Extract handed ownership back, so the test has to free this one itself.
  delete b;
}

TEST(QzEventList, NoDuplicatesAndBounds) {
  Recorder r1, r2;
  TQzEventList list;
  TQzListNotifyEvent e1 = Bind(&r1, &Recorder::OnNotify);
  EXPECT_EQ(list.Add(e1), 0);
  // Adding an event that is already listed returns its existing index and leaves Count at 1.
  EXPECT_EQ(list.Add(e1), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Add(Bind(&r2, &Recorder::OnNotify)), 1);
  EXPECT_EQ(list.Add(Bind(&r1, &Recorder::Other)), 2);
  EXPECT_EQ(list.IndexOf(Bind(&r2, &Recorder::OnNotify)), 1);
  // Remove returns the index the event had. The two later entries move down, and a second Remove
  // finds nothing and gives -1.
  EXPECT_EQ(list.Remove(e1), 0);
  EXPECT_EQ(list.Remove(e1), -1);
  EXPECT_EQ(list.Count(), 2);
  try {
    list.Delete(5);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), L"List index out of bounds (5)");
  }
  // A capacity of 1 is below the current Count of 2 and would cut off an entry; an excessive one
  // is refused too.
  EXPECT_THROW(list.SetCapacity(1), EListError);
  EXPECT_THROW(list.SetCapacity(134217728), EListError);
}

TEST(IdentList, SortedDuplicatePolicies) {
  // Made-up addresses serve as identities. They may be stored and compared but must not be
  // dereferenced or freed.
  TObject *o1 = reinterpret_cast<TObject*>(1), *o2 = reinterpret_cast<TObject*>(2);
  TIdentList ignore;
  ignore.SetSorted(true);
  ignore.Add(9, nullptr);
  // 5 sorts before 9, so i1 is 0. No policy was set, and by default the second Add(5) returns that
  // index and keeps o1.
  int i1 = ignore.Add(5, o1);
  EXPECT_EQ(ignore.Add(5, o2), i1);
  EXPECT_EQ(ignore.Count(), 2);
  EXPECT_EQ(ignore.FindObject(5), o1);
  EXPECT_EQ(ignore.Idents(0), 5);

  TIdentList error;
  error.SetSorted(true);
  error.SetDuplicates(dupError);
  error.Add(5, o1);
  EXPECT_THROW(error.Add(5, o2), EListError);

  TIdentList accept;
  accept.SetSorted(true);
  accept.SetDuplicates(dupAccept);
  accept.Add(5, o1);
  accept.Add(5, o2);
  ASSERT_EQ(accept.Count(), 2);
  EXPECT_EQ(accept.Objects(0), o2);  // inserted before the first
  EXPECT_EQ(accept.Objects(1), o1);

  // Without sorting, the order of insertion stays and equal values are not looked for: the 3
  // values here plus 100 more give 103, although 1, 2 and 3 occur twice.
  TIdentList plain;
  for (int v : {3, 1, 2}) plain.Add(v, nullptr);
  EXPECT_EQ(plain.Idents(0), 3);
  EXPECT_EQ(plain.FindObject(7), nullptr);
  // Valid indexes are 0 to 2, so 3 is one past the end.
  EXPECT_THROW(plain.Idents(3), EListError);
  for (int v = 0; v < 100; ++v) plain.Add(v, nullptr);  // grows past every step
  EXPECT_EQ(plain.Count(), 103);
}

namespace {
// Counts constructions and destructions to show that the shared object is built once and torn down
// with its last user.
struct TOneOnly : TSingleton {
  RW_CLASS(TOneOnly, TSingleton)
  static inline int constructed = 0, destroyed = 0;
  TOneOnly() { ++constructed; }
  ~TOneOnly() override { ++destroyed; }
};
RW_REGISTER(TOneOnly) {}
}  // namespace

TEST(Singleton, OneSharedCountedInstance) {
  TOneOnly* a = TSingleton::NewInstance<TOneOnly>();
  TOneOnly* b = TSingleton::NewInstance<TOneOnly>();
  EXPECT_EQ(a, b);
  EXPECT_EQ(TOneOnly::constructed, 1);
  EXPECT_EQ(a->Users(), 2);
  // Users goes from 2 to 1 here and the object lives on; the next release brings it to 0 and
  // destroys it, after which a and b both dangle.
  b->ReleaseInstance();
  EXPECT_EQ(TOneOnly::destroyed, 0);
  a->ReleaseInstance();
  EXPECT_EQ(TOneOnly::destroyed, 1);
  EXPECT_EQ(TSingleton::Instance(), nullptr);
}

// ---------------------------------------------------------------------------------------
TEST(AnsiStringStream, WriteTruncatesAndSeekClamps) {
  TAnsiStringStream s("abcdef");
  EXPECT_EQ(s.Seek(2, 0), 2);
  // Writing at position 2 drops everything from there on, so "abcdef" becomes "ab" plus "XY" and
  // not "abXYef".
  EXPECT_EQ(s.Write("XY", 2), 2);
  EXPECT_EQ(s.DataString(), "abXY");
  TAnsiStringStream t("abcdef");
  // From the end, the offset counts backwards: 6 - 1 = 5. The next seek gives 5 - 10 = -5, held at
  // 0, and 100 is held at the length of 6.
  EXPECT_EQ(t.Seek(1, 2), 5);
  EXPECT_EQ(t.Seek(-10, 1), 0);
  EXPECT_EQ(t.Seek(100, 0), 6);
  char buf[8];
  EXPECT_EQ(t.Read(buf, 8), 0);
  t.Seek(4, 0);
  EXPECT_EQ(t.Read(buf, 8), 2);
  t.SetSize(3);
  // The position was 6 after the read and follows the shorter size down to 3.
  EXPECT_EQ(t.Position(), 3);
  EXPECT_EQ(t.DataString(), "abc");
}

TEST(TempMemoryStream, ReadsTheCallersBlockAndRefusesWrites) {
  const char block[] = "payload";
  // The size of 7 leaves out the terminator, so a read of 8 returns 7 and the zeroed buffer
  // supplies the end of the string.
  TTempMemoryStream s(block, 7);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 7);
  EXPECT_STREQ(buf, "payload");
  try {
    s.Write("x", 1);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), L"not support write.");
  }
}

TEST(WideFileStream, CreatesOpensAndReportsFailures) {
  TempDir dir;
  std::wstring name = dir / L"Flux ü.bin";
  {
    // The inner scope closes the file before it is opened again with other sharing.
    TWideFileStream s(name, fmCreate);
    s.WriteBuffer("1234", 4);
    EXPECT_EQ(s.FileName(), name);
  }
  {
    TWideFileStream s(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(s.Size(), 4);
  }
  try {
    TWideFileStream s(dir / L"missing.bin", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    // Only the start of the message is compared, since the rest is not fixed here. The / binds
    // tighter than +, so the path is joined first.
    EXPECT_EQ(e.Message().rfind(L"Cannot open file \"" + dir / L"missing.bin" + L"\". ", 0), 0u);
  }
  EXPECT_THROW(TWideFileStream(dir / L"no\\dir\\x.bin", fmCreate), EFCreateError);
}

TEST(ScanToken, DelimitersAndEmptyTokens) {
  UnicodeString tok;
  int p = 1;
  const UnicodeString text = L"a,,b";
  ScanToken(text, p, L",", tok);
  EXPECT_EQ(tok, L"a");
  ScanToken(text, p, L",", tok);
  EXPECT_EQ(tok, L"");
  ScanToken(text, p, L",", tok);
  EXPECT_EQ(tok, L"b");
  // Positions start at 1, so 5 is one past the four characters. Further calls stay there and yield
  // empty tokens, which means an end test has to look at p, because "a,,b" has an empty token in
  // the middle too.
  EXPECT_EQ(p, 5);
  ScanToken(text, p, L",", tok);
  EXPECT_EQ(tok, L"");
  EXPECT_EQ(p, 5);

  p = 1;
  // The delimiter argument is a set of characters: a space ends the first token.
  ScanToken(L"1 2,3", p, L" ,", tok);
  EXPECT_EQ(tok, L"1");
  ScanToken(L"1 2,3", p, L" ,", tok);
  EXPECT_EQ(tok, L"2");
  p = 1;
  ScanToken(L"x\x013Ay", p, L":", tok);  // U+013A is no colon, whatever its low byte
  EXPECT_EQ(tok, L"x\x013Ay");
}
