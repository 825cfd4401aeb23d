// Skin animators: frame strips that play and hot/normal cross-fades, all ticked by one
// shared background thread.
//
// Threads and hand-over. The animator thread (at most one, SkinAnimatorThread) wakes every
// tick interval (50 ms) and calls Tick of each registered animator under its list's read
// lock. Tick only counts time and moves the animator's own counters; a change marks the
// animator pending and the list's RepaintPending, and the thread then POSTS WM_ANIMATIONTICK
// to the animator window. The MAIN THREAD handles that message (SkinAnimatorHook) and runs
// DoChange of every pending animator, which invalidates the control or calls OnChange:
// painting, controls and skin objects are touched on the main thread only. Register,
// Unregister, SetState, BeginPaint/EndPaint and everything else here are main-thread calls.
// The counters and flags the thread writes are atomics.
//
// The thread ends by itself after the idle time (8000 ms) with an empty list; the next
// registration makes a new one. Animators copy what they need from a skin state (frame
// count and delay), so a skin reload never leaves them pointing into freed skin objects.
//
// Owner: the object animated (a control for the control animators), which also frees the
// animator; freeing unregisters it first. Made with Create<T>(...), freed with Free.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "QzClasses.h"
#include "classes.h"
#include "graphics.h"
#include "lists.h"
#include "messages.h"
#include "threads.h"

class TControl;
class TSkinItemState;
class TSkinAniImageList;
class TSkinAnimatorThread;

// Posted to the animator window. TICK: run DoChange of every pending animator. CALL: run
// DoChange of the animator in WParam (accepted only for an animator that is registered).
inline constexpr UINT WM_ANIMATIONCALL = 2024;
inline constexpr UINT WM_ANIMATIONTICK = 2025;

// Milliseconds of the animators' clock; the system tick count unless a test sets its own.
// Set answers the previous clock; nil puts the system tick count back.
using TSkinAnimatorClock = uint32_t (*)();
TSkinAnimatorClock SetSkinAnimatorClock(TSkinAnimatorClock Clock);
uint32_t SkinAnimatorNow();
// The thread's tick interval (50) and idle time before it ends (8000), in ms; for tests.
void SetSkinAnimatorTiming(int TickInterval, int IdleTimeout);

class TSkinAnimator : public TObject {
  RW_CLASS(TSkinAnimator, TObject)
public:
  // Not running, not registered; Active only allows registration once something runs.
  void Init(TObject* AOwner, bool AActive, TNotifyEvent AOnChange = TNotifyEvent());

  // Runs OnChange when a change is pending, then clears it. Main thread.
  virtual void DoChange();
  // One step of the animation when its time has come (the animator thread, or tests).
  virtual void Tick() = 0;
  virtual void Reset();

  bool Active() const { return FActive; }
  // True registers (when running), false unregisters; nothing when equal.
  void SetActive(bool A);
  bool Registered() const { return FRegistered; }
  bool Running() const { return FRunning; }
  bool ChangePending() const { return FChangePending; }
  TObject* Owner() const { return FOwner; }

  TNotifyEvent OnChange;

protected:
  void Destroy() override;
  // Into the thread's list (making a thread when none runs, or when the one there is
  // ending); nothing unless running and not registered yet.
  void Register();
  void Unregister();
  // Marks a change: for the main thread to pick up when registered, else DoChange now.
  void Changed();
  // For Tick: true when running and Delay ms (none when negative) have gone by since the
  // last step, which then counts from now.
  bool StepDue(int Delay);

  TObject* FOwner = nullptr;
  bool FActive = false;
  std::atomic<bool> FRegistered{false};
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FChangePending{false};
  std::atomic<uint32_t> FLastTick{0};

private:
  friend class TSkinAniImageList;
  friend class TSkinAnimatorThread;
  // The list that holds this animator (set and cleared under that list's write lock).
  std::atomic<TSkinAniImageList*> FHost{nullptr};
};

// Plays the frames of a state's animation strip.
class TSkinFrameAnimator : public TSkinAnimator {
  RW_CLASS(TSkinFrameAnimator, TSkinAnimator)
public:
  // Binds the frame count and delay of State's animation (copied, not referenced) and runs
  // while there is more than one frame; the frame index is kept (an index past the new
  // count draws frame 0 and wraps at the next tick). Nil: stopped at frame 0.
  void SetState(TSkinItemState* State);
  // Moves to frame I (0 <= I < FrameCount) and marks the change when it differs.
  void SetFrameIndex(int I);
  void Tick() override;
  void Reset() override;

