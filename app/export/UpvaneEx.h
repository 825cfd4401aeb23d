// The program's handle on one uploader of Upvane.dll: forwards the program's calls to the
// uploader and turns the library's status reports, which arrive on the library's worker
// thread, into events on the GUI thread through a hidden window.
//
// Threads: UploadProgressCallback runs on the worker and only posts WM_UPLOADSTATUS to the
// hidden window (never sends, so the worker never waits for the GUI), a progress report
// only when its percentage changed; the events run on the GUI thread when that message is
// dispatched. Cancel, WaitForTask and freeing the
// object block the GUI thread until the worker has ended.
//
// A cancelled task fires no event. A caller that waits for the end of a task waits with
// WaitForTaskEnd, which also returns on a cancel and after its time limit.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "Upvaneer.h"
#include "controls.h"

// Posted to the hidden window: WParam = (State & 0xFFFF) << 16 | (Step & 0xFFFF),
// LParam = the percentage 0..100.
constexpr UINT WM_UPLOADSTATUS = WM_USER + 1;

// What the worker's status callback reaches: the window it posts to and the percentage it
// posted last (written by the worker; reset by the GUI thread before a task starts).
struct TUploadChannel {
  HWND Window = nullptr;
  std::atomic<int32_t> LastPercent{-1};
};

using TUploadProgressEvent = TEvent<void(int32_t Percent)>;

class TUpvaneerEx : public TObject {
  RW_CLASS(TUpvaneerEx, TObject)
public:
  // Makes the uploader; raises Exception when the library gives none.
  void Init() override;

  void SetAccount(const UnicodeString& User, const UnicodeString& Password);
  void SetFileName(const UnicodeString& Path);
  void SetTitle(const UnicodeString& Title);
  void SetDescription(const UnicodeString& Text);
  void SetKeywords(const UnicodeString& Text);
  void SetCategory(const UnicodeString& Term);
  // -1 private, 0 public.
  void SetPrivate(int32_t Flag);
  void Login();
  void Upload();
  void Pause();
  void Resume();
  // Cancels the running task and waits for the worker to end.
  void Cancel();
  void WaitForTask();
  // The published video's link ("" before an upload finished).
  std::string GetVideoUrl();

  // Dispatches messages until the task started last has ended (with its event, or by a
  // failure or a cancel) or TimeoutMs passed; false on time-out.
  bool WaitForTaskEnd(DWORD TimeoutMs);
  // A task was started and has not reported its end yet.
  bool Busy() const { return FBusy; }

  HWND WindowHandle() const { return FWindow; }
  Upvaneer* Uploader() const { return FUploader; }

  // Sent × 100 / Total rounded half to even, limited to 100; 0 when Total is 0.
  static int32_t UploadPercent(uint32_t Sent, uint32_t Total);

  TUploadProgressEvent OnProgress;
  TNotifyEvent OnUploaded;
  TNotifyEvent OnFailed;
  TNotifyEvent OnLoggedIn;

protected:
  void Destroy() override;

private:
  void WndProc(TMessage& Message);
  void Started(bool Uploading);

  Upvaneer* FUploader = nullptr;  // owned by the library; freed with YTDestroyUploader
  HWND FWindow = nullptr;
  TUploadChannel FChannel;
  bool FBusy = false;
  bool FUploading = false;  // the task started last is an upload (else a sign-in)
};

// Whether the computer has a network connection; true when the system cannot tell.
bool IsNetworkUp();
