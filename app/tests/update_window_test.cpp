// The live-update window against the local update server (testing/http/peers.py): the
// schedule, what it offers for each answer, the download and the installer's check and
// start, with the start replaced by a recorder.
#include "update_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "InstallerTrust.h"
#include "QzButton.h"
#include "QzCommon.h"
#include "QzExtCtrls.h"
#include "QzPanel.h"
#include "SysConfigs.h"
#include "UpdateHelper.h"
#include "UpdateMain.h"
#include "WideFileUtils.h"
#include "comctrls.h"
#include "forms.h"
#include "htmlview.h"
#include "net_support.h"
#include "rw_png.h"

namespace {

bool Contains(const UnicodeString& S, const UnicodeString& Part) { return S.find(Part) != UnicodeString::npos; }

// The update address pattern for an answer case of the update server.
void UseUpdateServer(const UnicodeString& Case, const char* Port = "RW_HTTP_PORT") {
  // The three %s are stored as they stand; they are not filled in here.
  UnicodeString pattern = PeerUrl("http", Port, L"/liveupdate?product=%s&version=%s&x=%s");
  // Without a case parameter the server gives its standard answer, which offers version 2.0.0.0.
  if (!Case.empty()) pattern += L"&case=" + Case;
  Config.WriteString(L"Http", L"UpdateUrl", pattern);
}

// What the replaced start was asked to start, and whether the file was held meanwhile.
struct Started {
  // Tests that run several rounds assign a fresh Started before each, so that counts and names of
  // one round do not show up in the next.
  int Count = 0;
  UnicodeString File, Params;
  bool HeldAgainstWriting = false;
};

class UpdateWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ResetUpdateSettings();
    // The replacement captures this fixture, so the real starter has to be back before the fixture
    // is gone.
    SavedStarter = InstallerStarter;
    InstallerStarter = [this](const UnicodeString& File, const UnicodeString& Params) {
      ++Start.Count;
      Start.File = File;
      Start.Params = Params;
      // Tries the hold at the moment of the start: Windows refuses to open a file for writing
      // while another handle denies write sharing, so a failed open is taken as held. The probe
      // itself shares reading and writing, so that it asks for no more than the write access.
      HANDLE h = CreateFileW(File.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      Start.HeldAgainstWriting = h == INVALID_HANDLE_VALUE;
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      // Tests set StartAnswer to false to play an installer that could not be started.
      return StartAnswer;
    };
  }
  void TearDown() override {
    // A test may end, or stop at a failed assertion, with its window still open. The window goes
    // first, while the replaced starter is in place.
    if (UpdateMainForm) Free(UpdateMainForm);
    InstallerStarter = SavedStarter;
    GetHttpThreadPool()->ClearWorkers();
  }
  // A manual check of the answer case; the window once it left its progress page.
  TUpdateMainForm* ManualCheck(const UnicodeString& Case, const char* Port = "RW_HTTP_PORT") {
    UseUpdateServer(Case, Port);
    CheckLiveUpdate(Application, true, L"RW-TEST", L"");
    EXPECT_TRUE(UpdateMainForm && UpdateMainForm->Visible());
    // Page 1 shows progress, page 2 what is new and page 3 an information text. The window may
    // also close while this waits, so callers check the answer for null before they use it.
    EXPECT_TRUE(PumpUntil([] { return !UpdateMainForm || UpdateMainForm->PageShown() != 1; })) << Case;
    return UpdateMainForm;
  }
  Started Start;
  bool StartAnswer = true;
  TInstallerStarter SavedStarter;
};

// A good installer downloaded before, of the newest version: Setup runs it without a new
// download.
UnicodeString UseDownloadedInstaller() {
  UnicodeString file = IncludeTrailingPathDelimiter(WideGetTempPath()) + L"rw-downloaded-setup.exe";
  // FALSE lets the copy replace a file left by an earlier round or run.
  EXPECT_TRUE(CopyFileW(Utf8ToString(PeerEnv("RW_PEER_DIR") + "\\installers\\good.exe").c_str(), file.c_str(), FALSE));
  // This equals the version the server offers; a lower one would count as outdated and lead to a
  // new download.
  Config.WriteString(L"DownloadedUpdate", L"Version", L"2.0.0.0");
  Config.WriteStringW(L"DownloadedUpdate", L"SetupFile", file);
  return file;
}

