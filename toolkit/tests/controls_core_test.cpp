// The controls core through real window messages: handle life cycle, mouse rules,
// enter/leave, painting, reflection, keys and focus, drag and drop, scrolling, safety.
#include <gtest/gtest.h>

#include <windows.h>
#include <windowsx.h>

#include <string>

#include "controls_support.h"

namespace {

// MAKELPARAM keeps the low 16 bits of each coordinate, x in the low word and y in the high word. A
// negative screen coordinate survives because mouse messages read each half as signed.
LPARAM XY(int X, int Y) { return MAKELPARAM(X, Y); }

// Gives each test a fresh form with a real window. Controls made with the form as owner need no
// clean-up in the test, because TearDown frees the form and then compares the number of live
// objects with the one taken before the form existed.
class ControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetCursorPos(5, 5);  // away from the test windows: no stray mouse messages
    // Taken before NewTestForm: counted afterwards, the form would be part of the baseline, and a
    // correct tear-down would look like one object too few.
    FLive = TObject::LiveInstances();
    Form = NewTestForm();
    ASSERT_TRUE(Form->HandleAllocated());
  }
  void TearDown() override {
    // The order matters: the form goes first with everything it owns, Pump then works off messages
    // still in the queue, and only after that is the object count compared.
    Free(Form);
    Pump();
    EXPECT_EQ(TObject::LiveInstances(), FLive) << "objects leaked";
    // The capture is shared by the whole thread, so one left behind would divert the mouse
    // messages of the next test.
    EXPECT_EQ(GetCaptureControl(), nullptr);
  }
  // Makes a control and puts it into Parent. T0 is the top edge, as T is the template parameter.
  // Colour is set explicitly, which ends the following of the parent's colour, so a test of
  // inherited colour has to use Create directly.
  template <class T>
  T* Add(TWinControl* Parent, const wchar_t* Name, int L, int T0, int W, int H, TColor C = clBlue) {
    // The form is the owner whatever the parent is, so a control nested in a panel is still freed
    // with the form.
    T* c = Create<T>(Form);
    c->SetName(Name);
    c->SetBounds(L, T0, W, H);
    c->SetColor(C);
    // The parent comes last, so name, bounds and colour are already in place when the control
    // joins a visible window.
    c->SetParent(Parent);
    return c;
  }
  TTestForm* Form = nullptr;
  int FLive = 0;
};

