// HTTP work off the main thread: tasks (fetch an address as XML, download it into a file)
// run on a process-wide pool of at most 10 worker threads, each owning one THTTPClient that
// keeps its connection alive between tasks. Tasks for the same host and port go to the same
// worker. Results and retry decisions reach the main thread through the toolkit's
// synchronize call (the worker waits meanwhile); progress is reported on the worker thread.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "HTTPClient.h"
#include "QzClasses.h"
#include "QzXMLDOM.h"

class THttpTask;
class THttpThreadPool;

// Result statuses.
enum : uint8_t { htSuccess = 1, htFailure = 2, htTimeout = 3 };

// The done callback may change the status; answering 2 asks for another attempt.
using THttpDoneEvent = TEvent<void(THttpTask* Task, uint8_t& Status)>;
using THttpXMLResultEvent = TEvent<void(THttpTask* Task, uint8_t Status, IXMLDocument* Document)>;
using THttpFileResultEvent =
    TEvent<void(THttpTask* Task, uint8_t Status, const UnicodeString& FileName)>;

// Callback identity: two references are equal when one has no code and their objects are
// equal, or when their codes are equal and, if both have an object, the objects too. A
// reference with an object and no code so stands for every callback of that object.
bool SameCallback(const TMethod& Task, const TMethod& Ref);
// The reference for "every callback of Owner".
TMethod OwnerCallback(TObject* Owner);

class THttpTask : public TObject {
  RW_CLASS(THttpTask, TObject)
public:
  THttpTask(const UnicodeString& Address, const UnicodeString& Post, TStream* Stream,
            const UnicodeString& FileName);
  ~THttpTask() override;

  // Runs the transfer on Client (worker thread); the done callback may ask for repeats.
  virtual bool Execute(THTTPClient* Client);
  virtual bool Matches(const TMethod& Callback);

  const UnicodeString& Address() const { return FAddress; }
  const UnicodeString& Post() const { return FPost; }
  TStream* Stream() const { return FStream; }
  const UnicodeString& FileName() const { return FFileName; }
  bool Cancelled() const { return FCancelled; }
  void Cancel() { FCancelled = true; }
  THTTPClient* Client() const { return FClient; }

  THttpProgressEvent OnProgress;
  THttpDoneEvent OnDone;
  // The client's MaxBodySize while the task runs (0: no limit).
  int MaxBodySize = 0;

protected:
  UnicodeString FAddress;
  UnicodeString FPost;
  bool FOwnsStream = false;
  TStream* FStream = nullptr;
  UnicodeString FFileName;
  std::atomic<bool> FCancelled{false};
  uint8_t FStatus = 0;
  THTTPClient* FClient = nullptr;
};

class THttpGetXMLTask : public THttpTask {
  RW_CLASS(THttpGetXMLTask, THttpTask)
public:
  THttpGetXMLTask(const UnicodeString& Address, const UnicodeString& Post);
  bool Execute(THTTPClient* Client) override;
  bool Matches(const TMethod& Callback) override;
  THttpXMLResultEvent OnResult;
  uint8_t Status() const { return FXMLStatus; }

private:
  XMLRef<IXMLDocument> FDocument;
  uint8_t FXMLStatus = 0;
};

class THttpGetFileTask : public THttpTask {
  RW_CLASS(THttpGetFileTask, THttpTask)
public:
  THttpGetFileTask(const UnicodeString& Address, const UnicodeString& Post,
                   const UnicodeString& FileName);
  bool Execute(THTTPClient* Client) override;
  bool Matches(const TMethod& Callback) override;
  THttpFileResultEvent OnResult;
  uint8_t Status() const { return FFileStatus; }
  // Streams the body into FileName + ".part" and moves it to FileName only when complete,
  // so a cut or cancelled transfer never leaves a file under the final name; the cache
  // rule of DownloadToFile does not apply then.
  bool ViaPartFile = false;

private:
  bool ExecuteViaPartFile(THTTPClient* Client);
  uint8_t FFileStatus = 0;
};

class THttpWorkerThread : public TQzThread {
  RW_CLASS(THttpWorkerThread, TQzThread)
public:
  // Created suspended for Host and Port; frees itself when its thread ends.
  void Init(THttpThreadPool* Pool, const UnicodeString& Host, const UnicodeString& Port);

  // Queues the task; with Wake (and no cancel examining the worker) starts or wakes it.
  void AddTask(THttpTask* Task, bool Wake);
  void CancelTasks(const TMethod& Callback);
  bool Matches(const UnicodeString& Host, const UnicodeString& Port);
  bool Waiting() const { return FWaiting; }
  void Wake();
  THTTPClient* Client() const { return FClient; }
  // Tasks still queued on the worker, handed back when it ends.
  std::vector<THttpTask*> TakeQueuedTasks();

  static constexpr DWORD kIdleLimit = 30000;

protected:
  void Execute() override;
  void Destroy() override;

private:
  THttpTask* TakeNext(bool& Shared);
  void RunTask(THttpTask* Task);

  THttpThreadPool* FPool = nullptr;
  THTTPClient* FClient = nullptr;
  TThreadedQueue* FTasks = nullptr;
  TSimpleEvent* FEvent = nullptr;
  // Guards FRunning, FHost and FPort: a cancel on the main thread examines the running task
  // while the worker may be finishing it; the worker frees a task only after clearing
  // FRunning under this lock.
  std::mutex FLock;
  THttpTask* FRunning = nullptr;
  UnicodeString FHost;
  UnicodeString FPort;
  std::atomic<bool> FPaused{false};
  std::atomic<bool> FWaiting{false};
};

class THttpThreadPool : public TObject {
  RW_CLASS(THttpThreadPool, TObject)
public:
  THttpThreadPool() = default;
  ~THttpThreadPool() override;

  // Places the task (the pool or a worker owns it from now on); always true.
  bool AddTask(THttpTask* Task, bool Wake);
  // Frees every queued task that matches and cancels a running one (its callbacks no longer
  // run, its connection is closed). Main thread.
  void CancelTasks(const TMethod& Callback);
  void CancelByOwner(TObject* Owner);
  int WorkerCount();
  // Workers whose client is in a transfer now (for diagnostics and tests).
  int BusyWorkers();
  // Frees every worker (waits for each).
  void ClearWorkers();
  // A task from the shared queue, or null (worker threads).
  THttpTask* TakeShared();
  bool HasShared();

  static constexpr int kWorkerLimit = 10;

private:
  // OnTerminate of a worker (main thread).
  void WorkerTerminated(TObject* Sender);

  TThreadedQueue FQueue;
  std::vector<THttpWorkerThread*> FWorkers;
  // Guards FWorkers while searching, counting, cancelling and clearing; the list itself is
  // changed on the main thread only.
  TCriticalSection FLock;
};

// The pool of the process, created on first use; FreeHttpThreadPool (registered as an exit
// procedure) frees queued tasks, stops the workers and then releases SSL.dll.
THttpThreadPool* GetHttpThreadPool();
void FreeHttpThreadPool();
