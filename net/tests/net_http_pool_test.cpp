// The HTTP worker pool and its tasks; results arrive on the main thread, which the tests
// serve with CheckSynchronize while they wait.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>

#include "HttpGet.h"
#include "WideFileUtils.h"
#include "net_support.h"
#include "rw_test.h"
#include "typinfo.h"

namespace {

// One delivered callback, built from a braced list of the first three members, so their order must
// match the lists in Xml and File.
struct Result {
  uint8_t Status;
  UnicodeString Info;  // root element with its attributes, or the file name
  DWORD Thread;
  // Those lists leave this member out, so its initializer runs and stamps the moment the entry is
  // recorded.
  DWORD Tick = GetTickCount();
};

// Collects what the pool reports. The vectors have no lock because result callbacks run on the
// main thread; Progress runs on a worker, which is why its two fields are atomic.
class Receiver : public TObject {
  RW_CLASS(Receiver, TObject)
public:
  void Xml(THttpTask*, uint8_t Status, IXMLDocument* Doc) {
    // Throws before anything is recorded, so such a call shows in Thrown and leaves Results as it
    // was.
    if (ThrowOnResult) {
      ++Thrown;
      throw Exception(L"callback failed");
    }
    // Stays empty when no document comes. Otherwise it is "name conn req", and an absent attribute
    // leaves just its separating space.
    UnicodeString info;
    if (Doc) {
      auto root = Doc->GetDocumentElement();
      info = root->GetNodeName() + L" " + root->GetAttribute(L"conn") + L" " +
             root->GetAttribute(L"req");
    }
    Results.push_back({Status, info, GetCurrentThreadId()});
  }
  void File(THttpTask*, uint8_t Status, const UnicodeString& Name) {
    Results.push_back({Status, Name, GetCurrentThreadId()});
  }
  // Status is passed by reference: the incoming value is recorded, then replaced by the next
  // prepared answer. Once the answers are used up it goes back unchanged.
  void Done(THttpTask*, uint8_t& Status) {
    DoneSeen.push_back(Status);
    if (!DoneAnswers.empty()) {
      Status = DoneAnswers.front();
      DoneAnswers.erase(DoneAnswers.begin());
    }
  }
  void Progress(TObject*, int Pos, int) {
    ProgressThread = GetCurrentThreadId();
    LastProgress = Pos;
  }
  std::vector<Result> Results;
  std::vector<uint8_t> DoneSeen, DoneAnswers;
  std::atomic<DWORD> ProgressThread{0};
  std::atomic<int> LastProgress{0};
  bool ThrowOnResult = false;
  int Thrown = 0;
};
RW_REGISTER(Receiver) {}

// Splits the comma-separated list and keeps its order; the eleven-host test relies on index 10
// being the port left over.
std::vector<std::string> ManyPorts() {
  std::vector<std::string> out;
  std::stringstream ss(PeerEnv("RW_HTTP_MANY_PORTS"));
  std::string p;
  while (std::getline(ss, p, ',')) out.push_back(p);
  return out;
}

UnicodeString At(const std::string& port, const UnicodeString& path) {
  return L"http://127.0.0.1:" + Utf8ToString(port) + path;
}

// The pool outlives a single test, so the workers are cleared on both sides. TearDown runs before
// R is destroyed, so no worker remains to report into it.
class HttpPool : public ::testing::Test {
protected:
  void SetUp() override { GetHttpThreadPool()->ClearWorkers(); }
  void TearDown() override { GetHttpThreadPool()->ClearWorkers(); }
  THttpXMLResultEvent Xml() { return Bind(&R, &Receiver::Xml); }
  Receiver R;
};

}  // namespace

// Compares code and object pointers only; nothing is queued, so the pool fixture is not needed.
TEST(HttpCallbacks, IdentityRules) {
  Receiver a, b;
  TMethod xa = Bind(&a, &Receiver::Xml).Method();
  TMethod xb = Bind(&b, &Receiver::Xml).Method();
  TMethod fa = Bind(&a, &Receiver::File).Method();
  TMethod none;
  // Keeps the code pointer of Xml but no object, as the counterpart of OwnerCallback, which stands
  // for an object with any code.
  TMethod codeOnly = xa;
  codeOnly.Data = nullptr;
  EXPECT_TRUE(SameCallback(xa, xa));
  EXPECT_FALSE(SameCallback(xa, xb));
  EXPECT_FALSE(SameCallback(xa, fa));
  EXPECT_TRUE(SameCallback(xa, OwnerCallback(&a)));   // every callback of the object
  EXPECT_TRUE(SameCallback(fa, OwnerCallback(&a)));
  EXPECT_FALSE(SameCallback(xb, OwnerCallback(&a)));
  EXPECT_TRUE(SameCallback(xb, codeOnly));            // same code, one side without object
  EXPECT_FALSE(SameCallback(none, codeOnly));         // an unassigned callback never matches
  EXPECT_FALSE(SameCallback(none, OwnerCallback(nullptr)));
}

