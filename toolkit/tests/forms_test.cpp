// Forms and the application through real windows and the application's own loop: modal
// forms (nesting, refusals, restore after an exception), the loop's order, idle work and
// calls from worker threads, hints, shortcuts of actions and menus, timers, exceptions.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "actnlist.h"
#include "dialogs.h"
#include "forms.h"
#include "menus.h"
#include "threads.h"
#include "timer.h"

namespace {

// Sets the forms layer up once for the whole run, so the tests share Application and Screen and
// have to undo what they change there. Hints come without animation unless a test switches it on
// for itself.
class TFormsEnv : public ::testing::Environment {
public:
  void SetUp() override {
    InitForms();
    THintWindow::Animate = false;
  }
  void TearDown() override { DoneForms(); }
};
// Registered during static initialisation, before the tests run. GoogleTest owns the object from
// here on, so nothing deletes it.
[[maybe_unused]] auto* const gEnv = ::testing::AddGlobalTestEnvironment(new TFormsEnv);

// Numbers from WM_APP up are left to applications, so these do not collide with system messages.
// Tests post WM_STEP to run code inside a loop that is already running. WM_STEP + 1 is the inner
// step of the nested modal test, and WM_STEP + 5 is the one TSink::Hook answers.
constexpr UINT WM_STEP = WM_APP + 1;

// A windowed control that records the key messages it gets.
class TKeyBox : public TCustomControl {
  RW_CLASS(TKeyBox, TCustomControl)
public:
  std::vector<std::wstring>* Trail = nullptr;
  // Keys are logged before the inherited handler runs, so the log shows arrival, whatever is done
  // with the key later. RefuseHint is looked at only while Trail is set. It refuses with a Result
  // of 1 and skips the inherited handler.
  void WndProc(TMessage& Message) override {
    if (Trail) {
      if (Message.Msg == CN_KEYDOWN) Trail->push_back(L"CN_KEYDOWN");
      if (Message.Msg == WM_KEYDOWN) Trail->push_back(L"WM_KEYDOWN");
      if (Message.Msg == CM_HINTSHOW && RefuseHint) {
        Message.Result = 1;
        return;
      }
    }
    inherited::WndProc(Message);
  }
  bool RefuseHint = false;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clBlue);
    Canvas()->FillRect(ClientRect());
  }
};

// A form that records dialog keys.
class TTrailForm : public TForm {
  RW_CLASS(TTrailForm, TForm)
public:
  std::vector<std::wstring> Trail;
  void WndProc(TMessage& Message) override {
    if (Message.Msg == CM_DIALOGKEY) Trail.push_back(L"CM_DIALOGKEY");
    inherited::WndProc(Message);
  }
};

// A form read from its resource.
class TResTestForm : public TForm {
  RW_CLASS(TResTestForm, TForm)
public:
  // Both pointers stay null until the form is read. They are filled through the field names
  // registered for this class further down.
  TKeyBox* Box = nullptr;
  TKeyBox* Corner = nullptr;
};

// A derived form without a resource of its own.
class TNoResourceForm : public TForm {
  RW_CLASS(TNoResourceForm, TForm)
};