// Records events bound to controls.
class TRecorder : public TObject {
  RW_CLASS(TRecorder, TObject)
public:
  // One entry per event in order of arrival. Binding several controls to the same recorder makes
  // their relative order testable.
  std::vector<std::wstring> Log;
  TObject* LastSource = nullptr;
  TObject* LastTarget = nullptr;
  // The answer DragOver gives through Accept. Set it to false to play a target that refuses.
  bool AcceptDrop = true;
  // The control that FreeIt and FreeItMouse destroy. It becomes nullptr when they have run, which
  // tests use as proof that the handler was reached.
  TControl* ToFree = nullptr;
  void Note(TObject* Sender) { Log.push_back(static_cast<TComponent*>(Sender)->Name()); }
  void DragOver(TObject* Sender, TObject* Source, int, int, TDragState State, bool& Accept) {
    // Indexed by State, so the order must match the values of TDragState: 0 enter, 1 leave, 2
    // move.
    static const wchar_t* names[] = {L"enter", L"leave", L"move"};
    Log.push_back(static_cast<TComponent*>(Sender)->Name() + L":" + names[State]);
    LastSource = Source;
    Accept = AcceptDrop;
  }
  void DragDrop(TObject* Sender, TObject* Source, int, int) {
    Log.push_back(static_cast<TComponent*>(Sender)->Name() + L":drop");
    LastSource = Source;
  }
  void EndDrag(TObject* Sender, TObject* Target, int, int) {
    Log.push_back(static_cast<TComponent*>(Sender)->Name() + L":end");
    LastTarget = Target;
  }
  // Meant to be bound to an event of ToFree itself or of one of its children, so the sender is
  // destroyed while its own message is still being handled.
  void FreeIt(TObject*) { FreeAndNil(ToFree); }
  void FreeItMouse(TObject*, TMouseButton, TShiftState, int, int) { FreeAndNil(ToFree); }
  void Throw(TObject*) { throw Exception(L"handler failed"); }
};

}  // namespace
// The registration stands at file scope, so the unnamed namespace is closed before it and reopened
// after it. Within one source file both parts are the same namespace.
RW_REGISTER(TRecorder) {}
namespace {

TEST_F(ControlsTest, RecreateWndKeepsTextBoundsAndChildren) {
  auto* panel = Add<TPanelBox>(Form, L"Panel", 10, 20, 200, 120);
  auto* inner = Add<TPanelBox>(panel, L"Inner", 5, 6, 50, 40);
  auto* box = Add<TBox>(panel, L"Box", 60, 6, 30, 30);
  panel->SetText(L"Panel text");
  // Both old handles are kept, because destroying the panel's window also destroys the child
  // window inside it, and the test must see that each was replaced.
  HWND oldPanel = panel->Handle();
  HWND oldInner = inner->Handle();
  ASSERT_TRUE(IsWindowVisible(oldInner));

  panel->RecreateWnd();

  // Asked before Handle(), which is more than a query: on a control that can have no window it
  // throws, as the orphan in the next test shows.
  ASSERT_TRUE(panel->HandleAllocated());
  HWND h = panel->Handle();
  EXPECT_NE(h, oldPanel);
  EXPECT_FALSE(IsWindow(oldPanel));
  EXPECT_EQ(FindControl(h), panel);
  // The text is checked twice, once from the system's window and once through the control, because
  // the old window took its own copy with it when it was destroyed.
  wchar_t text[64] = {};
  GetWindowTextW(h, text, 64);
  EXPECT_STREQ(text, L"Panel text");
  EXPECT_EQ(panel->Text(), L"Panel text");
  RECT r;
  GetWindowRect(h, &r);
  // GetWindowRect answers screen coordinates. Mapping the rectangle as two points turns both
  // corners into the form's client coordinates, where the 10, 20 given to Add can be compared
  // directly.
  MapWindowPoints(nullptr, Form->Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 120);
  EXPECT_TRUE(IsWindowVisible(h));
  // The windowed child came back inside the new window; the graphic one stayed listed.
  ASSERT_TRUE(inner->HandleAllocated());
  EXPECT_NE(inner->Handle(), oldInner);
  EXPECT_EQ(GetParent(inner->Handle()), h);
  EXPECT_TRUE(IsWindowVisible(inner->Handle()));
  // Counts windowed and graphic children together: Inner and Box.
  EXPECT_EQ(panel->ControlCount(), 2);
  EXPECT_EQ(box->Parent(), panel);
}

TEST_F(ControlsTest, WindowNeedsParentWindowAndPerformMakesNone) {
  // Made without an owner or a parent, so nothing else frees it, and the Free below is needed for
  // the leak check in TearDown.
  auto* orphan = Create<TPanelBox>(nullptr);
  orphan->SetText(L"no window");
  EXPECT_EQ(orphan->Text(), L"no window");  // WM_GETTEXT answered without a window
  EXPECT_FALSE(orphan->HandleAllocated());
  // There is no parent window to create it in, so asking for the handle raises an error instead of
  // making a top-level window.
  EXPECT_THROW(orphan->Handle(), EInvalidOperation);
  Free(orphan);
}

// Presses and releases on a graphic child, sent to the parent's window at the child's
// place, and on a windowed child.
TEST_F(ControlsTest, ClickNeedsPressAndReleaseInsideAndDoubleClickRule) {
  struct Case {
    const wchar_t* What;
    std::vector<std::pair<UINT, POINT>> Msgs;  // in the child's coordinates
    bool DoubleClicks;
    int Downs, Clicks, DblClicks;
  };
  // The two last rows send the same four messages. With csDoubleClicks the second press is a
  // double click and its release adds no click: 2 downs, 1 click, 1 double click. Without the
  // style it counts as an ordinary press, so its release clicks again: 2 downs, 2 clicks, no
  // double click.
  const Case cases[] = {
      {L"press and release inside", {{WM_LBUTTONDOWN, {5, 5}}, {WM_LBUTTONUP, {6, 6}}}, true, 1, 1, 0},
      {L"release outside", {{WM_LBUTTONDOWN, {5, 5}}, {WM_LBUTTONUP, {80, 80}}}, true, 1, 0, 0},
      {L"release only", {{WM_LBUTTONUP, {5, 5}}}, true, 0, 0, 0},
      {L"double click", {{WM_LBUTTONDOWN, {5, 5}}, {WM_LBUTTONUP, {5, 5}}, {WM_LBUTTONDBLCLK, {5, 5}}, {WM_LBUTTONUP, {5, 5}}},
       true, 2, 1, 1},
      {L"double click as press", {{WM_LBUTTONDOWN, {5, 5}}, {WM_LBUTTONUP, {5, 5}}, {WM_LBUTTONDBLCLK, {5, 5}}, {WM_LBUTTONUP, {5, 5}}},
       false, 2, 2, 0},
  };
  // New controls for each row, so every counter starts at zero and no press of an earlier row can
  // pair with a later release.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto* box = Add<TBox>(Form, L"Box", 20, 20, 40, 40);
    auto* pan = Add<TPanelBox>(Form, L"Pan", 200, 20, 40, 40);
    TControlStyle s = box->ControlStyle();
    if (!c.DoubleClicks) {
      box->SetStyle(s - TControlStyle{csDoubleClicks});
      pan->SetControlStyle(pan->ControlStyle() - TControlStyle{csDoubleClicks});
    }
    // While the box holds the capture, releases outside reach the parent's window.
    for (auto& [msg, p] : c.Msgs)
      SendMessageW(Form->Handle(), msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, XY(p.x + 20, p.y + 20));
    // The panel has its own window and takes the points unshifted, while the box got them through
    // the form, moved by its place: {5, 5} was sent as (25, 25). The point {80, 80} lies outside
    // both, as each is 40 by 40.
    for (auto& [msg, p] : c.Msgs)
      SendMessageW(pan->Handle(), msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, XY(p.x, p.y));
    EXPECT_EQ(box->Downs, c.Downs);
    EXPECT_EQ(box->Clicks, c.Clicks);
    EXPECT_EQ(box->DblClicks, c.DblClicks);
    EXPECT_EQ(pan->Downs, c.Downs);
    EXPECT_EQ(pan->Clicks, c.Clicks);
    EXPECT_EQ(pan->DblClicks, c.DblClicks);
    EXPECT_EQ(GetCaptureControl(), nullptr);
    // Removed before the next row, whose controls take the same places and would otherwise lie
    // over these.
    Free(box);
    Free(pan);
  }
}

