// Smaller rules of the controls layer: utility windows, accelerator characters, captions
// that follow the name, auto-size.
#include <gtest/gtest.h>

#include <windows.h>

#include "controls_support.h"

namespace {

// Drives the controls layer with small probe controls and sink objects, then checks what they
// recorded. Sinks are plain objects whose methods are bound to events or window procedures; probes
// are controls that receive messages through the RW_REGISTER lines placed after the namespace
// blocks. Tests on the fixture start with a form of their own, act by direct calls, sent messages
// or posted ones, and compare logs and counters. Exceptions stopped at a window procedure are
// collected in one shared list, so a test empties it and installs the handler before sending, then
// removes the handler.
class TSink : public TObject {
  RW_CLASS(TSink, TObject)
public:
  std::vector<UINT> Got;
  // The window that WM_USER + 3 frees; it has to be set before that message is sent.
  HWND FreeOn = nullptr;
  // The message is recorded before anything else, so one that throws still counts. With WM_USER +
  // 2 the result is never set. With WM_USER + 3 the window is gone before Result is written, so
  // both the sink and the message record must outlive the window.
  void Handle(TMessage& Message) {
    Got.push_back(Message.Msg);
    if (Message.Msg == WM_USER + 2) throw Exception(L"from a utility window");
    if (Message.Msg == WM_USER + 3) DeallocateHWnd(FreeOn);
    Message.Result = 7;
  }
};

// Global because the guard handler is a plain function and carries no object to store into. Its
// content outlives a test, hence the clear before each use.
std::vector<std::wstring> gGuarded;
void RecordGuarded(std::exception_ptr e) { gGuarded.push_back(ExceptionText(e)); }

TEST(UtilityWindowTest, MessagesReachTheMethodAndExceptionsStayInside) {
  TSink sink;
  HWND w = AllocateHWnd(Bind(&sink, &TSink::Handle));
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(IsWindowVisible(w));
  // The 7 is what Handle puts in Message.Result, so this also checks that the result travels back
  // through the window procedure.
  EXPECT_EQ(SendMessageW(w, WM_USER + 1, 0, 0), 7);
  gGuarded.clear();
  SetGuardHandler(&RecordGuarded);
  SendMessageW(w, WM_USER + 2, 0, 0);
  // Sending within one thread calls the window procedure directly, so the exception has been
  // recorded by now and the handler can go at once.
  SetGuardHandler(nullptr);
  EXPECT_EQ(gGuarded, (std::vector<std::wstring>{L"from a utility window"}));
  // Freed from inside its own method.
  sink.FreeOn = w;
  SendMessageW(w, WM_USER + 3, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  // Only the three WM_USER messages may be in the list. Destroying a window sends messages of its
  // own, and the count would be higher if those reached the method.
  EXPECT_EQ(sink.Got.size(), 3u);
}

class TAccelProbe : public TBox {
  RW_CLASS(TAccelProbe, TBox)
public:
  std::vector<WORD> Chars;
  bool Claim = true;
  // Records the character whether or not it is claimed. Claim goes into Result as 1 or 0, which is
  // the answer to whoever offers the character.
  void CMDialogChar(TWMKey& Message) {
    Chars.push_back(Message.CharCode);
    Message.Result = Claim;
  }
};

class MiscControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Puts the pointer at a known place, so that a run does not depend on where the mouse was
    // left. The drag test measures its movement from this position.
    SetCursorPos(5, 5);
    Form = NewTestForm();
  }
  void TearDown() override {
    Free(Form);
    // Works off what freeing the form left in the queue, so it does not run into the next test.
    Pump();
  }
  TTestForm* Form = nullptr;
};

TEST_F(MiscControlsTest, CharactersNoControlWantsGoToTheFormAsAccelerators) {
  auto* label = Create<TAccelProbe>(Form);
  label->SetParent(Form);
  auto* p = Create<TPanelBox>(Form);
  p->SetBounds(10, 10, 50, 30);
  p->SetParent(Form);
  p->SetFocus();
  ASSERT_EQ(GetFocus(), p->Handle());
  // Posted rather than sent, so that the character comes through the message loop in Pump. Bit 29
  // of the last argument says that Alt is down, and the low part is a repeat count of 1.
  PostMessageW(p->Handle(), WM_SYSCHAR, L'x', 0x20000001);
  Pump();
  PostMessageW(p->Handle(), WM_CHAR, L'y', 1);
  Pump();
  EXPECT_EQ(label->Chars, (std::vector<WORD>{L'x', L'y'}));
  // A control that wants characters keeps them.
  p->DlgCode = DLGC_WANTCHARS;
  // The focused panel now asks for characters itself, so z must not be offered to the label and
  // its count stays at 2.
  PostMessageW(p->Handle(), WM_CHAR, L'z', 1);
  Pump();
  EXPECT_EQ(label->Chars.size(), 2u);
}