// Event sinks.
class TSink : public TObject {
  RW_CLASS(TSink, TObject)
public:
  std::vector<std::wstring> Log;
  // Run for each message that reaches OnMessage. Tests put lambdas here that capture their locals
  // by reference, so it must not be called once the test body has returned.
  std::function<void(MSG&, bool&)> MessageStep;
  int Executes = 0, Clicks = 0, Idles = 0, Timers = 0;
  bool AllowClose = true;
  std::vector<std::wstring> Exceptions;
  // The key is logged before the step runs, so a key that the step claims still leaves its entry.
  void OnMessage(MSG& Msg, bool& Handled) {
    if (Msg.message == WM_KEYDOWN) Log.push_back(L"OnMessage");
    if (MessageStep) MessageStep(Msg, Handled);
  }
  void OnException(TObject*, std::exception_ptr E) { Exceptions.push_back(ExceptionText(E)); }
  void Execute(TObject*) { ++Executes; }
  void Click(TObject*) { ++Clicks; }
  // Setting Done reports that there is no more idle work, so the loop may wait for the next
  // message.
  void Idle(TObject*, bool& Done) {
    ++Idles;
    Done = true;
  }
  void CloseQuery(TObject*, bool& CanClose) { CanClose = AllowClose; }
  TCloseAction Action = caHide;
  // Replaces the action the form proposes, so a test chooses through Action whether closing does
  // nothing, hides or frees.
  void Close(TObject*, TCloseAction& A) { A = Action; }
  void ShowThrows(TObject*) { throw Exception(L"show failed"); }
  void TimerThrows(TObject*) {
    // Counted before the throw, because a test waits on this count and the handler does not return
    // normally.
    ++Timers;
    throw Exception(L"timer failed");
  }
  void TimerAborts(TObject*) {
    ++Timers;
    throw EAbort(L"quiet");
  }
  void FormKeyDown(TObject*, WORD& Key, TShiftState) {
    Log.push_back(L"form:" + std::to_wstring(Key));
    // Key is a reference, so setting it to 0 eats the key for those who come after. The log entry
    // is already made by then.
    if (Key == 'Q') Key = 0;
  }
  void BoxKeyDown(TObject*, WORD& Key, TShiftState) { Log.push_back(L"box:" + std::to_wstring(Key)); }
  // Returning true ends the handling, and the 42 in Result becomes what SendMessageW returns. With
  // false the message goes on as usual.
  bool Hook(TMessage& Message) {
    if (Message.Msg == WM_STEP + 5) {
      Message.Result = 42;
      return true;
    }
    return false;
  }
};

}  // namespace
// Makes the anchors known by name, so that a resource can set them. The test of the resource form
// relies on this for its Corner.
RW_REGISTER(TKeyBox) { b.prop(L"Anchors", &TKeyBox::Anchors, &TKeyBox::SetAnchors); }
RW_REGISTER(TTrailForm) {}
RW_REGISTER(TNoResourceForm) {}
RW_REGISTER(TResTestForm) {
  b.field(L"Box", &TResTestForm::Box);
  b.field(L"Corner", &TResTestForm::Corner);
}
RW_REGISTER(TSink) {}
namespace {

class FormsTest : public ::testing::Test {
protected:
  // The cursor is parked near the screen corner, away from the test forms, so that it does not
  // hover over a control and raise a hint. Terminated is cleared because a loop would otherwise
  // end at once after a test that terminated the application.
  void SetUp() override {
    SetCursorPos(5, 5);
    Sink = Create<TSink>();
    Application->OnMessage = Bind(Sink, &TSink::OnMessage);
    Application->OnException = Bind(Sink, &TSink::OnException);
    Application->SetTerminated(false);
    Pump();
  }
  // The order matters. OnMessage goes first, since MessageStep may still refer to locals of the
  // finished test and freeing forms and pumping can bring messages. OnException stays bound until
  // the queue is empty, so late exceptions still find a live Sink. Only then is Sink freed. A
  // modal level other than 0 means that some ShowModal did not undo its work.
  void TearDown() override {
    Application->OnMessage = TMessageEvent();
    Application->OnIdle = TIdleEvent();
    Application->CancelHint();
    for (TCustomForm* f : Forms) Free(f);
    Forms.clear();
    Pump();
    Application->OnException = TExceptionEvent();
    Free(Sink);
    EXPECT_EQ(Application->ModalLevel(), 0);
  }
  template <class T = TForm>
  T* NewForm(const wchar_t* Name, int L = 100, int T0 = 100) {
    // CreateNew reads no resource, so this works for form classes that have none. TearDown frees
    // what is in Forms, so a test that frees such a form itself, or lets the loop do it, must also
    // take it off the list.
    T* f = CreateNew<T>(Application);
    f->SetName(Name);
    f->SetBounds(L, T0, 300, 200);
    Forms.push_back(f);
    return f;
  }
  static void Pump() { Application->ProcessMessages(); }
  // Runs the loop until Done or the deadline; false on time-out.
  static bool RunUntil(const std::function<bool()>& Done, DWORD Ms = 5000) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 0x20, which is 32 ms.
    DWORD start = GetTickCount();
    // Keeps the loop from sleeping past the deadline.
    UINT_PTR t = SetTimer(nullptr, 0, 50, nullptr);
    while (!Done() && GetTickCount() - start < Ms) Application->HandleMessage();
    KillTimer(nullptr, t);
    // Asked once more, so that a condition met by the very last message still counts. Done may
    // therefore run again after it has been true, and must allow that.
    return Done();
  }
  TSink* Sink = nullptr;
  std::vector<TCustomForm*> Forms;
};

// ---- construction and window look ----------------------------------------------------
TEST_F(FormsTest, DerivedFormWithoutResourceRaisesAndLeaksNothing) {
  // Reading the form fails halfway through its creation. The equal instance count shows that the
  // half-made form was freed, and the form count that Screen has dropped it.
  int live = TObject::LiveInstances();
  EXPECT_THROW(Create<TNoResourceForm>(Application), EResNotFound);
  EXPECT_EQ(TObject::LiveInstances(), live);
  EXPECT_EQ(Screen->FormCount(), 0);
  TNoResourceForm* f = CreateNew<TNoResourceForm>(Application);  // CreateNew reads nothing
  EXPECT_EQ(Screen->FormCount(), 1);
  Free(f);
  EXPECT_EQ(Screen->FormCount(), 0);
}