TEST_F(ControlsTest, PressOnGraphicChildCapturesThroughParent) {
  auto* box = Add<TBox>(Form, L"Box", 20, 20, 40, 40);
  SendMessageW(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, XY(30, 30));
  // A graphic control has no window to capture with. The system's capture therefore belongs to the
  // form, and GetCaptureControl names the child the form passes the messages on to.
  EXPECT_EQ(GetCapture(), Form->Handle());
  EXPECT_EQ(GetCaptureControl(), box);
  // Moves and the release outside the box still go to it (capture), in its coordinates.
  SendMessageW(Form->Handle(), WM_MOUSEMOVE, MK_LBUTTON, XY(300, 200));
  // In the box's coordinates this is (280, 180), far outside its 40 by 40. The release is still
  // counted in Ups, but it makes no click.
  SendMessageW(Form->Handle(), WM_LBUTTONUP, 0, XY(300, 200));
  EXPECT_EQ(box->Ups, 1);
  EXPECT_EQ(box->Clicks, 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ControlsTest, EnterAndLeaveFollowThePointerAndReachTheParents) {
  auto* a = Add<TBox>(Form, L"A", 10, 10, 40, 40);
  auto* b = Add<TBox>(Form, L"B", 100, 10, 40, 40);
  // All three write into one list, so the order between the controls can be compared and not only
  // the entries of each.
  a->Trail = b->Trail = &Form->Trail;
  // Drops whatever building the form and its children has logged.
  Form->Trail.clear();
  SendMessageW(Form->Handle(), WM_MOUSEMOVE, 0, XY(300, 200));  // the form itself
  SendMessageW(Form->Handle(), WM_MOUSEMOVE, 0, XY(20, 20));    // onto A
  SendMessageW(Form->Handle(), WM_MOUSEMOVE, 0, XY(25, 25));    // within A: nothing
  SendMessageW(Form->Handle(), WM_MOUSEMOVE, 0, XY(110, 20));   // A to B
  SendMessageW(Form->Handle(), WM_MOUSELEAVE, 0, 0);            // out of the window
  // One row for each message that changes anything; the move within A has none. "(self)" marks the
  // control entered or left itself, a name in brackets the child whose change was passed up to the
  // form. The last row has no "form:leave(self)", because the form had already been left when the
  // pointer went onto A.
  const std::vector<std::wstring> expected = {
      L"form:enter(self)",
      L"form:leave(self)", L"A:enter(self)", L"form:enter(A)",
      L"A:leave(self)", L"form:leave(A)", L"B:enter(self)", L"form:enter(B)",
      L"B:leave(self)", L"form:leave(B)",
  };
  EXPECT_EQ(Form->Trail, expected);
  EXPECT_FALSE(a->MouseInClient());
  EXPECT_EQ(MouseControl(), nullptr);
}

TEST_F(ControlsTest, LeaveArrivesWhileCapturedWhenThePointerLeavesTheControl) {
  auto* a = Add<TBox>(Form, L"A", 10, 10, 40, 40);
  a->Trail = &Form->Trail;
  SendMessageW(Form->Handle(), WM_MOUSEMOVE, 0, XY(20, 20));
  SendMessageW(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, XY(20, 20));
  ASSERT_EQ(GetCaptureControl(), a);
  // Cleared after the press, so the enter of A is gone and the first entry must come from the move
  // below.
  Form->Trail.clear();
  // Screen position of the form's empty area: the hit test, not the capture, decides.
  SetWindowPos(Form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The form was raised to the top so that no foreign window covers this point on the screen.
  // Although A holds the capture, it must hear that the pointer has left it, and the move itself
  // must not count as a release.
  SendMessageW(Form->Handle(), WM_MOUSEMOVE, MK_LBUTTON, XY(300, 200));
  EXPECT_EQ(a->Ups, 0);
  ASSERT_FALSE(Form->Trail.empty());
  // Only the first entry is fixed; what else the move logs is left open.
  EXPECT_EQ(Form->Trail.front(), L"A:leave(self)");
  SendMessageW(Form->Handle(), WM_LBUTTONUP, 0, XY(300, 200));
  EXPECT_EQ(a->Clicks, 0);
}

// A buffered window erases only into its memory bitmap and paints there too.
class TBufferProbe : public TPanelBox {
  RW_CLASS(TBufferProbe, TPanelBox)
public:
  // The first flag picks out the erase made by the buffered paint, which passes its DC in both
  // parameters. An erase sent by the system has the DC in WParam only.
  std::vector<std::pair<bool, bool>> Erases;  // (WParam == LParam, DC is a memory DC)
  std::vector<bool> PaintsToMemory;
  // Records first and then hands every message on unchanged, so the probe watches the normal
  // painting without altering it.
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_ERASEBKGND)
      Erases.push_back({Message.WParam == WPARAM(Message.LParam),
                        GetObjectType(reinterpret_cast<HDC>(Message.WParam)) == OBJ_MEMDC});
    // A WM_PAINT from the system has a zero WParam and is not recorded. Only the paint that is
    // handed a DC to draw into is of interest here.
    if (Message.Msg == WM_PAINT && Message.WParam)
      PaintsToMemory.push_back(GetObjectType(reinterpret_cast<HDC>(Message.WParam)) == OBJ_MEMDC);
    inherited::WndProc(Message);
  }
};

TEST_F(ControlsTest, BufferedPaintErasesIntoMemoryOnly) {
  auto* p = Add<TBufferProbe>(Form, L"Probe", 10, 10, 100, 80, clRed);
  p->SetDoubleBuffered(true);
  Add<TBox>(p, L"Box", 10, 10, 20, 20, clLime);
  // Completes the first painting now, so that after the two clear calls the lists hold only what
  // RedrawWindow causes.
  UpdateWindow(p->Handle());
  p->Erases.clear();
  p->PaintsToMemory.clear();
  // RDW_UPDATENOW makes the erase and the paint happen before the call returns, so no message loop
  // is needed before the checks.
  RedrawWindow(p->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  // Without this the loop below would pass on an empty list, that is, when no buffered paint took
  // place.
  ASSERT_FALSE(p->PaintsToMemory.empty());
  for (bool m : p->PaintsToMemory) EXPECT_TRUE(m);
  int memoryErases = 0;
  for (auto [same, memory] : p->Erases) {
    if (same) {
      EXPECT_TRUE(memory);
      ++memoryErases;
    }
  }
  // Exactly one: none would leave the bitmap without a background, and a second would be wasted
  // drawing. Erases with differing parameters are not counted.
  EXPECT_EQ(memoryErases, 1);
  // What was painted: the colour, and the graphic child on it.
  TDib dib(100, 80);
  // The box covers 10 to 30 in both directions, so (15, 15) falls on it, while (5, 5) and (50, 50)
  // show the panel's own colour.
  p->PaintTo(dib.DC(), 0, 0);
  EXPECT_EQ(dib.At(5, 5), PixelOf(clRed));
  EXPECT_EQ(dib.At(15, 15), PixelOf(clLime));
  EXPECT_EQ(dib.At(50, 50), PixelOf(clRed));
}

TEST_F(ControlsTest, GraphicChildrenPaintInZOrderClippedToThemselves) {
  auto* p = Add<TPanelBox>(Form, L"Host", 0, 0, 120, 80, clWhite);
  auto* under = Add<TBox>(p, L"Under", 10, 10, 50, 50, clRed);
  auto* over = Add<TBox>(p, L"Over", 40, 40, 50, 30, clBlue);
  // Covers the whole host and is the topmost child, so if a hidden control were painted at all,
  // yellow pixels would be found.
  auto* hidden = Add<TBox>(p, L"Hidden", 0, 0, 120, 80, clYellow);
  hidden->Hide();
  TDib dib(120, 80);
  // The DC goes into both parameters, the form in which the buffered paint asks for an erase. The
  // WM_PAINT after it then draws into the same bitmap.
  SendMessageW(p->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dib.DC()), reinterpret_cast<LPARAM>(dib.DC()));
  SendMessageW(p->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(dib.DC()), 0);
  EXPECT_EQ(dib.At(5, 5), PixelOf(clWhite));
  EXPECT_EQ(dib.At(20, 20), PixelOf(clRed));
  // The two boxes overlap from 40 to 60 in both directions, so this point belongs to both and
  // shows which was painted last.
  EXPECT_EQ(dib.At(45, 45), PixelOf(clBlue));   // the later child lies above
  EXPECT_EQ(dib.At(95, 50), PixelOf(clWhite));  // outside both
  EXPECT_EQ(dib.Count(PixelOf(clYellow), Rect(0, 0, 120, 80)), 0);
  over->SendToBack();
  // Wipes the first picture, so the red found at (45, 45) must come from the second paint and
  // cannot be left over.
  dib.Fill(0);
  SendMessageW(p->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(dib.DC()), 0);
  EXPECT_EQ(dib.At(45, 45), PixelOf(clRed));
  (void)under;
}