TEST_F(MiscControlsTest, CaptionFollowsTheNameUntilSetApart) {
  auto* a = Create<TPanelBox>(Form);
  a->SetName(L"First");
  EXPECT_EQ(a->Caption(), L"First");
  a->SetName(L"Second");
  EXPECT_EQ(a->Caption(), L"Second");
  a->SetCaption(L"Own");
  // The caption no longer equals the old name, so this renaming must leave it alone. In the two
  // namings before, the caption was still the name and moved with it.
  a->SetName(L"Third");
  EXPECT_EQ(a->Caption(), L"Own");
  // Without csSetCaption the name never shows.
  auto* b = Create<TBox>(Form);
  // The flag has to be off before SetName, since naming is the moment at which the caption would
  // be filled.
  b->SetStyle(b->ControlStyle() - TControlStyle{csSetCaption});
  b->SetName(L"NoCaption");
  EXPECT_EQ(b->Caption(), L"");
}

TEST_F(MiscControlsTest, AutoSizeHoldsTheVisibleChildren) {
  auto* p = Create<TPanelBox>(Form);
  p->SetBounds(0, 0, 10, 10);
  p->SetParent(Form);
  auto* c1 = Create<TBox>(Form);
  c1->SetBounds(5, 5, 40, 20);
  c1->SetParent(p);
  auto* c2 = Create<TBox>(Form);
  c2->SetBounds(30, 40, 20, 30);
  c2->SetParent(p);
  p->SetAutoSize(true);
  // The far edges decide. c1 ends at 45 across and 25 down, c2 at 30 + 20 = 50 and 40 + 30 = 70,
  // so the panel grows from 10 by 10 to 50 by 70.
  EXPECT_EQ(p->Width(), 50);
  EXPECT_EQ(p->Height(), 70);
  // With c2 hidden only c1 counts, which leaves 5 + 40 = 45 by 5 + 20 = 25. The panel has to
  // shrink at once, without another call.
  c2->Hide();
  EXPECT_EQ(p->Width(), 45);
  EXPECT_EQ(p->Height(), 25);
}

class TWheelSink : public TObject {
  RW_CLASS(TWheelSink, TObject)
public:
  std::vector<std::wstring> Log;
  bool HandleDown = true;
  // Logs first and then answers with HandleDown, so a control that declines still shows in the
  // order of calls. Sender is cast without a check and must be a component.
  void Down(TObject* Sender, TShiftState, TPoint, bool& Handled) {
    Log.push_back(static_cast<TComponent*>(Sender)->Name() + L":down");
    Handled = HandleDown;
  }
  void Up(TObject* Sender, TShiftState, TPoint, bool& Handled) {
    Log.push_back(static_cast<TComponent*>(Sender)->Name() + L":up");
    Handled = true;
  }
};

