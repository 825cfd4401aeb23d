// The network client first: winsock2.h must come before windows.h.
#include "LiveUpdateMgr.h"

#include "UpdateMain.h"

#include <shellapi.h>

#include <cmath>

#include "InstallerTrust.h"
#include "Langs.h"
#include "QzButton.h"
#include "QzClasses.h"
#include "QzCommon.h"
#include "QzExtCtrls.h"
#include "QzPanel.h"
#include "SplashFrm.h"
#include "SysConfigs.h"
#include "UpdateHelper.h"
#include "WBHelper.h"
#include "WideFileUtils.h"
#include "comctrls.h"
#include "forms.h"
#include "htmlview.h"

// The current update window or null. CheckLiveUpdate sets it, and the form clears it when it is
// destroyed.
TUpdateMainForm* UpdateMainForm = nullptr;

namespace {

// Progress of a download, posted by the worker: wParam position, lParam total.
constexpr UINT kDownloadProgressMessage = WM_APP + 0x107;

UnicodeString LangText(const wchar_t* Key, const wchar_t* English) { return GetLangStringDef(Key, English); }

// The settings of the live update live beside the program when the program has none.
void EnsureConfig() {
  // An empty file name means no settings were loaded; settings already loaded by the program are
  // kept.
  if (Config.FileName.empty()) Config = TConfig::Init(LiveUpdateIniName(), L"");
}

}  // namespace

RW_REGISTER(TUpdateMainForm) {
  b.field(L"CheckPanel", &TUpdateMainForm::CheckPanel);
  b.field(L"lblProgressMsg", &TUpdateMainForm::lblProgressMsg);
  b.field(L"ProgressBar", &TUpdateMainForm::ProgressBar);
  b.field(L"btnCancel", &TUpdateMainForm::btnCancel);
  b.field(L"WhatNewPanel", &TUpdateMainForm::WhatNewPanel);
  b.field(L"WhatNewWEB", &TUpdateMainForm::WhatNewWEB);
  b.field(L"btnSkipVersion", &TUpdateMainForm::btnSkipVersion);
  b.field(L"btnBuy", &TUpdateMainForm::btnBuy);
  b.field(L"btnSetup", &TUpdateMainForm::btnSetup);
  b.field(L"btnCancel2", &TUpdateMainForm::btnCancel2);
  b.field(L"InformationPanel", &TUpdateMainForm::InformationPanel);
  b.field(L"lblInformation", &TUpdateMainForm::lblInformation);
  b.field(L"btnClose", &TUpdateMainForm::btnClose);
  b.method(L"btnBuyClick", &TUpdateMainForm::btnBuyClick);
  b.method(L"btnCancelClick", &TUpdateMainForm::btnCancelClick);
  b.method(L"btnSetupClick", &TUpdateMainForm::btnSetupClick);
  b.method(L"btnSkipVersionClick", &TUpdateMainForm::btnSkipVersionClick);
  b.method(L"SkinFormClose", &TUpdateMainForm::SkinFormClose);
  b.method(L"SkinFormCloseQuery", &TUpdateMainForm::SkinFormCloseQuery);
  b.method(L"SkinFormCreate", &TUpdateMainForm::SkinFormCreate);
  b.method(L"SkinFormDestroy", &TUpdateMainForm::SkinFormDestroy);
  b.message(kDownloadProgressMessage, &TUpdateMainForm::WMDownloadProgress);
}

// ---------------------------------------------------------------------------------------
// Schedule and settings

int GetUpdatePeriod() {
  EnsureConfig();
  // A missing entry reads as 0, which UpdateCheckDue takes as no automatic checks.
  return Config.ReadSectionInteger(L"System", L"UpdatePeriod", 0);
}

void SetUpdatePeriod(int Days) {
  EnsureConfig();
  Config.WriteSectionInteger(L"System", L"UpdatePeriod", Days);
}

// Compares the start of today with the full time of the last check, rounded to whole days. Last
// check on day 100.25 and now 101.5: 101 - 100.25 = 0.75 rounds to 1, so a daily check is due.
// After a check at 100.75 the difference is only 0.25, and the check waits for day 102. A last
// check of 0, the default, is long past and so due.
bool UpdateCheckDue(int PeriodDays, TDateTime LastCheck, TDateTime Today) {
  if (PeriodDays <= 0) return false;
  return Round(static_cast<Extended>(std::floor(Today)) - LastCheck) >= PeriodDays;
}

