#include "SkinAnimators.h"

#include <vector>

#include "SkinModel.h"
#include "controls.h"

RW_REGISTER(TSkinAnimator) {}
RW_REGISTER(TSkinFrameAnimator) {}
RW_REGISTER(TControlSkinFrameAnimator) {}
RW_REGISTER(TSkinAniImageList) {}
RW_REGISTER(TSkinAnimatorThread) {}

TSkinAnimatorThread* SkinAnimatorThread = nullptr;

namespace {

uint32_t SystemClock() { return GetTickCount(); }

std::atomic<TSkinAnimatorClock> GClock{&SystemClock};
std::atomic<int> GTickInterval{50};
std::atomic<int> GIdleTimeout{8000};
std::atomic<int> GThreadsAlive{0};
HWND GWindow = nullptr;

class TReadGuard {
public:
  explicit TReadGuard(TMultiReadExclusiveWriteSynchronizer& L) : FLock(L) { FLock.BeginRead(); }
  ~TReadGuard() { FLock.EndRead(); }
  TReadGuard(const TReadGuard&) = delete;
  TReadGuard& operator=(const TReadGuard&) = delete;

private:
  TMultiReadExclusiveWriteSynchronizer& FLock;
};

class TWriteGuard {
public:
  explicit TWriteGuard(TMultiReadExclusiveWriteSynchronizer& L) : FLock(L), FUntouched(L.BeginWrite()) {}
  ~TWriteGuard() { FLock.EndWrite(); }
  TWriteGuard(const TWriteGuard&) = delete;
  TWriteGuard& operator=(const TWriteGuard&) = delete;
  // No other writer ran between asking and getting the lock.
  bool Untouched() const { return FUntouched; }

private:
  TMultiReadExclusiveWriteSynchronizer& FLock;
  bool FUntouched;
};

LRESULT CALLBACK AnimatorWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) noexcept {
  if (Msg == WM_ANIMATIONTICK || Msg == WM_ANIMATIONCALL) {
    TMessage m{};
    m.Msg = Msg;
    m.WParam = WParam;
    m.LParam = LParam;
    Guard([&] { SkinAnimatorHook(m); });
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

const wchar_t kWindowClass[] = L"TSkinAnimatorWindow";

}  // namespace

TSkinAnimatorClock SetSkinAnimatorClock(TSkinAnimatorClock Clock) {
  return GClock.exchange(Clock ? Clock : &SystemClock);
}

uint32_t SkinAnimatorNow() { return GClock.load()(); }

void SetSkinAnimatorTiming(int TickInterval, int IdleTimeout) {
  GTickInterval = TickInterval > 0 ? TickInterval : 50;
  GIdleTimeout = IdleTimeout >= 0 ? IdleTimeout : 8000;
}

int SkinAnimatorThreadsAlive() { return GThreadsAlive; }

HWND SkinAnimatorWindow() {
  if (!GWindow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &AnimatorWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);  // fails harmlessly when the class is registered already
    GWindow = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!GWindow) RaiseLastOSError();
  }
  return GWindow;
}

