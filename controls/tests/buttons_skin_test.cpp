// The window-less skin buttons under Wine: the speed button's looks against the default
// skin's states, grouping and latching through real mouse messages, repaint on hover, the
// centred face and the word-wrapped caption; the associated button's click repeat, frame
// glyphs, host painting and its place as a sub-component of its host.
#include "Langs.h"
#include "buttons_support.h"
#include "typinfo.h"

namespace {

// A windowed host the buttons sit on, painting only its colour.
class TButtonHost : public TCustomControl {
  RW_CLASS(TButtonHost, TCustomControl)
public:
  void Init(TComponent* AOwner) override {
    inherited::Init(AOwner);
    // This is the same colour as kBack, which the test bitmaps start with, so a pixel still equal
    // to kBack shows that no button drew there.
    SetColor(RGB(0x20, 0x40, 0x60));
  }
  // The host's own button, made, owned and placed by the host.
  TAssociateSkinButton* DeleteButton() const { return FDeleteButton; }
  // The host is both owner and parent, so the button goes when the host goes. Call it once per
  // host, since a second call would replace the pointer while the first button stays on the host.
  // The button covers 2 to 21 in both directions, the range the pixel loops below walk.
  void MakeDeleteButton() {
    FDeleteButton = Create<TAssociateSkinButton>(this);
    FDeleteButton->SetBounds(2, 2, 20, 20);
    FDeleteButton->SetParent(this);
  }

private:
  TAssociateSkinButton* FDeleteButton = nullptr;
};

// Counts the host's own paints on the associated button.
class TPaintLog : public TObject {
  RW_CLASS(TPaintLog, TObject)
public:
  // The cast is unchecked, so bind this only to the OnPaint of a TAssociateSkinButton.
  void Painted(TObject* Sender) {
    ++Count;
    LastHasSkinPart = static_cast<TAssociateSkinButton*>(Sender)->HasSkinPart();
  }
  int Count = 0;
  // Starts true so that a later false can only have been written by Painted.
  bool LastHasSkinPart = true;
};

}  // namespace
// Publishing the button by name lets WalkPropertyPath step from the host into paths such as
// "DeleteButton.Left". It is registered with a getter and no setter.
RW_REGISTER(TButtonHost) { b.prop(L"DeleteButton", &TButtonHost::DeleteButton, nullptr); }
RW_REGISTER(TPaintLog) {}
namespace {

constexpr int kHostW = 360, kHostH = 120;
constexpr COLORREF kBack = RGB(0x20, 0x40, 0x60);

class SkinButtons : public ButtonsTest {
public:
  // The base runs first because it provides Form, which owns the host. Pumping at the end handles
  // the messages of showing the host before a test starts to count or paint.
  void SetUp() override {
    ButtonsTest::SetUp();
    Host = Create<TButtonHost>(Form);
    Host->SetBounds(10, 10, kHostW, kHostH);
    Host->SetParent(Form);
    Pump();
  }
  // The base goes first: it frees what the test put on the form, including buttons whose OnClick
  // points into Clicks. Freeing the log before them would leave those events dangling.
  void TearDown() override {
    ButtonsTest::TearDown();
    TObject::Free(&Clicks);
  }
  // Makes a 75 by 25 button owned by the form but shown on the host. An empty Skin leaves the skin
  // name unset, which gives a button without a skin part. The buttons made here share one click
  // log, so Clicks.Count is the sum over them.
  TQzSkinButton* Speed(int X, int Y, const UnicodeString& Skin = L"Button") {
    TQzSkinButton* b = Create<TQzSkinButton>(Form);
    b->SetBounds(X, Y, 75, 25);
    b->SetParent(Host);
    if (!Skin.empty()) b->SetSkinName(Skin);
    b->OnClick = Clicks.Event();
    return b;
  }
  // The host with its buttons painted into Dib, every fade ended first.
  void Paint(TDib& Dib) {
    {
      // This first picture is thrown away. It gives a fade that painting sets off the chance to
      // start, so that the loop below can stop it and the second paint shows the final look, not a
      // blend of two states.
      TDib scratch(kHostW, kHostH);
      SendMessageW(Host->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(scratch.DC()), 0);
    }
    for (int i = 0; i < Host->ControlCount(); ++i) {
      if (auto* s = dynamic_cast<TQzSkinButton*>(Host->Controls(i))) TSkinFadeAnimator::Stop(s->FadeAnimator());
      if (auto* a = dynamic_cast<TAssociateSkinButton*>(Host->Controls(i))) TSkinFadeAnimator::Stop(a->FadeAnimator());
    }
    SendMessageW(Host->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(Dib.DC()), 0);
  }
  // A mouse message to the host at a point of Control.
  void Mouse(TControl* Control, UINT Msg, int X, int Y, WPARAM Keys = 0) {
    // The buttons have no window, so the host gets the message and passes it on. Adding Left and
    // Top turns the button's own coordinates into the host's: point 5,5 of a button at 20,30 is
    // sent as 25,35. SendMessageW returns after the handling, so a test can check the result at
    // once.
    SendMessageW(Host->Handle(), Msg, Keys, MAKELPARAM(Control->Left() + X, Control->Top() + Y));
  }
  void ClickOn(TControl* Control) {
    Mouse(Control, WM_MOUSEMOVE, 5, 5);
    Mouse(Control, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    Mouse(Control, WM_LBUTTONUP, 5, 5);
  }
  // A control without a window repaints by invalidating its part of the host. Validating first
  // drops what earlier steps left pending, so an update region found afterwards comes from Change
  // alone. Change must not pump messages, or a paint could clear the region before it is read.
  bool InvalidatesHost(const std::function<void()>& Change) {
    ValidateRect(Host->Handle(), nullptr);
    Change();
    RECT r{};
    return GetUpdateRect(Host->Handle(), &r, FALSE) != FALSE;
  }
  TButtonHost* Host = nullptr;
  // The test framework builds a new fixture object for each test, so the count starts at zero
  // every time.
  TClickLog& Clicks = *Create<TClickLog>();
};

// Puts a fresh button into each state, then compares its pixels with the same skin state drawn
// directly at the same bounds. Both bitmaps start as kBack, so the alpha face blends over equal
// colours.
TEST_F(SkinButtons, SpeedButtonLooksAreTheSkinsStates) {
  struct Case {
    const char* Name;
    int State;
    std::function<void(SkinButtons&, TQzSkinButton*)> Make;
  };
  const Case cases[] = {
      {"normal", 0, [](SkinButtons&, TQzSkinButton*) {}},
      {"hot", 1, [](SkinButtons&, TQzSkinButton* b) { b->Perform(CM_MOUSEENTER, 0, 0); }},
      {"down", 2, [](SkinButtons& t, TQzSkinButton* b) { t.Mouse(b, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON); }},
      {"latched", 2, [](SkinButtons&, TQzSkinButton* b) { b->SetDown(true); }},
      {"disabled", 3, [](SkinButtons&, TQzSkinButton* b) { b->SetEnabled(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TQzSkinButton* b = Speed(20, 30);
    ASSERT_TRUE(b->HasSkinPart());
    EXPECT_TRUE(b->StretchSkin());
    EXPECT_TRUE(b->Transparent());  // an alpha face
    c.Make(*this, b);
    TDib painted(kHostW, kHostH, kBack), expected(kHostW, kHostH, kBack);
    Paint(painted);
    DrawStateInto(expected, TSkinItemPart::GetPartState(b->SkinPart(), c.State), b->BoundsRect());
    // The button covers 20 to 94 across (20 + 75 - 1) and 30 to 54 down (30 + 25 - 1). The points
    // are its middle, its top and left edges, its last corner pixel and a pixel just inside the
    // first corner.
    for (TPoint p : {TPoint{57, 42}, TPoint{57, 30}, TPoint{20, 42}, TPoint{94, 54}, TPoint{21, 31}})
      EXPECT_EQ(Hex(painted.At(p.x, p.y)), Hex(expected.At(p.x, p.y))) << p.x << "," << p.y;
    // Ends the press that the "down" case leaves open, far outside the button, before the button
    // is freed.
    Mouse(b, WM_LBUTTONUP, 500, 500);
    TObject::Free(b);
  }
}

TEST_F(SkinButtons, ExclusiveGroupActsAsRadioButtons) {
  TQzSkinButton* b[3];
  for (int i = 0; i < 3; ++i) {
    // The buttons start at 10, 100 and 190 and are 75 wide, so they leave gaps of 15 and a click
    // reaches one of them alone.
    b[i] = Speed(10 + i * 90, 10);
    b[i]->SetGroupIndex(1);
    b[i]->SetExclusive(true);
  }
  ClickOn(b[0]);
  EXPECT_TRUE(b[0]->Down());
  EXPECT_EQ(Clicks.Count, 1);
  ClickOn(b[1]);
  EXPECT_FALSE(b[0]->Down());
  EXPECT_TRUE(b[1]->Down());
  EXPECT_FALSE(b[2]->Down());
  // Clicking the down one keeps it down.
  ClickOn(b[1]);
  EXPECT_TRUE(b[1]->Down());
  // One click on the first button and two on the second: clicking a button that is already down
  // changes no state but still fires OnClick.
  EXPECT_EQ(Clicks.Count, 3);
  // A press released outside leaves the group as it was, without a click.
  Mouse(b[2], WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  // The pressed look comes before the decision: ButtonState is sbsDown while Down stays false
  // until a release inside.
  EXPECT_EQ(b[2]->ButtonState(), sbsDown);
  // Sent as 390,210, which is outside even the 360 by 120 host. The button still hears it because
  // the press captured the mouse.
  Mouse(b[2], WM_MOUSEMOVE, 200, 200, MK_LBUTTON);
  EXPECT_EQ(b[2]->ButtonState(), sbsUp);
  Mouse(b[2], WM_LBUTTONUP, 200, 200);
  EXPECT_FALSE(b[2]->Down());
  EXPECT_TRUE(b[1]->Down());
  EXPECT_EQ(Clicks.Count, 3);
}

TEST_F(SkinButtons, ExclusiveWithoutGroupToggles) {
  TQzSkinButton* b = Speed(10, 10);
  // The group index stays at its default here. With no group to keep one button down, each click
  // flips Down.
  b->SetExclusive(true);
  ClickOn(b);
  EXPECT_TRUE(b->Down());
  ClickOn(b);
  EXPECT_FALSE(b->Down());
  ClickOn(b);
  ASSERT_TRUE(b->Down());
  EXPECT_EQ(Clicks.Count, 3);
  // Released outside, the press clears Down and does not click.
  Mouse(b, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  EXPECT_TRUE(b->Dragging());
  // Dragging tells a press in progress from a latched button. This release lands outside and
  // clears Down, unlike the grouped case above, where the button that was down stays down.
  Mouse(b, WM_LBUTTONUP, 100, 100);
  EXPECT_FALSE(b->Dragging());
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(b->ButtonState(), sbsUp);
  EXPECT_EQ(Clicks.Count, 3);
  // A plain button clicks and springs back.
  TQzSkinButton* plain = Speed(100, 10);
  ClickOn(plain);
  EXPECT_FALSE(plain->Down());
  EXPECT_EQ(Clicks.Count, 4);
  // A second fast press is a press, not a double click.
  Mouse(plain, WM_LBUTTONDBLCLK, 5, 5, MK_LBUTTON);
  // Windows sends the double-click message in place of the second button-down, so a button that
  // ignored it would lose every other fast click.
  Mouse(plain, WM_LBUTTONUP, 5, 5);
  EXPECT_EQ(Clicks.Count, 5);
}

TEST_F(SkinButtons, DownInCodeReleasesTheGroupAndSharesAllowAllUp) {
  TQzSkinButton* a = Speed(10, 10);
  TQzSkinButton* b = Speed(100, 10);
  TQzSkinButton* c = Speed(190, 10);
  TQzSkinButton* other = Speed(10, 50);
  // The group indexes are set before AllowAllUp, because setting that on one button has to reach
  // the members the group has by then.
  for (TQzSkinButton* x : {a, b, c}) x->SetGroupIndex(1);
  other->SetGroupIndex(2);
  other->SetDown(true);
  TAction* action = Create<TAction>(Form);
  action->SetChecked(true);
  // The action is checked and tied to b, so that releasing b through its group can be seen to
  // uncheck the action as well.
  b->SetAction(action);
  b->SetDown(true);
  a->SetAllowAllUp(true);
  EXPECT_TRUE(b->AllowAllUp());
  EXPECT_TRUE(c->AllowAllUp());
  EXPECT_FALSE(other->AllowAllUp());

  a->SetDown(true);
  EXPECT_TRUE(a->Down());
  // A latched button reports sbsExclusive, while one held by the mouse reports sbsDown.
  EXPECT_EQ(a->ButtonState(), sbsExclusive);
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(b->ButtonState(), sbsUp);
  EXPECT_FALSE(action->Checked());
  EXPECT_TRUE(other->Down());  // another group
  // Setting Down in code moves the states of the group but fires no OnClick on any of the buttons.
  EXPECT_EQ(Clicks.Count, 0);
}

TEST_F(SkinButtons, HoverRepaintsOnlyWhenTheLookChanges) {
  TQzSkinButton* bare = Speed(10, 10, L"");
  ASSERT_FALSE(bare->HasSkinPart());
  EXPECT_TRUE(bare->Transparent());
  // Without skin or themed frame the hover look equals the normal one. Hot still changes, but a
  // repaint would be wasted, so none is asked for.
  EXPECT_FALSE(InvalidatesHost([&] { bare->Perform(CM_MOUSEENTER, 0, 0); }));
  EXPECT_TRUE(bare->Hot());
  EXPECT_FALSE(InvalidatesHost([&] { bare->Perform(CM_MOUSELEAVE, 0, 0); }));
  bare->SetThemedFrame(true);
  EXPECT_TRUE(InvalidatesHost([&] { bare->Perform(CM_MOUSEENTER, 0, 0); }));
  TQzSkinButton* skinned = Speed(100, 10);
  EXPECT_TRUE(InvalidatesHost([&] { skinned->Perform(CM_MOUSEENTER, 0, 0); }));
  skinned->SetEnabled(false);
  EXPECT_EQ(skinned->ButtonState(), sbsDisabled);
  // Disabling clears Hot although no mouse-leave came. Entering the disabled button then leaves
  // its look as it is and asks for no repaint.
  EXPECT_FALSE(skinned->Hot());
  EXPECT_FALSE(InvalidatesHost([&] { skinned->Perform(CM_MOUSEENTER, 0, 0); }));
  // Enabled again it draws as up until the next press.
  skinned->SetEnabled(true);
  EXPECT_EQ(skinned->ButtonState(), sbsDisabled);
  Mouse(skinned, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  EXPECT_EQ(skinned->ButtonState(), sbsDown);
  Mouse(skinned, WM_LBUTTONUP, 5, 5);
  EXPECT_EQ(skinned->ButtonState(), sbsUp);
}

TEST_F(SkinButtons, AFaceNotStretchedIsCentredAndTransparent) {
  TQzSkinButton* b = Speed(20, 30, L"pyBtnStop");
  ASSERT_TRUE(b->HasSkinPart());
  EXPECT_FALSE(b->StretchSkin());
  EXPECT_TRUE(b->Transparent());
  EXPECT_FALSE(b->ControlStyle().Contains(csOpaque));
  // State 1 is the hot one, as in the table of the first test, and the mouse-enter below brings
  // the button into it.
  TSkinItemState* st = TSkinItemPart::GetPartState(b->SkinPart(), 1);
  ASSERT_TRUE(st);
  b->Perform(CM_MOUSEENTER, 0, 0);
  TDib painted(kHostW, kHostH, kBack), expected(kHostW, kHostH, kBack);
  Paint(painted);
  const int w = st->GetWidth(), h = st->GetHeight();
  ASSERT_LT(w, 75);
  // The halves use integer division, so an odd remainder goes to the right and bottom. A face 20
  // wide would start at 20 + 55 / 2 = 47.
  const int x = 20 + (75 - w) / 2, y = 30 + (25 - h) / 2;
  DrawStateInto(expected, st, Bounds(x, y, w, h));
  for (TPoint p : {TPoint{x + w / 2, y + h / 2}, TPoint{x + 2, y + h / 2}, TPoint{x + w - 3, y + 3}})
    EXPECT_EQ(Hex(painted.At(p.x, p.y)), Hex(expected.At(p.x, p.y))) << p.x << "," << p.y;
  EXPECT_EQ(Hex(painted.At(21, 31)), Hex(kBack));  // outside the face the host shows
  // Guards the comparisons above: if the skin state drew nothing, both pictures would be plain
  // host colour and would match for no good reason.
  EXPECT_NE(Hex(expected.At(x + w / 2, y + h / 2)), Hex(kBack));
}

TEST_F(SkinButtons, MarginTransparentAndDefaults) {
  TQzSkinButton* b = Speed(10, 10, L"");
  EXPECT_EQ(b->Width(), 75);
  EXPECT_EQ(b->Height(), 25);
  EXPECT_EQ(b->Margin(), 4);
  EXPECT_TRUE(b->Stretch());
  EXPECT_EQ(b->Color(), clBtnFace);
  EXPECT_EQ(b->ControlStyle(), TControlStyle{csCaptureMouse});
  // The lowest margin accepted is -1. The -2 is ignored and the old value of 4 stays.
  b->SetMargin(-2);
  EXPECT_EQ(b->Margin(), 4);
  b->SetMargin(-1);
  EXPECT_EQ(b->Margin(), -1);
  b->SetTransparent(false);
  EXPECT_TRUE(b->ControlStyle().Contains(csOpaque));
  b->SetTransparent(true);
  EXPECT_FALSE(b->ControlStyle().Contains(csOpaque));
  // An accelerator clicks while the button shows.
  b->SetCaption(L"&Reset");
  // Perform returns 1 when the button takes the accelerator. The match ignores case, so a small r
  // fits "&Reset".
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, L'r', 0), 1);
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, L'x', 0), 0);
  b->SetEnabled(false);
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, L'r', 0), 0);
  // Of the three characters sent only the first clicked: x does not match and the disabled button
  // takes none.
  EXPECT_EQ(Clicks.Count, 1);
  // Translation sets the caption through the published property.
  SetPropertyFromText(b, L"Caption", L"Zur\u00fccksetzen");
  EXPECT_EQ(b->Caption(), L"Zur\u00fccksetzen");
}

TEST_F(SkinButtons, WrappedCaptionsLoseWholeTrailingWords) {
  TDib dib(200, 100);
  TOwned<TCanvas> c(Create<TCanvas>());
  c->SetHandle(dib.DC());
  c->Font()->SetName(L"Tahoma");
  c->Font()->SetSize(8);
  // R is passed by value, so each measurement starts from its own room. DT_CALCRECT draws nothing
  // and writes the size needed back into R.
  auto measure = [&](const UnicodeString& Text, bool Wrap, TRect R, int Flags = DT_CENTER | DT_WORDBREAK) {
    DrawSkinButtonCaption(c.get(), Text, Wrap, R, Flags | DT_CALCRECT);
    return SIZE{R.right - R.left, R.bottom - R.top};
  };
  const SIZE line = measure(L"alpha", false, Rect(0, 0, 200, 100));
  ASSERT_GT(line.cy, 0);
  // Two lines' room keeps two lines; one line's room keeps the first line only.
  const SIZE two = measure(L"alpha beta gamma", true, Rect(0, 0, line.cx + 4, line.cy * 2));
  EXPECT_EQ(two.cy, line.cy * 2);
  const SIZE one = measure(L"alpha beta gamma", true, Rect(0, 0, line.cx + 4, line.cy));
  EXPECT_EQ(one.cy, line.cy);
  EXPECT_EQ(one.cx, line.cx);
  // Shorter than one line, one line still stays.
  const SIZE tight = measure(L"alpha beta", true, Rect(0, 0, line.cx + 4, line.cy / 2));
  EXPECT_EQ(tight.cy, line.cy);
  EXPECT_EQ(tight.cx, line.cx);
  // An empty caption and a lone "&" measure as one line, "&" as "& ".
  EXPECT_EQ(measure(L"", false, Rect(0, 0, 200, 100)).cy, line.cy);
  const SIZE amp = measure(L"&", false, Rect(0, 0, 200, 100));
  TRect r = Rect(0, 0, 200, 100);
  // Selects the canvas font into the DC. The direct DrawTextW call would otherwise measure with
  // whatever font the DC holds, and the widths could not be compared.
  c->RequiredState({csHandleValid, csFontValid});
  DrawTextW(dib.DC(), L"& ", 2, &r, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(amp.cx, r.right - r.left);
  EXPECT_EQ(amp.cy, line.cy);
  // A word of surrogate pairs is cut between pairs, never inside one.
  const UnicodeString pairs = L"\U0001F600\U0001F600\U0001F600\U0001F600";
  // One pixel of width and half a line of height are too little for even one pair, so the cutting
  // has to stop by itself and still leave something to measure.
  const SIZE cut = measure(pairs, true, Rect(0, 0, 1, line.cy / 2));
  EXPECT_GT(cut.cy, 0);
  // The DC belongs to dib, so the canvas lets go of it before both are destroyed.
  c->SetHandle(nullptr);
}

// --- the associated button -------------------------------------------------------------

TEST_F(SkinButtons, HeldRepeatButtonClicksAfterTheDoubleClickTimeThenEvery50Ms) {
  Host->MakeDeleteButton();
  TAssociateSkinButton* b = Host->DeleteButton();
  b->SetRepeatClk(true);
  b->OnClick = Clicks.Event();
  const DWORD start = GetTickCount();
  Mouse(b, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  EXPECT_TRUE(b->Pressed());
  ASSERT_TRUE(b->RepeatTimer());
  EXPECT_EQ(b->RepeatTimer()->Interval(), GetDoubleClickTime());
  ASSERT_TRUE(PumpUntil([&] { return Clicks.Count >= 1; }));
  const DWORD first = GetTickCount() - start;
  // The 60 ms of slack covers the coarse steps of GetTickCount and of the timer.
  EXPECT_GE(first, GetDoubleClickTime() - 60);
  EXPECT_EQ(b->RepeatTimer()->Interval(), 50u);
  const DWORD t1 = GetTickCount();
  ASSERT_TRUE(PumpUntil([&] { return Clicks.Count >= 4; }));
  // Three clicks at 50 ms take about 150 ms, so 450 leaves room for a slow machine. At a
  // double-click time of 500 ms they would take 1500 and fail.
  EXPECT_LT(GetTickCount() - t1, 450u) << "three more clicks at 50 ms";
  // Released inside: one more click, then none.
  const int held = Clicks.Count;
  // The count is read just before the release because the pumping may have let more than four
  // clicks through.
  Mouse(b, WM_LBUTTONUP, 5, 5);
  EXPECT_FALSE(b->Pressed());
  EXPECT_EQ(Clicks.Count, held + 1);
  EXPECT_FALSE(b->RepeatTimer()->Enabled());
  // 200 ms is four repeat intervals, long enough for a timer still running to show itself.
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(Clicks.Count, held + 1);
}

TEST_F(SkinButtons, LeavingAHeldRepeatButtonStopsTheRepeats) {
  Host->MakeDeleteButton();
  TAssociateSkinButton* b = Host->DeleteButton();
  b->SetRepeatClk(true);
  b->OnClick = Clicks.Event();
  Mouse(b, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  b->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_TRUE(b->Hot());
  b->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(b->Hot());
  EXPECT_TRUE(b->Pressed());  // no capture: the press stays until a release over it
  // Waits through the whole first interval and 250 ms more, so a timer that had survived the
  // mouse-leave would have clicked by now.
  PumpUntil([] { return false; }, GetDoubleClickTime() + 250);
  EXPECT_EQ(Clicks.Count, 0);
  // Released outside, the button never hears it.
  Mouse(b, WM_LBUTTONUP, 100, 80);
  EXPECT_TRUE(b->Pressed());
  EXPECT_EQ(Clicks.Count, 0);
}

TEST_F(SkinButtons, AssociatedButtonDrawsSkinOrFrameAndLetsTheHostPaint) {
  Host->MakeDeleteButton();
  TAssociateSkinButton* b = Host->DeleteButton();
  TPaintLog& log = *Create<TPaintLog>();
  // The log is bound before the first paint, and OnPaint fires whether or not the button has a
  // skin part.
  b->OnPaint = TNotifyEvent(&log, &TPaintLog::Painted);
  EXPECT_FALSE(b->HasSkinPart());
  {
    // No skin, no frame: only the host shows.
    TDib dib(kHostW, kHostH, kBack);
    Paint(dib);
    EXPECT_GE(log.Count, 1);
    EXPECT_FALSE(log.LastHasSkinPart);
    for (int y = 2; y < 22; ++y)
      for (int x = 2; x < 22; ++x) ASSERT_EQ(Hex(dib.At(x, y)), Hex(kBack)) << x << "," << y;
  }
  {
    // The close glyph of a caption button.
    b->SetFrameKind(1);
    TDib dib(kHostW, kHostH, kBack);
    Paint(dib);
    int marked = 0;
    for (int y = 2; y < 22; ++y)
      for (int x = 2; x < 22; ++x) marked += Hex(dib.At(x, y)) != Hex(kBack);
    // The exact glyph pixels are left open. More than 10 changed pixels of the 400 are enough to
    // tell a drawn frame from an empty button.
    EXPECT_GT(marked, 10);
  }
  // FrameKind is still 1 here, yet the pixels must match the bare skin state: with a skin part
  // present, the skin is drawn instead of the frame.
  b->SetSkinName(L"Button");
  ASSERT_TRUE(b->HasSkinPart());
  b->Perform(CM_MOUSEENTER, 0, 0);
  TDib painted(kHostW, kHostH, kBack), expected(kHostW, kHostH, kBack);
  Paint(painted);
  EXPECT_TRUE(log.LastHasSkinPart);
  DrawStateInto(expected, TSkinItemPart::GetPartState(b->SkinPart(), 1), b->BoundsRect());
  EXPECT_EQ(Hex(painted.At(12, 12)), Hex(expected.At(12, 12)));
  EXPECT_EQ(Hex(painted.At(12, 2)), Hex(expected.At(12, 2)));
  // The button lives until TearDown, so its handler is cleared before the log it points to is
  // freed.
  b->OnPaint = TNotifyEvent();
  TObject::Free(&log);
}

TEST_F(SkinButtons, AssociatedButtonLivesAsPartOfItsHost) {
  // The name path below starts with the host's name, so the host needs one first.
  Host->SetName(L"Pane");
  Host->MakeDeleteButton();
  TAssociateSkinButton* b = Host->DeleteButton();
  EXPECT_EQ(b->Owner(), Host);
  EXPECT_TRUE(b->ComponentStyle().Contains(csSubComponent));
  EXPECT_FALSE(b->ControlStyle().Contains(csCaptureMouse));
  EXPECT_EQ(b->GetNamePath(), L"Pane.TAssociateSkinButton");
  // With no owner there is nothing to put before the class name, and nothing that would free the
  // button, so the test frees it.
  TAssociateSkinButton* loose = Create<TAssociateSkinButton>(static_cast<TComponent*>(nullptr));
  EXPECT_EQ(loose->GetNamePath(), L"TAssociateSkinButton");
  TObject::Free(loose);
  // Its properties are reached through the host's, as a form file writes them.
  TPropPathEnd end = WalkPropertyPath(Host, L"DeleteButton.Left");
  // The walk ends at the object that holds the last property, here the button itself, and leaves
  // that property's own name in Last for the setter.
  ASSERT_EQ(end.Holder, b);
  SetOrdProp(end.Holder, end.Last, 40);
  EXPECT_EQ(b->Left(), 40);
  TPropPathEnd caption = WalkPropertyPath(Host, L"DeleteButton.Caption");
  ASSERT_EQ(caption.Holder, b);
  SetPropertyFromText(caption.Holder, caption.Last, L"Custom...");
  EXPECT_EQ(b->Caption(), L"Custom...");
  EXPECT_TRUE(IsPublishedProp(b, L"ThemedFrame"));
  EXPECT_FALSE(IsPublishedProp(b, L"FrameKind"));
  // It moves with its host.
  const TPoint before = b->ClientToScreen(TPoint{0, 0});
  Host->SetLeft(Host->Left() + 15);
  EXPECT_EQ(b->ClientToScreen(TPoint{0, 0}).x, before.x + 15);

  // Assign copies look, state and events, not the binding.
  b->SetSkinName(L"Button");
  b->SetFrameKind(3);
  b->OnClick = Clicks.Event();
  TAssociateSkinButton* copy = Create<TAssociateSkinButton>(Form);
  copy->SetParent(Host);
  copy->Assign(b);
  EXPECT_EQ(copy->SkinName(), L"Button");
  EXPECT_EQ(copy->SkinPart(), b->SkinPart());
  EXPECT_EQ(copy->FrameKind(), 3);
  // The 40 was set through the property path above, so finding it here shows that Assign copies
  // the bounds too.
  EXPECT_EQ(copy->BoundsRect().left, 40);
  EXPECT_EQ(copy->Caption(), L"Custom...");
  EXPECT_TRUE(copy->OnClick == b->OnClick);
}

}  // namespace