// A system button inside our control: its notifications come back to its own object.
class TReflectButton : public TWinControl {
  RW_CLASS(TReflectButton, TWinControl)
public:
  // The reflected messages in order of arrival, by their CN_ numbers.
  std::vector<UINT> Got;
  void WndProc(TMessage& Message) override {
    // The range is 0x400 wide, the size of the message range below WM_USER, so a system message
    // shifted by CN_BASE falls inside it.
    if (Message.Msg >= CN_BASE && Message.Msg < CN_BASE + 0x400) {
      Got.push_back(Message.Msg);
      if (Message.Msg == CN_CTLCOLORBTN) Message.Result = reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH));
      if (Message.Msg == CN_NOTIFY) Message.Result = 42;
      // Returning here keeps the Result set above, which the inherited handling could replace.
      // CN_COMMAND sets no Result and goes on to the inherited handling.
      if (Message.Msg != CN_COMMAND) return;
    }
    inherited::WndProc(Message);
  }

protected:
  void CreateParams(TCreateParams& Params) override {
    // The inherited call fills the parameters in first. The system class and the button style are
    // then laid over them; in the opposite order the inherited call could overwrite them.
    inherited::CreateParams(Params);
    CreateSubClass(Params, L"BUTTON");
    Params.Style |= BS_PUSHBUTTON;
  }
};

TEST_F(ControlsTest, ChildNotificationsAreReflectedToTheChild) {
  auto* b = Add<TReflectButton>(Form, L"Btn", 10, 10, 80, 25);
  b->SetText(L"Press");
  // BM_CLICK makes the button press and release itself, upon which it sends WM_COMMAND to its
  // parent, the form. The form must turn that into CN_COMMAND for the button.
  SendMessageW(b->Handle(), BM_CLICK, 0, 0);
  Pump();
  ASSERT_FALSE(b->Got.empty());
  // Searched for and not expected in first place, as colour requests and other notifications may
  // be reflected before it.
  EXPECT_NE(std::find(b->Got.begin(), b->Got.end(), CN_COMMAND), b->Got.end());
  TDib dib(4, 4);
  // The brush travels all the way back: the child sets it as Result, the form returns that, and
  // SendMessage answers it. The system needs this value to paint the button.
  LRESULT brush = SendMessageW(Form->Handle(), WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dib.DC()),
                               reinterpret_cast<LPARAM>(b->Handle()));
  EXPECT_EQ(brush, reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH)));
  // Here the sender is named by the first field of the structure, not by a message parameter, so
  // the form has to find the child from there.
  NMHDR hdr{b->Handle(), 1, NM_CLICK};
  EXPECT_EQ(SendMessageW(Form->Handle(), WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&hdr)), 42);
  // From a window that is not ours: default handling, nothing reflected.
  HWND foreign = CreateWindowExW(0, L"BUTTON", L"x", WS_CHILD, 0, 0, 10, 10, Form->Handle(), nullptr, nullptr, nullptr);
  size_t before = b->Got.size();
  SendMessageW(Form->Handle(), WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(foreign));
  EXPECT_EQ(b->Got.size(), before);
  // No control stands behind this window, so the test destroys it itself.
  DestroyWindow(foreign);
}

// Dialog keys move the focus unless the focused control claims them.
class TDialogKeyProbe : public TPanelBox {
  RW_CLASS(TDialogKeyProbe, TPanelBox)
public:
  std::vector<WORD> DialogKeys;
  int FocusChanges = 0;
  void WndProc(TMessage& Message) override {
    if (Message.Msg == CM_DIALOGKEY) DialogKeys.push_back(WORD(Message.WParam));
    if (Message.Msg == CM_FOCUSCHANGED) ++FocusChanges;
    inherited::WndProc(Message);
  }
};

// Posts the key instead of sending it, so it passes through the message loop, and then pumps until
// it has been handled. The release carries 0xC0000001: repeat count 1, with the two top bits
// saying that the key was down and is now going up.
void PressKey(HWND To, WORD Key) {
  PostMessageW(To, WM_KEYDOWN, Key, 1);
  PostMessageW(To, WM_KEYUP, Key, 0xC0000001);
  Pump();
}