bool SkinAnimatorHook(TMessage& Message) {
  TSkinAnimatorThread* t = SkinAnimatorThread;
  if (!t || t->Terminated()) return false;
  if (Message.Msg == WM_ANIMATIONTICK) {
    t->List()->DoChanges();
  } else if (Message.Msg == WM_ANIMATIONCALL) {
    // The number in WParam is only trusted when it names an animator that is listed now.
    auto* a = reinterpret_cast<TSkinAnimator*>(Message.WParam);
    if (a && t->List()->IndexOf(a) >= 0) a->DoChange();
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Base animator.

void TSkinAnimator::Init(TObject* AOwner, bool AActive, TNotifyEvent AOnChange) {
  inherited::Init();
  FOwner = AOwner;
  FActive = AActive;
  OnChange = AOnChange;
}

void TSkinAnimator::Destroy() {
  SetActive(false);
  Unregister();  // an animator made inactive while registered is not left behind
  inherited::Destroy();
}

void TSkinAnimator::SetActive(bool A) {
  if (A == FActive) return;
  FActive = A;
  if (A)
    Register();
  else
    Unregister();
}

void TSkinAnimator::Register() {
  if (!FRunning || FRegistered) return;
  // A thread that is ending refuses new animators; it leaves the global to a new one and
  // frees itself once its termination handler ran.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!SkinAnimatorThread) SkinAnimatorThread = Create<TSkinAnimatorThread>(true);
    // Registered before the thread can see the animator: its ticks must only mark changes.
    FRegistered = true;
    if (SkinAnimatorThread->Add(this)) return;
    FRegistered = false;
    SkinAnimatorThread = nullptr;
  }
}

void TSkinAnimator::Unregister() {
  if (!FRegistered) return;
  // Normally the global thread's list. A host list is freed only after its thread's
  // termination handler ran on this (the main) thread, so it is alive here.
  if (TSkinAniImageList* host = FHost.load()) host->Remove(this);
  if (SkinAnimatorThread) SkinAnimatorThread->Remove(this);
  FRegistered = false;
}

void TSkinAnimator::Changed() {
  if (!FRunning) return;
  FChangePending = true;
  if (FRegistered) {
    if (TSkinAniImageList* host = FHost.load()) host->RepaintPending = true;
  } else {
    DoChange();
  }
}

bool TSkinAnimator::StepDue(int Delay) {
  if (!FRunning) return false;
  const uint32_t now = SkinAnimatorNow();
  if (now - FLastTick < static_cast<uint32_t>(Delay > 0 ? Delay : 0)) return false;
  FLastTick = now;
  return true;
}

void TSkinAnimator::DoChange() {
  if (FChangePending.exchange(false) && OnChange) OnChange(this);
}

void TSkinAnimator::Reset() { FRunning = false; }

// ---------------------------------------------------------------------------------------
// Frame animator.

void TSkinFrameAnimator::SetState(TSkinItemState* State) {
  if (State) {
    const TSkinAnimation* a = State->Animation.get();
    FFrameCount = a ? (a->FrameCount > 0 ? a->FrameCount : 1) : 1;
    FFrameDelay = a ? a->FrameDelay : 0;
    FRunning = FFrameCount > 1;
    if (FActive) Register();
  } else {
    FRunning = false;
    FFrameIndex = 0;
    FFrameCount = 1;
  }
}

void TSkinFrameAnimator::SetFrameIndex(int I) {
  if (I == FFrameIndex || I < 0 || I >= FFrameCount) return;
  FFrameIndex = I;
  Changed();
}

void TSkinFrameAnimator::Tick() {
  if (!StepDue(FFrameDelay)) return;
  const int i = FFrameIndex;
  SetFrameIndex(i >= FFrameCount - 1 ? 0 : i + 1);
}

void TSkinFrameAnimator::Reset() {
  FRunning = false;
  FChangePending = false;
  FFrameIndex = 0;
}

void TControlSkinFrameAnimator::Init(TControl* AControl, bool AActive) {
  inherited::Init(AControl, AActive);
  FControl = AControl;
}

void TControlSkinFrameAnimator::DoChange() {
  if (FControl) {
    if (FChangePending.exchange(false)) FControl->Invalidate();
    return;
  }
  inherited::DoChange();
}

// ---------------------------------------------------------------------------------------
// The animator list.

TSkinAniImageList::~TSkinAniImageList() { Clear(); }

void TSkinAniImageList::Notify(void* Ptr, TListNotification Action) {
  inherited::Notify(Ptr, Action);
  if (Action == lnDeleted && FOwnsObjects) TObject::Free(static_cast<TSkinAnimator*>(Ptr));
}

int TSkinAniImageList::Add(TSkinAnimator* A) {
  TWriteGuard w(Lock);
  const int i = TList::Add(A);
  // Only a list that does not own its animators hosts them for the thread's ticks.
  if (A && !FOwnsObjects) A->FHost = this;
  return i;
}

void TSkinAniImageList::Clear() {
  TWriteGuard w(Lock);
  if (!FOwnsObjects)
    for (int i = 0; i < TList::Count(); ++i)
      if (auto* a = static_cast<TSkinAnimator*>(TList::Items(i))) {
        TSkinAniImageList* self = this;
        a->FHost.compare_exchange_strong(self, nullptr);
      }
  TList::Clear();
}

int TSkinAniImageList::Count() {
  TReadGuard r(Lock);
  return TList::Count();
}

TSkinAnimator* TSkinAniImageList::Get(int I) {
  TReadGuard r(Lock);
  return static_cast<TSkinAnimator*>(TList::Get(I));
}

int TSkinAniImageList::IndexOf(TSkinAnimator* A) {
  TReadGuard r(Lock);
  return TList::IndexOf(A);
}

void TSkinAniImageList::Remove(TSkinAnimator* A) {
  if (!A) return;
  TWriteGuard w(Lock);
  bool removed = false;
  for (int i = TList::Count() - 1; i >= 0; --i)
    if (TList::Items(i) == A) {
      TList::Delete(i);
      removed = true;
    }
  if (removed && !FOwnsObjects) {
    TSkinAniImageList* self = this;
    A->FHost.compare_exchange_strong(self, nullptr);
  }
}

void TSkinAniImageList::DoChanges() {
  // Cleared first: a change the thread marks while this runs is posted again.
  if (!RepaintPending.exchange(false)) return;
  std::vector<TSkinAnimator*> snapshot;
  {
    TReadGuard r(Lock);
    snapshot.reserve(static_cast<size_t>(TList::Count()));
    for (int i = 0; i < TList::Count(); ++i) snapshot.push_back(static_cast<TSkinAnimator*>(TList::Items(i)));
  }
  // Outside the lock: a handler may add or free animators. One freed by an earlier handler
  // has left the list and is skipped.
  for (TSkinAnimator* a : snapshot)
    if (a && IndexOf(a) >= 0) a->DoChange();
}

// ---------------------------------------------------------------------------------------
// The animator thread.

void TSkinAnimatorThread::Init(bool) {
  // The list and event first: Destroy must find them if the system thread cannot be made.
  FList = new TSkinAniImageList(false);
  FWakeEvent = new TSimpleEvent(true, false);
  FWnd = SkinAnimatorWindow();
  inherited::Init(true);
  ++GThreadsAlive;
  SetFreeOnTerminate(true);
  SetOnTerminate(TNotifyEvent(this, &TSkinAnimatorThread::ThreadTerminated));
}

void TSkinAnimatorThread::Destroy() {
  const bool counted = Handle() != nullptr;
  SetFreeOnTerminate(false);
  Terminate();
  if (FWakeEvent) FWakeEvent->SetEvent();
  inherited::Destroy();  // waits for the thread (running pending main-thread calls meanwhile)
  if (FList) DropAll();
  delete FList;
  FList = nullptr;
  delete FWakeEvent;
  FWakeEvent = nullptr;
  if (counted) --GThreadsAlive;
}

void TSkinAnimatorThread::ThreadTerminated(TObject*) {
  if (SkinAnimatorThread == this) SkinAnimatorThread = nullptr;
}

bool TSkinAnimatorThread::Add(TSkinAnimator* A) {
  {
    TWriteGuard w(FList->Lock);
    if (Terminated()) return false;
    FList->Add(A);
  }
  if (Suspended())
    Start();
  else
    FWakeEvent->SetEvent();
  return true;
}

void TSkinAnimatorThread::Remove(TSkinAnimator* A) {
  if (A) FList->Remove(A);
}

void TSkinAnimatorThread::TickAll() {
  TReadGuard r(FList->Lock);
  for (int i = 0; i < FList->Count() && !Terminated(); ++i) FList->Get(i)->Tick();
}

void TSkinAnimatorThread::EndWhenIdle() {
  TReadGuard r(FList->Lock);
  if (FList->Count() != 0) return;
  TWriteGuard w(FList->Lock);
  // Only another writer (an Add) can have filled the list while the read was given up.
  if (!w.Untouched() && FList->Count() != 0) return;
  Terminate();
}

void TSkinAnimatorThread::DropAll() {
  TWriteGuard w(FList->Lock);
  for (int i = 0; i < FList->Count(); ++i) FList->Get(i)->FRegistered = false;
  FList->Clear();
}

void TSkinAnimatorThread::Execute() {
  try {
    while (!Terminated()) {
      while (!Terminated() && FList->Count() > 0) {
        TickAll();
        if (FList->RepaintPending) PostMessageW(FWnd, WM_ANIMATIONTICK, 0, 0);
        Sleep(static_cast<DWORD>(GTickInterval.load()));
      }
      if (Terminated()) break;
      FWakeEvent->WaitFor(static_cast<uint32_t>(GIdleTimeout.load()));
      EndWhenIdle();
      // Reset only after the wait: a wake signalled while ticking ends the next wait at once.
      FWakeEvent->ResetEvent();
    }
  } catch (...) {
    // The loop is left: no animator may stay registered with a thread that does not tick.
    {
      TWriteGuard w(FList->Lock);
      Terminate();
    }
    DropAll();
    throw;
  }
}

// ---------------------------------------------------------------------------------------

void InitSkinAnimatorUnit() {}

void DoneSkinAnimatorUnit() {
  try {
    if (TSkinAnimatorThread* t = SkinAnimatorThread) {
      SkinAnimatorThread = nullptr;
      TObject::Free(t);
    }
    // Threads that were ending free themselves once their termination handler ran.
    const uint32_t deadline = GetTickCount() + 2000;
    while (GThreadsAlive > 0 && static_cast<int32_t>(deadline - GetTickCount()) > 0) CheckSynchronize(10);
  } catch (...) {
  }
  if (GWindow) {
    DestroyWindow(GWindow);
    GWindow = nullptr;
  }
}