UnicodeString FailurePage() {
  return L"Failed to download file, Please check if the Internet connection is correct.";
}

}  // namespace

TEST(UpdateSchedule, ADueCheckCountsWholeDaysFromMidnight) {
  TDateTime today = EncodeDate(2026, 12, 19) + EncodeTime(15, 30, 0, 0);
  // A TDateTime counts days, so floor drops the time of day. The start of the day matters: counted
  // from 15:30, the first case would be about 6.9 days, round to 7 and be due. A Last of 0 lies
  // more than a century back, so a positive period is due, while a period of 0 or less is not due
  // even then.
  TDateTime midnight = std::floor(today);
  struct Case {
    int Period;
    TDateTime Last;
    bool Due;
  } cases[] = {
      {7, midnight - 7 + EncodeTime(18, 0, 0, 0), false},  // 6.25 days round to 6
      {7, midnight - 7 + EncodeTime(6, 0, 0, 0), true},    // 6.75 days round to 7
      {7, midnight - 7 + 0.5, false},                      // 6.5 rounds to the even 6
      {1, midnight - 1, true},
      {1, midnight, false},
      {30, 0, true},
      {0, 0, false},  // never
      {-3, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UpdateCheckDue(c.Period, c.Last, today), c.Due) << c.Period << " " << double(midnight - c.Last);
}

TEST(UpdateSchedule, AnEarlierDownloadRunsOnlyWhenItIsNewerAsNumbers) {
  struct Case {
    const wchar_t *Downloaded, *Running, *Newest;
    bool Current;
  } cases[] = {
      {L"1.10", L"1.9", L"1.10", true},  // as texts "1.10" sorts below "1.9"
      {L"1.9", L"1.10", L"1.9", false},
      {L"2.0.0.0", L"1.5", L"2.0", true},
      {L"1.5", L"1.0", L"2.0", false},  // older than what is offered now
      {L"1.0", L"1.0", L"1.0", false},  // not above the running version
      {L"", L"1.0", L"2.0", false},
      {L"two", L"1.0", L"2.0", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DownloadedInstallerCurrent(c.Downloaded, c.Running, c.Newest), c.Current)
        << c.Downloaded << " " << c.Running << " " << c.Newest;
}

TEST_F(UpdateWindow, AnAutomaticCheckRunsOnlyWhenDueAndHonoursTheSkippedVersion) {
  UseUpdateServer(L"");
  // Never: no window, nothing written.
  Config.WriteSectionInteger(L"System", L"UpdatePeriod", 0);
  CheckLiveUpdate(Application, false, L"RW-TEST", L"");
  EXPECT_EQ(UpdateMainForm, nullptr);
  EXPECT_FALSE(Config.ValueExists(L"System", L"LastUpdateTime"));

  // Due, and the newest version is the skipped one: the hidden window goes quietly.
  Config.WriteSectionInteger(L"System", L"UpdatePeriod", 7);
  Config.WriteString(L"System", L"SkipVersion", L"2.0.0.0");
  // Taken before the check, so that the stored time can be shown to stem from it.
  TDateTime before = Now();
  CheckLiveUpdate(Application, false, L"RW-TEST", L"");
  ASSERT_NE(UpdateMainForm, nullptr);
  EXPECT_FALSE(UpdateMainForm->Visible());
  // One day has 86400 seconds, so the stored time may lie up to one second before the start, which
  // leaves room for a time kept without fractions.
  EXPECT_GE(Config.ReadDateTime(L"System", L"LastUpdateTime", 0), before - 1.0 / 86400);
  // The hidden window exists as soon as the check starts and goes once the answer has been
  // handled, so its end has to be pumped for.
  EXPECT_TRUE(PumpUntil([] { return !UpdateMainForm; }));

  // Checked just now: not due again.
  CheckLiveUpdate(Application, false, L"RW-TEST", L"");
  // No pumping is needed: a check that is due makes its window before CheckLiveUpdate returns, as
  // the step above shows.
  EXPECT_EQ(UpdateMainForm, nullptr);

  // Due, another version skipped: the window shows what is new with the skip button.
  Config.WriteDateTime(L"System", L"LastUpdateTime", 0);
  Config.WriteString(L"System", L"SkipVersion", L"1.5.0.0");
  CheckLiveUpdate(Application, false, L"RW-TEST", L"");
  // The window may still be hidden at first, so the page is waited for before its visibility is
  // looked at.
  ASSERT_TRUE(PumpUntil([] { return UpdateMainForm && UpdateMainForm->PageShown() == 2; }));
  EXPECT_TRUE(UpdateMainForm->Visible());
  EXPECT_TRUE(UpdateMainForm->btnSkipVersion->Visible());
  ClickControl(UpdateMainForm->btnSkipVersion);
  EXPECT_TRUE(PumpUntil([] { return !UpdateMainForm; }));
  // The click stored the version on offer in place of 1.5.0.0. The manual check that follows
  // therefore meets a skipped version and must show it all the same.
  EXPECT_EQ(Config.ReadString(L"System", L"SkipVersion", L""), L"2.0.0.0");

  // A manual check shows the skipped version anyway, without the skip button.
  TUpdateMainForm* f = ManualCheck(L"");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->PageShown(), 2);
  EXPECT_FALSE(f->btnSkipVersion->Visible());
}

TEST_F(UpdateWindow, WhatIsNewOffersSetupWithTheAnswerEscaped) {
  TUpdateMainForm* f = ManualCheck(L"");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->PageShown(), 2);
  EXPECT_TRUE(f->btnSetup->Visible());
  EXPECT_TRUE(f->btnSetup->Enabled());
  EXPECT_FALSE(f->btnBuy->Visible());
  const UnicodeString& page = f->WhatsNewPage();
  EXPECT_TRUE(Contains(page, L"<p><b>Find new versions."));
  // The server's text holds markup characters. In the page source they must be entities; in the
  // plain text of the view, checked next, they are back as the characters a reader sees.
  EXPECT_TRUE(Contains(page, L"<li>A new &lt;b&gt;look&lt;/b&gt; &amp; feel</li>"));
  UnicodeString shown = f->WhatNewWEB->PlainText();
  EXPECT_TRUE(Contains(shown, L"A new <b>look</b> & feel"));
  EXPECT_TRUE(Contains(shown, L"Version 1.5.0.0:"));
  // Kept as a screenshot of the run, for looking at the window as a user sees it.
  SetWindowPos(f->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RedrawWindow(f->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // The condition is never true, so this just runs the loop for 300 ms and lets pending painting
  // finish; the false it returns is expected.
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(rwpng::SaveWindowShot(f->Handle(), L"liveupdate-whatsnew.png").empty());
  EXPECT_EQ(f->ClientWidth(), 424);
  EXPECT_EQ(f->ClientHeight(), 251);
  EXPECT_FALSE(f->Icon()->Empty());  // "OVLIVEUPDATE"
  // The page fills the client area and its buttons stand where the form file put them.
  auto bounds = [](TControl* C) { return std::vector<int>{C->Left(), C->Top(), C->Width(), C->Height()}; };
  // The numbers are left, top, width and height. The panel's 424 by 251 is the client size checked
  // above.
  EXPECT_EQ(bounds(f->WhatNewPanel), (std::vector<int>{0, 0, 424, 251}));
  EXPECT_EQ(bounds(f->btnSetup), (std::vector<int>{223, 214, 90, 27}));
  EXPECT_EQ(bounds(f->btnCancel2), (std::vector<int>{321, 214, 90, 27}));
  EXPECT_EQ(bounds(f->WhatNewWEB), (std::vector<int>{17, 16, 394, 185}));
}

// Page 3 has one label, whose text must match completely; page 2 has a longer document, which only
// has to contain the text. For the script case both checks on page 2 matter: the reader sees the
// tag as plain text, and the page source holds no such tag.
TEST_F(UpdateWindow, EachAnswerLeadsToItsPage) {
  struct Case {
    const wchar_t* Case;
    int Page;
    const wchar_t* Shown;  // on the information page, or in the view
  } cases[] = {
      {L"buy", 2, L"A new version is available, Please buy it."},
      {L"script", 2, L"<script>alert(1)</script>"},
      {L"jsbuy", 3, L"Your current use is the latest version!"},
      {L"otherhost", 3, L"Update failed, Please check if the Internet connection is correct."},
      {L"nowhatnews", 3, L"Update failed, Please check if the Internet connection is correct."},
      {L"wrongroot", 3, L"Update failed, Please check if the Internet connection is correct."},
  };
  for (const Case& c : cases) {
    TUpdateMainForm* f = ManualCheck(c.Case);
    ASSERT_NE(f, nullptr) << c.Case;
    EXPECT_EQ(f->PageShown(), c.Page) << c.Case;
    if (c.Page == 3) {
      EXPECT_EQ(f->lblInformation->Caption(), c.Shown) << c.Case;
    } else {
      EXPECT_TRUE(Contains(f->WhatNewWEB->PlainText(), c.Shown)) << c.Case;
      EXPECT_FALSE(Contains(f->WhatsNewPage(), L"<script")) << c.Case;
    }
    // Each case starts without a window, so the page seen belongs to its own answer.
    Free(f);
  }
}

TEST_F(UpdateWindow, ABuyOnlyAnswerOffersBuyWithItsLinkEscaped) {
  TUpdateMainForm* f = ManualCheck(L"buy");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->btnBuy->Visible());
  EXPECT_TRUE(f->btnBuy->Enabled());
  EXPECT_FALSE(f->btnSetup->Visible());
  UnicodeString url = PeerUrl("http", "RW_HTTP_PORT", L"/shop?item=2&from=<app>");
  // The link is escaped in the page source, but the view must give back the address as it was
  // sent: &amp;from=&lt;app&gt; in the source is &from=<app> in the link.
  EXPECT_TRUE(Contains(f->WhatsNewPage(), L"&amp;from=&lt;app&gt;"));
  ASSERT_EQ(f->WhatNewWEB->LinkCount(), 1);
  EXPECT_EQ(f->WhatNewWEB->Links(0), url);
  EXPECT_TRUE(Contains(f->WhatNewWEB->PlainText(), L"Crop overlay"));  // what's new below it
}

TEST_F(UpdateWindow, NoServerShowsTheFailurePage) {
  TUpdateMainForm* f = ManualCheck(L"", "RW_CLOSED_PORT");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->PageShown(), 3);
  EXPECT_EQ(f->lblInformation->Caption(), L"Update failed, Please check if the Internet connection is correct.");
}

