// The fade animators. A unit of its own: it draws with the bitmap utilities, whose margins
// record shares a name with the skin model's.
#include "BmpUtils.h"
#include "ColorBlend.h"
#include "SkinAnimators.h"
#include "controls.h"

RW_REGISTER(TSkinFadeAnimator) {}
RW_REGISTER(TControlSkinFadeAnimator) {}

namespace {

bool SameSize(TBitmap* A, TBitmap* B) {
  return A && B && !A->Empty() && A->Width() == B->Width() && A->Height() == B->Height();
}

bool FitsRect(TBitmap* B, const RECT& R) {
  return B && B->Width() == R.right - R.left && B->Height() == R.bottom - R.top;
}

// Holds a canvas's lock for a scope.
class TCanvasLock {
public:
  explicit TCanvasLock(TCanvas* C) : FCanvas(C) { FCanvas->Lock(); }
  ~TCanvasLock() { FCanvas->Unlock(); }
  TCanvasLock(const TCanvasLock&) = delete;
  TCanvasLock& operator=(const TCanvasLock&) = delete;

private:
  TCanvas* FCanvas;
};

}  // namespace

void TSkinFadeAnimator::Init(TObject* AOwner, bool AActive, TNotifyEvent AOnChange) {
  inherited::Init(AOwner, AActive, AOnChange);
  FadeInSteps = 4;
  FadeInDelay = 15;
  FadeOutSteps = 10;
  FadeOutDelay = 15;
  FNeedCapture = true;
}

void TSkinFadeAnimator::Destroy() {
  // Ticks never touch the buffers, so they may go before the animator leaves the thread.
  ReleaseMemDC();
  FHotBuffer.reset();
  FNormalBuffer.reset();
  inherited::Destroy();
}

// ---------------------------------------------------------------------------------------
// States and steps.

void TSkinFadeAnimator::FadeIn() {
  if (!FHot) StartFade(true);
}

void TSkinFadeAnimator::FadeOut() {
  if (FHot) StartFade(false);
}

void TSkinFadeAnimator::StartFade(bool AHot) {
  FRunning = false;
  FStepCount = AHot ? FadeInSteps : FadeOutSteps;
  FStepDelay = AHot ? FadeInDelay : FadeOutDelay;
  FHot = AHot;
  FFadingOut = !AHot;
  FStep = 0;
  FNeedCapture = true;
  FChangePending = false;
  FLastTick = SkinAnimatorNow();
  FRunning = true;
  if (FActive && FStepCount > 0) Register();
}

void TSkinFadeAnimator::StopFade() {
  if (!FRunning) return;
  FRunning = false;
  FStep = 0;
  FStepCount = 0;
  FChangePending = false;
}

void TSkinFadeAnimator::Stop(TSkinFadeAnimator* Animator) {
  if (Animator) Animator->StopFade();
}

void TSkinFadeAnimator::SetState(bool AHot, bool ADown, bool AFocused) {
  if (ADown != FLastDown || AFocused != FLastFocused)
    StopFade();
  else if (AHot)
    FadeIn();
  else
    FadeOut();
  FLastDown = ADown;
  FLastFocused = AFocused;
}

void TSkinFadeAnimator::SetStateEx(bool AEnabled, bool AHot, bool ADown, bool AFocused) {
  if (AEnabled != FLastEnabled || ADown != FLastDown || AFocused != FLastFocused)
    StopFade();
  else if (AHot)
    FadeIn();
  else
    FadeOut();
  FLastEnabled = AEnabled;
  FLastDown = ADown;
  FLastFocused = AFocused;
}

void TSkinFadeAnimator::Tick() {
  if (!StepDue(FStepDelay)) return;
  const int step = FStep;
  if (step < FStepCount - 1) {
    SetStep(step + 1);
  } else {
    // The fade ends; the repaint of its last step may still be on its way to the main
    // thread and must not be dropped with it.
    const bool pending = FChangePending;
    StopFade();
    if (pending) FChangePending = true;
  }
}

void TSkinFadeAnimator::SetStep(int I) {
  if (I == FStep || I < 0 || I >= FStepCount) return;
  FStep = I;
  Changed();
}

uint8_t TSkinFadeAnimator::Alpha() const {
  const int count = FStepCount;
  return static_cast<uint8_t>(MulDiv(FStep + 1, 255, count != 0 ? count : 1));
}

// ---------------------------------------------------------------------------------------
// Painting.

