// The main window's export hand-over over the real engine: the timeline's length checks,
// the entry modes, whole exports through the wizard with input held off meanwhile, stray
// export messages, the shut-down countdown (never the real shutdown), the update items,
// the web links, the forced end of the session and what the window leaves when it goes.
#include <gtest/gtest.h>

#include <fstream>

#include "Convert.h"
#include "ConvertClass.h"
#include "ConvertComplete.h"
#include "ConvertPreset.h"
#include "Langs.h"
#include "QzButton.h"
#include "QzEdit.h"
#include "QzExtCtrls.h"
#include "QzSkinButton.h"
#include "SaveProjectDialog.h"
#include "SysConfigs.h"
#include "TurnOffComputer.h"
#include "UpvaneEx.h"
#include "WideFileUtils.h"
#include "actions.h"
#include "mainform_export_support.h"
#include "menus.h"
#include "modal_support.h"
#include "rw_png.h"

namespace {

using namespace mwex;

// The system shutdown is ours before anything of the program runs: no test ever reaches the
// real one (under Wine it would end every process of the desktop).
struct TShutDownCalls {
  // Counts the calls since SetUp or the current case last reset the record; Flags and Reason keep
  // only the latest call's arguments.
  int Count = 0;
  UINT Flags = 0;
  DWORD Reason = 0;
  // What the replaced call reports back. The default false stands for a system that refuses, so a
  // case that wants an accepted shutdown has to set it.
  bool Answer = false;
  // Runs inside the call, before it returns, so a test can act while the program is still waiting
  // for the answer.
  std::function<void()> Then;
};
// One global record, because the recorder is a plain function with no object to carry state.
TShutDownCalls ShutDownCalls;
// Takes the place of the system call: the count and arguments are stored first, so Then already
// sees them, and Answer is read last, so Then could still change it.
bool RecordShutDown(UINT Flags, DWORD Reason) {
  ++ShutDownCalls.Count;
  ShutDownCalls.Flags = Flags;
  ShutDownCalls.Reason = Reason;
  if (ShutDownCalls.Then) ShutDownCalls.Then();
  return ShutDownCalls.Answer;
}
// The lambda runs while this file's globals are initialised, so it needs no fixture and also
// covers the plain TEST at the end. No TearDown puts the old pointer back.
[[maybe_unused]] const bool ShutDownReplaced = [] {
  ExitWindowsProc = &RecordShutDown;
  return true;
}();

// The addresses handed to OpenLinkProc, in the order they came; while RecordLink is installed they
// are only noted here.
std::vector<UnicodeString> Opened;
void RecordLink(const UnicodeString& Url) { Opened.push_back(Url); }

std::vector<std::wstring> Notices;
// Notes the key and answers at once, so no message box blocks a test. The low four bits of Flags
// hold the button set: MB_YESNO with a question icon is 0x24, masked to 4, and gives IDYES; any
// other set gives IDOK.
int RecordNotice(const UnicodeString& Key, const UnicodeString&, const UnicodeString&, UINT Flags) {
  Notices.push_back(Key);
  return (Flags & 0xF) == MB_YESNO ? IDYES : IDOK;
}

// Adds to the window fixture the replaced notice and link procedures, and the steps that open,
// fill in and close the export wizard.
class ExportTest : public MainWindowTest {
protected:
  // The records are globals that outlive a test, so they are emptied here, and the two procedures
  // in force are kept for TearDown to restore.
  void SetUp() override {
    MainWindowTest::SetUp();
    ShutDownCalls = TShutDownCalls{};
    Notices.clear();
    Opened.clear();
    SavedNotice = ExportNoticeProc;
    ExportNoticeProc = &RecordNotice;
    SavedLink = OpenLinkProc;
    OpenLinkProc = &RecordLink;
  }
  // The base goes first, so whatever the window does while it is taken down still meets the
  // recorders. The update hook is dropped because it refers to locals of a finished test. Only the
  // System and HTTP sections are erased; tests that write Product keys delete those themselves.
  void TearDown() override {
    MainWindowTest::TearDown();
    ExportNoticeProc = SavedNotice;
    OpenLinkProc = SavedLink;
    MainFormHooks.LiveUpdate = nullptr;
    Config.EraseSection(L"System");
    Config.EraseSection(L"HTTP");
  }