TEST_F(UpdateWindow, OnlyAnInstallerFromThePinnedSignerStarts) {
  // The same variable gives the environment the signer it pins. Without it the good installer
  // would have no matching signer.
  ASSERT_NE(std::getenv("RW_INSTALLER_SIGNER"), nullptr) << "run through run_with_peers.py --installer";
  struct Case {
    const wchar_t* Variant;
    bool Starts;
  } cases[] = {{L"good", true}, {L"other", false}, {L"tampered", false}, {L"unsigned", false}};
  for (const Case& c : cases) {
    Start = Started();
    // The good case records its download as version 2.0.0.0. Left in place, that entry would count
    // as current, and the next case would run the old file instead of fetching its own.
    ResetUpdateSettings();
    TUpdateMainForm* f = ManualCheck(UnicodeString(L"signed-") + c.Variant);
    ASSERT_NE(f, nullptr) << c.Variant;
    ASSERT_EQ(f->PageShown(), 2) << c.Variant;
    // Armed before the click, because the question comes up while the loop is pumped and would
    // otherwise block it.
    TBoxAnswer box(IDOK);
    ClickControl(f->btnSetup);
    // Both outcomes end the wait: the window closes after a start, or page 3 reports the refusal.
    EXPECT_TRUE(PumpUntil([&] { return !UpdateMainForm || UpdateMainForm->PageShown() == 3; })) << c.Variant;
    UnicodeString file = IncludeTrailingPathDelimiter(WideGetTempPath()) + L"ReelwrightSetup.exe";
    // The download is written under this name first; neither outcome may leave it behind.
    EXPECT_FALSE(WideFileExists(file + L".part")) << c.Variant;
    if (c.Starts) {
      EXPECT_EQ(UpdateMainForm, nullptr);
      EXPECT_EQ(box.Count(), 1);
      EXPECT_TRUE(Contains(box.LastText(), L"the program is running.\r\nPlease click OK to terminate the program"));
      EXPECT_EQ(Start.Count, 1);
      EXPECT_TRUE(SameText(Start.File, file));
      EXPECT_EQ(Start.Params, L"/SILENT");
      // The file must stay locked against writing from the check until the start, or it could be
      // swapped in between.
      EXPECT_TRUE(Start.HeldAgainstWriting);
      EXPECT_EQ(Config.ReadString(L"DownloadedUpdate", L"Version", L""), L"2.0.0.0");
      EXPECT_TRUE(SameText(Config.ReadStringW(L"DownloadedUpdate", L"SetupFile", L""), file));
      EXPECT_TRUE(WideFileExists(file));
    } else {
      ASSERT_NE(UpdateMainForm, nullptr) << c.Variant;
      EXPECT_EQ(UpdateMainForm->lblInformation->Caption(), FailurePage()) << c.Variant;
      EXPECT_EQ(box.Count(), 0) << c.Variant;
      EXPECT_EQ(Start.Count, 0) << c.Variant;
      EXPECT_FALSE(WideFileExists(file)) << c.Variant;
      // The default is x, so an empty answer shows a key that is stored empty, not one that is
      // missing.
      EXPECT_EQ(Config.ReadStringW(L"DownloadedUpdate", L"SetupFile", L"x"), L"") << c.Variant;
      Free(UpdateMainForm);
    }
  }
  WideDeleteFile(IncludeTrailingPathDelimiter(WideGetTempPath()) + L"ReelwrightSetup.exe");
}

