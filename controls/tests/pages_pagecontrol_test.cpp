// The skinned page control: pages and tabs (hidden tabs, page order, removal), switching
// by ActivePage, PageIndex, tab clicks and Ctrl+Tab, the sheets' show and hide events, and
// the tab strip drawn from the skin's states (normal, hot, active) and frame.
#include <windows.h>

#include <string>
#include <vector>

#include "QzMemo.h"
#include "QzPageControl.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "imglist.h"
#include "lists.h"
#include "pages_support.h"
#include "rw_test.h"

namespace {

// Counts the events of a page control and its sheets.
class TPageEvents : public TObject {
  // One instance serves the page control and its sheets. Tests change Allow and ThrowOnShow to
  // steer the handlers, then read the counters and lists to see what was raised.
  RW_CLASS(TPageEvents, TObject)
public:
  int Changes = 0, Changings = 0;
  bool Allow = true;
  // Entries are "show X" or "hide X" in the order the handlers ran, so the order between different
  // sheets can be compared as well.
  std::vector<std::wstring> Trail;
  bool ThrowOnShow = false;
  void Change(TObject*) { ++Changes; }
  void Changing(TObject*, bool& AllowChange) {
    ++Changings;
    // Copying Allow into the reference parameter is the whole veto: with false the switch must not
    // take place.
    AllowChange = Allow;
  }
  void Shown(TObject* Sender) {
    Trail.push_back(L"show " + static_cast<TQzTabSheet*>(Sender)->Caption());
    // The entry is in Trail before the throw, so a failing show is still recorded.
    if (ThrowOnShow) throw Exception(L"show failed");
  }
  void Hidden(TObject* Sender) { Trail.push_back(L"hide " + static_cast<TQzTabSheet*>(Sender)->Caption()); }
  std::vector<std::wstring> Errors;
  // The exception arrives as a pointer whose type can't be asked directly, so it is thrown again
  // and sorted by the catch clauses. A foreign type is noted as "?", which makes a comparison with
  // the expected messages fail.
  void AppError(TObject*, std::exception_ptr E) {
    try {
      std::rethrow_exception(E);
    } catch (const Exception& e) {
      Errors.push_back(e.Message());
    } catch (...) {
      Errors.push_back(L"?");
    }
  }
};
}  // namespace
RW_REGISTER(TPageEvents) {}

