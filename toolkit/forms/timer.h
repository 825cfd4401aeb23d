// TTimer: OnTimer every Interval milliseconds while Enabled, over a hidden window (so it
// runs on the thread that made it, from its message loop). Raises EOutOfResources "Not
// enough timers available" when the system has none left.
#pragma once

#include "forms.h"

class TTimer : public TComponent {
  RW_CLASS(TTimer, TComponent)
public:
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned Value);
  TNotifyEvent OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);

protected:
  void Destroy() override;
  virtual void Timer();

private:
  void UpdateTimer();
  void WndProc(TMessage& Message);
  bool FEnabled = true;
  unsigned FInterval = 1000;
  TNotifyEvent FOnTimer;
  HWND FWindowHandle = nullptr;
  bool FRunning = false;
};