  // The wizard of the export that Sender starts, once on screen.
  TConvertPresetForm* OpenWizard(TObject* Sender) {
    // Returns null when the export was refused, so callers check the result. The expectation below
    // tests the pointer before it pumps, and cannot be an ASSERT because this method returns a
    // value.
    Form->actExportExecute(Sender);
    TConvertPresetForm* w = Form->ConvertPresetForm;
    EXPECT_TRUE(w && Pump([&] { return w->Visible(); }));
    return w;
  }
  void CloseWizard() {
    // Close only starts the clean-up; the wait that follows ends once the window holds neither
    // converter, uploader nor any of the three export forms.
    if (Form->ConvertPresetForm) Form->ConvertPresetForm->Close();
    EXPECT_TRUE(Pump([&] { return NoExport(); }));
  }
  // The wizard's file-format page pointed at the scratch folder, then Next as a user clicks it.
  void Next(TConvertPresetForm* W, const wchar_t* Name) {
    W->EdtName->SetText(Name);
    W->beOutput->SetText(Data.Path().c_str());
    // This is real mouse input, so the button must be on screen and uncovered, and the effect
    // comes only once messages are pumped.
    UserClick(W->btnNext);
  }
  // The path expected for a name given to Next: "first export" becomes "first export.avi" in the
  // scratch folder. It fits only exports started as AVI.
  std::wstring Output(const wchar_t* Name) { return Data / (std::wstring(Name) + L".avi"); }