namespace {

// Each test starts with a shown form that holds a page control and three sheets A, B and C as
// pages 0, 1 and 2. Form owns the page control and the sheets, while Events has no owner.
class PageControl : public ::testing::Test {
protected:
  void SetUp() override {
    Form = ShowHostForm(460, 340);
    Pages = Create<TQzPageControl>(Form);
    Pages->SetParent(Form);
    Pages->SetBounds(10, 10, 400, 260);
    Pages->SetTabWidth(80);  // wide tabs: the samples below stay clear of the captions
    // This must exist before AddSheet runs, because the sheets bind their handlers to it.
    Events = Create<TPageEvents>();
    Pages->OnChange = Bind(Events, &TPageEvents::Change);
    Pages->OnChanging = Bind(Events, &TPageEvents::Changing);
    for (const wchar_t* c : {L"A", L"B", L"C"}) Sheets.push_back(AddSheet(c));
    Pump();
  }
  void TearDown() override {
    // The form goes first, because its sheets can still call into Events while they are being
    // destroyed. A test that frees the form itself sets Form to null, so that it isn't freed a
    // second time here.
    Free(Form);
    Free(Events);
  }
  // Caption and handlers are set before the sheet joins Pages, so events raised by joining already
  // reach Events. The caller adds the result to Sheets, which keeps that list in creation order
  // even when pages move later.
  TQzTabSheet* AddSheet(const wchar_t* Caption) {
    auto* s = Create<TQzTabSheet>(Form);
    s->SetCaption(Caption);
    s->OnShow = Bind(Events, &TPageEvents::Shown);
    s->OnHide = Bind(Events, &TPageEvents::Hidden);
    s->SetPageControl(Pages);
    return s;
  }
  std::vector<std::wstring> TabTexts() {
    std::vector<std::wstring> t;
    for (int i = 0; i < Pages->Tabs()->Count(); ++i) t.push_back(Pages->Tabs()->Strings(i));
    return t;
  }
  // The click goes to the middle of the tab in client coordinates, straight to the window, so
  // neither the real mouse position nor other windows matter.
  void ClickTab(int Tab) {
    TRect r = Pages->TabRect(Tab);
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(Pages->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(Pages->Handle(), WM_LBUTTONUP, 0, at);
    Pump();
  }
  // Ctrl(+Shift)+Tab typed into the focused control, through the message loop.
  void CtrlTab(bool Shift) {
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved[256];
    // The thread's whole key table is saved, because the changed state would otherwise leak into
    // later tests.
    memcpy(saved, keys, sizeof keys);
    keys[VK_CONTROL] = 0x80;
    if (Shift) keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    // The high bit marks a key as down, and GetKeyState returns it as the sign of a 16-bit value,
    // so a pressed key reads as negative.
    EXPECT_LT(GetKeyState(VK_CONTROL), 0) << "the test's key state";
    // The key is posted and not sent, so it passes through the message loop, and it goes to
    // whichever window has the focus. The callers must therefore see to the focus first.
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
    Pump();
    // Restoring has to wait until Pump is done, since Ctrl and Shift are read while the message is
    // being handled.
    SetKeyboardState(saved);
  }
  TSkinForm* Form = nullptr;
  TQzPageControl* Pages = nullptr;
  TPageEvents* Events = nullptr;
  std::vector<TQzTabSheet*> Sheets;
};

TEST_F(PageControl, ActivePageIndexShowsOnePageAndSelectsItsTab) {
  struct Case {
    int Index;
    // Index -1 clears the active page, and 3, one past the last page, has the same result. The
    // final 1 checks that a page can be shown again after there was none.
    int Page;  // expected page, -1 none
  } const cases[] = {{1, 1}, {2, 2}, {0, 0}, {-1, -1}, {3, -1}, {1, 1}};
  for (const Case& c : cases) {
    Pages->SetActivePageIndex(c.Index);
    TQzTabSheet* want = c.Page < 0 ? nullptr : Sheets[c.Page];
    EXPECT_EQ(Pages->ActivePage(), want) << "index " << c.Index;
    EXPECT_EQ(Pages->TabIndex(), c.Page) << "index " << c.Index;
    // Looking at all three sheets also catches an old page that stays visible. With Page at -1 no
    // i matches, so each one must be hidden.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Sheets[i]->Visible(), i == c.Page) << "index " << c.Index << " page " << i;
  }
  EXPECT_EQ(Events->Changes, 0) << "setting the page from code raises no OnChange";
}

TEST_F(PageControl, PageIndexReadsTheOrderAndMovesPageAndTab) {
  EXPECT_EQ(Sheets[2]->PageIndex(), 2);
  // Moving C to the front turns A, B, C into C, A, B, so A goes from index 0 to 1 without being
  // touched itself.
  Sheets[2]->SetPageIndex(0);
  EXPECT_EQ(Pages->Pages(0), Sheets[2]);
  EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"C", L"A", L"B"}));
  EXPECT_EQ(Sheets[0]->PageIndex(), 1);
  // A move takes an existing position. With three pages the highest is 2, so 3 is refused and does
  // not mean "append".
  ExpectRaises<EListError>([&] { Sheets[0]->SetPageIndex(3); },
                           L"3 is an invalid PageIndex value.  PageIndex must be between 0 and 2");
  ExpectRaises<EListError>([&] { Sheets[0]->SetPageIndex(-1); });
  EXPECT_EQ(Sheets[0]->PageIndex(), 1) << "a refused move changes nothing";
  auto* loose = Create<TQzTabSheet>(Form);
  EXPECT_EQ(loose->PageIndex(), -1);
  loose->SetPageIndex(4);  // without a page control: nothing
  EXPECT_EQ(loose->VisibleTabIndex(), -1);
}