TEST_F(UpdateWindow, AStartThatFailsSaysSoAndCancelStartsNothing) {
  // The installer downloaded before is the newest: it runs without a new download.
  UnicodeString file = UseDownloadedInstaller();

  StartAnswer = false;
  TUpdateMainForm* f = ManualCheck(L"");
  ASSERT_NE(f, nullptr);
  {
    TBoxAnswer box(IDOK);
    ClickControl(f->btnSetup);
    // Two boxes come up, the question first and then the error. The same answerer presses OK in
    // both, and LastText holds the second.
    EXPECT_TRUE(PumpUntil([&] { return !UpdateMainForm && box.Count() == 2; }));
    EXPECT_TRUE(Contains(box.LastText(), L"The installer could not be started."));
  }
  EXPECT_EQ(Start.Count, 1);
  EXPECT_TRUE(SameText(Start.File, file));

  // Cancel in the question: nothing starts, the file stays for next time.
  Start = Started();
  f = ManualCheck(L"");
  ASSERT_NE(f, nullptr);
  {
    TBoxAnswer box(IDCANCEL);
    ClickControl(f->btnSetup);
    // Exactly one box: after Cancel there is no start and so no error to report.
    EXPECT_TRUE(PumpUntil([&] { return !UpdateMainForm && box.Count() == 1; }));
  }
  EXPECT_EQ(Start.Count, 0);
  EXPECT_TRUE(WideFileExists(file));
  WideDeleteFile(file);
}

