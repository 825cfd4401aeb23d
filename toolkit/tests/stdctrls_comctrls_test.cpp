// Tab strip, tool bar and progress bar through real window messages.
#include "stdctrls_support.h"

namespace {

// Collects what the controls report through their events. Allow and SkipButtons work the other way
// and steer the answers the handlers give, so a test can change them between two actions.
class TComLog : public TObject {
  RW_CLASS(TComLog, TObject)
public:
  bool Allow = true;
  int Changes = 0, Changings = 0, Clicks = 0, BarDraws = 0, ButtonDraws = 0;
  bool SkipButtons = false;
  std::vector<std::wstring> Drawn;
  // Counts the question before answering it, so refused attempts show up here though they do not
  // reach Changes.
  void Changing(TObject*, bool& AllowChange) {
    ++Changings;
    AllowChange = Allow;
  }
  void Change(TObject*) { ++Changes; }
  void Click(TObject*) { ++Clicks; }
  std::vector<std::pair<int, bool>> Tabs;
  void DrawTab(TCustomTabControl*, int TabIndex, const TRect&, bool Active) { Tabs.push_back({TabIndex, Active}); }
  // The event comes for several drawing stages; counting only the first keeps one paint from being
  // counted more than once.
  void BarDraw(TToolBar*, const TRect&, TCustomDrawStage Stage, bool&) {
    if (Stage == cdPrePaint) ++BarDraws;
  }
  void ButtonDraw(TToolBar*, TToolButton* Button, TCustomDrawState, TCustomDrawStage Stage, TTBCustomDrawFlags&,
                  bool& DefaultDraw) {
    if (Stage != cdPrePaint) return;
    ++ButtonDraws;
    Drawn.push_back(Button->Caption());
    // DefaultDraw is touched only to switch it off; otherwise the caller's value stands.
    if (SkipButtons) DefaultDraw = false;
  }
};

}  // namespace
RW_REGISTER(TComLog) {}
namespace {

// Adds no behaviour of its own and gives the tests a registered class they can create.
class TTestTabs : public TCustomTabControl {
  RW_CLASS(TTestTabs, TCustomTabControl)
};

}  // namespace
RW_REGISTER(TTestTabs) {}
namespace {

TPoint Center(const TRect& R) { return Point((R.left + R.right) / 2, (R.top + R.bottom) / 2); }

// ---------------------------------------------------------------------------------------
// Tabs.
TEST_F(StdCtrlsTest, TabsSwitchByClickAndKeysUnlessRefused) {
  TTestTabs* tabs = Create<TTestTabs>(Host);
  tabs->Tabs()->Add(L"First");
  tabs->Tabs()->Add(L"Second");
  tabs->Tabs()->Add(L"Third");
  tabs->SetBounds(10, 10, 400, 200);
  tabs->SetParent(Host);
  TComLog log;
  tabs->OnChanging = Bind(&log, &TComLog::Changing);
  tabs->OnChange = Bind(&log, &TComLog::Change);
  // The strings were added before the control had a parent, so asking the window itself shows that
  // they reached it.
  ASSERT_EQ(SendMessageW(tabs->Handle(), TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(tabs->TabIndex(), 0);
  // Hit tests and rectangles agree.
  for (int i = 0; i < 3; ++i) {
    TPoint c = Center(tabs->TabRect(i));
    // The centre of each tab must map back to that tab, which ties TabRect and IndexOfTabAt to the
    // same layout. The clicks below rely on it.
    EXPECT_EQ(tabs->IndexOfTabAt(c.x, c.y), i);
  }
  TRect d = tabs->DisplayRect();
  EXPECT_GE(d.top, tabs->TabRect(0).bottom);
  EXPECT_LE(d.right, tabs->ClientWidth());
  TPoint second = Center(tabs->TabRect(1));
  ClickAt(tabs->Handle(), second.x, second.y);
  EXPECT_EQ(tabs->TabIndex(), 1);
  EXPECT_EQ(log.Changes, 1);
  // A refusing CanChange keeps the tab.
  log.Allow = false;
  TPoint third = Center(tabs->TabRect(2));
  ClickAt(tabs->Handle(), third.x, third.y);
  EXPECT_EQ(tabs->TabIndex(), 1);
  EXPECT_EQ(log.Changes, 1);
  // One question for the accepted click and at least one for the refused one, while Changes has
  // moved only once.
  EXPECT_GE(log.Changings, 2);
  tabs->SetFocus();
  // The arrow key goes through the same question as the mouse: refused here, the tab stays at 1,
  // and the same key moves it to 2 once Allow is back on.
  PressKey(VK_RIGHT);
  EXPECT_EQ(tabs->TabIndex(), 1);
  log.Allow = true;
  PressKey(VK_RIGHT);
  EXPECT_EQ(tabs->TabIndex(), 2);
  EXPECT_EQ(log.Changes, 2);
}

TEST_F(StdCtrlsTest, TabsSurviveRecreationAndEdits) {
  auto* tabs = Add<TTestTabs>(10, 10, 300, 150);
  tabs->Tabs()->AddStrings({L"A", L"B", L"C"});
  tabs->SetTabIndex(2);
  // Kept to prove that the next call really replaces the window; without a new handle the checks
  // after it would say nothing about recreation.
  HWND before = tabs->Handle();
  tabs->SetTabPosition(tpBottom);
  ASSERT_NE(tabs->Handle(), before);
  EXPECT_EQ(SendMessageW(tabs->Handle(), TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(tabs->TabIndex(), 2);
  // With the tabs at the bottom their rectangles must lie below the start of the display area.
  EXPECT_GT(tabs->TabRect(0).top, tabs->DisplayRect().top) << "tabs at the bottom";
  tabs->Tabs()->SetStrings(1, L"Renamed");
  wchar_t buf[32] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = buf;
  item.cchTextMax = 32;
  // Reads the text from the window instead of the string list, so the check fails if the rename
  // stays in the list alone.
  SendMessageW(tabs->Handle(), TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(buf, L"Renamed");
  tabs->Tabs()->Delete(0);
  EXPECT_EQ(SendMessageW(tabs->Handle(), TCM_GETITEMCOUNT, 0, 0), 2);
  // Children of the tab control sit in its display area.
  auto* inner = Add<TTestTabs>(0, 0, 10, 10, tabs);
  // The client alignment must fill the display area and not the whole client area, or the child
  // would cover the tabs.
  inner->SetAlign(alClient);
  TRect shown = tabs->DisplayRect();
  EXPECT_EQ(inner->Top(), shown.top);
  EXPECT_EQ(inner->Height(), shown.bottom - shown.top);
}

TEST_F(StdCtrlsTest, OwnerDrawnTabsDrawThroughOnDrawTab) {
  auto* tabs = Add<TTestTabs>(10, 10, 300, 150);
  tabs->Tabs()->AddStrings({L"A", L"B", L"C"});
  tabs->SetTabIndex(1);
  tabs->SetOwnerDraw(true);
  TComLog log;
  tabs->OnDrawTab = Bind(&log, &TComLog::DrawTab);
  // The update flag makes the painting happen inside this call, so the log is filled before the
  // checks.
  RedrawWindow(tabs->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  Pump();
  ASSERT_FALSE(log.Tabs.empty());
  bool sawActive = false, sawOther = false;
  for (auto [index, active] : log.Tabs) {
    // Tab 1 was selected, so the active flag may be set for that index only. The two flags
    // gathered here then make sure that both kinds of tab were drawn at all.
    EXPECT_EQ(active, index == 1) << "tab " << index;
    sawActive |= active;
    sawOther |= !active;
  }
  EXPECT_TRUE(sawActive && sawOther);
}

// ---------------------------------------------------------------------------------------
// Tool bars.
struct TBarFixture {
  // Plain pointers for the test's convenience; the struct frees nothing. After a test frees a
  // button, its entry here must not be used again.
  TToolBar* Bar = nullptr;
  std::vector<TToolButton*> Buttons;
};

// Buttons join the bar in the order of the captions, so Buttons[i] is expected to be the bar's
// button i. Each one is created with Host as its argument but has the bar as its parent.
TBarFixture MakeBar(TWinControl* Host, std::initializer_list<const wchar_t*> Captions) {
  TBarFixture f;
  f.Bar = Create<TToolBar>(Host);
  f.Bar->SetShowCaptions(true);
  f.Bar->SetButtonWidth(45);
  f.Bar->SetButtonHeight(21);
  f.Bar->SetParent(Host);
  for (const wchar_t* c : Captions) {
    TToolButton* b = Create<TToolButton>(Host);
    b->SetCaption(c);
    b->SetParent(f.Bar);
    f.Buttons.push_back(b);
  }
  return f;
}

TEST_F(StdCtrlsTest, ToolBarButtonsFollowTheWindowAndClick) {
  auto f = MakeBar(Host, {L"&File", L"&Edit", L"&View"});
  TComLog log;
  for (TToolButton* b : f.Buttons) b->OnClick = Bind(&log, &TComLog::Click);
  HWND h = f.Bar->Handle();
  ASSERT_EQ(SendMessageW(h, TB_BUTTONCOUNT, 0, 0), 3);
  for (int i = 0; i < 3; ++i) {
    RECT r{};
    SendMessageW(h, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    TRect b = f.Buttons[i]->BoundsRect();
    // The window's own rectangle and the button's bounds must be equal, because the click below is
    // aimed by the bounds but resolved by the window.
    EXPECT_TRUE(EqualRect(&r, &b)) << "button " << i;
    EXPECT_EQ(f.Buttons[i]->Index(), i);
  }
  EXPECT_EQ(f.Buttons[0]->Width(), 45);
  TPoint c = Center(f.Buttons[1]->BoundsRect());
  // Sent straight to the bar, so the position is in the bar's client coordinates, the same ones
  // the button bounds use. The click counts only when the release follows on the same button.
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
  Pump();
  EXPECT_EQ(log.Clicks, 1);
  // Hidden buttons keep their place in the list but not on the bar.
  f.Buttons[0]->Hide();
  TBBUTTONINFOW info{sizeof info};
  info.dwMask = TBIF_STATE;
  // Without the by-index flag in the mask, this message looks the button up by its command id.
  SendMessageW(h, TB_GETBUTTONINFOW, f.Buttons[0]->Command(), reinterpret_cast<LPARAM>(&info));
  EXPECT_TRUE(info.fsState & TBSTATE_HIDDEN);
  // Freeing a button takes it off the bar.
  Free(f.Buttons[2]);
  // The hidden button still counts: of three buttons one is freed, which leaves two, one of them
  // not visible.
  EXPECT_EQ(SendMessageW(h, TB_BUTTONCOUNT, 0, 0), 2);
  EXPECT_EQ(f.Bar->ButtonCount(), 2);
}

TEST_F(StdCtrlsTest, ToolBarAltLetterClicksThroughDialogChar) {
  auto f = MakeBar(Host, {L"&File", L"&Edit"});
  auto* edit = Create<TCustomEdit>(Host);
  edit->SetBounds(10, 100, 100, 24);
  edit->SetParent(Host);
  TComLog log;
  f.Buttons[1]->OnClick = Bind(&log, &TComLog::Click);
  // The focus lies outside the bar, so the key can reach a button only by being offered to the
  // other controls.
  edit->SetFocus();
  PressKey('E', true);
  EXPECT_EQ(log.Clicks, 1);
  // No caption marks this letter, so the count must stay where it was.
  PressKey('Z', true);
  EXPECT_EQ(log.Clicks, 1);
  f.Buttons[1]->SetEnabled(false);
  PressKey('E', true);
  EXPECT_EQ(log.Clicks, 1) << "a disabled button takes no accelerator";
}

TEST_F(StdCtrlsTest, ToolBarCustomDrawEventsAndStyles) {
  auto f = MakeBar(Host, {L"One", L"Two"});
  TComLog log;
  f.Bar->OnAdvancedCustomDraw = Bind(&log, &TComLog::BarDraw);
  f.Bar->OnAdvancedCustomDrawButton = Bind(&log, &TComLog::ButtonDraw);
  RedrawWindow(f.Bar->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  Pump();
  // Lower bounds only, since Windows may ask for more than one paint.
  EXPECT_GE(log.BarDraws, 1);
  ASSERT_GE(log.ButtonDraws, 2);
  EXPECT_NE(std::find(log.Drawn.begin(), log.Drawn.end(), L"Two"), log.Drawn.end());
  // A handler that turns the default drawing off is asked again on the next paint.
  log.SkipButtons = true;
  // The next paint must ask both buttons again, so the count has to grow by at least two from
  // here.
  int before0 = log.ButtonDraws;
  RedrawWindow(f.Bar->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  Pump();
  EXPECT_GE(log.ButtonDraws, before0 + 2);
  // Transparent is the window's style and the parent-background flag.
  HWND before = f.Bar->Handle();
  // The style is applied by building a new window, so the handle must change and the buttons and
  // extended style have to be set up again on it.
  f.Bar->SetTransparent(true);
  ASSERT_NE(f.Bar->Handle(), before);
  EXPECT_TRUE(GetWindowLongW(f.Bar->Handle(), GWL_STYLE) & TBSTYLE_TRANSPARENT);
  EXPECT_TRUE(f.Bar->ParentBackground());
  EXPECT_EQ(SendMessageW(f.Bar->Handle(), TB_BUTTONCOUNT, 0, 0), 2) << "the buttons survive the new window";
  EXPECT_TRUE(SendMessageW(f.Bar->Handle(), TB_GETEXTENDEDSTYLE, 0, 0) & TBSTYLE_EX_DRAWDDARROWS);
}

// ---------------------------------------------------------------------------------------
// Progress bars.
TEST_F(StdCtrlsTest, ProgressBarRangeAndPositionSurviveRecreation) {
  TProgressBar* bar = Add<TProgressBar>(10, 10, 300, 20);
  bar->SetMax(10000);
  bar->SetPosition(2500);
  EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETPOS, 0, 0), 2500);
  // FALSE asks for the upper limit of the range.
  EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETRANGE, FALSE, 0), 10000);
  // Twice the maximum is cut to 10000 and not refused.
  bar->SetPosition(20000);
  EXPECT_EQ(bar->Position(), 10000) << "positions stay in the range";
  bar->SetPosition(100);
  bar->SetStep(50);
  // Moves by the step just set, from 100 to 150. The same 150 is then expected after the window is
  // replaced.
  bar->StepIt();
  EXPECT_EQ(bar->Position(), 150);
  HWND before = bar->Handle();
  bar->SetSmooth(true);
  ASSERT_NE(bar->Handle(), before);
  EXPECT_EQ(bar->Position(), 150);
  EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETRANGE, FALSE, 0), 10000);
  // The new minimum lies above the position of 150, so the position is lifted to 200.
  bar->SetMin(200);
  EXPECT_EQ(bar->Position(), 200);
}

TEST_F(StdCtrlsTest, ProgressBarMarqueeRunsAndStops) {
  TProgressBar* bar = Add<TProgressBar>(10, 10, 300, 20);
  bar->SetPosition(40);
  bar->SetStyle(pbstMarquee);
  EXPECT_TRUE(GetWindowLongW(bar->Handle(), GWL_STYLE) & PBS_MARQUEE);
  // The running block moves: two pictures of the bar differ within a deadline.
  TTestDib first(300, 20), later(300, 20);
  // The first picture is taken once; later ones are compared with it until one differs.
  SendMessageW(bar->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(first.DC()), PRF_CLIENT | PRF_ERASEBKGND);
  auto differs = [&] {
    // Handles waiting messages, so the animation gets a chance to advance between two pictures.
    Pump();
    // Clears the previous picture, so that a difference cannot come from pixels left over.
    later.Fill(0);
    SendMessageW(bar->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(later.DC()), PRF_CLIENT | PRF_ERASEBKGND);
    // Samples every third pixel along row 10, the middle of a bar 20 pixels high. That is enough
    // to notice a moving block.
    for (int x = 0; x < 300; x += 3)
      if (first.At(x, 10) != later.At(x, 10)) return true;
    return false;
  };
  // Returns as soon as one picture differs; a block standing still fails after 5 seconds.
  EXPECT_TRUE(WaitUntil(differs, 5000));
  bar->SetStyle(pbstNormal);
  EXPECT_FALSE(GetWindowLongW(bar->Handle(), GWL_STYLE) & PBS_MARQUEE);
  EXPECT_EQ(bar->Position(), 40) << "the position comes back after the marquee";
}

}  // namespace