// Hiding B leaves tabs 0 and 1 for pages 0 and 2, so from here on a tab number and a page number
// are no longer interchangeable.
TEST_F(PageControl, HiddenTabsMapTabsToLaterPages) {
  Sheets[1]->SetTabVisible(false);
  EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"A", L"C"}));
  EXPECT_EQ(Pages->Tabs()->Objects(1), Sheets[2]);
  EXPECT_EQ(Pages->TabToPageIndex(1), 2);
  EXPECT_EQ(Pages->TabToPageIndex(-1), -1);
  EXPECT_EQ(Sheets[1]->VisibleTabIndex(), -1);
  EXPECT_FALSE(Sheets[1]->TabShown());
  EXPECT_EQ(Sheets[2]->VisibleTabIndex(), 1);

  Pages->SetActivePageIndex(0);
  Pages->SetTabIndex(1);
  EXPECT_EQ(Pages->ActivePage(), Sheets[0]) << "page 1 (B) has no visible tab, so tab 1 changes no page";

  // A is the active page at this point. B has no tab either, which leaves C as the only page that
  // can take over.
  Sheets[0]->SetTabVisible(false);
  EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"C"}));
  EXPECT_EQ(Pages->TabToPageIndex(0), 2);
  EXPECT_EQ(Pages->ActivePage(), Sheets[2]) << "the active page lost its tab: the remaining tab's page shows";

  // B is page 1 and C page 2, so the returning tab goes in front of C and is not added at the end.
  Sheets[1]->SetTabVisible(true);
  EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"B", L"C"})) << "the tab comes back in page order";
}

TEST_F(PageControl, ATabClickSwitchesThePageUnlessOnChangingRefuses) {
  Pages->SetActivePageIndex(0);
  ClickTab(2);
  EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
  // A switch by the user asks once and reports once, whereas SetActivePageIndex above left both
  // counters at zero.
  EXPECT_EQ(Events->Changings, 1);
  EXPECT_EQ(Events->Changes, 1);
  EXPECT_TRUE(Sheets[2]->Visible());
  EXPECT_FALSE(Sheets[0]->Visible());

  Events->Allow = false;
  ClickTab(1);
  EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
  // The selected tab has to agree with the page after a refusal, or the strip would mark B while C
  // is shown.
  EXPECT_EQ(Pages->TabIndex(), 2);
  EXPECT_EQ(Events->Changes, 1);
}

TEST_F(PageControl, CtrlTabCyclesThroughTheVisibleTabs) {
  Pages->SetActivePageIndex(2);
  Pages->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == Pages->Handle(); }));
  CtrlTab(false);
  EXPECT_EQ(Pages->ActivePage(), Sheets[0]) << "from the last page to the first";
  EXPECT_EQ(Events->Changes, 1);
  CtrlTab(true);
  EXPECT_EQ(Pages->ActivePage(), Sheets[2]) << "Ctrl+Shift+Tab from the first page to the last";
  // With C active and A hidden, going forward wraps round past A and lands on B.
  Sheets[0]->SetTabVisible(false);
  Pages->SetFocus();
  CtrlTab(false);
  EXPECT_EQ(Pages->ActivePage(), Sheets[1]) << "pages without a tab are passed over";
  // The arguments are the starting page, the direction (true is forward) and whether pages without
  // a tab are skipped. From C, forward without skipping gives A although its tab is hidden.
  EXPECT_EQ(Pages->NextPage(Sheets[1], true, true), Sheets[2]);
  EXPECT_EQ(Pages->NextPage(Sheets[2], true, false), Sheets[0]);
  EXPECT_EQ(Pages->NextPage(nullptr, false, true), Sheets[2]) << "backward without a page starts at the end";
}

TEST_F(PageControl, TheFocusFollowsIntoTheNewPage) {
  auto* onA = Create<TQzMemo>(Form);
  // The memo's parent is the sheet, so it is shown and hidden with that page, while Form owns it.
  onA->SetParent(Sheets[0]);
  auto* onB = Create<TQzMemo>(Form);
  onB->SetParent(Sheets[1]);
  Pages->SetActivePageIndex(0);
  onA->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return onA->Focused(); }));
  Pages->SetActivePageIndex(1);
  EXPECT_TRUE(PumpUntil([&] { return onB->Focused(); })) << "the new page's first control takes the focus";
  EXPECT_FALSE(Sheets[0]->Visible());

  Events->Allow = false;
  // The focus is in the memo on B, so this key press starts inside a page and not on the tab
  // strip. The veto has to hold on that path too.
  CtrlTab(false);
  EXPECT_EQ(Pages->ActivePage(), Sheets[1]) << "OnChanging refuses Ctrl+Tab too";
}

