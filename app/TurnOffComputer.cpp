/*
 * Counts down and then shuts the system down, unless the user cancels. The timer running out and
 * the Shut Down button both lead to StartShutDown, which asks BeforeShutDown, tries the system
 * call through ExitWindowsProc and reports a refusal through ShutDownRefused. Both callbacks are
 * optional, and the opener has to set them before either path can fire.
 */
#include "TurnOffComputer.h"

#include <cstdlib>

#include "CommonFun.h"
#include "Langs.h"
#include "QzButton.h"
#include "QzExtCtrls.h"
#include "timer.h"

RW_REGISTER(TFrmCloseComputer) {
  b.field(L"QzLabel1", &TFrmCloseComputer::QzLabel1);
  b.field(L"QzLabel2", &TFrmCloseComputer::QzLabel2);
  b.field(L"QzLabel3", &TFrmCloseComputer::QzLabel3);
  b.field(L"QzLabel4", &TFrmCloseComputer::QzLabel4);
  b.field(L"QzSkinImage1", &TFrmCloseComputer::QzSkinImage1);
  b.field(L"QzButton1", &TFrmCloseComputer::QzButton1);
  b.field(L"QzButton2", &TFrmCloseComputer::QzButton2);
  b.field(L"Timer1", &TFrmCloseComputer::Timer1);
  b.method(L"SkinFormCreate", &TFrmCloseComputer::SkinFormCreate);
  b.method(L"SkinFormShow", &TFrmCloseComputer::SkinFormShow);
  b.method(L"Timer1Timer", &TFrmCloseComputer::Timer1Timer);
  b.method(L"QzButton1Click", &TFrmCloseComputer::QzButton1Click);
  b.method(L"QzButton2Click", &TFrmCloseComputer::QzButton2Click);
}

namespace {
bool SystemExitWindows(UINT Flags, DWORD Reason) {
  // A test run (every suite gets RW_BUILD_DIR) must never end the desktop's processes.
  if (_wgetenv(L"RW_BUILD_DIR")) return false;
  return ExitWindowsEx(Flags, Reason) != FALSE;
}
}  // namespace

TExitWindowsProc ExitWindowsProc = &SystemExitWindows;

bool EnableShutDownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES p{};
  p.PrivilegeCount = 1;
  p.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // The privilege's LUID is looked up by name into the structure that the second call passes on; a
  // failed lookup skips the adjustment.
  bool ok = LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &p.Privileges[0].Luid) &&
            AdjustTokenPrivileges(token, FALSE, &p, 0, nullptr, nullptr);
  CloseHandle(token);
  return ok;
}

void TFrmCloseComputer::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  SetDoubleBuffered(true);
  Remaining = 60;
  TranslateForm(this);
  QzLabel1->SetCaption(IntToStr(Remaining));
  PlaceSecondsLabel();
  Timer1->SetEnabled(true);
}

void TFrmCloseComputer::SkinFormShow(TObject*) {
  // Centred on the window that owns it (the progress window).
  if (auto* owner = dynamic_cast<TControl*>(Owner())) {
    TRect r = owner->BoundsRect();
    // Half the difference in size is added to the owner's edge: an owner from 100 to 500 and a
    // form 200 wide give a left edge of 200.
    SetBounds(r.left + (r.right - r.left - Width()) / 2, r.top + (r.bottom - r.top - Height()) / 2, Width(),
              Height());
  }
}

void TFrmCloseComputer::PlaceSecondsLabel() {
  // Placed anew after each change of the number, whose width can differ, as between 10 and 9.
  QzLabel3->SetLeft(QzLabel1->Left() + QzLabel1->Width() + kLabelGap);
}

void TFrmCloseComputer::Timer1Timer(TObject*) {
  // Sixty ticks bring 60 down to 0, and the tick after that starts the shutdown, so 0 stays
  // visible for one interval.
  if (Remaining > 0) {
    --Remaining;
    QzLabel1->SetCaption(IntToStr(Remaining));
    PlaceSecondsLabel();
    return;
  }
  // Stopped first, because the question asked in StartShutDown may run its own message loop, where
  // another tick would start the shutdown a second time.
  Timer1->SetEnabled(false);
  StartShutDown();
}

void TFrmCloseComputer::QzButton1Click(TObject*) { SetModalResult(mrCancel); }

void TFrmCloseComputer::QzButton2Click(TObject*) {
  Timer1->SetEnabled(false);
  StartShutDown();
}

void TFrmCloseComputer::StartShutDown() {
  // The project question comes first; keeping the project means no shutdown, as Cancel.
  if (BeforeShutDown && !BeforeShutDown()) {
    SetModalResult(mrCancel);
    return;
  }
  // Once the system has accepted, no modal result is set and the window stays up while the session
  // ends.
  if (ShutDownComputer()) return;
  // Refused: the program goes on as before, and a later close asks as usual again.
  if (ShutDownRefused) ShutDownRefused();
}

bool TFrmCloseComputer::ShutDownComputer() {
  // The result is not needed: without the privilege the system call below fails, and StartShutDown
  // handles that as a refusal.
  EnableShutDownPrivilege();
  return ExitWindowsProc && ExitWindowsProc(EWX_SHUTDOWN | EWX_FORCE | EWX_POWEROFF, 0xFFFF);
}