bool DownloadedInstallerCurrent(const UnicodeString& Downloaded, const UnicodeString& Running,
                                const UnicodeString& Newest) {
  int aboveRunning = 0, toNewest = 0;
  if (!CompareVersionTexts(Downloaded, Running, aboveRunning) || aboveRunning <= 0) return false;
  if (!CompareVersionTexts(Downloaded, Newest, toNewest) || toNewest < 0) return false;
  return true;
}

// Opens the update window and starts the check; the result arrives later in CheckResult. An
// automatic call that is not yet due also answers true, without creating a window.
bool CheckLiveUpdate(TApplication* App, bool Manual, const UnicodeString& ProductId,
                     const UnicodeString& Extra) {
  UnicodeString version = GetFileVersionText(WideGetModuleName(nullptr));
  EnsureConfig();
  if (!Manual) {
    TDateTime last = Config.ReadDateTime(L"System", L"LastUpdateTime", 0);
    if (!UpdateCheckDue(GetUpdatePeriod(), last, Now())) return true;
  }
  // One window at a time: freeing the old one runs its Destroy, which cancels its transfers and
  // clears the pointer.
  if (UpdateMainForm) Free(UpdateMainForm);
  auto* form = Create<TUpdateMainForm>(App);
  UpdateMainForm = form;
  if (Manual) {
    form->Show();
    form->Update();
  } else {
    // An automatic check works with a window handle but stays hidden; ShowResult shows the window
    // when there is something to offer.
    form->HandleNeeded();
  }
  // StartCheck may close the form, and closing frees it, so form is not used after this call.
  form->StartCheck(Manual, ProductId, Extra, version);
  if (!Manual) {
    try {
      // Written once the check has been started, not when it succeeds, so a failed automatic check
      // waits for the next period. Manual checks leave the date alone.
      Config.WriteDateTime(L"System", L"LastUpdateTime", Now());
    } catch (...) {
      // A settings file that cannot be written is reported, but the running check goes on.
      if (Application) Application->HandleExceptionPtr(nullptr, std::current_exception());
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// The window

void TUpdateMainForm::Init(TComponent* AOwner) {
  // Comes first because it reads the form, which fills the panel fields used below.
  inherited::Init(AOwner);
  FManager = Create<TLiveUpdateMgr>();
  FPages = Create<TIdentList>();
  TQzPanel* panels[] = {CheckPanel, WhatNewPanel, InformationPanel};
  for (int i = 0; i < 3; ++i) {
    // Pages are numbered from 1: 1 checking and downloading, 2 what is new, 3 a plain message.
    // ShowPage and SkinFormCloseQuery rely on these numbers.
    FPages->Add(i + 1, panels[i]);
    if (panels[i]) panels[i]->SetVisible(false);
  }
  ShowPage(1);
  if (HICON icon = static_cast<HICON>(
          LoadImageW(GetModuleHandleW(nullptr), L"OVLIVEUPDATE", IMAGE_ICON, 16, 16, 0)))
    Icon()->SetHandle(icon);
}

void TUpdateMainForm::Destroy() {
  // Transfers are cancelled before the manager is freed, as their callbacks are bound to this
  // form.
  if (FManager) FManager->CancelAll();
  // From here on DownloadProgress finds no window to post to.
  FProgressWnd = nullptr;
  Free(FManager);
  FManager = nullptr;
  Free(FPages);
  FPages = nullptr;
  // Compared first, so that a window created in the meantime keeps its entry.
  if (UpdateMainForm == this) UpdateMainForm = nullptr;
  inherited::Destroy();
}

void TUpdateMainForm::SkinFormCreate(TObject*) { TranslateForm(this); }

void TUpdateMainForm::SkinFormDestroy(TObject*) {
  if (UpdateMainForm == this) UpdateMainForm = nullptr;
}

// Close therefore also destroys the form, and Destroy cancels whatever is still being transferred.
void TUpdateMainForm::SkinFormClose(TObject*, TCloseAction& Action) { Action = caFree; }

void TUpdateMainForm::SkinFormCloseQuery(TObject*, bool& CanClose) {
  // Without a running download CanClose keeps its value and nothing is asked.
  if (FPageShown != 1 || !FDownloading) return;
  UnicodeString question = GetLangStringDef(L"INF_UpdateExit", L"Are you sure to cancel downloading update?");
  // A translation can hold the first key with an empty text; the second key then supplies the
  // question.
  if (question.empty())
    question = GetLangStringDef(L"INF_UpdateQuit", L"Are you sure to cancel downloading update?");
  CanClose = UpdateMessageBox(Handle(), question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TUpdateMainForm::ShowPage(int Page) {
  // FPages is null once Destroy has freed it, so late calls do nothing.
  if (Page == FPageShown || !FPages) return;
  auto* next = static_cast<TQzPanel*>(FPages->FindObject(Page));
  auto* previous = static_cast<TQzPanel*>(FPages->FindObject(FPageShown));
  // The new panel is shown before the old one is hidden, so the form is never without a panel in
  // between.
  if (next) {
    next->SetVisible(true);
    next->BringToFront();
  }
  if (previous) previous->SetVisible(false);
  FPageShown = Page;
}

void TUpdateMainForm::StartCheck(bool Manual, const UnicodeString& ProductId, const UnicodeString& Extra,
                                 const UnicodeString& Version) {
  FDownloading = false;
  FManual = Manual;
  UnicodeString pattern = GetUpdateUrl();
  if (pattern.empty()) {
    UpdateMessageBox(nullptr, LangText(L"INF_LiveUpdateConfigInvalid", L"The LiveUpdate.ini config file is incorrect."),
                     MB_OK | MB_ICONERROR);
    Close();
    return;
  }
  // Kept for btnSetupClick, which compares a stored installer with the running version.
  FVersion = Version;
  lblProgressMsg->SetCaption(LangText(L"INF_UpdateConnectServer", L"Checking new version."));
  UnicodeString address;
  try {
    // The arguments fill the pattern's slots in this order: product, version, extra.
    address = Format(pattern, {ProductId, Version, Extra});
  } catch (const Exception&) {
    address.clear();  // a pattern that does not format is no address
  }
  if (address.empty()) {
    UpdateMessageBox(nullptr, LangText(L"INF_LiveUpdateConfigInvalid", L"The LiveUpdate.ini config file is incorrect."),
                     MB_OK | MB_ICONERROR);
    Close();
    return;
  }
  FManager->CheckForUpdate(address, Bind(this, &TUpdateMainForm::CheckResult));
  ProgressBar->SetDoubleBuffered(false);
  // The length of the check is unknown, so the bar runs as a marquee until CheckResult calls
  // StopMarquee.
  ProgressBar->SetMarqueeInterval(10);
  ProgressBar->SetStyle(pbstMarquee);
}

void TUpdateMainForm::StopMarquee() {
  ProgressBar->SetStyle(pbstNormal);
  ProgressBar->SetDoubleBuffered(true);
}

void TUpdateMainForm::CheckResult(THttpTask*, uint8_t Status, TUpdateResponse*) {
  StopMarquee();
  // Any status other than htSuccess ends on the message page as a connection failure.
  if (Status == htSuccess) {
    ShowResult();
    return;
  }
  ShowInformation(LangText(L"INF_UpdateFaildToDownladXML",
                       L"Update failed, Please check if the Internet connection is correct."));
}

void TUpdateMainForm::ShowInformation(const UnicodeString& Text) {
  lblInformation->SetCaption(Text);
  ShowPage(3);
}

// Chooses between three outcomes: a version that can only be bought, one that can be installed, or
// nothing new. An installer address wins over a purchase address when both are given.
void TUpdateMainForm::ShowResult() {
  TUpdateResponse& r = FManager->Response();
  UnicodeString skip = Config.ReadString(L"System", L"SkipVersion", L"");
  // Skipping concerns automatic checks only and exactly the stored version: a later one is offered
  // again, and a manual check shows even the skipped one.
  if (!FManual && !skip.empty() && r.NewestVersion() == skip) {
    // Closing frees this hidden form, so the method returns without touching it again.
    if (!Visible()) Close();
    return;
  }
  // Skipping has no effect on manual checks, so the button appears only after automatic ones.
  btnSkipVersion->SetVisible(!FManual);
  btnSetup->SetEnabled(!r.ExeUrl.empty());
  if (!r.BuyUrl.empty() && r.ExeUrl.empty()) {
    btnSetup->SetVisible(false);
    btnBuy->SetVisible(true);
    btnBuy->SetEnabled(true);
    ShowPage(2);
    Show();
    // The address comes from the network: escaped into the page.
    UnicodeString link = HtmlEscape(r.BuyUrl);
    FWhatsNewPage = L"<p><b>" + HtmlEscape(LangText(L"INF_BuyNewVersion", L"A new version is available, Please buy it.")) +
                    L"</b><br />\r\n<a href=\"" + link + L"\">" + link + L"</a></p>" + r.WhatsNewHtml();
    ShowHtmlInBrowser(WhatNewWEB, FWhatsNewPage);
    Repaint();
  } else if (!r.ExeUrl.empty()) {
    btnSetup->SetEnabled(true);
    btnSetup->SetVisible(true);
    btnBuy->SetVisible(false);
    ShowPage(2);
    Show();
    UnicodeString message;
    if (r.Versions.Count() > 1)
      message = LangText(L"INF_UpdateNewVersions",
                     L"Find new versions. You can update to the lasted version. Would you like to update now?");
    // Reached with a single version, and also when the translation of the plural text is empty.
    if (message.empty())
      message = LangText(L"INF_UpdateNewVersion", L"A new version is available, Would you like to update now?");
    FWhatsNewPage = L"<p><b>" + HtmlEscape(message) + L"</b></p>" + r.WhatsNewHtml();
    ShowHtmlInBrowser(WhatNewWEB, FWhatsNewPage);
    Repaint();
  } else {
    ShowInformation(LangText(L"INF_UpdateLastVersion", L"Your current use is the latest version!"));
    // An automatic check that finds nothing new ends without the user having seen a window.
    if (!Visible()) Close();
  }
}

void TUpdateMainForm::btnBuyClick(TObject*) {
  const UnicodeString& url = FManager->Response().BuyUrl;
  // Only a web address goes to the shell; anything else could start a program.
  if (!url.empty() && THtmlView::IsOpenableLink(url))
    ShellExecuteW(Handle(), L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TUpdateMainForm::btnCancelClick(TObject*) { Close(); }

void TUpdateMainForm::btnSkipVersionClick(TObject*) {
  UnicodeString newest = FManager->Response().NewestVersion();
  // ShowResult compares later automatic checks with this entry.
  if (!newest.empty()) Config.WriteString(L"System", L"SkipVersion", newest);
  Close();
}

void TUpdateMainForm::btnSetupClick(TObject*) {
  UnicodeString downloaded = Config.ReadString(L"DownloadedUpdate", L"Version", L"");
  // Reuses an installer from an earlier download when it still fits; otherwise it is fetched
  // again.
  if (!DownloadedInstallerCurrent(downloaded, FVersion, FManager->Response().NewestVersion())) {
    StartDownload();
    return;
  }
  UnicodeString file = Config.ReadStringW(L"DownloadedUpdate", L"SetupFile", L"");
  // The entry can outlive the file, which RunInstaller marks for deletion at the next restart, and
  // RunInstaller empties the entry when verification fails.
  if (file.empty() || !WideFileExists(file)) {
    StartDownload();
    return;
  }
  ShowPage(1);
  ProgressBar->SetMax(100);
  // Nothing is transferred here; the bar merely runs to its end, repainted at each step because no
  // messages are handled in the loop.
  for (int percent : {0, 50, 100}) {
    ProgressBar->SetPosition(percent);
    ProgressBar->Repaint();
  }
  // A stored file takes the same way as a fresh one, so its signer is checked again before each
  // start.
  RunInstaller(file, L"/SILENT");
}

void TUpdateMainForm::StartDownload() {
  if (FManager->Response().ExeUrl.empty()) {
    Close();
    return;
  }
  FDownloadMsg = LangText(L"INF_UpdateDownloading", L"Downloading update, please wait...");
  FDownloadPattern = LangText(L"INF_DownloadingPercent", L"(downloaded %s, total %s)");
  lblProgressMsg->SetCaption(FDownloadMsg);
  ProgressBar->SetMax(100);
  ProgressBar->SetPosition(0);
  // Has to be set before the download starts, since DownloadProgress may be called as soon as it
  // runs.
  FProgressWnd = Handle();
  if (!FManager->DownloadInstaller(Bind(this, &TUpdateMainForm::DownloadDone),
                                   Bind(this, &TUpdateMainForm::DownloadProgress))) {
    ShowInformation(LangText(L"INF_DownloadUpdateFileFail",
                         L"Failed to download file, Please check if the Internet connection is correct."));
    return;
  }
  ShowPage(1);
  // From now on closing the window asks first, and WMDownloadProgress accepts progress messages.
  FDownloading = true;
}

void TUpdateMainForm::DownloadProgress(TObject*, int Position, int Total) {
  // Called on the worker thread, so it touches no control and only posts. The handle is loaded
  // once, because the window's side may clear it between a test and a second read.
  if (HWND wnd = FProgressWnd.load()) PostMessageW(wnd, kDownloadProgressMessage, WPARAM(Position), LPARAM(Total));
}

void TUpdateMainForm::WMDownloadProgress(TMessage& Message) {
  int position = static_cast<int>(Message.WParam), total = static_cast<int>(Message.LParam);
  ProgressBar->SetMax(100);
  // Messages already posted can arrive after DownloadDone; dropping them keeps the final text in
  // place. A total of 0 or less means the size is not known and would break the division below.
  if (total <= 0 || !FDownloading) return;
  UnicodeString sizes;
  try {
    sizes = Format(FDownloadPattern, {FormatByteSize1(uint64_t(position)), FormatByteSize1(uint64_t(total))});
  } catch (const Exception&) {
    sizes.clear();  // a translation with a broken pattern loses the sizes, not the download
  }
  lblProgressMsg->SetCaption(FDownloadMsg + sizes);
  lblProgressMsg->Repaint();
  // Dividing as Extended first avoids integer truncation and overflow: 3000000 of 12000000 gives
  // 25.
  ProgressBar->SetPosition(static_cast<int>(Round(Extended(position) / total * 100)));
  ProgressBar->Repaint();
}

void TUpdateMainForm::DownloadDone(THttpTask*, uint8_t Status, const UnicodeString& FileName) {
  // Cleared before anything else, so that the Close at the end of RunInstaller does not ask about
  // cancelling a finished download.
  FDownloading = false;
  FProgressWnd = nullptr;
  if (Status != htSuccess) {
    ShowInformation(LangText(L"INF_DownloadUpdateFileFail",
                         L"Failed to download file, Please check if the Internet connection is correct."));
    return;
  }
  // Recorded before the installer runs, so a user who answers Cancel there can start the same file
  // later through btnSetupClick.
  Config.WriteString(L"DownloadedUpdate", L"Version", FManager->Response().NewestVersion());
  Config.WriteBool(L"DownloadedUpdate", L"AutoInstall", false);
  Config.WriteStringW(L"DownloadedUpdate", L"SetupFile", FileName);
  RunInstaller(FileName, L"/SILENT");
}

// Verifies the installer, asks the user, lets the main window object, and only then starts the
// installer and ends the program. The order matters: a refusal at any step leaves the program
// running with nothing started.
void TUpdateMainForm::RunInstaller(const UnicodeString& FileName, const UnicodeString& Params) {
  TInstallerFile installer(FileName);
  // Every result but ivTrusted counts as a failure. With the SetupFile entry emptied, the next
  // click on the setup button downloads afresh, although the Version entry stays.
  if (installer.Verify(TrustedInstallerSigners()) != ivTrusted) {
    // Nothing of an installer we cannot trust is kept or offered again.
    Config.WriteStringW(L"DownloadedUpdate", L"SetupFile", L"");
    WideDeleteFile(FileName);
    ShowInformation(LangText(L"INF_DownloadUpdateFileFail",
                         L"Failed to download file, Please check if the Internet connection is correct."));
    return;
  }
  // A null target asks Windows to delete the file at the next restart. The call needs
  // administrator rights; without them it fails and the file simply stays.
  MoveFileExW(FileName.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  Hide();
  UnicodeString tips = LangText(L"INF_SetupTips",
                            L"Download completed. However, the program is running.\r\nPlease click OK to terminate "
                            L"the program and install the new version. Click Cancel to install it next time.");
  UnicodeString title = Application ? Application->Title() : UnicodeString();
  try {
    // A translation can place the program title and a line break; the built-in English text uses
    // neither.
    tips = Format(tips, {title, UnicodeString(L"\r\n")});
  } catch (const Exception&) {
    // a translation with a broken pattern is shown as it is
  }
  TCustomForm* mainForm = Application ? Application->MainForm() : nullptr;
  // When the update window is itself the main form, there is no other window to ask.
  if (mainForm == this) mainForm = nullptr;
  // CloseQuery runs only after OK, so Cancel raises no question about the project.
  if (UpdateAppMessageBox(tips, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK &&
      (!mainForm || mainForm->CloseQuery())) {
    // The main window had its say (an unsaved project) before anything starts.
    bool started = false;
    try {
      // A missing starter counts as a failed start, just like one that answers false or throws.
      started = InstallerStarter && InstallerStarter(FileName, Params);
    } catch (const Exception&) {
      started = false;
    }
    // The object spans verification and the start attempt and is released only once the starter
    // has returned.
    installer.Release();
    if (!started) {
      UpdateAppMessageBox(LangText(L"INF_SetupStartFailed",
                               L"The installer could not be started. The program keeps running; the update can be "
                               L"installed next time."),
                          MB_OK | MB_ICONERROR);
    } else if (Application && (mainForm || Application->MainForm() == this)) {
      // The main window agreed to close above; asking again could ask about the project twice.
      if (mainForm) mainForm->Hide();
      // Ends the message loop directly, without going through the main window's close handling.
      Application->Terminate();
    }
  }
  // Reached after Cancel, a failed start and a successful one alike; only a failed verification
  // returns earlier and keeps the window open with its message.
  Close();
}