TEST_F(PageControl, ArrowKeysOnTheTabsMoveToTheNeighbouringPage) {
  Pages->SetActivePageIndex(0);
  Pages->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == Pages->Handle(); }));
  // The arrow key is handled by the tabs only while they have the focus, hence the wait above. It
  // counts as a switch by the user and raises OnChange once.
  PostMessageW(Pages->Handle(), WM_KEYDOWN, VK_RIGHT, 1);
  Pump();
  EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
  EXPECT_EQ(Events->Changes, 1);
}

TEST_F(PageControl, SheetsReportShowAndHideAndAFailingHandlerDoesNotStopTheChange) {
  Pages->SetActivePageIndex(0);
  // Opening page A has already left entries, which would spoil the exact comparison below.
  Events->Trail.clear();
  Pages->SetActivePageIndex(1);
  // The new page is shown before the old one is hidden, so there is no moment without a page.
  EXPECT_EQ(Events->Trail, (std::vector<std::wstring>{L"show B", L"hide A"}));

  // An exception from a sheet's OnShow is expected here and must not escape from
  // SetActivePageIndex, otherwise the old page would never be hidden.
  Application->OnException = Bind(Events, &TPageEvents::AppError);
  Events->ThrowOnShow = true;
  Pages->SetActivePageIndex(2);
  // Application outlives the test, and Events is freed in TearDown, so the handler must not stay
  // bound.
  Application->OnException = TExceptionEvent();
  EXPECT_EQ(Events->Errors, (std::vector<std::wstring>{L"show failed"}));
  EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
  EXPECT_FALSE(Sheets[1]->Visible());
}

TEST_F(PageControl, RemovingASheetShowsTheNextPage) {
  Pages->SetActivePageIndex(1);
  // C moves from index 1 + 1 = 2 down to 1, the place B leaves, and becomes the active page.
  Free(Sheets[1]);
  EXPECT_EQ(Pages->PageCount(), 2);
  EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"A", L"C"}));
  EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
  EXPECT_EQ(Pages->TabIndex(), 1);

  // C is now the last page, so no page follows it and the choice falls back to A. The sheet itself
  // lives on, since Form owns it.
  Sheets[2]->SetPageControl(nullptr);
  EXPECT_EQ(Sheets[2]->PageControl(), nullptr);
  EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
  EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"A"}));
  Sheets[0]->SetPageControl(nullptr);
  EXPECT_EQ(Pages->ActivePage(), nullptr);
  EXPECT_EQ(Pages->TabIndex(), -1);
  // A detached sheet can join again. The control is empty by now, so C becomes page 0.
  Sheets[2]->SetPageControl(Pages);
  EXPECT_EQ(Sheets[2]->PageIndex(), 0);
}

TEST_F(PageControl, CaptionsFollowIntoTheTabsAndHighlightNeedsAPageControl) {
  Sheets[1]->SetCaption(L"Effect");
  EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"A", L"Effect", L"C"}));
  Sheets[1]->SetHighlighted(true);
  EXPECT_TRUE(Sheets[1]->Highlighted());
  // The native tab is asked directly, which shows that the flag reached the window and not just
  // the sheet's own field. dwStateMask selects the state bit to be returned.
  TCITEMW item{};
  item.mask = TCIF_STATE;
  item.dwStateMask = TCIS_HIGHLIGHTED;
  SendMessageW(Pages->Handle(), TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_TRUE(item.dwState & TCIS_HIGHLIGHTED);
  auto* loose = Create<TQzTabSheet>(Form);
  ExpectRaises<EInvalidOperation>([&] { loose->SetHighlighted(true); }, L"PageControl must first be assigned");
}

TEST_F(PageControl, FreeingTheFormShowsNoOtherPageOnTheWay) {
  Pages->SetActivePageIndex(1);
  // Showing B was recorded above and would otherwise be taken for a page shown during destruction.
  Events->Trail.clear();
  Free(Form);  // the sheets go before their page control, the last one first
  Form = nullptr;
  // The first four characters tell the two kinds of entry apart. Hide entries are allowed.
  for (const std::wstring& t : Events->Trail) EXPECT_NE(t.substr(0, 4), L"show") << "no page shows while the form dies";
}

