// Shared by the live-update and settings tests: a settings file of their own, the loop
// pumped while the HTTP pool answers, message boxes answered as a user would, clicks.
#pragma once

#include "LiveUpdateMgr.h"  // winsock2.h before windows.h

#include <functional>

#include "sysutils.h"

class TWinControl;

// The test's settings file (Config points at it for the whole run).
const UnicodeString& TestIniFile();
// Empties the settings file's sections the live update uses.
void ResetUpdateSettings();

// Runs the loop and the calls the HTTP workers hand over until Done or Ms have passed.
bool PumpUntil(const std::function<bool()>& Done, DWORD Ms = 25000);

// Presses Button (IDOK, IDYES ...) in the next message box of this thread, recording its
// text; while armed it answers every box that comes up.
class TBoxAnswer {
public:
  explicit TBoxAnswer(int Button);
  ~TBoxAnswer();
  int Count() const { return FCount; }
  const UnicodeString& LastText() const { return FText; }

private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) noexcept;
  int FButton;
  int FCount = 0;
  UnicodeString FText;
  UINT_PTR FTimer = 0;
};

// A press and release in the middle of the control, posted to it.
void ClickControl(TWinControl* Control);