TEST_F(MiscControlsTest, WheelGoesToTheFocusedControlThenUpItsParents) {
  auto* outer = Create<TPanelBox>(Form);
  outer->SetName(L"Outer");
  outer->SetBounds(10, 10, 200, 150);
  outer->SetParent(Form);
  auto* inner = Create<TPanelBox>(Form);
  inner->SetName(L"Inner");
  inner->SetBounds(10, 10, 50, 30);
  inner->SetParent(outer);
  TWheelSink sink;
  inner->OnMouseWheelDown = Bind(&sink, &TWheelSink::Down);
  outer->OnMouseWheelDown = Bind(&sink, &TWheelSink::Down);
  outer->OnMouseWheelUp = Bind(&sink, &TWheelSink::Up);
  inner->SetFocus();
  ASSERT_EQ(GetFocus(), inner->Handle());
  // Sent to the form's window, as the system does when the form is focused: the focused
  // control gets it first.
  SendMessageW(Form->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), MAKELPARAM(50, 50));
  EXPECT_EQ(sink.Log, (std::vector<std::wstring>{L"Inner:down"}));
  // Not handled there: the parent's turn.
  sink.Log.clear();
  sink.HandleDown = false;
  // The wheel distance sits in the high word. Here -120 is cut to 16 bits as 65416, which the
  // receiver reads as a signed number again.
  SendMessageW(inner->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), MAKELPARAM(50, 50));
  // Both handlers decline, so the message may travel on and be logged again. Only the first two
  // entries are fixed, and the assertion keeps the indexing below within the list.
  ASSERT_GE(sink.Log.size(), 2u);
  EXPECT_EQ(sink.Log[0], L"Inner:down");
  EXPECT_EQ(sink.Log[1], L"Outer:down");
  // Half notches add up to one.
  sink.Log.clear();
  SendMessageW(outer->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), MAKELPARAM(50, 50));
  // 60 of the 120 that make a notch must be kept and not reported. The second 60 completes the
  // notch and gives exactly one event.
  EXPECT_TRUE(sink.Log.empty());
  SendMessageW(outer->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), MAKELPARAM(50, 50));
  EXPECT_EQ(sink.Log, (std::vector<std::wstring>{L"Outer:up"}));
}

TEST_F(MiscControlsTest, ChildrenFollowTheParentsBufferingUntilSetApart) {
  auto* p = Create<TPanelBox>(Form);
  p->SetParent(Form);
  auto* follows = Create<TPanelBox>(Form);
  follows->SetParent(p);
  auto* own = Create<TPanelBox>(Form);
  own->SetParent(p);
  // Setting a value, even false, cuts the link to the parent. It is done before the parent
  // changes, so that the change is what puts the link to the test.
  own->SetDoubleBuffered(false);
  p->SetDoubleBuffered(true);
  EXPECT_TRUE(follows->DoubleBuffered());
  EXPECT_TRUE(follows->ParentDoubleBuffered());
  EXPECT_FALSE(own->DoubleBuffered());
  // Joins after the parent was changed, so it must pick the value up on getting its parent rather
  // than from a notification.
  auto* late = Create<TPanelBox>(Form);
  late->SetParent(p);
  EXPECT_TRUE(late->DoubleBuffered());
}

// Enter and Exit write to one list, so the order between leaving and entering can be checked as
// well as the order within each.
class TEnterExitLog : public TObject {
  RW_CLASS(TEnterExitLog, TObject)
public:
  std::vector<std::wstring> Log;
  void Enter(TObject* Sender) { Log.push_back(L"enter " + static_cast<TComponent*>(Sender)->Name()); }
  void Exit(TObject* Sender) { Log.push_back(L"exit " + static_cast<TComponent*>(Sender)->Name()); }
};

TEST_F(MiscControlsTest, FocusLeavesAndEntersEachContainerOnTheWay) {
  TEnterExitLog log;
  auto make = [&](TWinControl* parent, const wchar_t* name, int x) {
    auto* c = Create<TPanelBox>(Form);
    c->SetName(name);
    c->SetBounds(x, 5, 60, 60);
    c->SetParent(parent);
    c->OnEnter = Bind(&log, &TEnterExitLog::Enter);
    c->OnExit = Bind(&log, &TEnterExitLog::Exit);
    return c;
  };
  auto* left = make(Form, L"Left", 0);
  auto* a = make(left, L"A", 0);
  auto* right = make(Form, L"Right", 100);
  auto* b = make(right, L"B", 0);
  auto* b2 = make(right, L"B2", 0);
  a->SetFocus();
  // Focusing A has already logged entries for it and its container; they are dropped so that only
  // the next move is compared.
  log.Log.clear();
  b->SetFocus();
  // Leaving runs from the inside out and entering from the outside in, and everything is left
  // before anything is entered.
  EXPECT_EQ(log.Log, (std::vector<std::wstring>{L"exit A", L"exit Left", L"enter Right", L"enter B"}));
  log.Log.clear();
  b2->SetFocus();  // within the same container
  // Right holds both the old and the new control, so it is neither left nor entered.
  EXPECT_EQ(log.Log, (std::vector<std::wstring>{L"exit B", L"enter B2"}));
  EXPECT_EQ(FocusedControl(), b2);
}