TEST_F(PageControl, FreeingThePageControlLeavesNoSheetPointingAtIt) {
  Pages->SetActivePageIndex(0);
  // Both counts are taken before the free. Form owns the page control and the sheets alike, so 1 +
  // 3 = 4 components have to leave its list.
  const int owned = Form->ComponentCount(), live = TObject::LiveInstances();
  Free(Pages);  // frees the sheets with it
  Pages = nullptr;
  EXPECT_EQ(Form->ComponentCount(), owned - 4) << "the page control and its three sheets leave the form";
  for (int i = 0; i < Form->ComponentCount(); ++i)
    EXPECT_EQ(dynamic_cast<TQzTabSheet*>(Form->Components(i)), nullptr)
        << "a sheet outlived its page control";
  // This is an upper limit and not an exact count, because helper objects held by the four may
  // disappear with them.
  EXPECT_LE(TObject::LiveInstances(), live - 4);
  // The form goes on painting and taking messages without reaching a freed sheet.
  RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  EXPECT_TRUE(IsWindowVisible(Form->Handle()));
}

// ---------------------------------------------------------------------------------------
// Painting.
class PageControlLook : public PageControl {
protected:
  // The face of a tab is drawn two pixels further left and up than the native rectangle and ends
  // two pixels lower. A tab of {2, 2, 82, 20} gives {0, 0, 80, 22}: the width stays 80 and the
  // height grows from 18 to 22.
  TRect SkinTabRect(int Tab) {
    TRect r = Pages->TabRect(Tab);
    return TRect{r.left - 2, r.top - 2, r.right - 2, r.bottom + 2};
  }
  // A point inside tab Tab, clear of its caption (the tabs are 80 pixels wide).
  TPoint TabSample(int Tab) {
    // For a face of {0, 0, 80, 22} the sample is (10, 13), ten pixels in from the left and two
    // below the middle.
    TRect r = SkinTabRect(Tab);
    return TPoint{r.left + 10, (r.top + r.bottom) / 2 + 2};
  }
  // Each call paints the whole control into a fresh bitmap, so the result reflects its present
  // state and does not depend on what the screen shows.
  uint32_t Painted(int X, int Y) {
    TDib dib(Pages->Width(), Pages->Height());
    Pages->PaintTo(dib.DC(), 0, 0);
    return dib.At(X, Y);
  }
  // The state is drawn alone, in a bitmap of the control's size and at the tab's own place, so
  // both pixels have the same coordinates. State 0 is normal, 1 hot and 2 active.
  uint32_t Expected(int State, int Tab) {
    TPoint p = TabSample(Tab);
    return SkinPixel(TSkinItemPart::GetPartState(Pages->TabPart(), State), SkinTabRect(Tab), Pages->Width(),
                     Pages->Height(), p.x, p.y);
  }
};

TEST_F(PageControlLook, TheDefaultSkinDrawsTabsFromPartZeroAndTheFrameFromPartOne) {
  ASSERT_NE(Pages->SkinItem(), nullptr);
  EXPECT_TRUE(Pages->TabsInFirstPart());
  EXPECT_EQ(Pages->TabPart(), TSkinItem::GetPart(Pages->SkinItem(), 0));
  EXPECT_TRUE(SameText(Pages->FramePart()->Name, L"Frame"));
  EXPECT_EQ(Pages->SkinName(), L"TabControl");
  // Without a colour in the skin the next comparison would say nothing about the skin's colour
  // being taken over, so the test stops here.
  ASSERT_NE(Pages->FramePart()->Font->Color, clNone) << "the skin gives the captions a colour";
  EXPECT_EQ(Pages->Font()->Color(), Pages->FramePart()->Font->Color);
}

