// The live-update and settings suites' start: program units, forms, skin and languages
// over a settings file of the run's own.
#include "update_support.h"

#include <gtest/gtest.h>

#include "InstallerTrust.h"
#include "Langs.h"
#include "QzSkinEngine.h"
#include "Reelwright.h"
#include "SysConfigs.h"
#include "WideFileUtils.h"
#include "forms.h"

namespace {

UnicodeString IniFile;
// The answerer in force. The timer procedure is static and gets no object passed, so it finds its
// target here; a newer answerer takes the place of an older one.
TBoxAnswer* Armed = nullptr;

class UpdateEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    InitializeProgramUnits();
    InitForms();
    IniFile = IncludeTrailingPathDelimiter(WideGetTempPath()) + L"rwliveupdate-" +
              IntToStr(int(GetCurrentProcessId())) + L".ini";
    WideDeleteFile(IniFile);
    Config = TConfig::Init(IniFile, L"");
    Config.WriteStringW(L"Product", L"ProductName", L"RwLiveUpdateTest");
    Config.WriteStringW(L"Product", L"DefLanguage", L"ENU");
    LoadSkins();
    InitLanguage();
    // The run's own signer, made at test time, is the one pinned.
    if (const char* signer = std::getenv("RW_INSTALLER_SIGNER"))
      TrustedInstallerSigners() = {Utf8ToString(signer)};
  }
  void TearDown() override {
    Config.Done();
    WideDeleteFile(IniFile);
    DoneForms();
    FreeLanguageMgr();
    FinalizeUnits();
  }
};

BOOL CALLBACK FindBox(HWND Wnd, LPARAM Found) noexcept {
  wchar_t cls[32] = {};
  GetClassNameW(Wnd, cls, 32);
  // #32770 is the window class of Windows dialogs, message boxes among them. Returning FALSE ends
  // the search at the first one.
  if (IsWindowVisible(Wnd) && lstrcmpW(cls, L"#32770") == 0) {
    *reinterpret_cast<HWND*>(Found) = Wnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

const UnicodeString& TestIniFile() { return IniFile; }

void ResetUpdateSettings() {
  // The Product section stays, so the product name and the language outlast a reset.
  for (const wchar_t* s : {L"System", L"DownloadedUpdate", L"Http"}) Config.EraseSection(s);
}

bool PumpUntil(const std::function<bool()>& Done, DWORD Ms) {
  DWORD start = GetTickCount();
  while (!Done()) {
    // The unsigned difference stays right when the tick count wraps. Done is asked before the
    // time, so a condition already met succeeds even with Ms at 0.
    if (GetTickCount() - start > Ms) return false;
    Application->ProcessMessages();
    CheckSynchronize(10);
  }
  return true;
}

TBoxAnswer::TBoxAnswer(int Button) : FButton(Button) {
  Armed = this;
  // A timer without a window is dispatched by whatever loop this thread runs, so Tick also fires
  // inside the loop of a modal message box, where the test's own code is blocked.
  FTimer = SetTimer(nullptr, 0, 40, &TBoxAnswer::Tick);
}

TBoxAnswer::~TBoxAnswer() {
  KillTimer(nullptr, FTimer);
  // Disarms only itself, not an answerer armed since.
  if (Armed == this) Armed = nullptr;
}

void CALLBACK TBoxAnswer::Tick(HWND, UINT, UINT_PTR, DWORD) noexcept {
  if (!Armed) return;
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindBox, reinterpret_cast<LPARAM>(&box));
  if (!box) return;
  wchar_t text[1024] = {};
  // The text of a message box is its static control with the id 0xFFFF.
  GetDlgItemTextW(box, 0xFFFF, text, 1024);
  Armed->FText = text;
  ++Armed->FCount;
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(Armed->FButton, BN_CLICKED), 0);
}

void ClickControl(TWinControl* Control) {
  HWND h = Control->Handle();
  // The point is in client coordinates: a 90 by 27 button is hit at (45, 13). Both messages are
  // posted, so nothing happens until the caller pumps the loop.
  LPARAM at = MAKELPARAM(Control->Width() / 2, Control->Height() / 2);
  PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(h, WM_LBUTTONUP, 0, at);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new UpdateEnvironment);
  return RUN_ALL_TESTS();
}