// One good answer and three kinds of failure: a body that is not XML, a 404 reply and a scheme
// that is not served. The last one is also reported through the callback. The tasks may finish in
// any order, so the loop counts outcomes instead of indexing them.
TEST_F(HttpPool, XmlResultsOnTheMainThread) {
  HttpGetXML(PeerUrl("http", "RW_HTTP_PORT", L"/xml"), Xml());
  THttpGet::GetXML(PeerUrl("http", "RW_HTTP2_PORT", L"/notxml"), L"", Xml());
  THttpGet::GetXML(PeerUrl("https", "RW_HTTPS_PORT", L"/status?code=404"), L"", Xml());
  THttpGet::GetXML(L"ftp://127.0.0.1/x", L"", Xml());
  ASSERT_TRUE(SynchronizeUntil([&] { return R.Results.size() == 4; }, 20000));
  int failures = 0;
  for (auto& r : R.Results) {
    EXPECT_EQ(r.Thread, MainThreadID);
    if (r.Status == htSuccess) {
      // The root has neither conn nor req here, so the name is followed by the two bare
      // separators.
      EXPECT_EQ(r.Info, L"update  ");
    } else {
      EXPECT_EQ(r.Status, htFailure);
      ++failures;
    }
  }
  EXPECT_EQ(failures, 3);
}

TEST_F(HttpPool, SameHostTasksShareOneWorkerAndConnection) {
  UnicodeString url = PeerUrl("http", "RW_HTTP_PORT", L"/connxml");
  HttpGetXML(url, Xml());
  HttpGetXML(url, Xml());
  // Counted before either result is delivered: the second task was queued on the first one's
  // worker instead of starting another.
  EXPECT_EQ(GetHttpThreadPool()->WorkerCount(), 1);
  ASSERT_TRUE(SynchronizeUntil([&] { return R.Results.size() == 2; }, 20000));
  ASSERT_EQ(R.Results[0].Status, htSuccess);
  ASSERT_EQ(R.Results[1].Status, htSuccess);
  UnicodeString first = R.Results[0].Info, second = R.Results[1].Info;
  // The text ends with the request's number on its connection, so the last two characters are a
  // space and one digit. What precedes them holds the conn value, and equal prefixes mean both
  // requests used the same connection.
  EXPECT_EQ(first.substr(first.size() - 2), L" 1");
  EXPECT_EQ(second.substr(second.size() - 2), L" 2");
  EXPECT_EQ(first.substr(0, first.size() - 2), second.substr(0, second.size() - 2));
}

// Each port counts as a host of its own. Ten slow requests bring the pool to its limit of ten
// workers, so the eleventh task must wait in the queue.
TEST_F(HttpPool, AnEleventhHostWaitsForAFreeWorker) {
  auto ports = ManyPorts();
  ASSERT_EQ(ports.size(), 11u);
  DWORD start = GetTickCount();
  for (int i = 0; i < 10; ++i) HttpGetXML(At(ports[static_cast<size_t>(i)], L"/slow?delay=1.5"), Xml());
  EXPECT_EQ(GetHttpThreadPool()->WorkerCount(), 10);
  HttpGetXML(At(ports[10], L"/connxml"), Xml());
  EXPECT_EQ(GetHttpThreadPool()->WorkerCount(), 10);
  ASSERT_TRUE(SynchronizeUntil([&] { return R.Results.size() == 11; }, 30000));
  // The slow replies are not XML; the eleventh ran once a worker was free again.
  int successes = 0;
  for (auto& r : R.Results) {
    if (r.Status != htSuccess) continue;
    ++successes;
    // The eleventh reply cannot come before a slow one of 1500 ms has ended; 1400 leaves room for
    // the coarse tick counter. The unsigned difference stays right even if the counter wraps.
    EXPECT_GE(r.Tick - start, 1400u);
  }
  EXPECT_EQ(successes, 1);
  EXPECT_LE(GetHttpThreadPool()->WorkerCount(), 10);
}