TEST_F(PageControlLook, TabsShowNormalHotAndActiveStates) {
  Pages->SetActivePageIndex(1);
  struct Case {
    int Tab, State;
  } const before[] = {{0, 0}, {1, 2}, {2, 0}};
  for (const Case& c : before) {
    TPoint p = TabSample(c.Tab);
    EXPECT_EQ(Painted(p.x, p.y), Expected(c.State, c.Tab)) << "tab " << c.Tab;
  }
  // If both states looked the same at the sample point, the hot check below would pass even
  // without any highlight.
  EXPECT_NE(Expected(0, 0), Expected(1, 0)) << "the skin's normal and hot looks differ";

  TPoint over = TabSample(2);
  SendMessageW(Pages->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(over.x, over.y));
  EXPECT_EQ(Pages->HotTab(), 2);
  EXPECT_EQ(Painted(over.x, over.y), Expected(1, 2)) << "the tab under the mouse is hot";
  TPoint act = TabSample(1);
  SendMessageW(Pages->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(act.x, act.y));
  EXPECT_EQ(Painted(act.x, act.y), Expected(2, 1)) << "the active tab stays active under the mouse";
  // No further mouse move arrives once the mouse is outside, so this message has to clear the hot
  // tab. Tab 2 then goes back to state 0.
  Pages->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(Pages->HotTab(), -1);
  EXPECT_EQ(Painted(over.x, over.y), Expected(0, 2));
}

TEST_F(PageControlLook, MovingBetweenTabsRepaintsOnlyTheTabStrip) {
  Pages->SetActivePageIndex(0);
  Pump();
  // Emptying the update region first makes sure that whatever is found in it afterwards comes from
  // the mouse message.
  ValidateRect(Pages->Handle(), nullptr);
  TPoint p = TabSample(1);
  SendMessageW(Pages->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  RECT u{};
  ASSERT_TRUE(GetUpdateRect(Pages->Handle(), &u, FALSE)) << "the new hot tab is repainted";
  TRect d = Pages->DisplayRect();
  // The height minus the page area leaves the strip and the margins, and five pixels come off
  // that. With a height of 260 and a page area 230 high, the limit would be 260 - 230 - 5 = 25.
  // The next check sets the lower bound, so the tab itself is fully covered.
  EXPECT_LE(u.bottom, Pages->Height() - (d.bottom - d.top) - 5);
  EXPECT_GE(u.bottom, Pages->TabRect(1).bottom);
  ValidateRect(Pages->Handle(), nullptr);
  // One pixel to the right is still inside the same tab, so the hot tab does not change.
  SendMessageW(Pages->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x + 1, p.y));
  EXPECT_FALSE(GetUpdateRect(Pages->Handle(), &u, FALSE)) << "the same tab again repaints nothing";
}

TEST_F(PageControlLook, TheFrameFillsThePageArea) {
  Pages->SetActivePageIndex(0);
  TRect d = Pages->DisplayRect();
  // The frame reaches four pixels beyond the page area on each side, less one at the top where the
  // tabs are. A page area of {4, 24, 396, 256} gives {0, 21, 400, 260}.
  TRect frame = d;
  InflateRect(&frame, 4, 4);
  frame.top += 1;
  const int x = (d.left + d.right) / 2, y = (d.top + d.bottom) / 2;
  TSkinItemState* s = TSkinItemPart::GetPartState(Pages->FramePart(), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Painted(x, y), SkinPixel(s, frame, Pages->Width(), Pages->Height(), x, y))
      << "the sheet shows the frame behind it";
  // This point lies just below the page area, where the page control shows its own surface. The
  // point before it lies in the middle of the sheet.
  EXPECT_EQ(Painted(d.left, d.bottom + 1), SkinPixel(s, frame, Pages->Width(), Pages->Height(), d.left, d.bottom + 1));
}