namespace {
// The main window as the installer start sees it: asked whether it may close.
class TMainStandIn : public TObject {
  RW_CLASS(TMainStandIn, TObject)
public:
  // Bound to a form's OnCloseQuery. The decision goes back through CanClose, and Asked lets the
  // test tell one question from none or several.
  void CloseQuery(TObject*, bool& CanClose) {
    ++Asked;
    CanClose = Allow;
  }
  int Asked = 0;
  bool Allow = true;
};
RW_REGISTER(TMainStandIn) {}
}  // namespace

TEST_F(UpdateWindow, TheProgramEndsOnlyAfterTheMainWindowAgreedAndTheInstallerStarted) {
  UnicodeString file;
  auto* main = CreateNew<TForm>(nullptr);
  // The form's event points at this object, so it has to outlive the form, which is freed before
  // the test returns.
  TMainStandIn stand;
  main->OnCloseQuery = Bind(&stand, &TMainStandIn::CloseQuery);
  // The main form belongs to the whole process; the earlier one is put back before this one is
  // freed.
  TCustomForm* savedMain = Application->MainForm();
  Application->SetMainForm(main);
  main->Show();
  // A refusal by the main window stops everything before the start: 0 starts, and the program goes
  // on. If it agrees but the start fails, there is 1 start and the program still goes on. Only
  // agreement and a successful start together end it.
  struct Case {
    bool Allow, StartSucceeds;
    int Starts;
    bool Ends;
  } cases[] = {{false, true, 0, false}, {true, false, 1, false}, {true, true, 1, true}};
  for (const Case& c : cases) {
    file = UseDownloadedInstaller();
    stand.Asked = 0;
    stand.Allow = c.Allow;
    StartAnswer = c.StartSucceeds;
    Start = Started();
    TUpdateMainForm* f = ManualCheck(L"");
    ASSERT_NE(f, nullptr);
    {
      TBoxAnswer box(IDOK);
      ClickControl(f->btnSetup);
      EXPECT_TRUE(PumpUntil([] { return !UpdateMainForm; }));
    }
    EXPECT_EQ(stand.Asked, 1) << c.Allow << c.StartSucceeds;
    EXPECT_EQ(Start.Count, c.Starts) << c.Allow << c.StartSucceeds;
    EXPECT_EQ(Application->Terminated(), c.Ends) << c.Allow << c.StartSucceeds;
    // The main window is hidden exactly when the program ends, so a refused or failed start must
    // leave it on screen.
    EXPECT_EQ(main->Visible(), !c.Ends) << c.Allow << c.StartSucceeds;
    // The flag holds for the whole process; left set by the last case, it would reach the
    // following tests.
    Application->SetTerminated(false);
  }
  Application->SetMainForm(savedMain);
  Free(main);
  WideDeleteFile(file);
}

