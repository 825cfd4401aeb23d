// Uploads one file to the local site peer through TUpvaneerEx (status posted to its hidden
// window, events on this thread) and through the library's exports with a callback that
// only counts, alternating, and compares the medians.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "UpvaneEx.h"
#include "UpvaneTestSupport.h"
#include "bench_support.h"

namespace {

constexpr uint32_t kBytes = 16 * 1024 * 1024;
constexpr int kRuns = 5;
// The peer's reset document and the DeveloperKey line of the ini are both filled from this one
// value, so the two sides agree.
const std::string kKey = "AI39si" + std::string(92, 'b');

const auto Now = rwbench::NowMs;

// The + 1 keeps the trailing backslash, so a file name can be appended directly: C:\b\x.exe gives
// C:\b\.
std::wstring ExeFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

// Puts the peer in the same state before an upload, whichever path is timed: the one account that
// both paths sign in with, and an empty fault list.
bool ResetPeer() {
  return SitePeer::Reset("{\"accounts\": {\"bench@example.com\": {\"password\": \"bench\", \"user\": \"bench\"}}, "
                         "\"dev_key\": \"" + kKey + "\", \"strict_host\": true, \"faults\": []}");
}

struct TBenchSink : TObject {
  RW_CLASS(TBenchSink, TObject)
  int Percent = 0;
  bool Uploaded = false, Failed = false;
  void Progress(int32_t P) { Percent = P; }
  void Done(TObject*) { Uploaded = true; }
  void Fail(TObject*) { Failed = true; }
};
RW_REGISTER(TBenchSink) {}

// Milliseconds, or -1 when the upload failed.
double ThroughWrapper(const std::wstring& File) {
  // The events are bound to this local object, so the uploader is freed before the function
  // returns and the sink goes.
  TBenchSink sink;
  TUpvaneerEx* up = Create<TUpvaneerEx>();
  up->OnProgress = Bind(&sink, &TBenchSink::Progress);
  up->OnUploaded = Bind(&sink, &TBenchSink::Done);
  up->OnFailed = Bind(&sink, &TBenchSink::Fail);
  up->SetAccount(L"bench@example.com", L"bench");
  up->SetTitle(L"Bench");
  up->SetFileName(File);
  const double t0 = Now();
  up->Upload();
  const bool ended = up->WaitForTaskEnd(300000);
  const double ms = Now() - t0;
  Free(up);
  // The wait ending in time is not enough: the uploaded event must have come and the last progress
  // must be 100. A last report of 99 gives -1.
  return ended && sink.Uploaded && sink.Percent == 100 ? ms : -1;
}

struct TDirect {
  // A manual-reset event stays signalled, so an upload that ends before the wait begins is still
  // noticed.
  HANDLE Ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  volatile LONG Ok = 0;
  volatile LONG Reports = 0;
  static void __stdcall Callback(void* User, const UploadStatus* S) {
    auto* self = static_cast<TDirect*>(User);
    InterlockedIncrement(&self->Reports);
    // A done state also has to carry the end-request step; with another step it is merely counted.
    // Ok is set before the event, so the woken thread reads the final value.
    if (S->State == StateDone && S->Step == StepEndRequest) {
      self->Ok = 1;
      SetEvent(self->Ended);
    } else if (S->State == StateFailed || S->State == StateCanceled) {
      // Ok stays 0 here, and the wait ends at once instead of running to its 300000 ms limit.
      SetEvent(self->Ended);
    }
  }
};

double Direct(const std::wstring& File) {
  TDirect d;
  Upvaneer* up = nullptr;
  if (FAILED(YTCreateUploader(&up)) || !up) return -1;
  up->SetCallBack(&d, &TDirect::Callback);
  up->SetAccount(L"bench@example.com", L"bench");
  up->SetTitle(L"Bench");
  up->SetFileName(File.c_str());
  const double t0 = Now();
  up->StartUpload();
  const bool ended = WaitForSingleObject(d.Ended, 300000) == WAIT_OBJECT_0;
  // The event is set inside the callback, when the task may still be running. The task is waited
  // for and the uploader destroyed before the event handle closes and d leaves scope.
  up->WaitForTask();
  const double ms = Now() - t0;
  YTDestroyUploader(up);
  CloseHandle(d.Ended);
  return ended && d.Ok ? ms : -1;
}

using rwbench::Median;

}  // namespace

int main() {
  if (!SitePeer::Available()) {
    std::fprintf(stderr, "bench upload: run under testing/site/run_with_peer.py\n");
    return 1;
  }
  const std::string ini = "[Site]\r\nLoginHost=127.0.0.1\r\nLoginPort=" + std::to_string(SitePeer::Port("TLS")) +
                          "\r\nUploadHost=127.0.0.1\r\nUploadPort=" + std::to_string(SitePeer::Port("TLS")) +
                          "\r\nUploadSecure=1\r\nDeveloperKey=" + kKey + "\r\n[Diagnostics]\r\nAssertMessageBox=0\r\n";
  // Written before the first uploader is created; both hosts in it lead to the peer's TLS port on
  // this machine.
  WriteText(ExeFolder() + L"Upvane.ini", ini);
  const std::wstring file = ExeFolder() + L"bench-upload.bin";
  WriteTestFile(file, kBytes, 11);
  std::vector<double> ours, direct;
  int status = 0;
  for (int i = 0; i < kRuns && status == 0; ++i) {
    for (int which = 0; which < 2; ++which) {
      // The order swaps between rounds: in round 0 the wrapper goes first, in round 1 the direct
      // upload does.
      const bool wrapper = (i + which) % 2 == 0;
      if (!ResetPeer()) status = 1;
      const double ms = wrapper ? ThroughWrapper(file) : Direct(file);
      if (ms < 0) {
        std::fprintf(stderr, "bench upload: the %s upload failed\n", wrapper ? "wrapper's" : "direct");
        status = 1;
        break;
      }
      (wrapper ? ours : direct).push_back(ms);
    }
  }
  // Both files are removed before status is looked at, so a failed upload leaves neither behind.
  DeleteFileW(file.c_str());
  DeleteFileW((ExeFolder() + L"Upvane.ini").c_str());
  if (status) return status;
  const double o = Median(ours), p = Median(direct);
  std::printf("upload upload-16MB: ratio %.2f (ours %.0f ms, Upvane-direct %.0f ms)\n", o / p, o, p);
  return 0;
}
