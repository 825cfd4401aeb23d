#include "UpvaneEx.h"

#include <cmath>

#include "Ov_Log.h"
#include "sysutils.h"

RW_REGISTER(TUpvaneerEx) {}

namespace {

// On the library's worker thread: touches only its arguments and the channel. A progress
// report whose percentage the window was already told is not posted again: a message per
// 32 KB chunk would cost the worker more than the percentage tells the user.
void __stdcall UploadProgressCallback(void* User, const UploadStatus* Status) noexcept {
  if (!User || !Status) return;
  auto* channel = static_cast<TUploadChannel*>(User);
  const int32_t percent = TUpvaneerEx::UploadPercent(Status->Sent, Status->Total);
  if (Status->State == StateRunning && Status->Step == StepSendData) {
    if (channel->LastPercent.exchange(percent) == percent) return;
  } else {
    channel->LastPercent = -1;
  }
  const WPARAM code = (WPARAM(uint32_t(Status->State) & 0xFFFF) << 16) | (uint32_t(Status->Step) & 0xFFFF);
  PostMessageW(channel->Window, WM_UPLOADSTATUS, code, percent);
}

// On whichever thread the library logs from.
void __stdcall UploadLogCallback(const wchar_t* Line) noexcept {
  if (Line) OvLog(Line);
}

const wchar_t* Str(const UnicodeString& S) { return S.c_str(); }

}  // namespace

int32_t TUpvaneerEx::UploadPercent(uint32_t Sent, uint32_t Total) {
  if (Total == 0) return 0;
  // Half to even: the default rounding mode of the FPU.
  const double percent = std::nearbyint(double(Sent) * 1.0 / double(Total) * 100.0);
  return percent > 100.0 ? 100 : int32_t(percent);
}

void TUpvaneerEx::Init() {
  inherited::Init();
  Upvaneer* up = nullptr;
  if (FAILED(YTCreateUploader(&up)) || !up) throw Exception(L"The upload library could not create an uploader.");
  FUploader = up;
  FWindow = AllocateHWnd(Bind(this, &TUpvaneerEx::WndProc));
  FChannel.Window = FWindow;
  // The channel is all the worker's callback touches, and it outlives every task.
  FUploader->SetCallBack(&FChannel, &UploadProgressCallback);
  YTSetLogFunction(&UploadLogCallback);
}

void TUpvaneerEx::Destroy() {
  OnProgress = nullptr;
  OnUploaded = nullptr;
  OnFailed = nullptr;
  OnLoggedIn = nullptr;
  if (FUploader) {
    Cancel();
    YTDestroyUploader(FUploader);
    FUploader = nullptr;
  }
  if (FWindow) DeallocateHWnd(FWindow);
  FWindow = nullptr;
  inherited::Destroy();
}

void TUpvaneerEx::SetAccount(const UnicodeString& User, const UnicodeString& Password) {
  FUploader->SetAccount(Str(User), Str(Password));
}
void TUpvaneerEx::SetFileName(const UnicodeString& Path) { FUploader->SetFileName(Str(Path)); }
void TUpvaneerEx::SetTitle(const UnicodeString& Title) { FUploader->SetTitle(Str(Title)); }
void TUpvaneerEx::SetDescription(const UnicodeString& Text) { FUploader->SetDescription(Str(Text)); }
void TUpvaneerEx::SetKeywords(const UnicodeString& Text) { FUploader->SetKeywords(Str(Text)); }
void TUpvaneerEx::SetCategory(const UnicodeString& Term) { FUploader->SetCategory(Str(Term)); }
void TUpvaneerEx::SetPrivate(int32_t Flag) { FUploader->SetPrivate(Flag); }

void TUpvaneerEx::Started(bool Uploading) {
  // Reports of the previous task still queued belong to it: deliver them before the new
  // task's reports can arrive.
  MSG msg;
  while (PeekMessageW(&msg, FWindow, WM_UPLOADSTATUS, WM_UPLOADSTATUS, PM_REMOVE)) DispatchMessageW(&msg);
  FBusy = true;
  FUploading = Uploading;
  FChannel.LastPercent = -1;
}

void TUpvaneerEx::Login() {
  Started(false);
  FUploader->StartLogin();
}

void TUpvaneerEx::Upload() {
  Started(true);
  FUploader->StartUpload();
}

void TUpvaneerEx::Pause() { FUploader->Pause(); }
void TUpvaneerEx::Resume() { FUploader->Resume(); }

void TUpvaneerEx::Cancel() {
  FUploader->Cancel();
  WaitForTask();
  // The worker has ended: nothing of this task will end a wait any more.
  FBusy = false;
}

void TUpvaneerEx::WaitForTask() { FUploader->WaitForTask(); }

std::string TUpvaneerEx::GetVideoUrl() {
  const char* url = FUploader->GetVideoUrl();
  return url ? std::string(url) : std::string();
}

bool TUpvaneerEx::WaitForTaskEnd(DWORD TimeoutMs) {
  const DWORD start = GetTickCount();
  while (FBusy) {
    const DWORD spent = GetTickCount() - start;
    if (spent >= TimeoutMs) return false;
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam));
        return false;
      }
      ProcessControlMessage(msg);
      continue;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, TimeoutMs - spent, QS_ALLINPUT);
  }
  return true;
}

void TUpvaneerEx::WndProc(TMessage& Message) {
  Message.Result = DefWindowProcW(FWindow, Message.Msg, Message.WParam, Message.LParam);
  if (Message.Msg != WM_UPLOADSTATUS) return;
  const int state = int((Message.WParam >> 16) & 0xFF);
  const int step = int(Message.WParam & 0xFF);
  const int endStep = FUploading ? StepEndRequest : StepLogin;
  if (state == StateFailed || state == StateCanceled || (state == StateDone && step == endStep)) FBusy = false;
  // A handler may free this object: nothing of it is touched after the call.
  if (state == StateDone && step == StepEndRequest) {
    if (OnUploaded) OnUploaded(this);
  } else if (state == StateDone && step == StepLogin) {
    if (OnLoggedIn) OnLoggedIn(this);
  } else if (state == StateRunning && step == StepSendData) {
    if (OnProgress) OnProgress(int32_t(Message.LParam));
  } else if (state == StateFailed) {
    if (OnFailed) OnFailed(this);
  }
}

bool IsNetworkUp() {
  // MinGW has no import library for sensapi, so it is bound here; a system without it, or
  // without the entry, cannot tell, and the caller then tries the network anyway.
  using TIsNetworkAlive = BOOL(WINAPI*)(LPDWORD);
  HMODULE lib = LoadLibraryW(L"sensapi.dll");
  if (!lib) return true;
  auto alive = reinterpret_cast<TIsNetworkAlive>(reinterpret_cast<void*>(GetProcAddress(lib, "IsNetworkAlive")));
  bool up = true;
  if (alive) {
    DWORD flags = 0;
    up = alive(&flags) != FALSE;
  }
  FreeLibrary(lib);
  return up;
}
