#include "threads.h"

#include <process.h>

#include <deque>

#include "consts.h"

RW_REGISTER(TSynchroObject) {}
RW_REGISTER(TCriticalSection) {}
RW_REGISTER(TSimpleEvent) {}
RW_REGISTER(TMultiReadExclusiveWriteSynchronizer) {}

RW_REGISTER(TThread) {}

// ---------------------------------------------------------------------------------------
// Calls handed to the main thread. One list, guarded by one mutex; a Synchronize entry lives
// on the waiting thread's stack, a Queue entry on the heap.
//
// The shared objects are made once and never destroyed: a worker ending while the program
// exits (a unit finalisation frees it from an exit handler) must neither find them gone nor
// register a destructor with the runtime, whose exit lock the main thread then holds.
namespace {

struct TSyncEntry {
  TThread* Thread = nullptr;
  TThreadProcedure Method;
  bool Queued = false;
  bool Done = false;  // guarded by SyncLock
  std::exception_ptr Error;
};

std::mutex& SyncLock() {
  static std::mutex& m = *new std::mutex;
  return m;
}

std::condition_variable& SyncDone() {
  static std::condition_variable& cv = *new std::condition_variable;
  return cv;
}

std::deque<TSyncEntry*>& SyncList() {
  static std::deque<TSyncEntry*>& list = *new std::deque<TSyncEntry*>;
  return list;
}

void SignalSyncEvent() { SetEvent(SyncEvent()); }

void CheckThreadError(bool ok) {
  if (!ok) {
    DWORD e = GetLastError();
    throw EThread(SThreadError, {SysErrorMessage(e), (int)e});
  }
}

void AddSyncEntry(TSyncEntry* e) {
  {
    std::lock_guard<std::mutex> g(SyncLock());
    SyncList().push_back(e);
  }
  SignalSyncEvent();
  if (WakeMainThread) WakeMainThread(e->Thread);
}

}  // namespace

TNotifyEvent WakeMainThread;

HANDLE SyncEvent() {
  static HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return h;
}

namespace {

// Errors of Queue calls that ran inside a main-thread WaitFor. They belong to whoever runs
// CheckSynchronize (the application's idle loop and its handler), not to the code that
// waited, which is often a Destroy that must not raise. Guarded by SyncLock.
std::deque<std::exception_ptr>& KeptQueueErrors() {
  static std::deque<std::exception_ptr>& kept = *new std::deque<std::exception_ptr>;
  return kept;
}

// Runs the pending calls. A Queue call's exception goes on to the caller (the rest stay
// pending), or is kept for the next CheckSynchronize when KeepQueueErrors.
bool RunSyncCalls(bool KeepQueueErrors) {
  ResetEvent(SyncEvent());
  bool any = false;
  while (true) {
    TSyncEntry* e;
    {
      std::lock_guard<std::mutex> g(SyncLock());
      if (SyncList().empty()) break;
      e = SyncList().front();
      SyncList().pop_front();
    }
    any = true;
    if (e->Queued) {
      // The entry is ours now.
      std::unique_ptr<TSyncEntry> owned(e);
      if (!KeepQueueErrors) {
        owned->Method();
        continue;
      }
      try {
        owned->Method();
      } catch (...) {
        {
          std::lock_guard<std::mutex> g(SyncLock());
          KeptQueueErrors().push_back(std::current_exception());
        }
        SignalSyncEvent();  // the next CheckSynchronize raises it
      }
    } else {
      try {
        e->Method();
      } catch (...) {
        e->Error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> g(SyncLock());
        e->Done = true;
      }
      SyncDone().notify_all();
    }
  }
  return any;
}

}  // namespace

int PendingSynchronizeCalls() {
  std::lock_guard<std::mutex> g(SyncLock());
  int n = 0;
  for (const TSyncEntry* e : SyncList())
    if (!e->Queued) ++n;
  return n;
}

bool CheckSynchronize(int Timeout) {
  if (GetCurrentThreadId() != MainThreadID) throw EThread(SCheckSynchronizeError, {(unsigned)GetCurrentThreadId()});
  if (Timeout > 0) WaitForSingleObject(SyncEvent(), (DWORD)Timeout);
  std::exception_ptr kept;
  {
    std::lock_guard<std::mutex> g(SyncLock());
    if (!KeptQueueErrors().empty()) {
      kept = KeptQueueErrors().front();
      KeptQueueErrors().pop_front();
    }
  }
  if (kept) {
    SignalSyncEvent();  // what is still pending runs at the next call
    std::rethrow_exception(kept);
  }
  return RunSyncCalls(false);
}