TEST_F(MiscControlsTest, ShowHintFollowsTheParentUntilSetApart) {
  auto* p = Create<TPanelBox>(Form);
  p->SetParent(Form);
  auto* follows = Create<TBox>(Form);
  follows->SetParent(p);
  auto* own = Create<TBox>(Form);
  own->SetParent(p);
  // Set before the parent's value changes, so that the later true has a broken link to be stopped
  // by.
  own->SetShowHint(false);
  p->SetShowHint(true);
  EXPECT_TRUE(follows->ShowHint());
  EXPECT_TRUE(follows->ParentShowHint());
  EXPECT_FALSE(own->ShowHint());
}

TEST_F(MiscControlsTest, RepaintOfAnOpaqueControlPaintsItAndWhatLiesAbove) {
  auto box = [&](int x, int y, TColor c) {
    auto* b = Create<TBox>(Form);
    b->SetBounds(x, y, 40, 40);
    b->SetColor(c);
    b->SetParent(Form);
    return b;
  };
  // The first three overlap in a chain: below covers 0 to 40 both ways, opaque 10 to 50, above 30
  // to 70. The box at 200 touches none of them. Creation order is stacking order, the later ones
  // lying on top.
  auto* below = box(0, 0, clGreen);
  auto* opaque = box(10, 10, clRed);
  opaque->SetStyle(opaque->ControlStyle() + TControlStyle{csOpaque});
  auto* above = box(30, 30, clBlue);
  auto* apart = box(200, 200, clYellow);
  UpdateWindow(Form->Handle());
  // The counters are cleared only after UpdateWindow has worked off the painting still due, which
  // would otherwise be counted with the repaint.
  below->Paints = opaque->Paints = above->Paints = apart->Paints = 0;
  opaque->Repaint();
  EXPECT_EQ(opaque->Paints, 1);
  EXPECT_EQ(above->Paints, 1);
  // This box overlaps the opaque one, but an opaque control needs nothing painted behind it.
  EXPECT_EQ(below->Paints, 0);
  EXPECT_EQ(apart->Paints, 0);
}

TEST_F(MiscControlsTest, HeldChildRepaintsAreAskedForOnceTheLastHoldEnds) {
  std::vector<TBox*> boxes;
  for (int i = 0; i < 3; ++i) {
    auto* b = Create<TBox>(Form);
    b->SetBounds(10 + 50 * i, 10, 40, 40);
    b->SetParent(Form);
    boxes.push_back(b);
  }
  UpdateWindow(Form->Handle());
  RECT dirty;
  // The update region must be empty at the start, or the later checks could not tell old requests
  // from new ones.
  ASSERT_FALSE(GetUpdateRect(Form->Handle(), &dirty, FALSE));
  Form->HoldChildRepaints();
  // Held twice on purpose: holds are counted, and the first release must not let anything through.
  Form->HoldChildRepaints();
  for (TBox* b : boxes) b->SetBounds(b->Left(), 100, 40, 40);
  EXPECT_FALSE(GetUpdateRect(Form->Handle(), &dirty, FALSE)) << "nothing asked for while held";
  Form->ReleaseChildRepaints();
  EXPECT_FALSE(GetUpdateRect(Form->Handle(), &dirty, FALSE)) << "an inner hold ends";
  Form->ReleaseChildRepaints();
  // The old and the new places of every moved box are repainted.
  ASSERT_TRUE(GetUpdateRect(Form->Handle(), &dirty, FALSE));
  // The boxes span 10 to 150 across. Their old places run from 10 to 50 down and the new ones from
  // 100 to 140, so the region must reach at least from (10, 10) to (150, 140). It may be larger.
  EXPECT_LE(dirty.left, 10);
  EXPECT_LE(dirty.top, 10);
  EXPECT_GE(dirty.right, 150);
  EXPECT_GE(dirty.bottom, 140);
  for (TBox* b : boxes) b->Paints = 0;
  UpdateWindow(Form->Handle());
  // One paint for each box, although its move asked for both an old and a new place.
  for (TBox* b : boxes) EXPECT_EQ(b->Paints, 1);
}

}  // namespace

RW_REGISTER(TEnterExitLog) {}
RW_REGISTER(TWheelSink) {}
RW_REGISTER(TSink) {}
RW_REGISTER(TAccelProbe) { b.message(CM_DIALOGCHAR, &TAccelProbe::CMDialogChar); }

