/*
 * Runs worker threads, event and critical section, and a read-write lock against the main thread,
 * checking where code runs and in what order. A test creates a TBodyThread with a lambda, which
 * Execute calls on the worker; Synchronize and Queue hand calls back to the main thread, which
 * runs them inside WaitFor or CheckSynchronize. The lambdas mostly capture locals by reference, so
 * a worker has to end before its test returns. Tests that read the shared destruction counter set
 * it to zero first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "typinfo.h"
#include "rw_test.h"
#include "threads.h"

namespace {

// A thread running a given body; counts its destructions.
std::atomic<int> gThreadsDestroyed{0};

// Lets each test supply its thread's work as a function that receives the thread object itself, so
// the body can call the members made public here.
class TBodyThread : public TThread {
  RW_CLASS(TBodyThread, TThread)
public:
  void Init(bool suspended, std::function<void(TBodyThread*)> body) {
    inherited::Init(suspended);
    FBody = std::move(body);
  }
  // The count is atomic because a thread that frees itself may be destroyed on another thread than
  // the one reading the count.
  ~TBodyThread() override { ++gThreadsDestroyed; }
  // Expose the protected members the bodies use.
  using TThread::Queue;
  using TThread::SetReturnValue;
  using TThread::Synchronize;
  bool IsTerminated() const { return Terminated(); }

  // These plain fields are written by the handler and read once the thread has been waited for, so
  // they carry no lock.
  uint32_t OnTerminateThread = 0;
  int OnTerminateCalls = 0;
  bool FreeFromHandler = false;
  // Records where and how often the handler ran. Turning on FreeOnTerminate from inside it shows
  // that the flag is still honoured when it is set this late.
  void Terminated_(TObject*) {
    OnTerminateThread = GetCurrentThreadId();
    ++OnTerminateCalls;
    if (FreeFromHandler) SetFreeOnTerminate(true);
  }

protected:
  // An empty function is allowed and gives a thread whose work is over at once.
  void Execute() override {
    if (FBody) FBody(this);
  }

private:
  std::function<void(TBodyThread*)> FBody;
};

RW_REGISTER(TBodyThread) {}

// Runs CheckSynchronize until done() or about 5 s passed.
bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) CheckSynchronize(10);
  // Asked once more, so that a condition met during the last round still counts.
  return done();
}

// An exception_ptr can only be inspected by throwing it again. The pointer must not be null, so
// the callers assert FatalException first; types outside the Exception family give "?".
UnicodeString MessageOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Exception& x) {
    return x.Message();
  } catch (...) {
    return L"?";
  }
}

}  // namespace

// WaitFor hands back the value the body stored. The object outlives its thread, so its state can
// still be read until Free.
TEST(Threads, RunsExecuteAndAnswersTheReturnValue) {
  gThreadsDestroyed = 0;
  auto* t = Create<TBodyThread>(false, [](TBodyThread* self) { self->SetReturnValue(42); });
  EXPECT_EQ(t->WaitFor(), 42u);
  EXPECT_TRUE(t->Finished());
  EXPECT_FALSE(t->FatalException());
  Free(t);
  EXPECT_EQ(gThreadsDestroyed, 1);
}

TEST(Threads, ExecuteExceptionIsKeptAndOnTerminateRunsOnTheMainThread) {
  // Created suspended, so the handler is in place before the worker runs; a thread started at once
  // could end before SetOnTerminate is called.
  auto* t = Create<TBodyThread>(true, [](TBodyThread*) { throw EConvertError(L"bad value"); });
  t->SetOnTerminate(Bind(t, &TBodyThread::Terminated_));
  t->Start();
  t->WaitFor();  // services the OnTerminate synchronize call
  ASSERT_TRUE(t->FatalException());
  EXPECT_EQ(MessageOf(t->FatalException()), L"bad value");
  EXPECT_EQ(t->OnTerminateCalls, 1);
  EXPECT_EQ(t->OnTerminateThread, MainThreadID);
  Free(t);
}

// The worker blocks in each of the 20 calls until the main thread has run it, while the main
// thread is itself blocked in WaitFor. This ends only if WaitFor serves those calls. The vector
// needs no lock, as only the main thread appends to it.
TEST(Threads, SynchronizeDuringWaitForDoesNotDeadlock) {
  std::vector<uint32_t> ranOn;
  auto* t = Create<TBodyThread>(false, [&](TBodyThread* self) {
    for (int i = 0; i < 20; ++i) self->Synchronize([&] { ranOn.push_back(GetCurrentThreadId()); });
  });
  t->WaitFor();
  ASSERT_EQ(ranOn.size(), 20u);
  for (uint32_t id : ranOn) EXPECT_EQ(id, MainThreadID);
  Free(t);
}

// The exception is thrown on the main thread, carried over and raised again out of the worker's
// Synchronize call. As the body catches it there, FatalException stays empty.
TEST(Threads, SynchronizeReRaisesInTheWorkerAndRunsDirectlyOnTheMainThread) {
  UnicodeString caught;
  auto* t = Create<TBodyThread>(false, [&](TBodyThread* self) {
    try {
      self->Synchronize([] { throw EInvalidOperation(L"from main"); });
    } catch (const EInvalidOperation& e) {
      caught = e.Message();
    }
  });
  t->WaitFor();
  EXPECT_EQ(caught, L"from main");
  EXPECT_FALSE(t->FatalException());
  Free(t);
  // On the main thread both calls run at once.
  int n = 0;
  // Neither call is followed by CheckSynchronize, so the count of 2 proves that both ran before
  // returning.
  TThread::Synchronize(nullptr, [&] { ++n; });
  TThread::Queue(nullptr, [&] { ++n; });
  EXPECT_EQ(n, 2);
}

namespace {
// Counts the wake-up calls. The counter is atomic, so it holds whichever thread makes them.
struct TWakeCounter : TObject {
  RW_CLASS(TWakeCounter, TObject)
  std::atomic<int> Wakes{0};
  void Wake(TObject*) { ++Wakes; }
};
RW_REGISTER(TWakeCounter) {}
}  // namespace

TEST(Threads, QueueRunsInOrderAtCheckSynchronizeAndWakesTheMainThread) {
  TWakeCounter wake;
  WakeMainThread = Bind(&wake, &TWakeCounter::Wake);
  std::vector<int> order;
  // Tells the main thread that all calls are queued, so the checks below do not depend on timing.
  TSimpleEvent queued;
  auto* t = Create<TBodyThread>(false, [&](TBodyThread* self) {
    // The index is captured by value, because the call runs long after the loop has moved on.
    for (int i = 0; i < 3; ++i) self->Queue([&order, i] { order.push_back(i); });
    queued.SetEvent();
  });
  ASSERT_EQ(queued.WaitFor(5000), wrSignaled);
  EXPECT_TRUE(order.empty());  // nothing runs until the main thread checks
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_GE(wake.Wakes, 3);
  // The handler points to a local object, so it is cleared before that object goes out of scope.
  WakeMainThread = nullptr;
  t->WaitFor();
  Free(t);
  // With the queue empty the answer is false, where the earlier call that had work to do gave
  // true.
  EXPECT_FALSE(CheckSynchronize());
}

// An exception from a queued call has no waiting worker to go to, so it leaves CheckSynchronize
// itself. The failed call is gone from the queue and the one behind it stays: the counter is 0
// after the first check and 1 after the second.
TEST(Threads, QueuedExceptionGoesToTheMainThreadCallerAndTheRestStays) {
  int after = 0;
  TSimpleEvent queued;
  auto* t = Create<TBodyThread>(false, [&](TBodyThread* self) {
    self->Queue([] { throw EAbort(L"queued"); });
    self->Queue([&] { ++after; });
    queued.SetEvent();
  });
  ASSERT_EQ(queued.WaitFor(5000), wrSignaled);
  EXPECT_THROW(CheckSynchronize(), EAbort);
  EXPECT_EQ(after, 0);
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(after, 1);
  t->WaitFor();
  Free(t);
}

TEST(Threads, FreeOnTerminateSetByOnTerminateFreesTheThread) {
  gThreadsDestroyed = 0;
  int live = TObject::LiveInstances();
  auto* t = Create<TBodyThread>(true, nullptr);
  t->FreeFromHandler = true;
  t->SetOnTerminate(Bind(t, &TBodyThread::Terminated_));
  EXPECT_FALSE(t->FreeOnTerminate());
  // From here on the thread may free itself at any time, so the pointer is not used again and the
  // test watches the counters.
  t->Start();
  // The handler runs through Synchronize, sets FreeOnTerminate, and the thread frees itself.
  EXPECT_TRUE(PumpUntil([] { return gThreadsDestroyed == 1; }));
  EXPECT_EQ(TObject::LiveInstances(), live);
}

// Free on a running thread sets Terminated and waits for the body to end. The body then makes one
// more Synchronize call, so that wait has to serve calls as WaitFor does.
TEST(Threads, FreeWhileExecuteRunsTerminatesAndWaits) {
  gThreadsDestroyed = 0;
  int live = TObject::LiveInstances();
  std::atomic<bool> started{false}, sawTerminated{false};
  auto* t = Create<TBodyThread>(false, [&](TBodyThread* self) {
    started = true;
    // The poll gives up after about 5 seconds, so a flag that never arrives fails the test instead
    // of hanging it.
    for (int i = 0; i < 1000 && !self->IsTerminated(); ++i) Sleep(5);
    sawTerminated = self->IsTerminated();
    self->Synchronize([] {});  // waited for by Free on the main thread: must not hang
  });
  // Makes sure that Free meets a body already at work and not a thread still starting up.
  ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
  Free(t);
  EXPECT_TRUE(sawTerminated);
  EXPECT_EQ(gThreadsDestroyed, 1);
  EXPECT_EQ(TObject::LiveInstances(), live);
}

TEST(Threads, NeverStartedThreadFreesWithoutRunningExecute) {
  gThreadsDestroyed = 0;
  std::atomic<bool> ran{false};
  auto* t = Create<TBodyThread>(true, [&](TBodyThread*) { ran = true; });
  EXPECT_TRUE(t->Suspended());
  Free(t);
  EXPECT_FALSE(ran);
  EXPECT_EQ(gThreadsDestroyed, 1);
}

// A thread whose end hands a call to the main thread, freed from an exit handler: the
// program's exit runs the unit finalisations that way. Run as a child process by the next test.
TEST(ThreadsAtExit, DISABLED_ChildFreesAnEndingThreadFromAnExitHandler) {
  // Static, because the exit handler is a plain function pointer that cannot capture, and it runs
  // after the test has returned.
  static HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static TBodyThread* t = nullptr;
  // The worker waits for the event until the exit handler sets it, which moves the thread's end
  // and its OnTerminate call into the exit of the process.
  t = Create<TBodyThread>(false, [](TBodyThread*) { WaitForSingleObject(go, INFINITE); });
  t->SetOnTerminate(Bind(t, &TBodyThread::Terminated_));
  std::atexit([] {
    SetEvent(go);
    t->WaitFor();  // runs the worker's OnTerminate call on this thread
    // Read before Free, which destroys the object holding the count.
    int calls = t->OnTerminateCalls;
    Free(t);
    // Freed after the test run's own leak count: its answer is the handler's.
    _exit(calls == 1 ? 0 : 3);
  });
}

// The DISABLED_ prefix keeps the child's part out of ordinary runs, so the command line has to
// switch disabled tests on as well as select it.
TEST(ThreadsAtExit, TheProgramEndsWhenAnExitHandlerFreesAThreadThatSynchronizes) {
  wchar_t me[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, me, MAX_PATH);
  std::wstring cmd = L"\"" + std::wstring(me) +
                     L"\" --gtest_also_run_disabled_tests --gtest_filter=ThreadsAtExit.DISABLED_Child*";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(me, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  bool ended = WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0;
  // A hanging child is ended here so that it does not outlive the test. The assertion on this
  // comes only after the handle is closed, because a failed ASSERT leaves the function.
  if (!ended) TerminateProcess(pi.hProcess, 1);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(ended) << "the program hangs in its exit";
  EXPECT_EQ(code, 0u);
}

TEST(Threads, CheckSynchronizeOffTheMainThreadRaises) {
  auto* t = Create<TBodyThread>(false, [](TBodyThread*) { CheckSynchronize(); });
  t->WaitFor();
  ASSERT_TRUE(t->FatalException());
  // Asking for a match at position 0 is a prefix test; the thread id that follows differs from run
  // to run.
  EXPECT_EQ(MessageOf(t->FatalException()).rfind(L"CheckSynchronize called from thread $", 0), 0u);
  Free(t);
}

// The x87 control word belongs to each thread, so the main thread's setting says nothing about a
// worker and both precision and rounding are measured inside the body.
TEST(Threads, WorkerThreadsComputeWithExtendedPrecisionAndHalfEvenRounding) {
  struct TResult {
    uint16_t cw = 0;
    bool extended = false;
    int64_t r[6] = {};
  } res;
  auto* t = Create<TBodyThread>(false, [&](TBodyThread*) {
    res.cw = Get8087CW();
    // 1 + 2^-60 needs 61 mantissa bits: it survives in 64 and is lost in the 53 of a double. The
    // volatile variables keep the addition from being worked out at compile time.
    volatile Extended one = 1, tiny = std::ldexp(1.0L, -60);
    res.extended = (one + tiny) != one;  // only with a 64-bit mantissa
    volatile Extended v[6] = {0.5L, 1.5L, 2.5L, -2.5L, 2.5000001L, -0.5L};
    for (int i = 0; i < 6; ++i) res.r[i] = Round(v[i]);
  });
  t->WaitFor();
  Free(t);
  EXPECT_EQ(res.cw & 0x0300, 0x0300);
  EXPECT_TRUE(res.extended);
  EXPECT_EQ(res.r[0], 0);
  EXPECT_EQ(res.r[1], 2);
  EXPECT_EQ(res.r[2], 2);
  EXPECT_EQ(res.r[3], -2);
  EXPECT_EQ(res.r[4], 3);
  EXPECT_EQ(res.r[5], 0);
}

TEST(Threads, CriticalSectionAndEvent) {
  TCriticalSection cs;
  // Two Enter calls and the TryEnter make three holds, and the two Leave calls take it down to
  // one.
  cs.Enter();
  cs.Enter();  // re-entrant
  EXPECT_TRUE(cs.TryEnter());
  cs.Leave();
  cs.Leave();
  std::atomic<bool> got{false};
  // The attempt has to come from another thread, since the owner would simply be let in again.
  // Leave follows only a successful TryEnter.
  auto* t = Create<TBodyThread>(false, [&](TBodyThread*) { got = cs.TryEnter(); if (got) cs.Leave(); });
  t->WaitFor();
  Free(t);
  EXPECT_FALSE(got);  // still held once by the main thread
  cs.Leave();

  TSimpleEvent e;
  EXPECT_EQ(e.WaitFor(0), wrTimeout);
  e.SetEvent();
  EXPECT_EQ(e.WaitFor(0), wrSignaled);
  EXPECT_EQ(e.WaitFor(0), wrSignaled);  // manual reset
  e.ResetEvent();
  EXPECT_EQ(e.WaitFor(10), wrTimeout);
  // Starts signalled and resets itself: the first wait uses the signal up, so the second times
  // out.
  TSimpleEvent autoReset(false, true);
  EXPECT_EQ(autoReset.WaitFor(0), wrSignaled);
  EXPECT_EQ(autoReset.WaitFor(0), wrTimeout);
}

// ---------------------------------------------------------------------------------------
namespace {
// Polls for up to about 5 seconds until exactly this many writers are queued, which lets a test
// act only once the other thread is really blocked.
bool WaitForCount(TMultiReadExclusiveWriteSynchronizer& s, int writers) {
  for (int i = 0; i < 500; ++i) {
    if (s.WaitingWriters() == writers) return true;
    Sleep(10);
  }
  return false;
}
}  // namespace

TEST(Synchronizer, ReentrantReadsAndWritesAndTheWriterMayRead) {
  TMultiReadExclusiveWriteSynchronizer s;
  s.BeginRead();
  s.BeginRead();
  s.EndRead();
  s.EndRead();
  EXPECT_TRUE(s.BeginWrite());
  EXPECT_TRUE(s.BeginWrite());
  s.BeginRead();
  s.EndRead();
  s.EndWrite();
  s.EndWrite();
  // Fully released: another thread can write at once.
  std::atomic<bool> wrote{false};
  auto* t = Create<TBodyThread>(false, [&](TBodyThread*) { wrote = s.BeginWrite(); s.EndWrite(); });
  t->WaitFor();
  Free(t);
  EXPECT_TRUE(wrote);
  EXPECT_EQ(s.RevisionLevel(), 2u);  // one per grant; nested writes are the same grant
}

// The value the reader stores tells when it got in: -1 means it is still blocked, 0 that it
// entered beside the writer, and 1 that it waited for the release.
TEST(Synchronizer, WriterExcludesReaders) {
  TMultiReadExclusiveWriteSynchronizer s;
  std::atomic<int> step{0};
  std::atomic<int> readerSawStep{-1};
  s.BeginWrite();
  auto* t = Create<TBodyThread>(false, [&](TBodyThread*) {
    s.BeginRead();
    readerSawStep = step.load();
    s.EndRead();
  });
  ASSERT_TRUE(WaitUntil([&] { return s.WaitingReaders() == 1; }));
  EXPECT_EQ(readerSawStep, -1);  // still blocked
  // Set while the write lock is still held, so a reader let in by EndWrite is bound to see it.
  step = 1;
  s.EndWrite();
  t->WaitFor();
  Free(t);
  EXPECT_EQ(readerSawStep, 1);
}

// BeginWrite grants the lock in either case; its result says whether data read before is still
// valid. After false the caller holds the lock but has to read again.
TEST(Synchronizer, PromotionAnswersFalseWhenAnotherWriterRanInBetween) {
  TMultiReadExclusiveWriteSynchronizer s;
  // Alone: promotion keeps what was read valid.
  s.BeginRead();
  EXPECT_TRUE(s.BeginWrite());
  s.EndWrite();
  s.EndRead();

  // A writer queued behind our read gets the lock first when we promote.
  std::atomic<int> shared{0};
  s.BeginRead();
  auto* t = Create<TBodyThread>(false, [&](TBodyThread*) {
    s.BeginWrite();
    shared = 7;
    s.EndWrite();
  });
  // The other writer must be queued before the promotion starts, or there would be nobody to run
  // in between.
  ASSERT_TRUE(WaitForCount(s, 1));
  EXPECT_EQ(shared, 0);
  EXPECT_FALSE(s.BeginWrite());  // the other writer ran while we waited
  EXPECT_EQ(shared, 7);
  s.BeginRead();  // our reads came back with the write lock; reading more is fine
  s.EndRead();
  s.EndWrite();
  s.EndRead();
  t->WaitFor();
  Free(t);
}

// Both threads hold a read lock when they ask to write, so each would wait forever for the other's
// read to end unless promotion gives its own read up for a while.
TEST(Synchronizer, TwoPromotingReadersDoNotDeadlock) {
  TMultiReadExclusiveWriteSynchronizer s;
  std::atomic<int> granted{0}, untouched{0};
  TSimpleEvent bothRead;
  std::atomic<int> readers{0};
  auto body = [&](TBodyThread*) {
    s.BeginRead();
    // The second thread to arrive sets the event for both, so neither asks to write before the two
    // reads overlap.
    if (++readers == 2) bothRead.SetEvent();
    bothRead.WaitFor(5000);
    if (s.BeginWrite()) ++untouched;
    ++granted;
    // The write lock is held whatever BeginWrite answered, so both ends are called in each case,
    // the inner one first.
    s.EndWrite();
    s.EndRead();
  };
  auto* a = Create<TBodyThread>(false, body);
  auto* b = Create<TBodyThread>(false, body);
  a->WaitFor();
  b->WaitFor();
  Free(a);
  Free(b);
  EXPECT_EQ(granted, 2);
  EXPECT_EQ(untouched, 1);  // the second writer learns that the first wrote
  EXPECT_NE(GlobalNameSpace, nullptr);
}
