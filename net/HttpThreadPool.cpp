#include "HttpThreadPool.h"

#include <cstring>
#include <memory>

#include "SSLInterface.h"
#include "WideFileUtils.h"

RW_REGISTER(THttpTask) {}
RW_REGISTER(THttpGetFileTask) {}
RW_REGISTER(THttpGetXMLTask) {}
RW_REGISTER(THttpThreadPool) {}

namespace {

bool HasCode(const TMethod& m) { return m.Thunk != nullptr; }

// Host and port a task's address is for; an address that is no URL gives empty texts.
void TaskTarget(const UnicodeString& Address, UnicodeString& Host, UnicodeString& Port) {
  UnicodeString hostPort, path;
  if (!SplitURL(Address, hostPort, path, Host, Port)) {
    Host.clear();
    Port.clear();
  }
  if (Port.empty()) Port = L"80";
}

// Runs on the main thread and waits; an exception raised there comes back here.
template <class F>
void OnMainThread(F&& f) {
  TThread::Synchronize(nullptr, TThreadProcedure(std::forward<F>(f)));
}

void FreeTask(void* p) { delete static_cast<THttpTask*>(p); }

// Removes and frees every queued task that matches.
void CancelQueued(TThreadedQueue& Queue, const TMethod& Callback) {
  TList* list = Queue.LockList();
  auto restoreState = ScopeExit([&] { Queue.UnlockList(); });
  for (int i = list->Count() - 1; i >= 0; --i) {
    auto* task = static_cast<THttpTask*>(list->Items(i));
    if (task->Matches(Callback)) {
      list->Delete(i);
      FreeTask(task);
    }
  }
}

THttpTask* PopOrNull(TThreadedQueue& Queue) {
  TList* list = Queue.LockList();
  THttpTask* task = nullptr;
  if (list->Count() > 0) {
    task = static_cast<THttpTask*>(list->Items(list->Count() - 1));
    list->Delete(list->Count() - 1);
  }
  Queue.UnlockList();
  return task;
}

// A reply that is no XML may still leave text nodes in the document; only an element makes
// it one.
bool HasElement(IXMLDocument* Doc) {
  XMLRef<IXMLNodeList> children = Doc->GetChildNodes();
  if (!children) return false;
  for (int i = 0; i < children->GetCount(); ++i) {
    XMLRef<IXMLNode> n = children->GetItem(i);
    if (n && n->GetNodeType() == 1) return true;
  }
  return false;
}

std::unique_ptr<THttpThreadPool>& PoolHolder() {
  static std::unique_ptr<THttpThreadPool> pool;
  return pool;
}

}  // namespace

bool SameCallback(const TMethod& Task, const TMethod& Ref) {
  // An unassigned callback of a task stands for nothing.
  if (!HasCode(Task) && !Task.Data) return false;
  if (!HasCode(Task) || !HasCode(Ref)) return Task.Data == Ref.Data;
  if (Task.Thunk != Ref.Thunk || std::memcmp(Task.Code, Ref.Code, sizeof Task.Code) != 0)
    return false;
  return !Task.Data || !Ref.Data || Task.Data == Ref.Data;
}

TMethod OwnerCallback(TObject* Owner) {
  TMethod m;
  m.Data = Owner;
  return m;
}

// ---------------------------------------------------------------------------------------
// Tasks

THttpTask::THttpTask(const UnicodeString& Address, const UnicodeString& Post, TStream* Stream,
                     const UnicodeString& FileName)
    : FAddress(Address), FPost(Post), FOwnsStream(Stream == nullptr), FStream(Stream),
      FFileName(FileName) {}

THttpTask::~THttpTask() {
  if (FOwnsStream) delete FStream;
}

bool THttpTask::Execute(THTTPClient* Client) {
  FClient = Client;
  struct Restore {
    THTTPClient* c;
    THttpProgressEvent saved;
    int savedLimit;
    ~Restore() {
      c->OnProgress = saved;
      c->MaxBodySize = savedLimit;
    }
  } restore{Client, Client->OnProgress, Client->MaxBodySize};
  Client->MaxBodySize = MaxBodySize;
  bool result = false;
  do {
    Client->OnProgress = OnProgress;
    if (FStream)
      result = Client->RequestToStream(FAddress, FPost, 0, 0, false, 0, FStream);
    else if (!FFileName.empty())
      result = Client->DownloadToFile(FAddress, FPost, 0, 0, false, true, true, FFileName);
    else
      result = false;
    FStatus = result ? 0 : 1;
    if (OnDone && !FCancelled) {
      uint8_t status = FStatus;
      OnMainThread([this, &status] {
        if (!FCancelled) OnDone(this, status);
      });
      FStatus = status;
    }
    if (FStatus == 2 && FStream && !FCancelled) {
      // A new attempt starts with an empty target.
      FStream->SetSize(static_cast<int64_t>(0));
      FStream->SetPosition(0);
    }
  } while (FStatus == 2 && !FCancelled);
  return result;
}