TEST_F(FormsTest, ResourceFormIsReadAndScaledToTheScreen) {
  // The reader has to find the class of the children by its name, so it is registered before the
  // form is created.
  RegisterClasses({TKeyBox::StaticClass()});
  // The numbers below hold for a 96 dpi screen. From 192 dpi the factor is 96 / 192, so a Left
  // stored as 20 becomes 10.
  ASSERT_EQ(Screen->PixelsPerInch(), 96);
  auto* f = Create<TResTestForm>(Application);
  // Made without NewForm, so it has to be listed here for TearDown to free it.
  Forms.push_back(f);
  EXPECT_EQ(f->Caption(), L"From the resource");
  EXPECT_EQ(f->BorderStyle(), bsDialog);
  EXPECT_TRUE(f->KeyPreview());
  ASSERT_NE(f->Box, nullptr);
  EXPECT_EQ(f->Box->Parent(), f);
  // Made at 192 dpi: halved; the form keeps its position.
  EXPECT_EQ(f->Box->Left(), 10);
  EXPECT_EQ(f->Box->Top(), 20);
  EXPECT_EQ(f->Box->Width(), 50);
  // The client size is kept for the window, whose frame adds to it.
  HWND w = f->Handle();
  RECT c;
  GetClientRect(w, &c);
  EXPECT_EQ(c.right, 200);
  EXPECT_EQ(c.bottom, 150);
  EXPECT_GT(f->Width(), 200);
  // A control anchored to the right and bottom stays where the file put it when the window
  // takes the file's client size.
  ASSERT_NE(f->Corner, nullptr);
  EXPECT_EQ(f->Corner->Left(), 80);
  EXPECT_EQ(f->Corner->Top(), 60);
  EXPECT_EQ(f->Corner->Width(), 100);
  // The client area grows from 200 x 150 to 240 x 170. Corner keeps its distance to the right and
  // bottom edges, so it moves by the growth: Left 80 + 40 = 120 and Top 60 + 20 = 80.
  f->SetClientSize(240, 170);
  EXPECT_EQ(f->Corner->Left(), 120);
  EXPECT_EQ(f->Corner->Top(), 80);
  EXPECT_EQ(f->Left(), 30);
  EXPECT_EQ(f->PixelsPerInch(), 96);
  EXPECT_TRUE(GetWindowLongW(f->Handle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
}

TEST_F(FormsTest, BorderStylesAndIconsGiveWindowStyles) {
  // Want bits must be set and NotWant bits clear, and the Ex pair does the same for the extended
  // style. Several rows ask for icons that the border style overrules: bsDialog drops both size
  // boxes, bsNone drops the system menu and bsToolWindow drops the maximize box.
  struct Case {
    TFormBorderStyle Style;
    TBorderIcons Icons;
    DWORD Want, NotWant, WantEx, NotWantEx;
  } const cases[] = {
      {bsSizeable, {biSystemMenu, biMinimize, biMaximize}, WS_THICKFRAME | WS_CAPTION | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_SYSMENU, 0, 0, WS_EX_TOOLWINDOW},
      {bsSingle, {biSystemMenu}, WS_CAPTION | WS_SYSMENU, WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, 0, 0},
      {bsDialog, {biSystemMenu, biMinimize, biMaximize}, WS_CAPTION | WS_SYSMENU, WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, WS_EX_DLGMODALFRAME, 0},
      {bsNone, {biSystemMenu}, WS_POPUP, WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, 0, 0},
      {bsToolWindow, {biSystemMenu, biMaximize}, WS_CAPTION, WS_MAXIMIZEBOX, WS_EX_TOOLWINDOW, 0},
      {bsSizeToolWin, {biSystemMenu}, WS_THICKFRAME, 0, WS_EX_TOOLWINDOW, 0},
      {bsDialog, {biSystemMenu, biHelp}, WS_SYSMENU, 0, WS_EX_CONTEXTHELP, 0},
  };
  for (const auto& c : cases) {
    TForm* f = NewForm(L"Styled");
    f->SetBorderStyle(c.Style);
    f->SetBorderIcons(c.Icons);
    HWND w = f->Handle();
    DWORD s = DWORD(GetWindowLongW(w, GWL_STYLE)), ex = DWORD(GetWindowLongW(w, GWL_EXSTYLE));
    SCOPED_TRACE(int(c.Style));
    // Compared with the whole mask, because WS_CAPTION is made of two bits and a test for nonzero
    // would pass with one of them.
    EXPECT_EQ(s & c.Want, c.Want);
    EXPECT_EQ(s & c.NotWant, 0u);
    EXPECT_EQ(ex & c.WantEx, c.WantEx);
    EXPECT_EQ(ex & c.NotWantEx, 0u);
    EXPECT_EQ(GetWindow(w, GW_OWNER), Application->Handle());
    // A change on a live window remakes it with the new style.
    f->SetBorderStyle(c.Style == bsSizeable ? bsSingle : bsSizeable);
    // The handle is asked for again, since w belongs to the window before the change. The
    // bsSizeable row has just become bsSingle and must lose the thick frame, while the other rows
    // have become bsSizeable and must gain it.
    EXPECT_EQ((GetWindowLongW(f->Handle(), GWL_STYLE) & WS_THICKFRAME) != 0, c.Style != bsSizeable);
    Free(f);
    // TearDown would otherwise free the form a second time.
    Forms.pop_back();
  }
}

TEST_F(FormsTest, AlphaBlendMakesALayeredWindowWithItsAlpha) {
  TForm* f = NewForm(L"Layered");
  // Set before blending is on and before the window exists, so the value has to be kept and
  // applied when the window is made.
  f->SetAlphaBlendValue(128);
  f->SetAlphaBlend(true);
  HWND w = f->Handle();
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED);
  BYTE alpha = 0;
  DWORD flags = 0;
  COLORREF key = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(w, &key, &alpha, &flags));
  EXPECT_EQ(alpha, 128);
  EXPECT_TRUE(flags & LWA_ALPHA);
  // Cutting 300 down to a byte would give 300 - 256 = 44, so the 255 below tells clamping from
  // truncation.
  f->SetAlphaBlendValue(300);  // clamped
  ASSERT_TRUE(GetLayeredWindowAttributes(w, &key, &alpha, &flags));
  EXPECT_EQ(alpha, 255);
  f->SetAlphaBlend(false);
  EXPECT_FALSE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED);
}

TEST_F(FormsTest, ScaleByScalesChildrenAndClientSize) {
  TForm* f = NewForm(L"Scaled");
  auto* box = Create<TKeyBox>(f);
  box->SetBounds(10, 20, 30, 40);
  box->SetParent(f);
  // The factor is 3 / 2: the box's 10, 20, 30, 40 become 15, 30, 45, 60, and the form's width of
  // 300 becomes 450.
  f->ScaleBy(3, 2);
  EXPECT_EQ(box->Left(), 15);
  EXPECT_EQ(box->Top(), 30);
  EXPECT_EQ(box->Width(), 45);
  EXPECT_EQ(box->Height(), 60);
  EXPECT_EQ(f->Width(), 450);
  EXPECT_EQ(f->Left(), 100);  // the position stays
}