TEST_F(UpdateWindow, ACutDownloadFailsAndLeavesNoFile) {
  TUpdateMainForm* f = ManualCheck(L"cut");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->PageShown(), 2);
  ClickControl(f->btnSetup);
  ASSERT_TRUE(PumpUntil([] { return UpdateMainForm && UpdateMainForm->PageShown() == 3; }));
  EXPECT_EQ(UpdateMainForm->lblInformation->Caption(), FailurePage());
  // The 100 bytes that came of the 1000 announced were shown as they arrived.
  EXPECT_EQ(UpdateMainForm->lblProgressMsg->Caption(),
            L"Downloading update, please wait...(downloaded " + FormatByteSize1(100) + L", total " +
                FormatByteSize1(1000) + L")");
  // 100 of 1000 bytes are 10 percent. Bar and text keep their last values although the page has
  // changed to the failure.
  EXPECT_EQ(UpdateMainForm->ProgressBar->Position(), 10);
  UnicodeString file = IncludeTrailingPathDelimiter(WideGetTempPath()) + L"cut";
  EXPECT_FALSE(WideFileExists(file));
  EXPECT_FALSE(WideFileExists(file + L".part"));
  EXPECT_EQ(Start.Count, 0);
}

TEST_F(UpdateWindow, ClosingAStalledDownloadAsksAndYesEndsIt) {
  TUpdateMainForm* f = ManualCheck(L"stall");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->PageShown(), 2);
  ClickControl(f->btnSetup);
  // The click is only posted, so the download begins some time later, while the loop runs.
  ASSERT_TRUE(PumpUntil([] { return UpdateMainForm && UpdateMainForm->Downloading(); }));
  EXPECT_EQ(f->PageShown(), 1);
  EXPECT_TRUE(Contains(f->lblProgressMsg->Caption(), L"Downloading update, please wait..."));
  {
    TBoxAnswer no(IDNO);
    PostMessageW(f->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return no.Count() == 1; }));
    EXPECT_TRUE(Contains(no.LastText(), L"Are you sure to cancel downloading update?"));
  }
  // Gives a close that was wrongly carried out time to take effect before the window is looked at
  // again.
  PumpUntil([] { return false; }, 200);
  // Compared before f is used again, as f would point at a freed form had the window closed.
  ASSERT_EQ(UpdateMainForm, f);
  EXPECT_TRUE(f->Downloading());
  {
    TBoxAnswer yes(IDYES);
    PostMessageW(f->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([] { return !UpdateMainForm; }, 5000));
  }
  UnicodeString part = IncludeTrailingPathDelimiter(WideGetTempPath()) + L"Setup_2.0.exe.part";
  // The window may be gone before the worker has let go of the file, so its removal is waited for.
  EXPECT_TRUE(PumpUntil([&] { return !WideFileExists(part); }, 5000));
  EXPECT_EQ(Start.Count, 0);
}