  TExportNoticeProc SavedNotice = nullptr;
  void (*SavedLink)(const UnicodeString&) = nullptr;
};

TEST_F(ExportTest, EachControlOpensTheWizardInItsEntryMode) {
  // Expected modes by sender. The action and a null sender both fall to 7, the mode of the
  // other-device item.
  const struct {
    TObject* Sender;
    int Mode;
  } cases[] = {{Form->btnShare, 0},
               {Form->miiPad, 1},
               {Form->miiPhone, 2},
               {Form->miAVI, 3},
               {Form->miWMV, 4},
               {Form->miHTML5, 5},
               {Form->miOtherVideoFormat, 6},
               {Form->miOtherDeviceFormat, 7},
               {Form->miYoutube, 8},
               {Form->actExport, 7},
               {nullptr, 7}};
  // The mapping needs neither media nor a visible window, so it is checked before the test can
  // skip.
  for (const auto& c : cases) EXPECT_EQ(Form->GetExportTarget(c.Sender), c.Mode) << c.Mode;
  if (!HaveMedia()) GTEST_SKIP() << "no media (run through fixtures.py)";
  ShowForm();
  PutClip(0, MediaFile(L"clip1s.avi"));
  // The AVI item as the menu runs it, then the action itself.
  Form->miAVI->Click();
  // Nothing is pumped before this check: the wizard object has to exist when Click returns, even
  // if it is not yet on screen.
  ASSERT_TRUE(Form->ConvertPresetForm);
  EXPECT_EQ(Form->ConvertPresetForm->EntryMode, 3);
  EXPECT_EQ(Form->ConvertPresetForm->Page, 1);
  EXPECT_EQ(Form->ConvertPresetForm->Converter, Form->Converter);
  CloseWizard();
  Form->actExport->Execute();
  ASSERT_TRUE(Form->ConvertPresetForm);
  EXPECT_EQ(Form->ConvertPresetForm->EntryMode, 7);
  // Mode 7 begins on page 0, while the AVI entry above began on page 1.
  EXPECT_EQ(Form->ConvertPresetForm->Page, 0);
  CloseWizard();
}

TEST_F(ExportTest, AnEmptyOrShortTimelineIsRefusedAndATenthOfASecondWithSoundIsNot) {
  if (!HaveMedia()) GTEST_SKIP() << "no media (run through fixtures.py)";
  ShowForm();
  // Two 100 ms clips, one of each kind, are still refused because both start at 0 and the timeline
  // stays 0.1 s long. In the last row the same short video passes since a whole sound clip lies
  // beside it.
  const struct {
    const wchar_t *Video, *Audio;  // on the timeline, each 0.1 s long ...
    const wchar_t* LongAudio;      // ... and this one whole
    const wchar_t* Refusal;
  } cases[] = {{nullptr, nullptr, nullptr, L"INF_NOMediaInTimeLine"},
               {L"clip1s.avi", nullptr, nullptr, L"INF_MediaToShortInTimeLine"},
               {L"clip1s.avi", L"clip1s.avi", nullptr, L"INF_MediaToShortInTimeLine"},
               {L"clip1s.avi", nullptr, L"clip5s.avi", nullptr}};
  for (const auto& c : cases) {
    Form->NewProject();
    // PutClip rebuilds the control itself, but the first case puts no clip, so the control would
    // otherwise still show the previous timeline.
    Form->FTimeLineControl->RebuildFromService();
    Asked.clear();
    if (c.Video) PutClip(0, MediaFile(c.Video), 100);
    if (c.Audio) PutClip(1, MediaFile(c.Audio), 100);
    if (c.LongAudio) PutClip(1, MediaFile(c.LongAudio));
    Form->actExportExecute(Form->btnShare);
    if (c.Refusal) {
      // Exactly one message, and a stop if not, because the next line reads the first entry.
      ASSERT_EQ(Asked.size(), 1u) << c.Refusal;
      EXPECT_EQ(Asked[0], GetLangString(c.Refusal));
      EXPECT_TRUE(NoExport()) << c.Refusal;
    } else {
      EXPECT_TRUE(Asked.empty());
      ASSERT_TRUE(Form->ConvertPresetForm);
      EXPECT_TRUE(Form->Converter && Form->Uploader);
      CloseWizard();
    }
  }
}

TEST_F(ExportTest, StrayExportMessagesChangeNothing) {
  ShowForm();
  for (UINT m : {WM_EXPORTSTART, WM_EXPORTDONE, WM_EXPORTCLEANUP}) {
    // SendMessageW returns only after the window has handled the message, so the state can be
    // checked without pumping.
    SendMessageW(Form->Handle(), m, 0, 0);
    EXPECT_TRUE(NoExport()) << m;
  }
  // NoExport sees only what the window's own pointers hold; counting the forms on Screen also
  // finds one that was created and then lost.
  EXPECT_EQ(FormsOf<TConvertForm>() + FormsOf<TConvertCompleteForm>() + FormsOf<TConvertPresetForm>(), 0);
  if (!HaveMedia()) GTEST_SKIP() << "no media (run through fixtures.py)";
  // With the wizard open and not confirmed, neither starts or finishes anything.
  PutClip(0, MediaFile(L"clip1s.avi"));
  TConvertPresetForm* w = OpenWizard(Form->miAVI);
  ASSERT_TRUE(w);
  SendMessageW(Form->Handle(), WM_EXPORTSTART, 0, 0);
  EXPECT_FALSE(Form->ConvertForm);
  SendMessageW(Form->Handle(), WM_EXPORTDONE, 0, 0);
  EXPECT_FALSE(Form->ConvertCompleteForm);
  EXPECT_EQ(Form->ConvertPresetForm, w);
  CloseWizard();
}

TEST_F(ExportTest, AWholeExportWithTheMainWindowHeldOffThenASecondOne) {
  if (!HaveMedia()) GTEST_SKIP() << "no media (run through fixtures.py)";
  ShowForm();
  PutClip(0, MediaFile(L"clip1s.avi"));
  PutClip(1, MediaFile(L"clip1s.avi"));
  // The second round shows that the first left nothing behind that would block or disturb a new
  // export.
  for (const wchar_t* name : {L"first export", L"second export"}) {
    SCOPED_TRACE(::testing::Message() << Narrow(name));
    TConvertPresetForm* w = OpenWizard(Form->miAVI);
    ASSERT_TRUE(w);
    TMediaConverter* converter = Form->Converter;
    // Below the main window's tool row, so that row stays in reach of the mouse.
    w->SetBounds(Form->Left() + 300, Form->Top() + 200, w->Width(), w->Height());
    if (name[0] == L'f') {
      // A click on the main window's Export button and a close both do nothing meanwhile.
      UserClick(Form->btnShare);
      // Time for a wrongly accepted click to open a second wizard; without the wait the checks
      // below would pass too early.
      PumpFor(400);
      EXPECT_EQ(Form->ConvertPresetForm, w);
      EXPECT_EQ(Form->Converter, converter);
      EXPECT_EQ(FormsOf<TConvertPresetForm>(), 1);
      Form->Close();
      PumpFor(100);
      EXPECT_TRUE(Form->Visible());
      EXPECT_EQ(Form->ConvertPresetForm, w);
      EXPECT_TRUE(w->Visible());
    }
    Next(w, name);
    // The completion form marks the end of the conversion. On a timeout the recorded notice keys
    // are printed, as they may tell why it stopped.
    ASSERT_TRUE(
        Pump([&] { return Form->ConvertCompleteForm && Form->ConvertCompleteForm->Visible(); }, 120000))
        << ::testing::PrintToString(Notices);
    ASSERT_TRUE(Form->ConvertForm);
    EXPECT_EQ(Form->ConvertForm->OutputFile, Output(name).c_str());
    EXPECT_EQ(Form->ConvertCompleteForm->OutputFile, Output(name).c_str());
    // An AVI file starts with "RIFF", four bytes of size, then "AVI ", so bytes 0 to 3 and 8 to 11
    // are compared. The buffer starts zeroed, so a missing file fails the comparison.
    std::ifstream f(Output(name).c_str(), std::ios::binary);
    char head[12] = {};
    f.read(head, 12);
    EXPECT_EQ(std::string(head, 4), "RIFF");
    EXPECT_EQ(std::string(head + 8, 4), "AVI ");
    // Done frees every object of the export.
    UserClick(Form->ConvertCompleteForm->btnDone);
    ASSERT_TRUE(Pump([&] { return NoExport(); }));
    EXPECT_EQ(FormsOf<TConvertForm>() + FormsOf<TConvertCompleteForm>() + FormsOf<TConvertPresetForm>(), 0);
  }
  EXPECT_EQ(ShutDownCalls.Count, 0);
}

TEST_F(ExportTest, TheCountdownComesBeforeTheCompletionAndCancelGoesOnToIt) {
  if (!HaveMedia()) GTEST_SKIP() << "no media (run through fixtures.py)";
  ShowForm();
  PutClip(0, MediaFile(L"clip4s.avi"));
  TConvertPresetForm* w = OpenWizard(Form->miAVI);
  ASSERT_TRUE(w);
  Next(w, L"countdown");
  // The flag below must be set before the conversion ends. Pump looks after each message, so the
  // form is noticed as soon as the message that made it has been handled.
  ASSERT_TRUE(Pump([&] { return Form->ConvertForm != nullptr; }));
  // Ticked as the user ticks it while the conversion runs.
  Form->ConvertForm->ShutDownAfter = true;
  // Remaining at -1 and CompleteBefore at true fail the checks below if the countdown never
  // appears.
  struct {
    int Remaining = -1, Gap = -1;
    bool CompleteBefore = true;
  } seen;
  // The first function acts on the countdown once it shows; the second pumps the conversion that
  // leads to it, until the completion form exists.
  ShowModalAnd<TFrmCloseComputer>(
      [&](TFrmCloseComputer* c) {
        seen.CompleteBefore = Form->ConvertCompleteForm != nullptr;
        EXPECT_EQ(c->Owner(), Form->ConvertForm);
        EXPECT_EQ(c->QzLabel1->Caption(), L"60");
        // One tick later the number and its label have moved on.
        Pump([&] { return c->Remaining < 60; }, 3000);
        seen.Remaining = c->Remaining;
        // From the right edge of the number to the left edge of the label after it, measured after
        // a tick because the label has to follow the number's width.
        seen.Gap = c->QzLabel3->Left() - (c->QzLabel1->Left() + c->QzLabel1->Width());
        EXPECT_EQ(c->QzLabel1->Caption(), IntToStr(c->Remaining));
        // Lifts the dialog above the other windows without moving, sizing or activating it, since
        // the click below goes to a place on the screen and must not land on something else.
        SetWindowPos(c->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        RedrawWindow(c->Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpFor(200);
        EXPECT_FALSE(rwpng::SaveWindowShot(c->Handle(), L"shutdown-countdown.png").empty());
        UserClick(c->QzButton1);
      },
      [&] { return Pump([&] { return Form->ConvertCompleteForm != nullptr; }, 120000); });
  EXPECT_FALSE(seen.CompleteBefore);
  // Exactly 59, since the pump stops right after the tick that first takes the count below 60.
  EXPECT_EQ(seen.Remaining, 59);
  EXPECT_EQ(seen.Gap, TFrmCloseComputer::kLabelGap);
  ASSERT_TRUE(Form->ConvertCompleteForm);
  EXPECT_TRUE(Pump([&] { return Form->ConvertCompleteForm->Visible(); }));
  EXPECT_EQ(ShutDownCalls.Count, 0);
  EXPECT_FALSE(Form->ShutDownStarted);
  UserClick(Form->ConvertCompleteForm->btnDone);
  EXPECT_TRUE(Pump([&] { return NoExport(); }));
}

TEST_F(ExportTest, ShutDownAsksAboutTheProjectFirstAndARefusalTakesItsFlagBack) {
  if (!HaveMedia()) GTEST_SKIP() << "no media (run through fixtures.py)";
  ShowForm();
  PutClip(0, MediaFile(L"clip1s.avi"));  // an untitled project with a clip is unsaved
  // Stands for the progress form of a finished conversion. The guard frees it on every way out of
  // the test, before TearDown takes down the window that owns it.
  auto* progress = Create<TConvertForm>(Form);
  auto release = ScopeExit([&] { Free(progress); });
  progress->SetBounds(100, 100, 460, 260);
  // Cancel at the save question stops before any system call. No lets the call through: if the
  // system refuses, ShutDownStarted is false again; if it accepts, the flag stays.
  const struct {
    int Answer;          // to the save question
    bool SystemAccepts;  // the shutdown call's answer
    int Calls;           // shutdown calls made
    bool Started;        // ShutDownStarted afterwards
  } cases[] = {{mrCancel, true, 0, false}, {mrNo, false, 1, false}, {mrNo, true, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Answer << " " << c.SystemAccepts);
    // A fresh record also drops the previous case's Then and count, so Answer and Then have to be
    // set after this line.
    ShutDownCalls = TShutDownCalls{};
    ShutDownCalls.Answer = c.SystemAccepts;
    // After the call the countdown stays; the test leaves it as a user would.
    ShutDownCalls.Then = [] {
      if (auto* cd = ShownForm<TFrmCloseComputer>()) ClickControl(cd->QzButton1);
    };
    // An accepted shutdown sets both this mark and the flag below, so each case clears them first.
    progress->Failed = false;
    Form->ShutDownStarted = false;
    bool asked = false;
    // Both dialogs need an answerer in place before the innermost call starts: the outer one
    // presses the countdown's second button, the inner one answers the save question.
    ShowModalAnd<TFrmCloseComputer>([](TFrmCloseComputer* cd) { ClickControl(cd->QzButton2); },
                                    [&] {
                                      return ShowModalAnd<TSaveProDialog>(
                                          [&](TSaveProDialog* d) {
                                            asked = true;
                                            ClickControl(c.Answer == mrNo ? d->btnNo : d->BtnCancel);
                                          },
                                          [&] {
                                            Form->ShowShutDownCountdown(progress);
                                            return 0;
                                          });
                                    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(ShutDownCalls.Count, c.Calls);
    if (c.Calls) {
      EXPECT_EQ(ShutDownCalls.Flags, UINT(EWX_SHUTDOWN | EWX_FORCE | EWX_POWEROFF));
      EXPECT_EQ(ShutDownCalls.Reason, 0xFFFFu);
    }
    // The flag, the silent close and the failed mark on the progress form go together: all three
    // follow an accepted shutdown and none a refused or cancelled one.
    EXPECT_EQ(Form->ShutDownStarted, c.Started);
    EXPECT_EQ(Form->IsClosingSilently(), c.Started);
    EXPECT_EQ(progress->Failed, c.Started);
  }
  // Closing silently asks nothing; after a refused shutdown the close asks again.
  EXPECT_TRUE(Form->CloseQuery());
  // The last case was the accepted one and left the flag set. Clearing it gives the state after a
  // refusal; the clip is still unsaved, so the close asks, and Cancel makes CloseQuery return
  // false.
  Form->ShutDownStarted = false;
  bool asked = false;
  EXPECT_FALSE(ShowModalAnd<TSaveProDialog>(
      [&](TSaveProDialog* d) {
        asked = true;
        ClickControl(d->BtnCancel);
      },
      [&] { return Form->CloseQuery(); }));
  EXPECT_TRUE(asked);
}

TEST_F(ExportTest, AForcedEndOfTheSessionAsksAboutAnUnsavedProject) {
  if (!HaveMedia()) GTEST_SKIP() << "no media (run through fixtures.py)";
  ShowForm();
  PutClip(0, MediaFile(L"clip1s.avi"));
  // Cancel comes first and leaves the project unsaved, so the second round is asked again.
  for (int answer : {mrCancel, mrNo}) {
    const LRESULT r = ShowModalAnd<TSaveProDialog>(
        [&](TSaveProDialog* d) { ClickControl(answer == mrNo ? d->btnNo : d->BtnCancel); },
        [&] { return SendMessageW(Form->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP); });
    // Windows takes FALSE from this message as a refusal to end the session. Only the question is
    // sent, never the end itself, so the window lives on.
    EXPECT_EQ(r, answer == mrNo ? TRUE : FALSE) << answer;
  }
}

TEST_F(ExportTest, WithoutTheUpdateFlagTheUpdateItemsGoAndNoCheckRuns) {
  const struct {
    const wchar_t* Flag;  // [System] UpdateFlag, null: not set
    int Checks;
  } cases[] = {{nullptr, 1}, {L"1", 1}, {L"0", 0}};
  for (const auto& c : cases) {
    // Erased first, so the null case really runs with no flag set; a missing flag counts as on.
    Config.EraseSection(L"System");
    if (c.Flag) Config.WriteStringW(L"System", L"UpdateFlag", c.Flag);
    Config.WriteStringW(L"Product", L"ProductID", L"RW-42");
    int checks = 0;
    bool manual = true;
    UnicodeString product;
    // The hook writes to locals of this round, so the window that may call it is freed before the
    // round ends.
    MainFormHooks.LiveUpdate = [&](bool Manual, const UnicodeString& Id, const UnicodeString&) {
      ++checks;
      manual = Manual;
      product = Id;
    };
    // The fixture's own window was created in SetUp, before the flag was written, so each case
    // builds another.
    auto* f = Create<TMainForm>(static_cast<TComponent*>(nullptr));
    const int width = f->Width();
    f->Show();
    // The work after showing widens the window by one pixel, which serves as the sign that it ran.
    // Without this wait, zero checks in the last case would prove nothing.
    EXPECT_TRUE(Pump([&] { return f->Width() == width + 1; })) << "the after-show work ran";
    EXPECT_EQ(checks, c.Checks);
    if (c.Checks) {
      EXPECT_FALSE(manual);
      EXPECT_EQ(product, L"RW-42");
    }
    EXPECT_EQ(f->miSettings->Visible(), c.Checks > 0);
    EXPECT_EQ(f->miCheckForUpdate->Visible(), c.Checks > 0);
    EXPECT_EQ(f->miCheckForUpdate->Enabled(), c.Checks > 0);
    f->Hide();
    Free(f);
  }
  Config.DeleteKey(L"Product", L"ProductID");
}

TEST_F(ExportTest, TheHelpAddressTakesItsTwoValuesAndNothingElseIsAFormat) {
  // The first %s takes the id and the second the version; a third stays as text, and so do %20,
  // %d, %n and a lone % at the end.
  const struct {
    const wchar_t *Pattern, *Out;
  } cases[] = {{L"https://h.example/help?id=%s&v=%s", L"https://h.example/help?id=ID7&v=1.2.3"},
               {L"https://h.example/a%20b/%d%n%x/%s", L"https://h.example/a%20b/%d%n%x/ID7"},
               {L"https://h.example/%s/%s/%s", L"https://h.example/ID7/1.2.3/%s"},
               {L"https://h.example/%", L"https://h.example/%"},
               {L"", L""}};
  for (const auto& c : cases)
    EXPECT_EQ(TMainForm::FillHelpAddress(c.Pattern, L"ID7", L"1.2.3"), c.Out) << c.Pattern;
  EXPECT_EQ(TMainForm::GetShortFileVersion(WideAppFilePath(L"Reelwright.exe")), L"1.0.0");

  // A printf-style format would turn %% into one percent sign and act on %n; here both must come
  // out as typed, as the expected address below shows.
  Config.WriteStringW(L"HTTP", L"OnLineHelpURL", L"https://h.example/help/%s/%s%%20x%n");
  Config.WriteStringW(L"Product", L"OnlineHelpID", L"RW");
  Config.WriteStringW(L"HTTP", L"SupportPage", L"http://support.example/");
  Config.WriteStringW(L"HTTP", L"ProductPageURL", L"file:///C:/windows/system32/calc.exe");
  Config.WriteStringW(L"HTTP", L"SurveyPage", L"");
  // Read from the running program's own file, so the expected address follows whatever version the
  // test program carries.
  const UnicodeString version = TMainForm::GetShortFileVersion(WideParamStr(0));
  Form->miHelpClick(Form->miHelp);
  Form->miOnlineSupportClick(nullptr);
  Form->miProductPageClick(nullptr);  // not a web page: not opened
  Form->miSurveyClick(nullptr);       // empty: nothing
  // Four commands but two addresses: the file address and the empty one are dropped, and the
  // others keep the order of the clicks.
  ASSERT_EQ(Opened.size(), 2u);
  EXPECT_EQ(Opened[0], L"https://h.example/help/RW/" + version + L"%%20x%n");
  EXPECT_EQ(Opened[1], L"http://support.example/");
  Config.DeleteKey(L"Product", L"OnlineHelpID");
}

TEST_F(ExportTest, TheWindowLeavesNoCategoryFileAndNoOutputSettings) {
  const UnicodeString saved = CategoryFile;
  // Points the global at a scratch file, so the deletion under test cannot hit the file it named
  // before.
  CategoryFile = (Data / L"list.cat").c_str();
  // The temporary stream closes at the end of this statement, so the file is on disk for the check
  // below.
  std::ofstream(CategoryFile.c_str()) << "<categories/>";
  Config.WriteStringW(L"Output", L"SettingType", L"1");
  Config.WriteStringW(L"Output", L"FormatIdIndex", L"5");
  ASSERT_TRUE(WideFileExists(CategoryFile));
  ShowForm();
  Free(Form);
  // Tells TearDown that the window is already gone, so it does not touch the freed object.
  Form = nullptr;
  EXPECT_FALSE(WideFileExists(CategoryFile));
  // The default comes back only when the key is missing, and it differs from the values 1 and 5
  // written above.
  EXPECT_EQ(Config.ReadString(L"Output", L"SettingType", L"gone"), L"gone");
  EXPECT_EQ(Config.ReadString(L"Output", L"FormatIdIndex", L"gone"), L"gone");
  CategoryFile = saved;
}

TEST(ShutDownPrivilege, TheTokenIsClosedAgain) {
  // A handle left open would take the place the system hands out next.
  for (int i = 0; i < 3; ++i) {
    // Only the numeric value matters. Closing this handle frees its place, and the event created
    // after the call gets the same value if the call left no handle open; a token still open would
    // hold that place.
    HANDLE before = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(before);
    CloseHandle(before);
    EnableShutDownPrivilege();
    HANDLE after = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(after, before);
    CloseHandle(after);
  }
}

}  // namespace