namespace {

// A system edit inside our control: text through the native window, notifications back.
class TEditLike : public TWinControl {
  RW_CLASS(TEditLike, TWinControl)
public:
  int Changes = 0;
  // An edit sends EN_CHANGE to its parent window. It is counted here because the toolkit hands it
  // back to the control as CN_COMMAND.
  void CNCommand(TWMCommand& Message) {
    if (Message.NotifyCode == EN_CHANGE) ++Changes;
  }

protected:
  // The base fills Params first, then the window class is switched to the system's EDIT. The style
  // is added with an or, so what the base chose stays set.
  void CreateParams(TCreateParams& Params) override {
    inherited::CreateParams(Params);
    CreateSubClass(Params, L"EDIT");
    Params.Style |= ES_AUTOHSCROLL;
  }
};

class TChildSpy : public TObject {
  RW_CLASS(TChildSpy, TObject)
public:
  HWND Wnd = nullptr;
  std::vector<UINT> Seen;
  bool SwallowChars = false;
  bool Destroyed = false;
  // Everything is noted before it is passed on. Returning early keeps a character from the edit,
  // and the exception is thrown before forwarding too. The rest goes to DefChildProc with Wnd,
  // which puts the edit's own answer into Message.
  void Proc(TMessage& Message) {
    Seen.push_back(Message.Msg);
    if (Message.Msg == WM_NCDESTROY) Destroyed = true;
    if (Message.Msg == WM_CHAR && SwallowChars) return;
    if (Message.Msg == WM_USER + 9) throw Exception(L"child failed");
    DefChildProc(Wnd, Message);
  }
};

TEST_F(MiscControlsTest, SystemEditKeepsItsTextThroughRecreateAndReportsChanges) {
  auto* e = Create<TEditLike>(Form);
  e->SetBounds(10, 10, 120, 22);
  e->SetParent(Form);
  e->SetText(L"typed text");
  wchar_t buf[32] = {};
  // Asks the native window rather than the control, so a text kept only on the control's side
  // would not pass.
  GetWindowTextW(e->Handle(), buf, 32);
  EXPECT_STREQ(buf, L"typed text");
  int changes = e->Changes;
  EXPECT_GE(changes, 1);
  e->RecreateWnd();
  GetWindowTextW(e->Handle(), buf, 32);
  EXPECT_STREQ(buf, L"typed text");
  // The recreated edit has its caret at the start, so the character lands before the text. It also
  // shows that change notifications still arrive from the new window.
  SendMessageW(e->Handle(), WM_CHAR, L'!', 1);
  EXPECT_EQ(e->Text(), L"!typed text");
  EXPECT_GT(e->Changes, changes);
}

TEST_F(MiscControlsTest, SubclassedSystemChildSeesItsMessagesFirst) {
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, Form->Handle(), nullptr, nullptr,
                              nullptr);
  TChildSpy spy;
  // Set before subclassing, because Proc needs the handle for the first message it forwards.
  spy.Wnd = edit;
  SubclassChildWindow(edit, Bind(&spy, &TChildSpy::Proc));
  SendMessageW(edit, WM_CHAR, L'a', 1);
  // This query passes through Proc as well, so the 1 shows that the character got to the edit and
  // that results come back.
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 1);
  spy.SwallowChars = true;
  SendMessageW(edit, WM_CHAR, L'b', 1);
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 1);
  gGuarded.clear();
  SetGuardHandler(&RecordGuarded);
  SendMessageW(edit, WM_USER + 9, 0, 0);
  SetGuardHandler(nullptr);
  EXPECT_EQ(gGuarded, (std::vector<std::wstring>{L"child failed"}));
  DestroyWindow(edit);
  // WM_NCDESTROY is the last message a window gets, so the spy has to stay attached and alive
  // until then.
  EXPECT_TRUE(spy.Destroyed);
}

}  // namespace

RW_REGISTER(TEditLike) { b.message(CN_COMMAND, &TEditLike::CNCommand); }
RW_REGISTER(TChildSpy) {}

