/*
 * Drives a Win32 timer through a hidden window: the property setters end in UpdateTimer, which
 * stops a running timer and starts a new one only if the settings allow it, and WM_TIMER reaches
 * the handler through Timer().
 */
#include "timer.h"

void TTimer::Destroy() {
  // With FEnabled false, UpdateTimer only stops the timer, which must happen while its window
  // still exists.
  FEnabled = false;
  UpdateTimer();
  DeallocateHWnd(FWindowHandle);
  FWindowHandle = nullptr;
  inherited::Destroy();
}

void TTimer::UpdateTimer() {
  if (FRunning && FWindowHandle) KillTimer(FWindowHandle, 1);
  FRunning = false;
  if (FInterval == 0 || !FEnabled || !FOnTimer || ComponentState().Contains(csDestroying)) return;
  // The window is made when a timer first starts and is kept across later stops.
  if (!FWindowHandle) FWindowHandle = AllocateHWnd(Bind(this, &TTimer::WndProc));
  if (!SetTimer(FWindowHandle, 1, FInterval, nullptr)) throw EOutOfResources(L"Not enough timers available");
  FRunning = true;
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = Value;
  UpdateTimer();
}

void TTimer::Timer() {
  if (FOnTimer) FOnTimer(this);
}

void TTimer::WndProc(TMessage& Message) {
  if (Message.Msg == WM_TIMER) {
    // The hidden window's procedure guards this call: an exception goes to the application.
    Timer();
    return;
  }
  Message.Result = DefWindowProcW(FWindowHandle, Message.Msg, Message.WParam, Message.LParam);
}

RW_REGISTER(TTimer) {
  b.prop(L"Enabled", &TTimer::Enabled, &TTimer::SetEnabled);
  b.prop(L"Interval", &TTimer::Interval, &TTimer::SetInterval);
  b.prop(L"OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer);
}
