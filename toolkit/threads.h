// Threads and synchronisation in the platform's shape.
//
// TThread: derive, override Execute, make it with Create<TMyThread>(CreateSuspended) and end
// it with Free (which terminates it, starts it if it never ran, and waits). The thread
// starts once construction is complete (AfterConstruction), unless created suspended.
// Execute's exceptions are kept in FatalException; DoTerminate runs OnTerminate on the main
// thread through Synchronize; FreeOnTerminate is read after DoTerminate, so OnTerminate may
// still change it.
//
// Hand-over to the main thread: Synchronize(method) queues the call and waits until the main
// thread ran it (an exception it raises is raised again in the calling thread); Queue does
// not wait. The main thread runs the calls in CheckSynchronize, which the application calls
// when idle and when WakeMainThread (set by the application) is signalled. On the main
// thread both run the method directly. A main-thread WaitFor keeps running these calls while
// it waits, so a thread that synchronizes while it is waited for does not deadlock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "events.h"
#include "system.h"
#include "typinfo.h"

RW_EXCEPTION(EThread, Exception);

// A call handed to the main thread.
using TThreadProcedure = std::function<void()>;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread : public TObject {
  RW_CLASS(TThread, TObject)
public:
  // The platform constructor: the system thread is made suspended here; overrides call
  // inherited::Init(CreateSuspended) first. Raises EThread "Thread creation error: %s".
  // Threads with constructor parameters of their own hide it on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
  virtual void Init(bool CreateSuspended = false);
#pragma GCC diagnostic pop
  void AfterConstruction() override;

  // Starts a thread created suspended (or resumes a suspended one).
  void Start();
  void Resume();
  void Suspend();
  // Asks Execute to stop: sets Terminated, which Execute polls.
  void Terminate();
  // Waits until the thread ended and answers its exit code (ReturnValue). On the main
  // thread, runs pending Synchronize and Queue calls meanwhile.
  uint32_t WaitFor();

  bool FreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool v) { FFreeOnTerminate = v; }
  bool Finished() const { return FFinished; }
  bool Suspended() const { return FSuspended; }
  HANDLE Handle() const { return FHandle; }
  uint32_t ThreadID() const { return FThreadID; }
  // The exception that escaped Execute (or DoTerminate), null when none did.
  std::exception_ptr FatalException() const { return FFatalException; }
  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority p);
  const TNotifyEvent& OnTerminate() const { return FOnTerminate; }
  void SetOnTerminate(const TNotifyEvent& e) { FOnTerminate = e; }
  bool Terminated() const { return FTerminated; }
  int ReturnValue() const { return FReturnValue; }

  // Calls made by any thread (AThread may be null, e.g. for threads not made here).
  static void Synchronize(TThread* AThread, TThreadProcedure Method);
  static void Queue(TThread* AThread, TThreadProcedure Method);
  // Drops the queued (not yet run) Queue calls of AThread.
  static void RemoveQueuedEvents(TThread* AThread);

protected:
  virtual void Execute() = 0;
  // Runs OnTerminate through Synchronize.
  virtual void DoTerminate();
  void Destroy() override;

  void Synchronize(TThreadProcedure Method) { Synchronize(this, std::move(Method)); }
  // Synchronize(&TMyThread::UpdateView): a method of this thread object.
  template <class C>
  void Synchronize(void (C::*Method)()) {
    C* self = static_cast<C*>(this);
    Synchronize(this, [self, Method] { (self->*Method)(); });
  }
  void Queue(TThreadProcedure Method) { Queue(this, std::move(Method)); }
  template <class C>
  void Queue(void (C::*Method)()) {
    C* self = static_cast<C*>(this);
    Queue(this, [self, Method] { (self->*Method)(); });
  }
  void SetReturnValue(int v) { FReturnValue = v; }

private:
  static unsigned __stdcall ThreadProc(void* param) noexcept;

  HANDLE FHandle = nullptr;
  uint32_t FThreadID = 0;
  bool FCreateSuspended = false;
  std::atomic<bool> FSuspended{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FFreeOnTerminate{false};
  int FReturnValue = 0;
  std::exception_ptr FFatalException;
  TNotifyEvent FOnTerminate;
};

// Runs the pending Synchronize and Queue calls on the main thread (else EThread). With a
// timeout, first waits up to that long for a call to arrive. Answers whether any ran. An
// exception of a Queue call goes on to the caller (the rest stay pending); one of a
// Synchronize call goes back to the thread that waits for it.
bool CheckSynchronize(int Timeout = 0);
// The manual-reset event set whenever a call is queued for the main thread, and when a
// thread ends.
HANDLE SyncEvent();
// Called (from the queuing thread) after a call was queued for the main thread; the
// application sets it to wake its message loop.
extern TNotifyEvent WakeMainThread;

// ---------------------------------------------------------------------------------------
class TSynchroObject : public TObject {
  RW_CLASS(TSynchroObject, TObject)
public:
  virtual void Acquire() {}
  virtual void Release() {}
};

// A re-entrant lock (a Windows critical section).
class TCriticalSection : public TSynchroObject {
  RW_CLASS(TCriticalSection, TSynchroObject)
public:
  TCriticalSection();
  ~TCriticalSection() override;
  void Acquire() override { Enter(); }
  void Release() override { Leave(); }
  void Enter();
  void Leave();
  bool TryEnter();

private:
  CRITICAL_SECTION FSection;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A Windows event (manual reset and not signalled unless asked otherwise).
class TSimpleEvent : public TSynchroObject {
  RW_CLASS(TSimpleEvent, TSynchroObject)
public:
  explicit TSimpleEvent(bool ManualReset = true, bool InitialState = false);
  ~TSimpleEvent() override;
  void SetEvent();
  void ResetEvent();
  TWaitResult WaitFor(uint32_t Timeout = INFINITE);
  HANDLE Handle() const { return FHandle; }
  // The system's last error after a wrError.
  uint32_t LastError() const { return FLastError; }

private:
  HANDLE FHandle = nullptr;
  uint32_t FLastError = 0;
};

// Many readers or one writer. Re-entrant per thread for both; the writer may also read. A
// reader that asks to write is promoted: it gives up its reads, waits for the write lock and
// gets its reads back. BeginWrite answers false when another thread wrote between the call
// and the grant (so what the caller read before may be stale), true otherwise. Waiting
// writers keep new readers out, but never a thread that already reads. Writers get the lock
// in the order they asked for it.
class TMultiReadExclusiveWriteSynchronizer : public TObject {
  RW_CLASS(TMultiReadExclusiveWriteSynchronizer, TObject)
public:
  TMultiReadExclusiveWriteSynchronizer() = default;
  void BeginRead();
  void EndRead();
  bool BeginWrite();
  void EndWrite();
  // Grows by one with every write lock granted.
  uint32_t RevisionLevel() const { return FRevision; }
  // Threads waiting for the write lock now (for diagnostics and tests).
  int WaitingWriters();

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::unordered_map<uint32_t, int> FReads;  // thread id -> its read depth
  int FReaders = 0;           // threads that read and do not write
  uint32_t FWriter = 0;       // thread id of the writer, 0 when none
  int FWriteDepth = 0;
  int FWaitingWriters = 0;
  uint32_t FNextTicket = 0;  // writers' turns, first come first served
  uint32_t FServing = 0;
  std::atomic<uint32_t> FRevision{0};
};

// The lock around the global name space of component streaming (class registry, loading).
extern TMultiReadExclusiveWriteSynchronizer* const GlobalNameSpace;