namespace {

class TActionSink : public TObject {
  RW_CLASS(TActionSink, TObject)
public:
  int Runs = 0, Clicks = 0;
  TComponent* Seen = nullptr;
  TObject* ToFree = nullptr;
  void Run(TObject* Sender) {
    ++Runs;
    // Has to be read during the run, because the action forgets the control once the run is over.
    Seen = static_cast<TBasicAction*>(Sender)->ActionComponent();
    // The pointer is emptied before the object is freed, so a further run cannot free it twice.
    if (ToFree) TObject::Free(std::exchange(ToFree, nullptr));
  }
  void Click(TObject*) { ++Clicks; }
};

TEST_F(MiscControlsTest, ControlsFollowAndRunTheirAction) {
  TActionSink sink;
  auto* action = Create<TAction>(Form);
  action->SetCaption(L"Open");
  action->SetHint(L"Opens a file");
  action->OnExecute = Bind(&sink, &TActionSink::Run);
  auto* button = Create<TPanelBox>(Form);
  button->SetBounds(10, 10, 60, 25);
  button->SetParent(Form);
  button->SetAction(action);
  EXPECT_EQ(button->Caption(), L"Open");
  EXPECT_EQ(button->Hint(), L"Opens a file");
  // Changes of the action reach the control.
  action->SetCaption(L"Open...");
  action->SetEnabled(false);
  EXPECT_EQ(button->Caption(), L"Open...");
  EXPECT_FALSE(button->Enabled());
  action->SetEnabled(true);
  action->SetHint(L"changed");
  EXPECT_EQ(button->Hint(), L"changed");
  EXPECT_TRUE(button->ActionLink()->IsHintLinked());
  // Once the button has a hint of its own, the hint no longer counts as linked to the action.
  button->SetHint(L"own hint");
  EXPECT_FALSE(button->ActionLink()->IsHintLinked());
  // A click runs the action, with the control as the one executing it; a disabled action
  // does not run; an OnClick of its own runs instead.
  SendMessageW(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(button->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(sink.Runs, 1);
  EXPECT_EQ(sink.Seen, button);
  EXPECT_EQ(action->ActionComponent(), nullptr);
  action->SetEnabled(false);
  // Click is called directly, so it is the disabled action that stops the run and not a window
  // refusing mouse input.
  button->Click();
  EXPECT_EQ(sink.Runs, 1);
  action->SetEnabled(true);
  button->OnClick = Bind(&sink, &TActionSink::Click);
  button->Click();
  EXPECT_EQ(sink.Clicks, 1);
  EXPECT_EQ(sink.Runs, 1);
  // The action dies first: the control lets go.
  Free(action);
  EXPECT_EQ(button->Action(), nullptr);
  // The button's own OnClick must go on working without the action, so the count rises from 1 to
  // 2.
  button->Click();
  EXPECT_EQ(sink.Clicks, 2);
}

TEST_F(MiscControlsTest, ActionFreeingItsControlWhileRunning) {
  TActionSink sink;
  auto* action = Create<TAction>(Form);
  action->OnExecute = Bind(&sink, &TActionSink::Run);
  auto* button = Create<TPanelBox>(Form);
  button->SetParent(Form);
  button->SetAction(action);
  sink.ToFree = button;
  // Run frees the button in the middle of its own Click, so the way back must not touch the
  // button. Neither may the test after this line; the action is still alive and can be asked.
  button->Click();
  EXPECT_EQ(sink.Runs, 1);
  EXPECT_EQ(action->ActionComponent(), nullptr);  // not left pointing at the dead control
}

}  // namespace

RW_REGISTER(TActionSink) {}

namespace {

class TResizeSink : public TObject {
  RW_CLASS(TResizeSink, TObject)
public:
  int Resizes = 0;
  // Starts at a position that neither popup below reports, so a handler that was not called shows
  // up.
  TPoint Popup{-9, -9};
  void Resized(TObject*) { ++Resizes; }
  void Popped(TObject*, TPoint MousePos, bool& Handled) {
    Popup = MousePos;
    Handled = true;
  }
};

TEST_F(MiscControlsTest, ResizeAndContextPopupEvents) {
  TResizeSink sink;
  auto* w = Create<TPanelBox>(Form);
  auto* g = Create<TBox>(Form);
  w->OnResize = Bind(&sink, &TResizeSink::Resized);
  g->OnResize = Bind(&sink, &TResizeSink::Resized);
  w->SetBounds(10, 10, 50, 50);
  g->SetBounds(100, 10, 20, 20);
  w->SetParent(Form);
  g->SetParent(Form);
  // Giving bounds and a parent may already have raised the event, so counting starts here.
  sink.Resizes = 0;
  w->SetBounds(20, 20, 50, 50);  // a move only
  g->SetLeft(110);
  EXPECT_EQ(sink.Resizes, 0);
  w->SetWidth(80);
  g->SetHeight(30);
  EXPECT_EQ(sink.Resizes, 2);
  w->OnContextPopup = Bind(&sink, &TResizeSink::Popped);
  // WM_CONTEXTMENU carries screen coordinates while the event gives client ones. The point (7, 8)
  // is converted to the screen here and must come back as it was.
  TPoint screen = w->ClientToScreen(Point(7, 8));
  SendMessageW(w->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w->Handle()), MAKELPARAM(screen.x, screen.y));
  EXPECT_EQ(sink.Popup.x, 7);
  EXPECT_EQ(sink.Popup.y, 8);
  // This position means that the menu was asked for from the keyboard. It is no point on the
  // screen and must arrive without conversion.
  SendMessageW(w->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w->Handle()), MAKELPARAM(-1, -1));
  EXPECT_EQ(sink.Popup.x, -1);
}

TEST(CursorNamesTest, NamesBothWaysAndThePublishedProperty) {
  int v = 0;
  // The lookup ignores case, while the other direction below gives the name in its proper
  // spelling.
  ASSERT_TRUE(IdentToCursor(L"crhandpoint", v));
  EXPECT_EQ(v, crHandPoint);
  UnicodeString name;
  ASSERT_TRUE(CursorToIdent(crNoDrop, name));
  EXPECT_EQ(name, L"crNoDrop");
  EXPECT_FALSE(IdentToCursor(L"crNothing", v));
  EXPECT_FALSE(CursorToIdent(77, name));
  PPropInfo p = GetPropInfo(TControl::StaticClass(), L"Cursor");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->PropType, TCursorTypeInfo());
}

}  // namespace