TEST_F(FormsTest, ShowAndHideFollowTheWindowAndRaiseEvents) {
  TForm* f = NewForm(L"Shown");
  f->Show();
  EXPECT_TRUE(IsWindowVisible(f->Handle()));
  EXPECT_TRUE(f->FormState().Contains(fsVisible));
  f->Hide();
  EXPECT_FALSE(IsWindowVisible(f->Handle()));
  EXPECT_FALSE(f->FormState().Contains(fsVisible));
}

// ---- modal forms -----------------------------------------------------------------------
TEST_F(FormsTest, ShowModalRefusesVisibleOrDisabledForms) {
  TForm* f = NewForm(L"Refused");
  f->Show();
  EXPECT_THROW(f->ShowModal(), EInvalidOperation);
  f->Hide();
  f->SetEnabled(false);
  EXPECT_THROW(f->ShowModal(), EInvalidOperation);
  // A refusal must leave no trace. A raised level or a leftover fsModal would have no ShowModal
  // left to take it back.
  EXPECT_EQ(Application->ModalLevel(), 0);
  EXPECT_FALSE(f->FormState().Contains(fsModal));
}

TEST_F(FormsTest, NestedShowModalDisablesAndRestoresWindows) {
  TForm* main = NewForm(L"Main", 50, 50);
  TForm* a = NewForm(L"A", 120, 120);
  TForm* b = NewForm(L"B", 200, 200);
  main->Show();
  int bResult = -1;
  bool mainDisabledInA = false, aDisabledInB = false, aEnabledAfterB = false;
  // Both steps run inside modal loops. A's loop delivers WM_STEP, whose handler opens B. B's loop
  // then delivers WM_STEP + 1, which ends B. Control returns into the first step, which finally
  // ends A.
  Sink->MessageStep = [&](MSG& Msg, bool& Handled) {
    if (Msg.message == WM_STEP) {
      Handled = true;
      mainDisabledInA = !IsWindowEnabled(main->Handle());
      // Posted before B is shown, because ShowModal does not return until B has a result, and this
      // message is what gives it one.
      PostMessageW(Application->Handle(), WM_STEP + 1, 0, 0);
      bResult = b->ShowModal();
      // Read while A is still modal: closing B must enable A again but leave main to A's own
      // ending.
      aEnabledAfterB = IsWindowEnabled(a->Handle()) != 0;
      a->SetModalResult(mrYes);
    } else if (Msg.message == WM_STEP + 1) {
      Handled = true;
      aDisabledInB = !IsWindowEnabled(a->Handle()) && !IsWindowEnabled(main->Handle());
      EXPECT_EQ(Application->ModalLevel(), 2);
      b->SetModalResult(mrOk);
    }
  };
  // Posted and not sent, so it waits in the queue until the loop of A picks it up, with A shown
  // and main disabled.
  PostMessageW(Application->Handle(), WM_STEP, 0, 0);
  EXPECT_EQ(a->ShowModal(), mrYes);
  EXPECT_EQ(bResult, mrOk);
  EXPECT_TRUE(mainDisabledInA);
  EXPECT_TRUE(aDisabledInB);
  EXPECT_TRUE(aEnabledAfterB);
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  EXPECT_FALSE(a->Visible());
  EXPECT_FALSE(b->Visible());
  EXPECT_FALSE(a->FormState().Contains(fsModal));
  EXPECT_EQ(Application->ModalLevel(), 0);
}

TEST_F(FormsTest, ShowModalRestoresEverythingAfterAnException) {
  TForm* main = NewForm(L"Main", 50, 50);
  TForm* a = NewForm(L"A", 120, 120);
  main->Show();
  // Both values differ from what the modal form sets, crDefault and itself, so the checks after
  // the exception can tell a real restore from a value that was just left behind.
  Screen->SetCursor(crHourGlass);
  Screen->SetFocusedForm(main);
  Sink->MessageStep = [&](MSG& Msg, bool&) {
    if (Msg.message == WM_STEP) {
      EXPECT_EQ(Screen->Cursor(), crDefault);
      EXPECT_EQ(Screen->FocusedForm(), a);
      // Expected to pass out through ShowModal to its caller, which must undo the modal state on
      // the way.
      throw Exception(L"handler failed");
    }
  };
  PostMessageW(Application->Handle(), WM_STEP, 0, 0);
  bool raised = false;
  try {
    a->ShowModal();
  } catch (const Exception& e) {
    raised = true;
    EXPECT_EQ(e.Message(), L"handler failed");
  }
  EXPECT_TRUE(raised);
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  EXPECT_FALSE(a->Visible());
  EXPECT_FALSE(IsWindowVisible(a->Handle()));
  EXPECT_FALSE(a->FormState().Contains(fsModal));
  EXPECT_EQ(Application->ModalLevel(), 0);
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  EXPECT_EQ(Screen->FocusedForm(), main);
  EXPECT_TRUE(Screen->SaveFocusedList().empty());
  Screen->SetCursor(crDefault);
  // The form can be shown modally again afterwards.
  Sink->MessageStep = [&](MSG& Msg, bool&) {
    if (Msg.message == WM_STEP) a->SetModalResult(mrOk);
  };
  PostMessageW(Application->Handle(), WM_STEP, 0, 0);
  EXPECT_EQ(a->ShowModal(), mrOk);
}