TEST_F(ControlsTest, DialogKeysMoveFocusUnlessClaimed) {
  auto* a = Add<TPanelBox>(Form, L"A", 10, 10, 50, 30);
  auto* b = Add<TPanelBox>(Form, L"B", 70, 10, 50, 30);
  auto* off = Add<TPanelBox>(Form, L"Off", 130, 10, 50, 30);
  auto* c = Add<TDialogKeyProbe>(Form, L"C", 190, 10, 50, 30);
  auto* g = Add<TBox>(Form, L"G", 10, 100, 10, 10);
  // The casts give the list a single element type; the compiler cannot deduce one from pointers to
  // different classes.
  for (TWinControl* w : {static_cast<TWinControl*>(a), static_cast<TWinControl*>(b), static_cast<TWinControl*>(off),
                         static_cast<TWinControl*>(c)})
    w->SetTabStop(true);
  off->SetEnabled(false);
  TRecorder rec;
  // The exit of A and the entry of B share one log, so the expected {A, B} also proves that the
  // exit comes first.
  a->OnExit = Bind(&rec, &TRecorder::Note);
  b->OnEnter = Bind(&rec, &TRecorder::Note);
  a->SetFocus();
  ASSERT_EQ(GetFocus(), a->Handle());

  PressKey(a->Handle(), VK_TAB);
  EXPECT_EQ(GetFocus(), b->Handle());
  EXPECT_EQ(rec.Log, (std::vector<std::wstring>{L"A", L"B"}));
  PressKey(b->Handle(), VK_TAB);  // the disabled one is skipped
  EXPECT_EQ(GetFocus(), c->Handle());
  EXPECT_GE(c->FocusChanges, 1);  // the form re-broadcasts focus changes to every child
  PressKey(c->Handle(), VK_TAB);  // wraps round
  EXPECT_EQ(GetFocus(), a->Handle());

  // Shift+Tab goes back.
  BYTE keys[256];
  // A posted key carries no Shift state; that is read from the thread's key table. The table is
  // saved, changed for the one key and put back, otherwise every later key in this test would
  // count as shifted.
  GetKeyboardState(keys);
  BYTE shifted[256];
  memcpy(shifted, keys, sizeof keys);
  // The top bit of an entry marks the key as held down.
  shifted[VK_SHIFT] = 0x80;
  SetKeyboardState(shifted);
  PostMessageW(a->Handle(), WM_KEYDOWN, VK_TAB, 1);
  Pump();
  SetKeyboardState(keys);
  // From A, the first in the order, going back wraps round to C, the last.
  EXPECT_EQ(GetFocus(), c->Handle());

  // Claimed keys stay with the control: by CM_WANTSPECIALKEY, by WM_GETDLGCODE.
  c->WantSpecial = true;
  PressKey(c->Handle(), VK_TAB);
  EXPECT_EQ(GetFocus(), c->Handle());
  // Switched off again so that the next press tests the dialog code alone.
  c->WantSpecial = false;
  c->DlgCode = DLGC_WANTTAB;
  PressKey(c->Handle(), VK_TAB);
  EXPECT_EQ(GetFocus(), c->Handle());
  c->DlgCode = 0;

  // Enter and Escape go to the form as dialog keys, which passes them to its children.
  PressKey(c->Handle(), VK_RETURN);
  PressKey(c->Handle(), VK_ESCAPE);
  // This list was never cleared, so it also shows that none of the earlier Tab presses was passed
  // to the children as a dialog key.
  EXPECT_EQ(c->DialogKeys, (std::vector<WORD>{VK_RETURN, VK_ESCAPE}));
  EXPECT_EQ(GetFocus(), c->Handle());
  (void)g;
}

TEST_F(ControlsTest, TabOrderCanBeChangedAndSkipsHidden) {
  auto* a = Add<TPanelBox>(Form, L"A", 10, 10, 50, 30);
  auto* b = Add<TPanelBox>(Form, L"B", 70, 10, 50, 30);
  auto* c = Add<TPanelBox>(Form, L"C", 130, 10, 50, 30);
  for (TWinControl* w : {static_cast<TWinControl*>(a), static_cast<TWinControl*>(b), static_cast<TWinControl*>(c)})
    w->SetTabStop(true);
  // Moving C to the front pushes the others down by one: C 0, A 1, B 2. Forward from C is
  // therefore A, and backward wraps round to B.
  c->SetTabOrder(0);
  EXPECT_EQ(c->TabOrder(), 0);
  EXPECT_EQ(a->TabOrder(), 1);
  EXPECT_EQ(Form->FindNextControl(c, true, true, false), a);
  EXPECT_EQ(Form->FindNextControl(c, false, true, false), b);
  a->Hide();
  EXPECT_EQ(Form->FindNextControl(c, true, true, false), b);
  b->SetTabStop(false);
  // C is still a tab stop itself, but with A hidden and B switched off there is no other control
  // to go to, and nullptr is expected instead of C.
  EXPECT_EQ(Form->FindNextControl(c, true, true, false), nullptr);
}