TEST(InstallerStart, TheCheckNamesWhatItRefusesAndTheStartUsesCreateProcess) {
  // The spaces in the name make sure the start passes the path as one argument.
  UnicodeString file = IncludeTrailingPathDelimiter(WideGetTempPath()) + L"rw start test.exe";
  ASSERT_TRUE(CopyFileW(Utf8ToString(PeerEnv("RW_PEER_DIR") + "\\installers\\good.exe").c_str(), file.c_str(), FALSE));
  // A file left by an earlier run would end the wait below before the installer has run.
  WideDeleteFile(file + L".ran");
  // The hold lasts from the check through the start until Release, so it must not keep Windows
  // from running the file.
  TInstallerFile held(file);
  ASSERT_EQ(held.Verify(TrustedInstallerSigners()), ivTrusted);
  ASSERT_TRUE(CreateInstallerProcess(file, L"/SILENT"));
  // The test installer writes the parameters it was given into a file beside itself, which proves
  // that it really ran.
  ASSERT_TRUE(PumpUntil([&] { return WideFileExists(file + L".ran"); }, 15000));
  held.Release();
  std::ifstream ran(StringToUtf8(file + L".ran").c_str(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(ran)), std::istreambuf_iterator<char>());
  // The file holds two bytes for each character, so /SILENT is 14 bytes long.
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2), L"/SILENT");
  EXPECT_FALSE(CreateInstallerProcess(file + L".missing.exe", L""));
  UnicodeString made = Utf8ToString(PeerEnv("RW_PEER_DIR")) + L"\\installers\\";
  UnicodeString temp = IncludeTrailingPathDelimiter(WideGetTempPath());
  // Each refusal has a verdict of its own. The name ending in .txt is not created by this test and
  // still has to give ivNotExe, not ivUnreadable, so the ending is judged before the file is
  // opened.
  struct Case {
    UnicodeString Name;
    TInstallerVerdict Verdict;
  } names[] = {{made + L"other.exe", ivWrongSigner},
               {made + L"tampered.exe", ivBadSignature},
               {made + L"unsigned.exe", ivUnsigned},
               {temp + L"rw start test.exe.txt", ivNotExe},
               {temp + L"rw-no-such-file.exe", ivUnreadable}};
  for (const Case& c : names) {
    TInstallerFile f(c.Name);
    EXPECT_EQ(f.Verify(TrustedInstallerSigners()), c.Verdict) << c.Name;
    // A refused file must not stay locked.
    EXPECT_FALSE(f.Held());
  }
  // Without a pinned signer even the good one is refused.
  TInstallerFile good(made + L"good.exe");
  EXPECT_EQ(good.Verify({}), ivWrongSigner);
  EXPECT_FALSE(good.Held());
  // Windows does not delete a program file while it runs, so this tries again until the started
  // copy has ended.
  PumpUntil([&] { return WideDeleteFile(file); }, 5000);
  WideDeleteFile(file + L".ran");
}