TEST_F(PageControlLook, EveryTabPositionDrawsTheActiveTabAndTheFrame) {
  struct Case {
    TTabPosition Position;
    // The frame gives way by one pixel on the side of the tabs, so right and bottom take -1 where
    // left and top take 1.
    int FrameTop, FrameBottom, FrameLeft, FrameRight;  // the frame moved in on the tabs' side
  } const cases[] = {{tpTop, 1, 0, 0, 0}, {tpBottom, 0, -1, 0, 0}, {tpLeft, 0, 0, 1, 0}, {tpRight, 0, 0, 0, -1}};
  for (const Case& c : cases) {
    // The page is set again after each change of position, and the last check of the loop confirms
    // that it is still B.
    Pages->SetTabPosition(c.Position);
    Pages->SetActivePageIndex(1);
    const bool vertical = c.Position == tpLeft || c.Position == tpRight;
    TRect t = SkinTabRect(1);
    // Clear of the caption: vertical tabs carry it in their middle, turned.
    TPoint p = vertical ? TPoint{(t.left + t.right) / 2, t.top + 8} : TabSample(1);
    // One painting serves both checks, so tab and frame are seen as they appear together.
    TDib dib(Pages->Width(), Pages->Height());
    Pages->PaintTo(dib.DC(), 0, 0);
    EXPECT_EQ(dib.At(p.x, p.y), Expected(2, 1)) << "position " << int(c.Position);
    TRect d = Pages->DisplayRect();
    TRect frame = d;
    InflateRect(&frame, 4, 4);
    frame.top += c.FrameTop;
    frame.bottom += c.FrameBottom;
    frame.left += c.FrameLeft;
    frame.right += c.FrameRight;
    TSkinItemState* s = TSkinItemPart::GetPartState(Pages->FramePart(), 0);
    const int x = (d.left + d.right) / 2, y = (d.top + d.bottom) / 2;
    EXPECT_EQ(dib.At(x, y), SkinPixel(s, frame, Pages->Width(), Pages->Height(), x, y)) << int(c.Position);
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]) << "a new window keeps the page";
  }
}

TEST_F(PageControlLook, SeveralRowsOfTabsAllGetTheirFaces) {
  Pages->SetMultiLine(true);
  // Seven tabs of 80 pixels need 560, more than the 400 pixels of the control, so they can't fit
  // in one row.
  for (const wchar_t* c : {L"D", L"E", L"F", L"G"}) Sheets.push_back(AddSheet(c));
  Pages->SetActivePageIndex(4);
  ASSERT_GT(SendMessageW(Pages->Handle(), TCM_GETROWCOUNT, 0, 0), 1) << "seven 80-pixel tabs need two rows";
  TDib dib(Pages->Width(), Pages->Height());
  Pages->PaintTo(dib.DC(), 0, 0);
  for (int tab = 0; tab < 7; ++tab) {
    TRect r = Pages->TabRect(tab);
    // With several rows the right edge of the face stays at the tab's own edge, so SkinTabRect,
    // which moves it in by two pixels, can't be used here.
    TRect face{r.left - 2, r.top - 2, r.right, r.bottom + 2};
    const TPoint p{face.left + 10, (face.top + face.bottom) / 2 + 2};
    TSkinItemState* s = TSkinItemPart::GetPartState(Pages->TabPart(), tab == 4 ? 2 : 0);
    EXPECT_EQ(dib.At(p.x, p.y), SkinPixel(s, face, Pages->Width(), Pages->Height(), p.x, p.y))
        << "tab " << tab;
  }
}

TEST_F(PageControlLook, TabImagesComeFromTheSheetsImageIndex) {
  auto* images = Create<TImageList>(Form);
  // TColor keeps red in its lowest byte, so image 0 is red and image 1 green. TDib reads red from
  // the highest byte, which is why red is expected as 0xFF0000 below.
  for (TColor c : {TColor(0x0000FF), TColor(0x00FF00)}) {
    auto* bmp = Create<TBitmap>();
    bmp->SetPixelFormat(pf32bit);
    bmp->SetSize(16, 16);
    bmp->Canvas()->Brush()->SetColor(c);
    bmp->Canvas()->FillRect(TRect{0, 0, 16, 16});
    images->Add(bmp, nullptr);
    Free(bmp);
  }
  Pages->SetImages(images);
  // The indexes are crossed on purpose: A takes image 1 and B image 0, so using the tab number as
  // the image number would fail.
  Sheets[0]->SetImageIndex(1);
  Sheets[1]->SetImageIndex(0);
  // C is made active, so A and B are both drawn as normal tabs.
  Pages->SetActivePageIndex(2);
  // Top tabs: image and caption centred together, the image 4 pixels before the caption.
  auto imageCentre = [&](int Tab) {
    TRect r = SkinTabRect(Tab);
    r.top += 2;
    // The caption's width depends on the font, so it is measured with the control's own font on a
    // screen device context.
    TCanvas* c = Create<TCanvas>();
    HDC dc = GetDC(nullptr);
    c->SetHandle(dc);
    c->SetFont(Pages->Font());
    const SIZE ext = c->TextExtent(Pages->Tabs()->Strings(Tab));
    // The canvas has to let go of the handle before ReleaseDC gives it back.
    c->SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    Free(c);
    // In a face 80 wide with a caption of 10, the image starts at (80 - 10 - 16 - 4) / 2 = 25 and
    // its centre is at 33. For a face of {0, 0, 80, 22} the top moves to 2, the image starts at 4
    // and its centre is at 12.
    const int x = r.left + (r.right - r.left - ext.cx - 16 - 4) / 2;
    const int y = r.top + (r.bottom - r.top - 16) / 2;
    return TPoint{x + 8, y + 8};
  };
  TDib dib(Pages->Width(), Pages->Height());
  Pages->PaintTo(dib.DC(), 0, 0);
  TPoint a = imageCentre(0), b = imageCentre(1);
  EXPECT_EQ(dib.At(a.x, a.y), 0x00FF00u) << "page A shows image 1";
  EXPECT_EQ(dib.At(b.x, b.y), 0xFF0000u) << "page B shows image 0";
  // The page control lets go of the list before it is freed.
  Pages->SetImages(nullptr);
  Free(images);
}