TEST_F(ControlsTest, DragOverTwoControlsDropsOnTheOneThatAccepts) {
  auto* src = Add<TPanelBox>(Form, L"Src", 10, 10, 50, 50);
  auto* no = Add<TBox>(Form, L"No", 100, 10, 50, 50);
  auto* yes = Add<TPanelBox>(Form, L"Yes", 200, 10, 50, 50);
  TRecorder accept, refuse;
  refuse.AcceptDrop = false;
  no->OnDragOver = Bind(&refuse, &TRecorder::DragOver);
  yes->OnDragOver = Bind(&accept, &TRecorder::DragOver);
  yes->OnDragDrop = Bind(&accept, &TRecorder::DragDrop);
  src->OnEndDrag = Bind(&accept, &TRecorder::EndDrag);
  // Drop targets are looked up by screen position, so a foreign window lying over the form would
  // be hit in their place.
  SetWindowPos(Form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The middle of a 50 by 50 control. Drag messages go to the drag window and carry screen
  // coordinates, unlike the client coordinates used in the other tests.
  auto screen = [&](TControl* c) { return c->ClientToScreen(Point(25, 25)); };

  src->BeginDrag(true);
  ASSERT_TRUE(src->Dragging());
  // The drag has moved the capture to a window of its own, so the moves below must be sent there
  // and not to the source or the form.
  ASSERT_EQ(GetCapture(), DragCaptureWindow());
  TPoint p = screen(no);
  SendMessageW(DragCaptureWindow(), WM_MOUSEMOVE, MK_LBUTTON, XY(p.x, p.y));
  p = screen(yes);
  SendMessageW(DragCaptureWindow(), WM_MOUSEMOVE, MK_LBUTTON, XY(p.x, p.y));
  SendMessageW(DragCaptureWindow(), WM_LBUTTONUP, 0, XY(p.x, p.y));

  // The first move brings enter and move together, and the step onto the other control brings
  // leave.
  EXPECT_EQ(refuse.Log, (std::vector<std::wstring>{L"No:enter", L"No:move", L"No:leave"}));
  // The second "Yes:move" comes from the button release, which asks the target once more before
  // dropping. "Src:end" is in this list because the source's OnEndDrag is bound to the same
  // recorder.
  EXPECT_EQ(accept.Log, (std::vector<std::wstring>{L"Yes:enter", L"Yes:move", L"Yes:move", L"Yes:drop", L"Src:end"}));
  EXPECT_EQ(accept.LastSource, src);  // the control, not its drag object
  EXPECT_EQ(accept.LastTarget, yes);
  EXPECT_FALSE(IsDragging());
  EXPECT_EQ(GetCapture(), nullptr);

  // Released over a refusing control, or cancelled: ends without a target.
  accept.Log.clear();
  src->BeginDrag(true);
  p = screen(no);
  SendMessageW(DragCaptureWindow(), WM_MOUSEMOVE, MK_LBUTTON, XY(p.x, p.y));
  SendMessageW(DragCaptureWindow(), WM_LBUTTONUP, 0, XY(p.x, p.y));
  EXPECT_EQ(accept.Log, (std::vector<std::wstring>{L"Src:end"}));
  // The first drag left Yes here, so nullptr shows that the handler was called again and was given
  // no target.
  EXPECT_EQ(accept.LastTarget, nullptr);
  accept.Log.clear();
  src->BeginDrag(true);
  // Escape is posted to the source and pumped, so it goes through the message loop as a real key
  // would.
  PostMessageW(src->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
  Pump();
  EXPECT_FALSE(IsDragging());
  EXPECT_EQ(accept.Log, (std::vector<std::wstring>{L"Src:end"}));

  // Not immediate: nothing happens below the threshold.
  accept.Log.clear();
  POINT start;
  // The distance is measured from where the pointer is when the drag begins, so the moves are
  // built from the real position.
  GetCursorPos(&start);
  // The threshold is 5 pixels and the move goes only 3, so no drag starts. The release then ends
  // the attempt without any event, not even OnEndDrag.
  src->BeginDrag(false, 5);
  SendMessageW(DragCaptureWindow(), WM_MOUSEMOVE, MK_LBUTTON, XY(start.x + 3, start.y));
  EXPECT_TRUE(accept.Log.empty());
  SendMessageW(DragCaptureWindow(), WM_LBUTTONUP, 0, XY(start.x + 3, start.y));
  EXPECT_TRUE(accept.Log.empty());
  EXPECT_FALSE(IsDragging());
}

TEST_F(ControlsTest, ScrollingKeepsThirtyTwoBitPositions) {
  auto* s = Create<TScrollingWinControl>(Form);
  s->SetBounds(10, 10, 200, 100);
  s->SetParent(Form);
  auto* child = Add<TPanelBox>(s, L"Child", 0, 0, 50, 50);
  s->VertScrollBar()->SetRange(100000);
  ASSERT_TRUE(s->VertScrollBar()->IsScrollBarVisible());
  // Measured and not taken as 100, because page and end positions depend on the client area, which
  // borders may make smaller.
  int client = s->ClientHeight();
  SCROLLINFO si{sizeof si, SIF_POS};
  si.nPos = 70000;
  SetScrollInfo(s->Handle(), SB_VERT, &si, FALSE);
  // The message has room for only 16 bits of the position: 70000 & 0xFFFF is 4464. The control
  // must fetch the full value from the scroll bar, where SetScrollInfo has just put it; otherwise
  // it would jump to 4464.
  SendMessageW(s->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 70000 & 0xFFFF), 0);
  EXPECT_EQ(s->VertScrollBar()->Position(), 70000);
  EXPECT_EQ(child->Top(), -70000);
  SendMessageW(s->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  // One line is 8 pixels here: 70000 + 8.
  EXPECT_EQ(s->VertScrollBar()->Position(), 70008);
  SendMessageW(s->Handle(), WM_VSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(s->VertScrollBar()->Position(), 70008 - client);
  SendMessageW(s->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  // The furthest position shows the last part of the range, so it is the range less one client
  // height.
  EXPECT_EQ(s->VertScrollBar()->Position(), 100000 - client);
  // A negative position is cut to 0. The child moves back to its place and the system's scroll bar
  // follows, which the call below reads with the SIF_POS mask still set in si.
  s->VertScrollBar()->SetPosition(-5);
  EXPECT_EQ(s->VertScrollBar()->Position(), 0);
  EXPECT_EQ(child->Top(), 0);
  GetScrollInfo(s->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nPos, 0);
}

// ---------------------------------------------------------------------------------------
// Freed from its own handlers: nothing may touch the control afterwards. Freed blocks are
// kept filled (controls_quarantine.cpp), so a later write shows and a virtual call crashes.
}  // namespace
// Declared outside the unnamed namespace because both are defined in another source file; inside
// it they would have internal linkage and never meet their definitions.
void BeginQuarantine();
bool EndQuarantine();  // true when no freed block was written to
namespace {

// Each block destroys a control at a different moment of its message handling and then checks that
// no global still names it. The quarantine spans all blocks, so a late write to any of the freed
// controls is caught at the end.
TEST_F(ControlsTest, ControlFreedInsideItsOwnHandlersIsNotTouchedAgain) {
  TRecorder rec;
  BeginQuarantine();
  {
    SCOPED_TRACE("graphic control freed by its click");
    rec.ToFree = Add<TBox>(Form, L"G1", 10, 10, 40, 40);
    rec.ToFree->OnClick = Bind(&rec, &TRecorder::FreeIt);
    SendMessageW(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, XY(20, 20));
    SendMessageW(Form->Handle(), WM_LBUTTONUP, 0, XY(20, 20));
    // Shows that the handler really ran; without it the block would pass even if no click had
    // come.
    EXPECT_EQ(rec.ToFree, nullptr);
    EXPECT_EQ(GetCaptureControl(), nullptr);
  }
  {
    SCOPED_TRACE("windowed control freed by its press while holding the capture");
    auto* w = Add<TPanelBox>(Form, L"W1", 100, 10, 40, 40);
    rec.ToFree = w;
    w->OnMouseDown = Bind(&rec, &TRecorder::FreeItMouse);
    HWND h = w->Handle();
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, XY(5, 5));
    // The window is already gone when SendMessage returns, so the rest of the press handling ran
    // without it.
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(GetCapture(), nullptr);
  }
  {
    SCOPED_TRACE("captured graphic control freed from elsewhere");
    auto* g = Add<TBox>(Form, L"G2", 10, 60, 40, 40);
    SendMessageW(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, XY(20, 70));
    ASSERT_EQ(GetCaptureControl(), g);
    Free(g);
    EXPECT_EQ(GetCaptureControl(), nullptr);
    // Both messages fall where G2 used to be, the place where a pointer left over from the capture
    // would be used.
    SendMessageW(Form->Handle(), WM_MOUSEMOVE, MK_LBUTTON, XY(25, 75));
    SendMessageW(Form->Handle(), WM_LBUTTONUP, 0, XY(25, 75));
  }
  {
    SCOPED_TRACE("graphic control freed when the pointer enters it");
    auto* g = Add<TBox>(Form, L"G3", 10, 110, 40, 40);
    rec.ToFree = g;
    g->OnMouseEnter = Bind(&rec, &TRecorder::FreeIt);
    SendMessageW(Form->Handle(), WM_MOUSEMOVE, 0, XY(20, 120));
    EXPECT_EQ(rec.ToFree, nullptr);
    // Only the address is compared. The control no longer exists at this point, so g must not be
    // dereferenced.
    EXPECT_NE(MouseControl(), g);
  }
  {
    SCOPED_TRACE("drag source freed while dragging");
    auto* d = Add<TPanelBox>(Form, L"D1", 200, 10, 40, 40);
    d->BeginDrag(true);
    ASSERT_TRUE(IsDragging());
    Free(d);
    EXPECT_FALSE(IsDragging());
    // A late release reaches the drag window after its source is gone and must do nothing.
    SendMessageW(DragCaptureWindow(), WM_LBUTTONUP, 0, XY(0, 0));
  }
  {
    SCOPED_TRACE("a whole tree freed by a click of one of its children");
    TTestForm* other = NewTestForm();
    auto* w = Create<TPanelBox>(other);
    w->SetBounds(10, 10, 40, 40);
    w->SetParent(other);
    // The form is freed while its child's click is still being handled, so the parent and the
    // sender disappear together.
    rec.ToFree = other;
    w->OnClick = Bind(&rec, &TRecorder::FreeIt);
    HWND h = w->Handle();
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, XY(5, 5));
    SendMessageW(h, WM_LBUTTONUP, 0, XY(5, 5));
    EXPECT_EQ(rec.ToFree, nullptr);
    EXPECT_FALSE(IsWindow(h));
  }
  EXPECT_TRUE(EndQuarantine()) << "a freed control was written to";
}

// Global because the guard handler is a plain function pointer and has no object in which to keep
// its results.
std::vector<std::wstring> gGuarded;
void RecordGuarded(std::exception_ptr e) { gGuarded.push_back(ExceptionText(e)); }

TEST_F(ControlsTest, ExceptionFromAHandlerGoesToTheGuardHandler) {
  TRecorder rec;
  auto* w = Add<TPanelBox>(Form, L"W", 10, 10, 40, 40);
  w->OnClick = Bind(&rec, &TRecorder::Throw);
  gGuarded.clear();
  // The release raises an exception inside a window procedure, and an exception must not unwind
  // through the system's call. The control catches it there and hands it to this handler, so
  // SendMessage returns normally.
  SetGuardHandler(&RecordGuarded);
  SendMessageW(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, XY(5, 5));
  SendMessageW(w->Handle(), WM_LBUTTONUP, 0, XY(5, 5));
  SetGuardHandler(nullptr);
  EXPECT_EQ(gGuarded, (std::vector<std::wstring>{L"handler failed"}));
  // The window still works (its caption followed its name).
  EXPECT_EQ(SendMessageW(w->Handle(), WM_GETTEXTLENGTH, 0, 0), 1);
  SendMessageW(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, XY(5, 5));
  // Only the release runs OnClick, so the handler is needed just around that message.
  SetGuardHandler(&RecordGuarded);
  SendMessageW(w->Handle(), WM_LBUTTONUP, 0, XY(5, 5));
  SetGuardHandler(nullptr);
  // The list was not cleared in between: one entry from the first click and one from the second,
  // so an exception does not stop the control from clicking again.
  EXPECT_EQ(gGuarded.size(), 2u);
}

class THintLabel : public TBox {
  RW_CLASS(THintLabel, TBox)
public:
  // Supplies the caption as hint only when no text has been set. A Result of 0 lets the hint be
  // shown. The method overrides nothing; the registration at the end of the file ties it to
  // CM_HINTSHOW.
  void CMHintShow(TCMHintShow& Message) {
    if (Message.HintInfo->HintStr.empty()) Message.HintInfo->HintStr = Caption();
    Message.Result = 0;
  }
};

TEST_F(ControlsTest, HintDataAndCursorsFollowTheControlUnderThePointer) {
  auto* label = Add<THintLabel>(Form, L"Label", 10, 10, 60, 30);
  label->SetCaption(L"cut caption");
  THintInfo info;
  info.HintControl = label;
  // Perform hands the message straight to the control. A graphic control has no window to which
  // SendMessage could deliver it.
  EXPECT_EQ(label->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.HintStr, L"cut caption");
  THintInfo plain;
  plain.HintStr = L"kept";
  auto* box = Add<TBox>(Form, L"Plain", 100, 10, 30, 30);
  EXPECT_EQ(box->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&plain)), 0);
  // TBox has no handler of its own for this message, so the text comes through untouched.
  EXPECT_EQ(plain.HintStr, L"kept");

  label->SetCursor(crHandPoint);
  SetWindowPos(Form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  TPoint p = label->ClientToScreen(Point(5, 5));
  // WM_SETCURSOR carries no position, so the form has to look where the pointer really is. It is
  // therefore moved onto the label, and the form raised so that nothing covers it.
  SetCursorPos(p.x, p.y);
  // The low word says the pointer is in the client area, the high word which mouse message caused
  // the question.
  SendMessageW(Form->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Form->Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), GetCursorHandle(crHandPoint));
  // A screen cursor outranks the control's own, so the same message now gives the hourglass.
  SetScreenCursor(crHourGlass);
  SendMessageW(Form->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Form->Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), GetCursorHandle(crHourGlass));
  // The screen cursor applies to the whole program, so it is put back for the tests that follow.
  SetScreenCursor(crDefault);
}