void TThread::Synchronize(TThread* AThread, TThreadProcedure Method) {
  if (GetCurrentThreadId() == MainThreadID) {
    Method();
    return;
  }
  TSyncEntry e;
  e.Thread = AThread;
  e.Method = std::move(Method);
  AddSyncEntry(&e);
  {
    std::unique_lock<std::mutex> g(SyncLock());
    SyncDone().wait(g, [&] { return e.Done; });
  }
  if (e.Error) std::rethrow_exception(e.Error);
}

void TThread::Queue(TThread* AThread, TThreadProcedure Method) {
  if (GetCurrentThreadId() == MainThreadID) {
    Method();
    return;
  }
  auto e = std::make_unique<TSyncEntry>();
  e->Thread = AThread;
  e->Method = std::move(Method);
  e->Queued = true;
  AddSyncEntry(e.release());
}

void TThread::RemoveQueuedEvents(TThread* AThread) {
  std::vector<TSyncEntry*> drop;
  {
    std::lock_guard<std::mutex> g(SyncLock());
    auto& list = SyncList();
    for (auto it = list.begin(); it != list.end();) {
      if ((*it)->Queued && (*it)->Thread == AThread) {
        drop.push_back(*it);
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (TSyncEntry* e : drop) delete e;
}

// ---------------------------------------------------------------------------------------
// TThread

void TThread::Init(bool CreateSuspended) {
  inherited::Init();
  FCreateSuspended = CreateSuspended;
  FSuspended = true;
  unsigned id = 0;
  FHandle = (HANDLE)_beginthreadex(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &id);
  if (!FHandle) {
    FSuspended = false;
    DWORD e = GetLastError();
    throw EThread(SThreadCreateError, {SysErrorMessage(e)});
  }
  FThreadID = id;
}

void TThread::AfterConstruction() {
  inherited::AfterConstruction();
  if (!FCreateSuspended) Resume();
}

unsigned __stdcall TThread::ThreadProc(void* param) noexcept {
  SetExtendedPrecision();
  auto* t = static_cast<TThread*>(param);
  try {
    if (!t->FTerminated) t->Execute();
  } catch (...) {
    t->FFatalException = std::current_exception();
  }
  unsigned result = (unsigned)t->FReturnValue;
  try {
    t->DoTerminate();
  } catch (...) {
    if (!t->FFatalException) t->FFatalException = std::current_exception();
  }
  bool freeThread = t->FFreeOnTerminate;  // read after DoTerminate: OnTerminate may change it
  t->FFinished = true;
  SignalSyncEvent();
  if (freeThread) {
    try {
      TObject::Free(t);
    } catch (...) {
    }
  }
  return result;
}

void TThread::DoTerminate() {
  if (FOnTerminate) Synchronize(this, [this] { FOnTerminate(this); });
}

void TThread::Destroy() {
  if (FHandle && !FFinished) {
    Terminate();
    if (FSuspended) {
      // Never started, or suspended: it must run to its end before it can be freed.
      while (FSuspended) Resume();
    }
    WaitFor();
  }
  if (FHandle) {
    CloseHandle(FHandle);
    FHandle = nullptr;
  }
  RemoveQueuedEvents(this);
  inherited::Destroy();
}

void TThread::Start() { Resume(); }

void TThread::Resume() {
  DWORD count = ResumeThread(FHandle);
  CheckThreadError(count != (DWORD)-1);
  if (count <= 1) FSuspended = false;
}

void TThread::Suspend() {
  bool old = FSuspended;
  FSuspended = true;
  if (SuspendThread(FHandle) == (DWORD)-1) {
    FSuspended = old;
    CheckThreadError(false);
  }
}

void TThread::Terminate() { FTerminated = true; }

uint32_t TThread::WaitFor() {
  HANDLE h[2] = {FHandle, SyncEvent()};
  if (GetCurrentThreadId() == MainThreadID) {
    DWORD r = 0;
    do {
      // A thread that sends a message to a main-thread window while we wait must not hang.
      if (r == WAIT_OBJECT_0 + 2) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      }
      r = MsgWaitForMultipleObjects(2, h, FALSE, 1000, QS_SENDMESSAGE);
      CheckThreadError(r != WAIT_FAILED);
      // Queue calls' errors are kept for the next CheckSynchronize: WaitFor runs inside
      // Destroy, which must not raise, and the errors are not the waiter's.
      if (r == WAIT_OBJECT_0 + 1) RunSyncCalls(true);
    } while (r != WAIT_OBJECT_0);
  } else {
    WaitForSingleObject(h[0], INFINITE);
  }
  DWORD code = 0;
  CheckThreadError(GetExitCodeThread(h[0], &code) != 0);
  return code;
}

namespace {
const int kPriorities[] = {THREAD_PRIORITY_IDLE,   THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL,
                           THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                           THREAD_PRIORITY_TIME_CRITICAL};
}

TThreadPriority TThread::Priority() const {
  int p = GetThreadPriority(FHandle);
  for (int i = 0; i < 7; ++i)
    if (kPriorities[i] == p) return (TThreadPriority)i;
  return tpNormal;
}

void TThread::SetPriority(TThreadPriority p) {
  CheckThreadError(SetThreadPriority(FHandle, kPriorities[p]) != 0);
}

// ---------------------------------------------------------------------------------------
TCriticalSection::TCriticalSection() { InitializeCriticalSection(&FSection); }
TCriticalSection::~TCriticalSection() { DeleteCriticalSection(&FSection); }
void TCriticalSection::Enter() { EnterCriticalSection(&FSection); }
void TCriticalSection::Leave() { LeaveCriticalSection(&FSection); }
bool TCriticalSection::TryEnter() { return TryEnterCriticalSection(&FSection) != 0; }

TSimpleEvent::TSimpleEvent(bool ManualReset, bool InitialState) {
  FHandle = CreateEventW(nullptr, ManualReset, InitialState, nullptr);
  if (!FHandle) RaiseLastOSError();
}

TSimpleEvent::~TSimpleEvent() {
  if (FHandle) CloseHandle(FHandle);
}

void TSimpleEvent::SetEvent() { ::SetEvent(FHandle); }
void TSimpleEvent::ResetEvent() { ::ResetEvent(FHandle); }

TWaitResult TSimpleEvent::WaitFor(uint32_t Timeout) {
  switch (WaitForSingleObject(FHandle, Timeout)) {
    case WAIT_OBJECT_0: return wrSignaled;
    case WAIT_TIMEOUT: return wrTimeout;
    case WAIT_ABANDONED: return wrAbandoned;
    default: FLastError = GetLastError(); return wrError;
  }
}

// ---------------------------------------------------------------------------------------
// TMultiReadExclusiveWriteSynchronizer

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  uint32_t me = GetCurrentThreadId();
  std::unique_lock<std::mutex> g(FLock);
  auto it = FReads.find(me);
  if (FWriter == me || it != FReads.end()) {
    // The writer reads freely; a thread that already reads goes on even past waiting writers,
    // which would otherwise wait for it for ever.
    ++FReads[me];
    return;
  }
  ++FWaitingReaders;
  FChanged.wait(g, [&] { return FWriter == 0 && FWaitingWriters == 0; });
  --FWaitingReaders;
  FReads[me] = 1;
  ++FReaders;
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  uint32_t me = GetCurrentThreadId();
  std::lock_guard<std::mutex> g(FLock);
  auto it = FReads.find(me);
  if (it == FReads.end()) return;  // unbalanced: ignore rather than corrupt the counts
  if (--it->second == 0) {
    FReads.erase(it);
    if (FWriter != me) {
      --FReaders;
      FChanged.notify_all();
    }
  }
}

bool TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  uint32_t me = GetCurrentThreadId();
  std::unique_lock<std::mutex> g(FLock);
  if (FWriter == me) {
    ++FWriteDepth;
    return true;
  }
  uint32_t seen = FRevision;
  // Promotion: give up our reads while we wait, or two promoting readers would wait for
  // each other.
  int myReads = 0;
  auto it = FReads.find(me);
  if (it != FReads.end()) {
    myReads = it->second;
    FReads.erase(it);
    --FReaders;
    FChanged.notify_all();
  }
  // Writers are served in the order they asked.
  uint32_t ticket = FNextTicket++;
  ++FWaitingWriters;
  FChanged.wait(g, [&] { return FWriter == 0 && FReaders == 0 && FServing == ticket; });
  --FWaitingWriters;
  ++FServing;
  FWriter = me;
  FWriteDepth = 1;
  if (myReads) FReads[me] = myReads;  // held inside the write lock; counted again after it
  bool untouched = FRevision == seen;
  ++FRevision;
  return untouched;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  uint32_t me = GetCurrentThreadId();
  std::lock_guard<std::mutex> g(FLock);
  if (FWriter != me) return;
  if (--FWriteDepth > 0) return;
  FWriter = 0;
  if (FReads.count(me)) ++FReaders;  // still reading: an ordinary reader again
  FChanged.notify_all();
}

int TMultiReadExclusiveWriteSynchronizer::WaitingWriters() {
  std::lock_guard<std::mutex> g(FLock);
  return FWaitingWriters;
}

int TMultiReadExclusiveWriteSynchronizer::WaitingReaders() {
  std::lock_guard<std::mutex> g(FLock);
  return FWaitingReaders;
}

TMultiReadExclusiveWriteSynchronizer* const GlobalNameSpace = new TMultiReadExclusiveWriteSynchronizer;