RW_REGISTER(TResizeSink) {}

namespace {

TEST_F(MiscControlsTest, ParentBackgroundShowsTheParentThemedOrClassic) {
  auto* parent = Create<TPanelBox>(Form);
  parent->SetBounds(0, 0, 200, 100);
  parent->SetColor(clRed);
  parent->SetParent(Form);
  auto* under = Create<TBox>(Form);
  under->SetBounds(20, 20, 10, 10);
  under->SetColor(clLime);
  under->SetParent(parent);
  auto* child = Create<TPanelBox>(Form);
  child->SetBounds(10, 10, 50, 50);
  child->SetColor(clBlue);
  child->SetParent(parent);
  child->SetParentBackground(true);
  for (TThemeOverride mode : {toForceClassic, toForceThemed}) {
    SCOPED_TRACE(mode == toForceClassic ? "classic" : "themed");
    ThemeServices()->SetOverride(mode);
    TDib dib(50, 50);
    dib.Fill(0);
    SendMessageW(child->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dib.DC()), reinterpret_cast<LPARAM>(dib.DC()));
    // The child sits at (10, 10), so this is the parent's point (12, 12), where only the parent's
    // red lies. No pixel of the child's own blue may remain.
    EXPECT_EQ(dib.At(2, 2), PixelOf(clRed));
    EXPECT_EQ(dib.Count(PixelOf(clBlue), RECT{0, 0, 50, 50}), 0);
    if (mode == toForceThemed) {
      // The point is (25, 25) in the parent, inside the lime box that covers 20 to 30.
      EXPECT_EQ(dib.At(15, 15), PixelOf(clLime));  // the parent's painting too
    }
  }
  // The override belongs to the shared theme services and not to the form, so it has to be taken
  // back here.
  ThemeServices()->SetOverride(toAuto);
  // Without the flag the control erases with its own colour.
  child->SetParentBackground(false);
  TDib dib(50, 50);
  SendMessageW(child->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dib.DC()), reinterpret_cast<LPARAM>(dib.DC()));
  EXPECT_EQ(dib.At(2, 2), PixelOf(clBlue));
}