TEST(CursorListTest, StockPlacesAreTakenAndKeepWhatIsSetBeforeFirstUse) {
  HCURSOR mine = LoadCursorW(nullptr, IDC_HELP);
  // Set before anything asked for it: the stock cursor must not come back over it.
  SetCursorHandle(crSQLWait, mine);
  EXPECT_EQ(GetCursorHandle(crSQLWait), mine);
  // Puts a wait cursor back, as the list is shared and would otherwise keep the help cursor.
  SetCursorHandle(crSQLWait, LoadCursorW(nullptr, IDC_WAIT));
  struct Case {
    TCursor Index;
    bool Free;
  } const cases[] = {{crArrow, true},    {crCross, false},     {crDrag, false},   {crMultiDrag, false},
                     {crSizeAll, false}, {TCursor(-23), true}, {TCursor(7), true}};
  for (const Case& c : cases) EXPECT_EQ(CursorSlotFree(c.Index), c.Free) << c.Index;
  // Asked for, the drag cursors are distinct from the arrow they look like.
  EXPECT_NE(GetCursorHandle(crDrag), GetCursorHandle(crDefault));
  // Loading a system cursor twice answers the same shared handle, so comparing the values is
  // enough.
  EXPECT_EQ(GetCursorHandle(crIBeam), LoadCursorW(nullptr, IDC_IBEAM));
  EXPECT_EQ(GetCursorHandle(crNone), GetCursorHandle(crDefault));
}