bool THttpTask::Matches(const TMethod& Callback) {
  return SameCallback(OnDone.Method(), Callback) || SameCallback(OnProgress.Method(), Callback);
}

THttpGetXMLTask::THttpGetXMLTask(const UnicodeString& Address, const UnicodeString& Post)
    : THttpTask(Address, Post, nullptr, L"") {}

bool THttpGetXMLTask::Execute(THTTPClient* Client) {
  if (!FStream) {
    FStream = new TAnsiStringStream();
    FOwnsStream = true;
  }
  bool ok = THttpTask::Execute(Client);
  FXMLStatus = ok ? htSuccess : Client->State() == hsTimedOut ? htTimeout : htFailure;
  if (OnResult && !FCancelled) {
    FDocument = nullptr;
    if (FXMLStatus == htSuccess) {
      std::string text;
      if (auto* s = dynamic_cast<TAnsiStringStream*>(FStream)) {
        text = s->DataString();
      } else {
        text.resize(static_cast<size_t>(FStream->Size()));
        FStream->SetPosition(0);
        if (!text.empty()) FStream->ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
      }
      try {
        FDocument = AdoptXMLDocument(XMLDocumentFromUTF8(text));
      } catch (...) {
        // A reply that does not parse is a failed fetch, not the end of the worker.
        FDocument = nullptr;
      }
      if (!FDocument || FDocument->IsEmpty() || !HasElement(FDocument.get()))
        FXMLStatus = htFailure;
    }
    OnMainThread([this] {
      if (!FCancelled)
        OnResult(this, FXMLStatus, FXMLStatus == htSuccess ? FDocument.get() : nullptr);
    });
  }
  return ok;
}

bool THttpGetXMLTask::Matches(const TMethod& Callback) {
  return THttpTask::Matches(Callback) || SameCallback(OnResult.Method(), Callback);
}

THttpGetFileTask::THttpGetFileTask(const UnicodeString& Address, const UnicodeString& Post,
                                   const UnicodeString& FileName)
    : THttpTask(Address, Post, nullptr, FileName) {
  FOwnsStream = false;
}