TEST_F(HttpPool, CancellingQueuedAndRunningTasks) {
  // Separate receivers, because CancelByOwner drops every callback of an object: with a shared one
  // the slow result would be lost too.
  Receiver slow, queued, running;
  UnicodeString url = PeerUrl("http", "RW_HTTP_PORT", L"/slow?delay=1");
  HttpGetXML(url, Bind(&slow, &Receiver::Xml));
  HttpGetXML(PeerUrl("http", "RW_HTTP_PORT", L"/xml"), Bind(&queued, &Receiver::Xml));
  EXPECT_EQ(GetHttpThreadPool()->WorkerCount(), 1);
  // The task still stands behind the slow one on the single worker, so this cancels it before it
  // starts.
  THttpGet::CancelByOwner(&queued);
  ASSERT_TRUE(SynchronizeUntil([&] { return slow.Results.size() == 1; }, 10000));
  // Keeps serving a little longer, so that a result that survived the cancelling would have time
  // to show up.
  SynchronizeFor(300);
  EXPECT_TRUE(queued.Results.empty());

  HttpGetXML(PeerUrl("http", "RW_HTTP_PORT", L"/hang?delay=20"), Bind(&running, &Receiver::Xml));
  // Gives the worker time to enter the transfer, so that the next cancel meets a running task and
  // not a queued one.
  SynchronizeFor(400);
  DWORD t0 = GetTickCount();
  THttpGet::Cancel(Bind(&running, &Receiver::Xml).Method());
  // The worker is free again at once: the next task on it answers quickly.
  HttpGetXML(PeerUrl("http", "RW_HTTP_PORT", L"/xml"), Xml());
  ASSERT_TRUE(SynchronizeUntil([&] { return R.Results.size() == 1; }, 10000));
  // Well below the 20 seconds the server would hang, so the transfer was broken off and not waited
  // out.
  EXPECT_LT(GetTickCount() - t0, 5000u);
  EXPECT_EQ(R.Results[0].Status, htSuccess);
  SynchronizeFor(300);
  EXPECT_TRUE(running.Results.empty());
  THttpGet::Cancel(TMethod());  // neither code nor object: nothing
  THttpGet::CancelByOwner(nullptr);
}