TEST_F(FormsTest, ShowModalRestoresWhenShowingRaises) {
  TForm* main = NewForm(L"Main", 50, 50);
  TForm* a = NewForm(L"A", 120, 120);
  main->Show();
  // Here the failure comes while the form is being shown, before a result could be set in the
  // loop, so the undoing has to cover that phase too.
  a->OnShow = Bind(Sink, &TSink::ShowThrows);
  EXPECT_THROW(a->ShowModal(), Exception);
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  EXPECT_FALSE(IsWindowVisible(a->Handle()));
  EXPECT_FALSE(a->FormState().Contains(fsModal));
  EXPECT_EQ(Application->ModalLevel(), 0);
}

TEST_F(FormsTest, CloseFollowsCloseQueryAndTheCloseAction) {
  TForm* f = NewForm(L"Closing");
  f->OnCloseQuery = Bind(Sink, &TSink::CloseQuery);
  f->OnClose = Bind(Sink, &TSink::Close);
  f->Show();
  Sink->AllowClose = false;
  // The message must take the same way as Close and ask OnCloseQuery. The veto leaves the form
  // visible, whatever the close action would be.
  SendMessageW(f->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(f->Visible());
  Sink->AllowClose = true;
  Sink->Action = caNone;
  f->Close();
  EXPECT_TRUE(f->Visible());
  Sink->Action = caHide;
  f->Close();
  EXPECT_FALSE(f->Visible());
  f->Show();
  Sink->Action = caFree;
  // Counted before closing, so that one form fewer is expected once the loop has run.
  int forms = Screen->FormCount();
  f->Close();
  Forms.pop_back();  // freed by the loop
  Pump();
  EXPECT_EQ(Screen->FormCount(), forms - 1);
}

TEST_F(FormsTest, ShowModalAsksCloseQueryAndEndsOnTerminate) {
  TForm* a = NewForm(L"A");
  a->OnCloseQuery = Bind(Sink, &TSink::CloseQuery);
  Sink->AllowClose = false;
  int steps = 0;
  // The first step sets mrOk, but OnCloseQuery refuses, so the result is back at mrNone when the
  // second step looks. Terminate then ends the loop with mrCancel, although AllowClose is still
  // false.
  Sink->MessageStep = [&](MSG& Msg, bool&) {
    if (Msg.message != WM_STEP) return;
    ++steps;
    if (steps == 1) {
      a->SetModalResult(mrOk);  // vetoed: the loop goes on
      // Without another message the loop would have nothing to wake it after the veto.
      PostMessageW(Application->Handle(), WM_STEP, 0, 0);
    } else {
      EXPECT_EQ(a->ModalResult(), mrNone);
      Application->Terminate();
    }
  };
  PostMessageW(Application->Handle(), WM_STEP, 0, 0);
  EXPECT_EQ(a->ShowModal(), mrCancel);
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(Application->Terminated());
  Application->SetTerminated(false);
}

// ---- the loop ------------------------------------------------------------------------------
class FormsLoopTest : public FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    Form = NewForm<TTrailForm>(L"Loop");
    Box = Create<TKeyBox>(Form);
    Box->SetBounds(10, 10, 100, 50);
    Box->SetTabStop(true);
    Box->SetParent(Form);
    // Box writes into the Sink's log, so OnMessage and the control's key messages stand in one
    // sequence. The form keeps its own Trail. Log is cleared at the end of SetUp, so a test starts
    // with an empty one.
    Box->Trail = &Sink->Log;
    Form->Show();
    Pump();
    Sink->Log.clear();
  }
  void Key(WORD K, UINT Msg = WM_KEYDOWN) {
    // Posting takes the key through the application's loop, where OnMessage and shortcuts see it.
    // SendMessageW would go straight to the window. The 1 in lParam is the repeat count.
    PostMessageW(Box->Handle(), Msg, K, 1);
    Pump();
  }
  // Holds Ctrl down in this thread's key state (posted keys do not change it).
  void SetCtrl(bool Down) {
    // The whole table is read and written back with one entry changed; the high bit, 0x80, means
    // the key is down. The state lasts beyond the call, so each SetCtrl(true) needs its
    // SetCtrl(false).
    BYTE ks[256];
    GetKeyboardState(ks);
    ks[VK_CONTROL] = Down ? 0x80 : 0;
    SetKeyboardState(ks);
  }
  TTrailForm* Form = nullptr;
  TKeyBox* Box = nullptr;
};

TEST_F(FormsLoopTest, KeysGoThroughOnMessageThenCNKeysThenDialogKeys) {
  Key(VK_TAB);
  std::vector<std::wstring> tab = Sink->Log;
  // The form's entries are appended afterwards, so the list shows that the dialog key came, not
  // its place in time. With no WM_KEYDOWN in it, the Tab did not reach the control as an ordinary
  // key.
  tab.insert(tab.end(), Form->Trail.begin(), Form->Trail.end());
  EXPECT_EQ(tab, (std::vector<std::wstring>{L"OnMessage", L"CN_KEYDOWN", L"CM_DIALOGKEY"}));
  Sink->Log.clear();
  Form->Trail.clear();
  Key('A');  // an ordinary key reaches the control's window
  EXPECT_EQ(Sink->Log, (std::vector<std::wstring>{L"OnMessage", L"CN_KEYDOWN", L"WM_KEYDOWN"}));
  EXPECT_TRUE(Form->Trail.empty());
  Sink->Log.clear();
  Sink->MessageStep = [](MSG& Msg, bool& Handled) { Handled = Msg.message == WM_KEYDOWN; };
  Key('A');  // claimed by OnMessage: nothing else sees it
  EXPECT_EQ(Sink->Log, (std::vector<std::wstring>{L"OnMessage"}));
}