bool THttpGetFileTask::ExecuteViaPartFile(THTTPClient* Client) {
  UnicodeString part = FFileName + L".part";
  WideDeleteFile(part);
  bool ok = false;
  {
    std::unique_ptr<TFileStream> file;
    try {
      file = std::make_unique<TFileStream>(part, fmCreate);
    } catch (const EFCreateError&) {
      return false;
    }
    FStream = file.get();
    auto detach = ScopeExit([this] { FStream = nullptr; });
    ok = THttpTask::Execute(Client);
  }
  ok = ok && !FCancelled && MoveFileExW(part.c_str(), FFileName.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (!ok) WideDeleteFile(part);
  return ok;
}

bool THttpGetFileTask::Execute(THTTPClient* Client) {
  bool ok = !FFileName.empty() && (ViaPartFile ? ExecuteViaPartFile(Client) : THttpTask::Execute(Client));
  FFileStatus = ok ? htSuccess : Client->State() == hsTimedOut ? htTimeout : htFailure;
  if (OnResult && !FCancelled) {
    OnMainThread([this] {
      if (!FCancelled) OnResult(this, FFileStatus, FFileName);
    });
  }
  return ok;
}

bool THttpGetFileTask::Matches(const TMethod& Callback) {
  return THttpTask::Matches(Callback) || SameCallback(OnResult.Method(), Callback);
}

// ---------------------------------------------------------------------------------------
// THttpWorkerThread

RW_REGISTER(THttpWorkerThread) {}

void THttpWorkerThread::Init(THttpThreadPool* Pool, const UnicodeString& Host,
                             const UnicodeString& Port) {
  FPool = Pool;
  FHost = Host;
  FPort = Port;
  FClient = new THTTPClient();
  FClient->KeepAlive = true;
  FClient->Timeout = 20000;
  FClient->AcceptEncoding = true;
  FTasks = new TThreadedQueue();
  FEvent = new TSimpleEvent(true, false);
  inherited::Init(true);
  SetFreeOnTerminate(true);
}

void THttpWorkerThread::Destroy() {
  // Freed by its owner (the pool): no longer frees itself, released from any pause, told to
  // end and woken; the thread is waited for before its parts go.
  SetFreeOnTerminate(false);
  FPaused = false;
  Terminate();
  {
    // The pool goes (at the end of the program, say): the running task's callbacks would
    // reach owners that may be gone already.
    std::lock_guard<std::mutex> lock(FLock);
    if (FRunning) FRunning->Cancel();
  }
  if (FTasks) {
    for (THttpTask* t : TakeQueuedTasks()) FreeTask(t);
  }
  if (FClient) FClient->CloseConnection();
  if (FEvent) FEvent->SetEvent();
  inherited::Destroy();
  delete FEvent;
  FEvent = nullptr;
  delete FTasks;
  FTasks = nullptr;
  delete FClient;
  FClient = nullptr;
}

void THttpWorkerThread::Wake() {
  if (Suspended())
    Start();
  else
    FEvent->SetEvent();
}

void THttpWorkerThread::AddTask(THttpTask* Task, bool Wake) {
  FTasks->Push(Task);
  // The event is set even when the worker is not waiting yet: it may be just about to.
  if (Wake && !FPaused) this->Wake();
}

std::vector<THttpTask*> THttpWorkerThread::TakeQueuedTasks() {
  std::vector<THttpTask*> out;
  TList* list = FTasks->LockList();
  for (int i = list->Count() - 1; i >= 0; --i) out.push_back(static_cast<THttpTask*>(list->Items(i)));
  list->Clear();
  FTasks->UnlockList();
  return out;
}

bool THttpWorkerThread::Matches(const UnicodeString& Host, const UnicodeString& Port) {
  bool connected = FClient->Connection().Active();
  std::lock_guard<std::mutex> lock(FLock);
  // A worker still connecting for its running task is as busy as a connected one.
  if (FTasks->Count() == 0 && !connected && !FRunning) return true;
  return SameText(FHost, Host) && SameText(FPort, Port);
}

void THttpWorkerThread::CancelTasks(const TMethod& Callback) {
  FPaused = true;
  FEvent->ResetEvent();
  CancelQueued(*FTasks, Callback);
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FRunning && FRunning->Matches(Callback)) {
      TList* list = FTasks->LockList();
      if (list->Count() > 0) {
        TaskTarget(static_cast<THttpTask*>(list->Items(list->Count() - 1))->Address(), FHost,
                   FPort);
      }
      FTasks->UnlockList();
      FRunning->Cancel();
      // The blocked transfer fails at once; the worker closes the socket itself.
      FClient->CloseConnection();
    }
  }
  FPaused = false;
  Wake();
}

THttpTask* THttpWorkerThread::TakeNext(bool& Shared) {
  // Taken and noted as running in one step, so that Matches never sees the worker between
  // the two as idle.
  std::lock_guard<std::mutex> lock(FLock);
  THttpTask* task = PopOrNull(*FTasks);
  Shared = false;
  if (!task) {
    task = FPool->TakeShared();
    Shared = task != nullptr;
  }
  if (task) {
    FRunning = task;
    TaskTarget(task->Address(), FHost, FPort);
  }
  return task;
}

void THttpWorkerThread::RunTask(THttpTask* Task) {
  struct Forget {
    THttpWorkerThread* w;
    THttpTask* t;
    ~Forget() {
      {
        std::lock_guard<std::mutex> lock(w->FLock);
        w->FRunning = nullptr;
      }
      FreeTask(t);
    }
  } forget{this, Task};
  Task->Execute(FClient);
}

void THttpWorkerThread::Execute() {
  try {
    while (!Terminated()) {
      bool shared = false;
      THttpTask* task = TakeNext(shared);
      if (task) {
        RunTask(task);
        while (FPaused && !Terminated()) Sleep(10);
        if (!shared) continue;
      }
      if (Terminated() || FTasks->Count() > 0) continue;
      FWaiting = true;
      DWORD a = static_cast<DWORD>(FClient->KeepAliveSecondsLeft()) * 1000;
      DWORD c = a < kIdleLimit ? kIdleLimit - a : 0;
      if (a > 0) {
        if (FEvent->WaitFor(a) == wrSignaled)
          c = 0;
        else
          FClient->CloseConnection();
      }
      if (c > 0 && FEvent->WaitFor(c) != wrSignaled && FTasks->Count() == 0 &&
          !FPool->HasShared())
        Terminate();
      FEvent->ResetEvent();
      FWaiting = false;
    }
  } catch (...) {
    FWaiting = false;
    HandleThreadException(this);
  }
  FClient->CloseConnection();
}