  int FrameIndex() const { return FFrameIndex; }
  int FrameCount() const { return FFrameCount; }
  int FrameDelay() const { return FFrameDelay; }

protected:
  std::atomic<int> FFrameIndex{0};
  std::atomic<int> FFrameDelay{0};
  std::atomic<int> FFrameCount{1};
};

// A frame animator whose change repaints its control.
class TControlSkinFrameAnimator : public TSkinFrameAnimator {
  RW_CLASS(TControlSkinFrameAnimator, TSkinFrameAnimator)
public:
  void Init(TControl* AControl, bool AActive);
  void DoChange() override;
  TControl* Control() const { return FControl; }

private:
  TControl* FControl = nullptr;
};

// Cross-fades between a normal and a hot look. The control paints each look once into a
// 32-bit buffer (BeginPaint redirects its canvas); during a fade the two buffers are
// blended, so the control's own painting is not run again. Calling protocol on each paint:
// SetStateEx(...); if (!BeginPaint(Canvas, ClientRect)) return; paint on Canvas; EndPaint(true).
class TSkinFadeAnimator : public TSkinAnimator {
  RW_CLASS(TSkinFadeAnimator, TSkinAnimator)
public:
  void Init(TObject* AOwner, bool AActive, TNotifyEvent AOnChange = TNotifyEvent());

  // Caption buttons: a change of Down or Focused stops a fade, else Hot fades in or out.
  void SetState(bool AHot, bool ADown, bool AFocused);
  // Controls: as SetState, and a change of Enabled stops too.
  void SetStateEx(bool AEnabled, bool AHot, bool ADown, bool AFocused);
  // True: paint as usual on Canvas, whose handle may now be the animator's memory DC.
  // False: a blended frame was drawn into Rect; do not paint.
  bool BeginPaint(TCanvas* Canvas, const RECT& Rect);
  // Gives the canvas its DC back and, with Draw, copies or blends the captured look onto
  // it. True when a paint was under way.
  bool EndPaint(bool Draw);
  // The DC form of BeginPaint: MemDC is the DC to paint on when it answers true with one.
  bool Prepare(HDC DC, const RECT& Rect, HDC& MemDC);
  // Ends a running fade at once; nil allowed.
  static void Stop(TSkinFadeAnimator* Animator);
  void Tick() override;
  void SetStep(int I);
  // The blend weight of the current step: 1..StepCount mapped onto 1..255.
  uint8_t Alpha() const;

  int Step() const { return FStep; }
  int StepCount() const { return FStepCount; }
  int StepDelay() const { return FStepDelay; }
  bool Hot() const { return FHot; }
  bool FadingOut() const { return FFadingOut; }
  bool PaintedHot() const { return FPaintedHot; }
  bool NeedCapture() const { return FNeedCapture; }
  TBitmap* HotBuffer() const { return FHotBuffer.get(); }
  TBitmap* NormalBuffer() const { return FNormalBuffer.get(); }

  int FadeInSteps = 4;
  int FadeInDelay = 15;
  int FadeOutSteps = 10;
  int FadeOutDelay = 15;
  bool DesignMode = false;  // never animate nor redirect: the control is being designed

protected:
  void Destroy() override;
  void FadeIn();
  void FadeOut();
  // A fade from its first step towards the hot look (AHot) or the normal one.
  void StartFade(bool AHot);
  void StopFade();

private:
  // The memory DC of the current paint back to its old bitmap, and deleted.
  void ReleaseMemDC();
  // Paints the captured buffer, or the blend of the two, into PaintRect of DC.
  void DrawCaptured(HDC DC);
  bool BlendInto(HDC DC, const RECT& Rect);