void TSkinFadeAnimator::ReleaseMemDC() {
  if (!FMemDC) return;
  if (FOldBitmap) SelectObject(FMemDC, FOldBitmap);
  DeleteDC(FMemDC);
  FMemDC = nullptr;
  FOldBitmap = nullptr;
}

bool TSkinFadeAnimator::BeginPaint(TCanvas* Canvas, const RECT& Rect) {
  if (!Canvas) return true;
  TCanvasLock lock(Canvas);
  HDC mem = nullptr;
  const bool paint = Prepare(Canvas->Handle(), Rect, mem);
  if (paint && mem) {
    FCanvas = Canvas;
    Canvas->SetHandle(mem);
  }
  return paint;
}

bool TSkinFadeAnimator::Prepare(HDC DC, const RECT& Rect, HDC& MemDC) {
  MemDC = nullptr;
  FTargetDC = DC;
  FPaintRect = Rect;
  if (DesignMode) return true;
  if (!DC) return false;
  ReleaseMemDC();
  const int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  if (w <= 0 || h <= 0) return true;

  if (FRunning && FPaintedHot == FHot && !FNeedCapture) {
    // Both looks must be at the size painted now; after a resize the fade is dropped and
    // the current look painted afresh.
    if (SameSize(FHotBuffer.get(), FNormalBuffer.get()) && FitsRect(FHotBuffer.get(), Rect)) {
      BlendInto(DC, Rect);
      return false;
    }
    StopFade();
  }

  TOwned<TBitmap>& slot = FHot ? FHotBuffer : FNormalBuffer;
  if (!slot) slot.reset(Create<TBitmap>());
  TBitmap* buf = slot.get();
  buf->SetPixelFormat(pf32bit);
  buf->SetSize(w, h);
  SetBitmapAlpha(buf, 0);
  FMemDC = CreateCompatibleDC(nullptr);
  if (!FMemDC) return true;  // no buffer to be had: paint directly, unfaded
  FOldBitmap = SelectObject(FMemDC, buf->Handle());
  // The control paints over what is under it, at its usual coordinates.
  BitBlt(FMemDC, 0, 0, w, h, DC, Rect.left, Rect.top, SRCCOPY);
  SetWindowOrgEx(FMemDC, Rect.left, Rect.top, nullptr);
  FCaptured = true;
  MemDC = FMemDC;
  return true;
}

bool TSkinFadeAnimator::BlendInto(HDC DC, const RECT& Rect) {
  TBitmap* from = FFadingOut ? FHotBuffer.get() : FNormalBuffer.get();
  TBitmap* to = FFadingOut ? FNormalBuffer.get() : FHotBuffer.get();
  if (!SameSize(from, to)) return false;
  TOwned<TBitmap> frame(Create<TBitmap>());
  frame->SetPixelFormat(pf32bit);
  frame->SetSize(from->Width(), from->Height());
  CopyBitmapPixels(frame.get(), from);
  BlendBitmaps32(frame.get(), to, 0, 0, 0, 0, to->Width(), to->Height(), Alpha());
  StretchDrawToDC(frame.get(), DC, Rect);
  return true;
}

void TSkinFadeAnimator::DrawCaptured(HDC DC) {
  TBitmap* current = FHot ? FHotBuffer.get() : FNormalBuffer.get();
  if (!current) return;
  GdiFlush();  // the control's GDI painting must be in the bits before they are touched
  SetBitmapAlpha(current, 255);
  if (FPaintedHot == FHot || !BlendInto(DC, FPaintRect)) StretchDrawToDC(current, DC, FPaintRect);
}

bool TSkinFadeAnimator::EndPaint(bool Draw) {
  const HDC p = FTargetDC;
  // The canvas leaves the memory DC before that DC goes, so its objects are deselected
  // from a DC that still exists.
  if (p && FCanvas) {
    TCanvasLock lock(FCanvas);
    FCanvas->SetHandle(p);
  }
  ReleaseMemDC();
  if (p && Draw && FCaptured) DrawCaptured(p);
  FNeedCapture = false;
  FPaintedHot = FHot;
  FCaptured = false;
  FTargetDC = nullptr;
  FCanvas = nullptr;
  return p != nullptr;
}

// ---------------------------------------------------------------------------------------

void TControlSkinFadeAnimator::Init(TControl* AControl, bool AActive) {
  const bool designing = AControl && AControl->ComponentState().Contains(csDesigning);
  inherited::Init(AControl, designing ? false : AActive);
  FControl = AControl;
  DesignMode = designing;
}

void TControlSkinFadeAnimator::DoChange() {
  if (FChangePending.exchange(false) && FControl) FControl->Invalidate();
}