TEST_F(MiscControlsTest, AutoScrollRangesCoverTheChildren) {
  auto* s = Create<TScrollingWinControl>(Form);
  s->SetBounds(0, 0, 150, 100);
  s->SetParent(Form);
  auto* distant = Create<TPanelBox>(Form);
  distant->SetBounds(300, 250, 40, 30);
  distant->SetParent(s);
  // The range is the far edge of the content: 300 + 40 = 340 across and 250 + 30 = 280 down. Both
  // exceed the 150 by 100 control, so both bars show.
  EXPECT_EQ(s->HorzScrollBar()->Range(), 340);
  EXPECT_EQ(s->VertScrollBar()->Range(), 280);
  EXPECT_TRUE(s->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_TRUE(s->VertScrollBar()->IsScrollBarVisible());
  s->ScrollInView(distant);
  // Scrolling moves the child's Left and Top. It goes just far enough for the right and bottom
  // edges to meet those of the client area.
  EXPECT_EQ(distant->Left() + distant->Width(), s->ClientWidth());
  EXPECT_EQ(distant->Top() + distant->Height(), s->ClientHeight());
  // The range stays that of the content while scrolled.
  EXPECT_EQ(s->HorzScrollBar()->Range(), 340);
  s->HorzScrollBar()->SetPosition(0);
  s->VertScrollBar()->SetPosition(0);
  EXPECT_EQ(distant->Left(), 300);
  EXPECT_EQ(distant->Top(), 250);
  distant->SetBounds(10, 10, 20, 20);
  s->Realign();
  EXPECT_FALSE(s->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_FALSE(s->VertScrollBar()->IsScrollBarVisible());
}

}  // namespace

namespace {

class TFocusProbe : public TBox {
  RW_CLASS(TFocusProbe, TBox)
public:
  std::vector<TWinControl*> Told;
  void CMFocusChanged(TCMFocusChanged& Message) { Told.push_back(Message.Sender); }
};

TEST_F(MiscControlsTest, EveryContainerPassesFocusChangesOnToItsChildren) {
  auto* outer = Create<TPanelBox>(Form);
  outer->SetParent(Form);
  auto* inner = Create<TPanelBox>(Form);
  inner->SetParent(outer);
  auto* deep = Create<TFocusProbe>(Form);
  deep->SetParent(inner);
  auto* target = Create<TPanelBox>(Form);
  target->SetBounds(200, 10, 30, 30);
  target->SetParent(Form);
  target->SetFocus();
  // Reading the last entry of an empty list is undefined, hence the assertion. Earlier changes may
  // have been told too, so only the newest is compared.
  ASSERT_FALSE(deep->Told.empty());
  EXPECT_EQ(deep->Told.back(), target);
}

class TDragStarts : public TObject {
  RW_CLASS(TDragStarts, TObject)
public:
  int Starts = 0, Ends = 0;
  void Start(TObject*, TDragObject*&) { ++Starts; }
  void End(TObject*, TObject*, int, int) { ++Ends; }
};

TEST_F(MiscControlsTest, AutomaticDragStartsOnPressOncePastTheThreshold) {
  auto* src = Create<TPanelBox>(Form);
  src->SetBounds(10, 10, 50, 50);
  src->SetParent(Form);
  src->SetDragMode(dmAutomatic);
  TDragStarts log;
  src->OnStartDrag = Bind(&log, &TDragStarts::Start);
  src->OnEndDrag = Bind(&log, &TDragStarts::End);
  SendMessageW(src->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_TRUE(src->Dragging());
  EXPECT_EQ(src->Downs, 0);  // the press went to the drag, not to the control
  // The press alone makes a drag that is pending: Dragging is already true, but the start event
  // waits for movement.
  EXPECT_EQ(log.Starts, 0);
  POINT start;
  // Sending the press did not move the pointer, so the distance is measured from where it really
  // is and not from the (5, 5) of the press.
  GetCursorPos(&start);
  // Taken from the system setting, so the move passes the threshold whatever its value.
  int far_ = GetSystemMetrics(SM_CXDRAG) + 3;
  SendMessageW(DragCaptureWindow(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x + far_, start.y));
  EXPECT_EQ(log.Starts, 1);
  SendMessageW(DragCaptureWindow(), WM_LBUTTONUP, 0, MAKELPARAM(start.x + far_, start.y));
  EXPECT_EQ(log.Ends, 1);
  EXPECT_FALSE(IsDragging());
}

}  // namespace

RW_REGISTER(TFocusProbe) { b.message(CM_FOCUSCHANGED, &TFocusProbe::CMFocusChanged); }
RW_REGISTER(TDragStarts) {}