TEST_F(FormsLoopTest, KeyPreviewLetsTheFormSeeAndEatKeysFirst) {
  Form->OnKeyDown = Bind(Sink, &TSink::FormKeyDown);
  Box->OnKeyDown = Bind(Sink, &TSink::BoxKeyDown);
  // Stops the control's own message entries, so the log holds just what the two OnKeyDown handlers
  // write.
  Box->Trail = nullptr;
  SendMessageW(Box->Handle(), WM_KEYDOWN, 'A', 1);
  EXPECT_EQ(Sink->Log, (std::vector<std::wstring>{L"box:65"}));
  Sink->Log.clear();
  Form->SetKeyPreview(true);
  SendMessageW(Box->Handle(), WM_KEYDOWN, 'A', 1);
  SendMessageW(Box->Handle(), WM_KEYDOWN, 'Q', 1);
  // 'A' is 65 and passes the form on its way to the box. 'Q' is 81; the form sets it to 0, so no
  // box entry follows.
  EXPECT_EQ(Sink->Log, (std::vector<std::wstring>{L"form:65", L"box:65", L"form:81"}));
}

TEST_F(FormsLoopTest, ActionAndMenuShortcutsRunOnlyWhenEnabled) {
  auto* list = Create<TActionList>(Form);
  auto* act = Create<TAction>(Form);
  act->SetActionList(list);
  act->SetShortCut(ShortCut('S', TShiftState{ssCtrl}));
  act->OnExecute = Bind(Sink, &TSink::Execute);
  auto* menu = Create<TMainMenu>(Form);
  auto* file = Create<TMenuItem>(Form);
  file->SetCaption(L"&File");
  menu->Items()->Add(file);
  auto* refresh = Create<TMenuItem>(Form);
  refresh->SetCaption(L"Refresh");
  refresh->SetShortCut(ShortCut(VK_F5, TShiftState{}));
  refresh->OnClick = Bind(Sink, &TSink::Click);
  file->Add(refresh);
  auto* saveItem = Create<TMenuItem>(Form);
  saveItem->SetAction(act);
  file->Add(saveItem);
  Form->SetMenu(menu);
  // Neither the item nor its action has a caption yet, so nothing stands before the tab.
  EXPECT_EQ(saveItem->DisplayText(), L"\tCtrl+S");
  act->SetCaption(L"&Save");
  EXPECT_EQ(saveItem->DisplayText(), L"&Save\tCtrl+S");  // the item follows its action

  SetCtrl(true);
  Key('S');
  SetCtrl(false);
  EXPECT_EQ(Sink->Executes, 1);
  EXPECT_EQ(std::count(Sink->Log.begin(), Sink->Log.end(), L"WM_KEYDOWN"), 0);  // consumed
  Key(VK_F5);
  EXPECT_EQ(Sink->Clicks, 1);
  // The same keys are pressed again with action and item disabled, and the counts must stay at 1.
  act->SetEnabled(false);
  refresh->SetEnabled(false);
  SetCtrl(true);
  Key('S');
  SetCtrl(false);
  Key(VK_F5);
  EXPECT_EQ(Sink->Executes, 1);
  EXPECT_EQ(Sink->Clicks, 1);
  // A menu command comes back through the form.
  refresh->SetEnabled(true);
  // This is the form in which Windows reports a menu choice: the command number in wParam and 0 in
  // lParam.
  SendMessageW(Form->Handle(), WM_COMMAND, refresh->Command(), 0);
  EXPECT_EQ(Sink->Clicks, 2);
  EXPECT_EQ(GetMenu(Form->Handle()), menu->Handle());
  Form->SetMenu(nullptr);
}

TEST(ShortCutText, RoundTripsAndRejectsUnknownNames) {
  struct Case {
    TShortCut Value;
    const wchar_t* Text;
  } const cases[] = {
      {ShortCut('S', TShiftState{ssCtrl}), L"Ctrl+S"},
      {ShortCut('Z', TShiftState{ssCtrl, ssShift}), L"Shift+Ctrl+Z"},
      {ShortCut(VK_F5, TShiftState{}), L"F5"},
      {ShortCut(VK_DELETE, TShiftState{ssAlt}), L"Alt+Del"},
      {ShortCut(VK_RETURN, TShiftState{}), L"Enter"},
      {ShortCut('1', TShiftState{ssCtrl}), L"Ctrl+1"},
      {scNone, L""},
  };
  for (const auto& c : cases) {
    // The text has a fixed order of modifiers, so Ctrl with Shift reads Shift+Ctrl+Z although the
    // set names ssCtrl first. scNone and the empty text stand for each other in both directions.
    EXPECT_EQ(ShortCutToText(c.Value), c.Text);
    EXPECT_EQ(TextToShortCut(c.Text), c.Value) << std::string(c.Text, c.Text + wcslen(c.Text));
  }
  EXPECT_EQ(TextToShortCut(L"ctrl+s"), ShortCut('S', TShiftState{ssCtrl}));
  EXPECT_EQ(TextToShortCut(L"Ctrl+Nothing"), scNone);
  // Virtual key codes fit in one byte. 0x1FF does not, and must be refused instead of being cut to
  // 0xFF.
  EXPECT_EQ(ShortCut(0x1FF, TShiftState{}), scNone);
}