  std::atomic<int> FStep{0};
  std::atomic<int> FStepCount{0};
  std::atomic<int> FStepDelay{0};
  HDC FTargetDC = nullptr;
  HDC FMemDC = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  bool FCaptured = false;
  TCanvas* FCanvas = nullptr;
  RECT FPaintRect{0, 0, 0, 0};
  bool FLastEnabled = false;
  bool FLastDown = false;
  bool FLastFocused = false;
  std::atomic<bool> FHot{false};
  bool FPaintedHot = false;
  bool FNeedCapture = true;
  std::atomic<bool> FFadingOut{false};
  TOwned<TBitmap> FHotBuffer;
  TOwned<TBitmap> FNormalBuffer;
};

// A fade animator whose change repaints its control; inactive while the control is designed.
class TControlSkinFadeAnimator : public TSkinFadeAnimator {
  RW_CLASS(TControlSkinFadeAnimator, TSkinFadeAnimator)
public:
  void Init(TControl* AControl, bool AActive);
  void DoChange() override;
  TControl* Control() const { return FControl; }

private:
  TControl* FControl = nullptr;
};

// The thread's list of registered animators. Lock: re-entrant many-readers/one-writer lock
// with promotion; the animator thread reads (ticks), the main thread writes (Add, Remove,
// Clear). An owning list frees what is deleted from it; the thread's list does not own.
class TSkinAniImageList : public TList {
  RW_CLASS(TSkinAniImageList, TList)
public:
  explicit TSkinAniImageList(bool AOwnsObjects = false) : FOwnsObjects(AOwnsObjects) {}
  ~TSkinAniImageList() override;

  int Add(TSkinAnimator* A);                // write
  void Clear() override;                    // write
  int Count();                              // read
  TSkinAnimator* Get(int I);                // read
  int IndexOf(TSkinAnimator* A);            // read
  void Remove(TSkinAnimator* A);            // write; every entry equal to A
  // Main thread: DoChange of every animator still listed, called outside the lock (a
  // change handler may register or free animators).
  void DoChanges();
  bool OwnsObjects() const { return FOwnsObjects; }

  TMultiReadExclusiveWriteSynchronizer Lock;
  // Set by ticks that changed something, cleared by the main thread as DoChanges starts.
  std::atomic<bool> RepaintPending{false};

protected:
  void Notify(void* Ptr, TListNotification Action) override;

private:
  bool FOwnsObjects = false;
};

class TSkinAnimatorThread : public TQzThread {
  RW_CLASS(TSkinAnimatorThread, TQzThread)
public:
  // Always made suspended (Add starts it), frees itself when it ends; Wnd is the animator
  // window of the main thread.
  void Init(bool CreateSuspended) override;
  // False when the thread is ending (the caller makes a new one); decided under the list's
  // write lock, so an animator is never added to a thread that will not tick it.
  bool Add(TSkinAnimator* A);
  void Remove(TSkinAnimator* A);
  TSkinAniImageList* List() const { return FList; }
  HWND Wnd() const { return FWnd; }

protected:
  void Execute() override;
  void Destroy() override;

private:
  void TickAll();
  // Empty list after the idle wait: terminates, under the write lock (taken by promotion
  // from the read that found the list empty).
  void EndWhenIdle();
  // Every listed animator is unregistered and the list emptied (the thread will not tick).
  void DropAll();
  void ThreadTerminated(TObject* Sender);

  TSkinAniImageList* FList = nullptr;
  TSimpleEvent* FWakeEvent = nullptr;  // manual reset; Add sets it, the idle wait resets it
  HWND FWnd = nullptr;
};

// The running thread, or nil. Main thread only: written by Register and the thread's
// termination handler (which runs on the main thread through Synchronize).
extern TSkinAnimatorThread* SkinAnimatorThread;
// Animator threads whose objects still exist, the ending ones included (for tests).
int SkinAnimatorThreadsAlive();

// The hidden main-thread window the thread posts to; made on first need.
HWND SkinAnimatorWindow();
// The main-window hook: handles WM_ANIMATIONTICK and WM_ANIMATIONCALL and answers false (the
// message is never marked handled). The animator window calls it; an application window
// that takes over the hand-over calls it from its hook.
bool SkinAnimatorHook(TMessage& Message);

// Finalization frees the thread (errors ignored) and the window; it must run before the
// skin engine's.
void InitSkinAnimatorUnit();
void DoneSkinAnimatorUnit();
inline constexpr TUnitEntry SkinAnimatorsUnit{L"SkinAnimators", &InitSkinAnimatorUnit, &DoneSkinAnimatorUnit};