TEST_F(HttpPool, DoneCallbackAsksForAnotherAttempt) {
  auto* task = new THttpGetXMLTask(PeerUrl("http", "RW_HTTP_PORT", L"/connxml"), L"");
  task->OnDone = Bind(&R, &Receiver::Done);
  task->OnResult = Xml();
  // Used front first: 2 after the first attempt makes the task run again, 0 after the second lets
  // the result through. Done is therefore called twice but OnResult once.
  R.DoneAnswers = {2, 0};
  // The callbacks are set before this call, because a worker may take the task as soon as it is
  // added.
  GetHttpThreadPool()->AddTask(task, true);
  ASSERT_TRUE(SynchronizeUntil([&] { return R.Results.size() == 1; }, 20000));
  EXPECT_EQ(R.DoneSeen, (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(R.Results[0].Status, htSuccess);
  UnicodeString info = R.Results[0].Info;
  EXPECT_EQ(info.substr(info.size() - 2), L" 2");  // the second request on the connection
}

TEST_F(HttpPool, FileTasksReportProgressOnTheWorker) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  UnicodeString file = UnicodeString(dir) + L"rw-pool-download.bin";
  // Removes a leftover of an earlier run, so that the size checked at the end belongs to this
  // download.
  WideDeleteFile(file);
  THttpGet::GetFile(PeerUrl("http", "RW_HTTP_PORT", L"/len?n=300000"), L"", file,
                    Bind(&R, &Receiver::File), Bind(&R, &Receiver::Progress));
  THttpGet::GetFile(PeerUrl("http", "RW_CLOSED_PORT", L"/len"), L"", UnicodeString(dir) + L"rw-pool-x.bin",
                    Bind(&R, &Receiver::File), THttpProgressEvent());
  ASSERT_TRUE(SynchronizeUntil([&] { return R.Results.size() == 2; }, 20000));
  int ok = 0;
  for (auto& r : R.Results) {
    // The two downloads may finish in either order, so the file name tells which result this is.
    if (r.Info == file) {
      EXPECT_EQ(r.Status, htSuccess);
      ++ok;
    } else {
      EXPECT_EQ(r.Status, htFailure);
    }
  }
  EXPECT_EQ(ok, 1);
  // Zero is the starting value, so this shows that progress was reported at all before the thread
  // is compared.
  EXPECT_NE(R.ProgressThread.load(), 0u);
  EXPECT_NE(R.ProgressThread.load(), MainThreadID);
  EXPECT_EQ(R.LastProgress.load(), 300000);
  EXPECT_EQ(FileSizeOf(file), 300000);
  WideDeleteFile(file);
}

TEST_F(HttpPool, ACallbackExceptionEndsOnlyItsWorker) {
  R.ThrowOnResult = true;
  HttpGetXML(PeerUrl("http", "RW_HTTP_PORT", L"/xml"), Xml());
  // Both conditions are needed: the callback throws first, and the worker leaves the pool some
  // time after that.
  ASSERT_TRUE(
      SynchronizeUntil([&] { return R.Thrown == 1 && GetHttpThreadPool()->WorkerCount() == 0; }, 10000));
  R.ThrowOnResult = false;
  // With no worker left, this request also shows that the pool starts a new one.
  HttpGetXML(PeerUrl("http", "RW_HTTP_PORT", L"/xml"), Xml());
  ASSERT_TRUE(SynchronizeUntil([&] { return R.Results.size() == 1; }, 10000));
  EXPECT_EQ(R.Results[0].Status, htSuccess);
}

TEST_F(HttpPool, TimeOutStatusAndIdleWorkersEnding) {
  Receiver hang;
  DWORD start = GetTickCount();
  HttpGetXML(PeerUrl("http", "RW_HTTP_PORT", L"/xml"), Xml());
  // The server would answer after 25 seconds, later than the transfer time-out, so the time-out
  // decides the status.
  HttpGetXML(PeerUrl("http", "RW_HTTP2_PORT", L"/hang?delay=25"), Bind(&hang, &Receiver::Xml));
  EXPECT_EQ(GetHttpThreadPool()->WorkerCount(), 2);
  ASSERT_TRUE(SynchronizeUntil([&] { return hang.Results.size() == 1; }, 30000));
  EXPECT_EQ(hang.Results[0].Status, htTimeout);
  EXPECT_GE(GetTickCount() - start, 19000u);
  // The first worker has had nothing to do for 30 seconds: it ends and leaves the pool.
  ASSERT_TRUE(SynchronizeUntil([&] { return GetHttpThreadPool()->WorkerCount() == 1; }, 20000));
  EXPECT_GE(GetTickCount() - start, 28000u);
  // The remaining worker has closed its connection and matches any host.
  HttpGetXML(PeerUrl("http", "RW_HTTP_PORT", L"/xml"), Xml());
  EXPECT_EQ(GetHttpThreadPool()->WorkerCount(), 1);
  ASSERT_TRUE(SynchronizeUntil([&] { return R.Results.size() == 2; }, 10000));
  EXPECT_EQ(R.Results[1].Status, htSuccess);
}

TEST_F(HttpPool, ClearingWorkersWhileTheyWaitOrTransfer) {
  Receiver hang;
  HttpGetXML(PeerUrl("http", "RW_HTTP_PORT", L"/xml"), Xml());
  HttpGetXML(PeerUrl("http", "RW_HTTP2_PORT", L"/hang?delay=20"), Bind(&hang, &Receiver::Xml));
  // Not serving the main thread: the first worker now waits in its synchronized result call,
  // the second is blocked in its transfer. Freeing them must neither deadlock nor wait out
  // the transfer, and no callback of an abandoned task runs.
  ASSERT_TRUE(WaitUntil([] { return PendingSynchronizeCalls() == 1 && GetHttpThreadPool()->BusyWorkers() == 1; }));
  DWORD t0 = GetTickCount();
  GetHttpThreadPool()->ClearWorkers();
  EXPECT_LT(GetTickCount() - t0, 5000u);
  EXPECT_EQ(GetHttpThreadPool()->WorkerCount(), 0);
  // Serves the main thread again, so that a result call left over in the queue would run now and
  // be noticed.
  SynchronizeFor(200);
  EXPECT_TRUE(R.Results.empty());
  EXPECT_TRUE(hang.Results.empty());
  // The pool serves new work afterwards.
  HttpGetXML(PeerUrl("http", "RW_HTTP_PORT", L"/xml"), Xml());
  ASSERT_TRUE(SynchronizeUntil([&] { return R.Results.size() == 1; }, 10000));
  EXPECT_EQ(R.Results[0].Status, htSuccess);
}