TEST_F(FormsLoopTest, HintShowsAndHidesOnAKey) {
  Box->SetHint(L"Box hint");
  Box->SetShowHint(true);
  RECT r;
  // Gives screen coordinates. The point 5 pixels in from the corner lies on Box.
  GetWindowRect(Box->Handle(), &r);
  Application->ActivateHint(Point(r.left + 5, r.top + 5));
  THintWindow* h = Application->HintWindow();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(IsWindowVisible(h->Handle()));
  EXPECT_EQ(h->Caption(), L"Box hint");
  EXPECT_TRUE(GetWindowLongW(h->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_NE(GetActiveWindow(), h->Handle());  // never activated
  Key('A');
  EXPECT_FALSE(IsWindowVisible(h->Handle()));
  // A control may refuse the hint.
  Box->RefuseHint = true;
  Application->ActivateHint(Point(r.left + 5, r.top + 5));
  EXPECT_FALSE(IsWindowVisible(h->Handle()));
}

TEST_F(FormsLoopTest, HintAppearsAfterThePauseFromTheIdleLoop) {
  Box->SetHint(L"Paused hint");
  Box->SetShowHint(true);
  Application->SetHintPause(20);
  RECT r;
  GetWindowRect(Box->Handle(), &r);
  bool shown = RunUntil([&] {
    // The suites share one display: another one may move the cursor meanwhile. (Moving
    // it when it is in place would flood the queue and starve the hint's timer.)
    POINT p;
    GetCursorPos(&p);
    if (p.x != r.left + 5 || p.y != r.top + 5) SetCursorPos(r.left + 5, r.top + 5);
    THintWindow* h = Application->HintWindow();
    // Until the first hint there may be no window or no handle, so both are checked before the
    // visibility.
    return h && h->HandleAllocated() && IsWindowVisible(h->Handle());
  });
  // Put back before the assertion, which leaves the test on failure and would pass the short pause
  // on to later tests.
  Application->SetHintPause(500);
  ASSERT_TRUE(shown);
  EXPECT_EQ(Application->HintControl(), Box);
  EXPECT_EQ(Application->HintWindow()->Caption(), L"Paused hint");
  SetCursorPos(5, 5);  // off the control: the idle check hides it
  EXPECT_TRUE(RunUntil([&] { return !IsWindowVisible(Application->HintWindow()->Handle()); }));
}

TEST_F(FormsLoopTest, AnimatedHintDoesNotReenter) {
  Box->SetHint(L"Animated");
  Box->SetShowHint(true);
  // Animate is shared by the hint windows, so it is on for this one call only.
  THintWindow::Animate = true;
  RECT r;
  GetWindowRect(Box->Handle(), &r);
  Application->ActivateHint(Point(r.left + 5, r.top + 5));
  THintWindow::Animate = false;
  ASSERT_NE(Application->HintWindow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(Application->HintWindow()->Handle()));
  EXPECT_FALSE(Application->HintWindow()->Activating());
  Application->CancelHint();
  EXPECT_FALSE(IsWindowVisible(Application->HintWindow()->Handle()));
}

// ---- idle work and other threads ---------------------------------------------------------
TEST_F(FormsTest, WorkerCallsRunFromTheIdleLoopInOrder) {
  Application->OnIdle = Bind(Sink, &TSink::Idle);
  // The vectors need no lock: the queued and synchronized calls are meant to run on the main
  // thread, and the test reads them after the join. The thread ids collected along with the
  // numbers check just that.
  std::vector<int> ran;
  std::atomic<int> synced{0};
  DWORD mainThread = GetCurrentThreadId();
  std::vector<DWORD> threads;
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i)
      TThread::Queue(nullptr, [&, i] {
        // i is captured by value, because the worker's loop may have moved on by the time the call
        // runs.
        ran.push_back(i);
        threads.push_back(GetCurrentThreadId());
      });
    // Synchronize waits until the main loop ran the call.
    TThread::Synchronize(nullptr, [&] { synced = int(ran.size()); });
  });
  // The main thread has to keep the loop going here. Synchronize blocks the worker until its call
  // has run, and joining first would leave both waiting for each other.
  bool done = RunUntil([&] { return synced.load() != 0; });
  // Joined before the assertion, which returns on failure: destroying a thread that is still
  // joinable ends the program.
  worker.join();
  ASSERT_TRUE(done) << "the loop did not run the calls of the worker";
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(synced.load(), 5);
  for (DWORD t : threads) EXPECT_EQ(t, mainThread);
  // The calls may all be served before the loop first goes idle; the idle work still comes.
  EXPECT_TRUE(RunUntil([&] { return Sink->Idles > 0; }));
}

TEST_F(FormsTest, WakeMainThreadWakesAnIdleLoop) {
  // No timer here: only the worker's hand-over can wake the sleeping loop.
  std::atomic<bool> ran{false}, timedOut{false};
  HWND app = Application->Handle();
  std::thread worker([&] {
    Sleep(100);  // let the loop go to sleep first
    TThread::Queue(nullptr, [&] { ran = true; });
  });
  std::thread watchdog([&] {
    // Gives the worker 100 x 50 ms, about 5 seconds, and stops early once the call has run.
    for (int i = 0; i < 100 && !ran; ++i) Sleep(50);
    if (!ran) {
      // Set before the message is posted, so the loop finds it when it wakes. The test then fails
      // instead of hanging.
      timedOut = true;
      PostMessageW(app, WM_NULL, 0, 0);
    }
  });
  while (!ran && !timedOut) Application->HandleMessage();
  worker.join();
  watchdog.join();
  Pump();
  EXPECT_TRUE(ran.load());
  EXPECT_FALSE(timedOut.load());
}