// Painted for real, the sheet's window paints the page control's frame under it at the
// sheet's place (the background is drawn through a moved window origin).
TEST_F(PageControlLook, OnScreenTheSheetShowsTheFrameBehindIt) {
  Pages->SetActivePageIndex(1);
  // The flags make the form and its child windows erase and paint before the call returns, so the
  // pixels can be read back at once.
  RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  TQzTabSheet* sheet = Pages->ActivePage();
  const int w = sheet->Width(), h = sheet->Height();
  TDib screen(w, h);
  HDC wdc = GetDC(sheet->Handle());
  // This copies what the sheet's window really shows, in the sheet's own coordinates. The loop
  // below adds the sheet's Left and Top to find the same point in the page control's painting.
  BitBlt(screen.DC(), 0, 0, w, h, wdc, 0, 0, SRCCOPY);
  ReleaseDC(sheet->Handle(), wdc);
  TDib painted(Pages->Width(), Pages->Height());
  Pages->PaintTo(painted.DC(), 0, 0);
  for (int y : {1, 6, 12, h / 2, h - 2})
    for (int x : {2, w / 2, w - 3})
      EXPECT_EQ(screen.At(x, y), painted.At(sheet->Left() + x, sheet->Top() + y)) << x << "," << y;
}

TEST_F(PageControlLook, AnItemWithOnePartDrawsTheFrameFromItAndNoTabFaces) {
  Pages->SetActivePageIndex(0);
  // This item has a single part, so part 0 becomes the frame and nothing is left for the tabs.
  Pages->SetSkinName(L"Panel");
  ASSERT_NE(Pages->SkinItem(), nullptr);
  EXPECT_FALSE(Pages->TabsInFirstPart());
  EXPECT_EQ(Pages->TabPart(), nullptr);
  EXPECT_EQ(Pages->FramePart(), TSkinItem::GetPart(Pages->SkinItem(), 0));
  TPoint p = TabSample(2);
  uint32_t plain = Painted(p.x, p.y);
  EXPECT_NE(plain, Expected(0, 2)) << "no tab face is drawn";
  Pages->SetSkinName(L"TabControl(1)");
  EXPECT_EQ(Pages->SkinName(), L"TabControl") << "the part number is parsed off";
  EXPECT_TRUE(Pages->TabsInFirstPart());
}

TEST_F(PageControlLook, ASkinReloadResolvesTheItemAgain) {
  Pages->SetActivePageIndex(0);
  ASSERT_TRUE(SkinEngine->ReloadSkin());
  // Reloading the engine is only the first half. The broadcast, started at the form, is what makes
  // the page control look up its item again.
  TQzSkinEngine::BroadcastSkinChanged(Form);
  ASSERT_NE(Pages->SkinItem(), nullptr);
  TPoint p = TabSample(0);
  // Both sides use the part found after the reload, and tab 0 is the active one, hence state 2.
  EXPECT_EQ(Painted(p.x, p.y), Expected(2, 0));
}

}  // namespace