// ---------------------------------------------------------------------------------------
// THttpThreadPool

THttpThreadPool::~THttpThreadPool() {
  while (FQueue.Count() > 0) FreeTask(FQueue.Pop());
  ClearWorkers();
}

bool THttpThreadPool::AddTask(THttpTask* Task, bool Wake) {
  UnicodeString host, port;
  TaskTarget(Task->Address(), host, port);
  FLock.Enter();
  {
    auto restoreState = ScopeExit([&] { FLock.Leave(); });
    for (THttpWorkerThread* w : FWorkers) {
      if (w->Matches(host, port)) {
        w->AddTask(Task, Wake);
        FLock.Leave();
        return true;
      }
    }
    if (static_cast<int>(FWorkers.size()) < kWorkerLimit) {
      THttpWorkerThread* w = Create<THttpWorkerThread>(this, host, port);
      w->SetOnTerminate(Bind(this, &THttpThreadPool::WorkerTerminated));
      FWorkers.push_back(w);
      w->AddTask(Task, true);
      FLock.Leave();
      return true;
    }
    FQueue.Push(Task);
    // An idle worker would otherwise sit out its keep-alive time while the task waits.
    for (THttpWorkerThread* w : FWorkers) {
      if (w->Waiting()) {
        w->Wake();
        break;
      }
    }
  }
  return true;
}

THttpTask* THttpThreadPool::TakeShared() { return PopOrNull(FQueue); }

bool THttpThreadPool::HasShared() { return FQueue.Count() > 0; }

void THttpThreadPool::CancelTasks(const TMethod& Callback) {
  if (!Callback.Thunk && !Callback.Data) return;
  FLock.Enter();
  auto restoreState = ScopeExit([&] { FLock.Leave(); });
  CancelQueued(FQueue, Callback);
  for (THttpWorkerThread* w : FWorkers) w->CancelTasks(Callback);
}

void THttpThreadPool::CancelByOwner(TObject* Owner) { CancelTasks(OwnerCallback(Owner)); }

int THttpThreadPool::WorkerCount() {
  FLock.Enter();
  int n = static_cast<int>(FWorkers.size());
  FLock.Leave();
  return n;
}

int THttpThreadPool::BusyWorkers() {
  FLock.Enter();
  int n = 0;
  for (THttpWorkerThread* w : FWorkers)
    if (w->Client() && w->Client()->State() == hsBusy) ++n;
  FLock.Leave();
  return n;
}

void THttpThreadPool::ClearWorkers() {
  FLock.Enter();
  std::vector<THttpWorkerThread*> workers;
  workers.swap(FWorkers);
  FLock.Leave();
  for (THttpWorkerThread* w : workers) {
    w->SetOnTerminate(nullptr);
    Free(w);
  }
}

void THttpThreadPool::WorkerTerminated(TObject* Sender) {
  auto* w = static_cast<THttpWorkerThread*>(Sender);
  std::vector<THttpTask*> orphans;
  FLock.Enter();
  for (size_t i = 0; i < FWorkers.size(); ++i) {
    if (FWorkers[i] == w) {
      FWorkers.erase(FWorkers.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  }
  FLock.Leave();
  // Tasks the worker still held (it ended on an exception) and tasks waiting for a free
  // worker are placed again.
  // (The worker frees itself once this returns; freeing it here would wait on the thread
  // that waits for this call.)
  orphans = w->TakeQueuedTasks();
  while (THttpTask* t = TakeShared()) orphans.push_back(t);
  for (THttpTask* t : orphans) AddTask(t, true);
}

namespace {
std::mutex gPoolLock;  // guards the creation of the pool (first use may race)
}

THttpThreadPool* GetHttpThreadPool() {
  std::lock_guard<std::mutex> lock(gPoolLock);
  auto& pool = PoolHolder();
  if (!pool) {
    pool = std::make_unique<THttpThreadPool>();
    AddExitProc(&FreeHttpThreadPool);
  }
  return pool.get();
}

void FreeHttpThreadPool() {
  std::unique_ptr<THttpThreadPool> pool;
  {
    std::lock_guard<std::mutex> lock(gPoolLock);
    pool.swap(PoolHolder());
  }
  pool.reset();
  // Only once every worker has ended may the TLS library go.
  UnloadSSLInterface();
}