// ---- exceptions, hooks, timers -------------------------------------------------------------
TEST_F(FormsTest, ExceptionsOfTimersReachTheHandlerAndEAbortIsSilent) {
  auto* timer = Create<TTimer>(Application);
  timer->SetInterval(10);
  timer->SetOnTimer(Bind(Sink, &TSink::TimerThrows));
  ASSERT_TRUE(RunUntil([&] { return Sink->Timers >= 1; }));
  // RunUntil returns after the message that brought the first tick, and the timer stops before
  // another one is handled, so exactly one exception is expected.
  timer->SetEnabled(false);
  ASSERT_EQ(Sink->Exceptions.size(), 1u);
  EXPECT_EQ(Sink->Exceptions[0], L"timer failed");
  timer->SetOnTimer(Bind(Sink, &TSink::TimerAborts));
  timer->SetEnabled(true);
  ASSERT_TRUE(RunUntil([&] { return Sink->Timers >= 2; }));
  Free(timer);
  EXPECT_EQ(Sink->Exceptions.size(), 1u);  // EAbort said nothing
  // Directly, too.
  try {
    throw EAbort(L"quiet");
  } catch (...) {
    // No exception is passed in, so the call has to be made from a catch block, while one is being
    // handled.
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(Sink->Exceptions.size(), 1u);
}

TEST_F(FormsTest, HookMainWindowSeesApplicationMessagesFirst) {
  // Kept in a variable, so that the same value can be given to UnhookMainWindow.
  TWindowHook hook = Bind(Sink, &TSink::Hook);
  Application->HookMainWindow(hook);
  EXPECT_EQ(SendMessageW(Application->Handle(), WM_STEP + 5, 0, 0), 42);
  Application->UnhookMainWindow(hook);
  EXPECT_EQ(SendMessageW(Application->Handle(), WM_STEP + 5, 0, 0), 0);
}

TEST_F(FormsTest, ReleaseFreesTheFormAfterPendingMessages) {
  // Not put into Forms, because Release leads to its freeing and TearDown must not do it again.
  TForm* f = CreateNew<TForm>(Application);
  f->Show();
  int live = TObject::LiveInstances();
  f->Release();
  EXPECT_EQ(TObject::LiveInstances(), live);  // still there
  Pump();
  EXPECT_LT(TObject::LiveInstances(), live);
  EXPECT_EQ(Screen->FormCount(), 0);
}

// ---- screen and dialogs ----------------------------------------------------------------------
TEST_F(FormsTest, ScreenCursorsMonitorsAndActiveForm) {
  HCURSOR def = Screen->Cursors(crDefault);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(Screen->Cursors(1234), def);  // an unused index answers the default
  EXPECT_NE(Screen->Cursors(crHourGlass), def);
  ASSERT_GE(Screen->MonitorCount(), 1);
  TMonitor* m = Screen->MonitorFromPoint(Point(10, 10));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->Primary());
  EXPECT_GT(m->Width(), 0);
  int before = Screen->CursorCount();
  // The count rises with both calls, including the one that goes back to crDefault, hence the 2
  // below.
  Screen->SetCursor(crHourGlass);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(Screen->CursorCount(), before + 2);
  TForm* f = NewForm(L"Active");
  f->Show();
  // The suites share one desktop: another one may take the activation meanwhile.
  EXPECT_TRUE(RunUntil([&] {
    // Windows may refuse to change the foreground window, so this is tried again on each round
    // until the form is active.
    if (Screen->ActiveForm() != f) SetForegroundWindow(f->Handle());
    return Screen->ActiveForm() == f && f->Active();
  }));
}

TEST(MessageBoxes, CaptionFollowsTheIconAndCanBeTranslated) {
  EXPECT_EQ(MsgDlgCaption(MB_ICONWARNING), L"Warning");
  EXPECT_EQ(MsgDlgCaption(MB_ICONERROR | MB_OK), L"Error");
  // The type also carries button bits, so the icon has to be picked out of it. Without an icon the
  // caption is Information.
  EXPECT_EQ(MsgDlgCaption(MB_ICONQUESTION | MB_YESNO), L"Confirm");
  EXPECT_EQ(MsgDlgCaption(MB_OK), L"Information");
  UnicodeString saved = SMsgDlgError;
  SMsgDlgError = L"Fehler";
  // MB_ICONSTOP has the same value as MB_ICONERROR. The changed text must show at once, so it is
  // looked up on each call; it is a global and is put back afterwards.
  EXPECT_EQ(MsgDlgCaption(MB_ICONSTOP), L"Fehler");
  SMsgDlgError = saved;
}

TEST(FileDialogs, FilterAndMultipleSelection) {
  // The length is given because a constructor from a bare pointer would stop at the first null. It
  // counts 5 + 6 + 4 + 4 characters with their nulls, and one more null that ends the list: 20.
  EXPECT_EQ(TOpenDialog::SystemFilter(L"Text|*.txt|All|*.*"), std::wstring(L"Text\0*.txt\0All\0*.*\0\0", 20));
  EXPECT_EQ(TOpenDialog::SystemFilter(L""), std::wstring());
  // The written null and the literal's own one together end the list. A single entry is already a
  // full path.
  const wchar_t one[] = L"C:\\v\\a.mp4\0";
  EXPECT_EQ(TOpenDialog::SplitSelection(one), (std::vector<UnicodeString>{L"C:\\v\\a.mp4"}));
  // With several entries the first is the folder, and it is joined with each name after it.
  const wchar_t many[] = L"C:\\v\0a.mp4\0b.mp4\0";
  EXPECT_EQ(TOpenDialog::SplitSelection(many), (std::vector<UnicodeString>{L"C:\\v\\a.mp4", L"C:\\v\\b.mp4"}));
}

}  // namespace