TEST_F(ControlsTest, AlignmentAndAnchorsFollowTheParentsSize) {
  auto* top = Add<TPanelBox>(Form, L"Top", 0, 0, 10, 30);
  auto* bottom = Add<TPanelBox>(Form, L"Bottom", 0, 0, 10, 20);
  auto* left = Add<TBox>(Form, L"Left", 0, 0, 50, 10);
  auto* client = Add<TPanelBox>(Form, L"Client", 0, 0, 10, 10);
  top->SetAlign(alTop);
  bottom->SetAlign(alBottom);
  left->SetAlign(alLeft);
  client->SetAlign(alClient);
  auto* corner = Add<TBox>(Form, L"Corner", 350, 250, 20, 20);
  // Anchors are set when place and parent are known. The corner's right edge is at 370 of 400 and
  // its bottom at 270 of 300, so it keeps 30 to both: at 500 by 400 its left is 500 - 30 - 20 =
  // 450.
  corner->SetAnchors({akRight, akBottom});
  auto* stretch = Add<TBox>(Form, L"Stretch", 300, 100, 50, 20);
  stretch->SetAnchors({akLeft, akRight, akTop});

  struct Want {
    TControl* C;
    // Used as left, top, width and height: the right and bottom fields hold sizes here, as the
    // comparisons below show.
    TRect R;
  };
  auto check = [&](std::initializer_list<Want> wants) {
    for (const Want& w : wants) {
      SCOPED_TRACE(w.C->Name());
      EXPECT_EQ(w.C->Left(), w.R.left);
      EXPECT_EQ(w.C->Top(), w.R.top);
      EXPECT_EQ(w.C->Width(), w.R.right);
      EXPECT_EQ(w.C->Height(), w.R.bottom);
    }
  };
  check({{top, {0, 0, 400, 30}}, {bottom, {0, 280, 400, 20}}, {left, {0, 30, 50, 250}},
         {client, {50, 30, 350, 250}}, {corner, {350, 250, 20, 20}}, {stretch, {300, 100, 50, 20}}});
  // Grows the form by 100 each way. The bars stretch along their edges, the client area takes what
  // is left (450 by 350), and Stretch, held at left and right, widens from 50 to 150.
  Form->SetBounds(100, 100, 500, 400);
  check({{top, {0, 0, 500, 30}}, {bottom, {0, 380, 500, 20}}, {left, {0, 30, 50, 350}},
         {client, {50, 30, 450, 350}}, {corner, {450, 350, 20, 20}}, {stretch, {300, 100, 150, 20}}});
  // Constraints bound what the layout asks for.
  left->SetConstraints({0, 0, 0, 100});
  EXPECT_EQ(left->Height(), 100);
}

TEST_F(ControlsTest, ParentColorAndFontFollowTheParent) {
  auto* p = Add<TPanelBox>(Form, L"P", 0, 0, 100, 100, clRed);
  // Made with Create, because Add would set a colour and so cut the child off from its parent.
  auto* child = Create<TBox>(Form);
  child->SetParent(p);
  EXPECT_TRUE(child->ParentColor());
  EXPECT_EQ(child->Color(), clRed);
  EXPECT_EQ(child->Font()->Name(), p->Font()->Name());
  p->SetColor(clGreen);
  // Changes the font object itself and not a property of the panel, so the panel has to notice the
  // change and pass it on.
  p->Font()->SetName(L"Courier New");
  EXPECT_EQ(child->Color(), clGreen);
  EXPECT_EQ(child->Font()->Name(), L"Courier New");
  EXPECT_TRUE(child->ParentFont());
  // A colour of its own ends the following, so the panel's later blue no longer reaches the child.
  child->SetColor(clYellow);
  p->SetColor(clBlue);
  EXPECT_EQ(child->Color(), clYellow);
  EXPECT_FALSE(child->ParentColor());
}

TEST(ThemeServicesTest, OverrideForcesEitherPath) {
  TThemeServices* t = ThemeServices();
  // The services object is shared by the program, so the override has to be back at toAuto before
  // the test ends.
  t->SetOverride(toForceClassic);
  EXPECT_FALSE(t->ThemesEnabled());
  EXPECT_EQ(t->Theme(teButton), nullptr);
  t->SetOverride(toForceThemed);
  // Forced on even though this program has no themed controls, as the automatic setting below
  // shows.
  EXPECT_TRUE(t->ThemesEnabled());
  t->SetOverride(toAuto);
  // This test program carries no manifest: no version 6 controls, so no themes.
  EXPECT_FALSE(CommonControlsV6Active());
  EXPECT_FALSE(t->ThemesEnabled());
  // The lookup only translates the element into part and state numbers, so it answers even while
  // themes are off.
  TThemedElementDetails d = t->GetElementDetails(tbCheckBoxCheckedHot);
  EXPECT_EQ(d.Part, 3);   // BP_CHECKBOX
  EXPECT_EQ(d.State, 6);  // CBS_CHECKEDHOT
}

}  // namespace

// Registered after the namespace has been closed, when the classes and their handlers are
// complete.
RW_REGISTER(TBufferProbe) {}
RW_REGISTER(TReflectButton) {}
RW_REGISTER(TDialogKeyProbe) {}
// This is what connects CMHintShow to its message; without the line the label would behave like a
// plain TBox.
RW_REGISTER(THintLabel) { b.message(CM_HINTSHOW, &THintLabel::CMHintShow); }
