// The shut-down countdown shown over the progress window when an export finished with
// "shut down the computer" ticked: 60 seconds, then the system is shut down; Cancel closes it
// and the export ends as usual. GUI thread only.
//
// The real system call is behind ExitWindowsProc. Under Wine a forced shutdown ends every
// process of the desktop, so a test replaces the hook before anything can reach it, and the
// default refuses inside a test run.
#pragma once

#include <windows.h>

#include <functional>

#include "SkinForm.h"

class TQzLabel;
class TQzSkinImage;
class TQzButton;
class TTimer;

// ExitWindowsEx(Flags, Reason); true when the system accepted. A plain pointer, set before
// any start-up code runs, so a test's own replacement made at start-up always wins.
using TExitWindowsProc = bool (*)(UINT Flags, DWORD Reason);
extern TExitWindowsProc ExitWindowsProc;
// The shutdown privilege of this process enabled (the token is closed again); true when the
// privilege could be adjusted.
bool EnableShutDownPrivilege();

class TFrmCloseComputer : public TSkinForm {
  RW_CLASS(TFrmCloseComputer, TSkinForm)
public:
  TQzLabel* QzLabel1 = nullptr;  // the seconds left
  TQzLabel* QzLabel2 = nullptr;
  TQzLabel* QzLabel3 = nullptr;  // "seconds.", kept beside the number
  TQzLabel* QzLabel4 = nullptr;
  TQzSkinImage* QzSkinImage1 = nullptr;
  TQzButton* QzButton1 = nullptr;  // Cancel
  TQzButton* QzButton2 = nullptr;  // Shut Down
  TTimer* Timer1 = nullptr;

  int Remaining = 60;
  // Asked once the countdown fires, before anything is shut down: answers false to stay
  // (the user kept an unsaved project). Set by the opener.
  std::function<bool()> BeforeShutDown;
  // Told when the system refused the shutdown, so the opener can take back its closing state.
  std::function<void()> ShutDownRefused;

  void SkinFormCreate(TObject* Sender);
  void SkinFormShow(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void QzButton1Click(TObject* Sender);
  void QzButton2Click(TObject* Sender);
  void StartShutDown();
  bool ShutDownComputer();

  // The gap between the number and "seconds.".
  static constexpr int kLabelGap = 4;

private:
  void PlaceSecondsLabel();
};
