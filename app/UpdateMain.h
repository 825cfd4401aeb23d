// The live update as the user sees it: the check on schedule or on request, and the update
// window with its three pages (progress, what is new with Skip, Buy or Setup, a message).
// Setup downloads the installer with its progress, checks it (see InstallerTrust.h), asks,
// and starts it; the program then ends.
//
// Everything runs on the main thread; the transfers run on the HTTP pool, whose progress
// reports reach the window as posted messages.
#pragma once

#include <atomic>

#include "SkinForm.h"
#include "sysutils.h"

class TApplication;
class TIdentList;
class TLiveUpdateMgr;
class THttpTask;
class TUpdateResponse;
class TQzPanel;
class TQzLabel;
class TQzButton;
class TProgressBar;
class THtmlView;

class TUpdateMainForm : public TSkinForm {
  RW_CLASS(TUpdateMainForm, TSkinForm)
public:
  void Init(TComponent* AOwner) override;

  TQzPanel* CheckPanel = nullptr;
  TQzLabel* lblProgressMsg = nullptr;
  TProgressBar* ProgressBar = nullptr;
  TQzButton* btnCancel = nullptr;
  TQzPanel* WhatNewPanel = nullptr;
  THtmlView* WhatNewWEB = nullptr;
  TQzButton* btnSkipVersion = nullptr;
  TQzButton* btnBuy = nullptr;
  TQzButton* btnSetup = nullptr;
  TQzButton* btnCancel2 = nullptr;
  TQzPanel* InformationPanel = nullptr;
  TQzLabel* lblInformation = nullptr;
  TQzButton* btnClose = nullptr;

  // Fills the address pattern with (ProductId, Version, Extra) and asks the server; an
  // empty pattern is reported and closes the window.
  void StartCheck(bool Manual, const UnicodeString& ProductId, const UnicodeString& Extra,
                  const UnicodeString& Version);

  void btnBuyClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);
  void btnSetupClick(TObject* Sender);
  void btnSkipVersionClick(TObject* Sender);
  void SkinFormClose(TObject* Sender, TCloseAction& Action);
  void SkinFormCloseQuery(TObject* Sender, bool& CanClose);
  void SkinFormCreate(TObject* Sender);
  void SkinFormDestroy(TObject* Sender);

  // 1 progress, 2 what's new, 3 information.
  void ShowPage(int Page);
  int PageShown() const { return FPageShown; }
  bool Manual() const { return FManual; }
  bool Downloading() const { return FDownloading; }
  TLiveUpdateMgr* Manager() const { return FManager; }
  // The HTML last shown on the what's-new page.
  const UnicodeString& WhatsNewPage() const { return FWhatsNewPage; }

  void WMDownloadProgress(TMessage& Message);

protected:
  void Destroy() override;

private:
  void CheckResult(THttpTask* Task, uint8_t Status, TUpdateResponse* Response);
  void ShowResult();
  void ShowInformation(const UnicodeString& Text);
  void StartDownload();
  void DownloadProgress(TObject* Sender, int Position, int Total);  // worker thread
  void DownloadDone(THttpTask* Task, uint8_t Status, const UnicodeString& FileName);
  void RunInstaller(const UnicodeString& FileName, const UnicodeString& Params);
  void StopMarquee();

  TLiveUpdateMgr* FManager = nullptr;
  TIdentList* FPages = nullptr;
  int FPageShown = 0;
  bool FManual = false;
  UnicodeString FVersion;
  UnicodeString FDownloadMsg;
  UnicodeString FDownloadPattern;
  bool FDownloading = false;
  UnicodeString FWhatsNewPage;
  // Where the workers post progress; set on the main thread before a download starts.
  std::atomic<HWND> FProgressWnd{nullptr};
};

// The one update window while it exists, or null.
extern TUpdateMainForm* UpdateMainForm;

// The check: Manual always runs and shows its window; otherwise only when due (see
// UpdateCheckDue), hidden until there is something to offer. Replaces an existing update
// window. Always true.
bool CheckLiveUpdate(TApplication* App, bool Manual, const UnicodeString& ProductId,
                     const UnicodeString& Extra);
// [System] UpdatePeriod, days between automatic checks (0: never).
int GetUpdatePeriod();
void SetUpdatePeriod(int Days);
// True when an automatic check is due: Period above 0 and Today (at midnight) minus
// LastCheck, in days rounded half to even, at least Period.
bool UpdateCheckDue(int PeriodDays, TDateTime LastCheck, TDateTime Today);
// True when the installer downloaded before (of version Downloaded) can run instead of a
// new download: it is above the running version and not below the newest offered. Versions
// compare as numbers; one that does not parse means a new download.
bool DownloadedInstallerCurrent(const UnicodeString& Downloaded, const UnicodeString& Running,
                                const UnicodeString& Newest);
