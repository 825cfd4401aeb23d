// The combo box answering real messages: picking an item with the keyboard, by typing
// (auto-complete with its pause) and by a click in the dropped list fires OnChange; the
// dropped list is sized from DropDownCount and its scroll bar carries the skin (with a size
// grip when resizing is on).
#include <windows.h>
#include <uxtheme.h>

#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "combo_support.h"

namespace {

// A combo box whose typing clock the test moves.
class TClockedCombo : public TQzComboBox {
  RW_CLASS(TClockedCombo, TQzComboBox)
public:
  DWORD Now = 100000;

protected:
  // Time stands still until a test adds to Now. Characters typed without a step between them count
  // as quick, however long the message pumping really takes, and no test has to sleep through the
  // pause.
  DWORD TickNow() override { return Now; }
};

// Counts the events of a combo box.
class TComboEvents : public TObject {
  RW_CLASS(TComboEvents, TObject)
public:
  int Changes = 0, Selects = 0, DropDowns = 0, CloseUps = 0;
  void Change(TObject*) { ++Changes; }
  void DropDown(TObject*) { ++DropDowns; }
  void CloseUp(TObject*) { ++CloseUps; }
};

class ComboInput : public ::testing::Test {
protected:
  void SetUp() override {
    Host = ShowHostForm();
    Events = Create<TComboEvents>();
    Combo = Create<TClockedCombo>(Host);
    Combo->SetParent(Host);
    Combo->SetBounds(20, 20, 160, 25);
    Combo->SetStyle(csDropDownList);
    // The indexes checked below follow this order: alpha 0, beta 1, betamax 2, gamma 3, delta 4.
    // "beta" is also the start of "betamax", so one search can move from the first to the second.
    Combo->Items()->SetText(L"alpha\r\nbeta\r\nbetamax\r\ngamma\r\ndelta");
    // The handlers are bound after the style and items are set, so the counters see nothing of the
    // set-up.
    Combo->OnChange = Bind(Events, &TComboEvents::Change);
    Combo->OnDropDown = Bind(Events, &TComboEvents::DropDown);
    Combo->OnCloseUp = Bind(Events, &TComboEvents::CloseUp);
    Pump();
  }
  void TearDown() override {
    // An open list is closed first. The combo is then freed before Events, because its handlers
    // point there.
    if (Combo->DroppedDown()) Combo->SetDroppedDown(false);
    Free(Combo);
    Free(Events);
  }
  // With an edit inside, the focus may rest on that child window, so either one counts. A failed
  // assertion leaves only this helper, and the test that called it goes on.
  void Focus() {
    Combo->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return Combo->Focused() || Combo->EditWnd() == GetFocus(); }))
        << "the host form takes the focus";
  }
  // A key as the keyboard gives it: down, character, up through the message loop.
  void Type(HWND Target, wchar_t Ch) {
    // Only the character is posted, with no key-down before it, so this exercises the typing
    // search and not the key handling.
    PostMessageW(Target, WM_CHAR, Ch, 1);
    Pump();
  }
  void Key(HWND Target, WORD Vk) {
    PostMessageW(Target, WM_KEYDOWN, Vk, 1);
    // The top two bits mark a release of a key that was down, and the low 1 is the repeat count.
    PostMessageW(Target, WM_KEYUP, Vk, LPARAM(0xC0000001));
    Pump();
  }

  TForm* Host = nullptr;
  TComboEvents* Events = nullptr;
  TClockedCombo* Combo = nullptr;
};

TEST_F(ComboInput, TheArrowKeyPicksTheNextItemAndFiresOnChange) {
  Focus();
  Combo->SetItemIndex(0);
  Key(Combo->Handle(), VK_DOWN);
  // Exactly one change also shows that the SetItemIndex call above fired no event of its own.
  ASSERT_TRUE(PumpUntil([&] { return Events->Changes == 1; }));
  EXPECT_EQ(Combo->ItemIndex(), 1);
  EXPECT_EQ(Combo->Text(), L"beta");
  Key(Combo->Handle(), VK_DOWN);
  ASSERT_TRUE(PumpUntil([&] { return Events->Changes == 2; }));
  EXPECT_EQ(Combo->ItemIndex(), 2);
}

TEST_F(ComboInput, TypingSelectsTheFirstMatchAndAPauseStartsANewSearch) {
  Focus();
  Type(Combo->Handle(), L'b');
  EXPECT_EQ(Combo->ItemIndex(), 1);
  EXPECT_EQ(Events->Changes, 1);
  Combo->Now += 100;  // quick: the search goes on
  Type(Combo->Handle(), L'e');
  EXPECT_EQ(Combo->ItemIndex(), 1) << "\"be\" still finds beta";
  EXPECT_EQ(Events->Changes, 1) << "no change, no event";
  Combo->Now += 100;
  // The clock does not move for these three letters, so they extend "be" to "betam". Up to "beta"
  // the selection stays at 1; only the m moves it to 2, which makes the second change.
  Type(Combo->Handle(), L't');
  Type(Combo->Handle(), L'a');
  Type(Combo->Handle(), L'm');
  EXPECT_EQ(Combo->ItemIndex(), 2) << "\"betam\" finds betamax";
  EXPECT_EQ(Events->Changes, 2);
  // Had the d been added to the old search, "betamd" would match no item and the index would stay
  // at 2.
  Combo->Now += 500;  // the pause: a new search
  Type(Combo->Handle(), L'd');
  EXPECT_EQ(Combo->ItemIndex(), 4);
  EXPECT_EQ(Combo->Text(), L"delta");
  // A character no item starts with changes nothing.
  Combo->Now += 1000;
  Type(Combo->Handle(), L'z');
  EXPECT_EQ(Combo->ItemIndex(), 4);
}

TEST_F(ComboInput, TypingInTheEditCompletesTheText) {
  Combo->SetStyle(csDropDown);
  Pump();
  Focus();
  // Read after the style change, which is what gives the combo an edit.
  HWND edit = Combo->EditWnd();
  ASSERT_NE(edit, nullptr);
  Type(edit, L'g');
  EXPECT_EQ(Combo->Text(), L"gamma");
  DWORD s = 0, e = 0;
  SendMessageW(Combo->Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  // The typed g stays in front and "amma" is selected, from 1 to 5, so the next letter typed would
  // replace the completion.
  EXPECT_EQ(s, 1u) << "the completed rest is selected";
  EXPECT_EQ(e, 5u);
  EXPECT_EQ(Combo->ItemIndex(), 3);
  // Backspace takes the selection away.
  int before = Events->Changes;
  Type(edit, VK_BACK);
  // Deleting must not complete again, or "g" would turn back into "gamma" at once and the user
  // could never shorten the text.
  EXPECT_EQ(Combo->Text(), L"g");
  EXPECT_GT(Events->Changes, before);
}

TEST_F(ComboInput, AutoDropDownOpensTheListAndAutoCloseUpClosesItOnAWholeItem) {
  Combo->SetAutoDropDown(true);
  Combo->SetAutoCloseUp(true);
  Focus();
  Type(Combo->Handle(), L'g');
  EXPECT_TRUE(Combo->DroppedDown()) << "typing opened the list";
  EXPECT_EQ(Combo->ItemIndex(), 3);
  // Steps of 50 ms stay below the pause, so the letters add up to "gamma" in one search. The last
  // one makes a whole item and closes the list.
  for (wchar_t ch : {L'a', L'm', L'm', L'a'}) {
    Combo->Now += 50;
    Type(Combo->Handle(), ch);
  }
  EXPECT_FALSE(Combo->DroppedDown()) << "\"gamma\" is a whole item";
  EXPECT_EQ(Combo->ItemIndex(), 3);
}

TEST_F(ComboInput, AClickInTheDroppedListPicksTheItem) {
  Focus();
  // The button drops the list, as a press there does.
  RECT b = Combo->GetButtonRect();
  // The messages are posted, so they run through the message loop as real input does. The point is
  // the middle of the button across and 10 down, inside the height of 25.
  PostMessageW(Combo->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((b.left + b.right) / 2, 10));
  PostMessageW(Combo->Handle(), WM_LBUTTONUP, 0, MAKELPARAM((b.left + b.right) / 2, 10));
  ASSERT_TRUE(PumpUntil([&] { return Combo->DroppedDown(); })) << "the press dropped the list";
  EXPECT_EQ(Events->DropDowns, 1);
  HWND list = Combo->ListWnd();
  ASSERT_NE(list, nullptr);
  RECT item{};
  ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item)), LB_ERR);
  // The item rectangle is in the list's client coordinates, which mouse messages to the list use
  // as well, so it needs no conversion.
  LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  PostMessageW(list, WM_MOUSEMOVE, 0, at);
  PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(list, WM_LBUTTONUP, 0, at);
  // Waits for both the closing and the change, whichever comes first, before the counters are
  // checked.
  ASSERT_TRUE(PumpUntil([&] { return !Combo->DroppedDown() && Events->Changes > 0; }));
  EXPECT_EQ(Combo->ItemIndex(), 3);
  EXPECT_EQ(Combo->Text(), L"gamma");
  EXPECT_EQ(Events->Changes, 1);
  EXPECT_EQ(Events->CloseUps, 1);
}

TEST_F(ComboInput, EscapeClosesTheDroppedList) {
  Focus();
  Combo->SetDroppedDown(true);
  ASSERT_TRUE(Combo->DroppedDown());
  // While the list is open the combo asks for all keys. Otherwise dialog key handling could take
  // Escape before the combo sees it.
  EXPECT_EQ(SendMessageW(Combo->Handle(), WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
  Key(Combo->Handle(), VK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return !Combo->DroppedDown(); }));
}

// The drop-down list's bar with the system theme on and off: the two paint paths differ.
class ComboListBar : public ComboInput, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    // Set before the base creates the combo, so that its windows are made under the chosen
    // setting. It holds for the whole process, which is why TearDown turns both parts back on.
    SetThemeAppProperties(GetParam() ? STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS : 0);
    ComboInput::SetUp();
  }
  void TearDown() override {
    ComboInput::TearDown();
    SetThemeAppProperties(STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS);
  }
};

TEST_P(ComboListBar, TheDroppedListShowsDropDownCountItemsWithTheSkinsScrollBar) {
  Combo->Items()->Clear();
  for (int i = 0; i < 30; ++i) Combo->Items()->Add(Format(L"item %d", {i}));
  Combo->SetDropDownCount(6);
  const int height = Combo->Height();
  Combo->SetDroppedDown(true);
  ASSERT_TRUE(Combo->DroppedDown());
  EXPECT_EQ(Events->DropDowns, 1);
  EXPECT_EQ(Combo->Height(), height) << "sizing the drop-down leaves the control's own height";
  RECT cr;
  GetWindowRect(Combo->Handle(), &cr);
  EXPECT_EQ(cr.bottom - cr.top, height);
  HWND list = Combo->ListWnd();
  ASSERT_NE(list, nullptr);
  const int ih = int(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  RECT c;
  GetClientRect(list, &c);
  // The client height must show six items with no room for a whole extra one. With items 13 high
  // that is 76 to 91.
  EXPECT_GE(c.bottom, 6 * ih - 2);
  EXPECT_LE(c.bottom, 7 * ih);
  ASSERT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
  TNCScrollBar* bar = Combo->ListScrollBar();
  EXPECT_EQ(bar->Window(), list);
  ASSERT_TRUE(bar->Active()) << "the skin has a scroll-bar item";
  // Scrolling the list (the window repaints its bar itself) keeps the skin's look too.
  SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
  Pump();
  // The bar's geometry and scroll position are refreshed after the scrolling, because BarRect,
  // ThumbPos and ThumbLength are read from it below.
  bar->UpdateGeometry();
  bar->UpdateScrollInfo(1);
  RECT wr;
  GetWindowRect(list, &wr);
  TDib pic(wr.right - wr.left, wr.bottom - wr.top, RGB(0, 0, 0));
  // The non-client flag brings the scroll bar into the picture. The bitmap has the size of the
  // whole window, so the bar's rectangle can be used in it directly.
  SendMessageW(list, WM_PRINT, reinterpret_cast<WPARAM>(pic.DC()), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  TRect v = bar->BarRect(1);
  ASSERT_GT(bar->ThumbLength(1), 4);
  ASSERT_GT(bar->ThumbPos(1), 0) << "the thumb moved down";
  const int w = v.right - v.left;
  TSkinItem* item = SkinEngine->FindSkinItem(L"ScrollBar");
  TDib alone(w, bar->ThumbLength(1), RGB(0, 0, 0));
  RECT tr{0, 0, w, bar->ThumbLength(1)};
  DrawSkinStateDC(TSkinItem::SelectState(item, sbpVertThumb, true, false, false), alone.DC(), tr);
  // Adds up the way down to the middle of the thumb. With the bar's top at 1, an arrow of 17, a
  // thumb position of 10 and a length of 20 it is 1 + 17 + 10 + 10 = 38.
  const int ty = v.top + bar->ArrowLength(1) + bar->ThumbPos(1) + bar->ThumbLength(1) / 2;
  EXPECT_EQ(pic.At((v.left + v.right) / 2, ty), alone.At(w / 2, bar->ThumbLength(1) / 2))
      << "the thumb is the skin's";
  // The thumb must also differ from the colours of a plain system bar, which would show if the
  // window had painted over the skin.
  for (int sys : {COLOR_SCROLLBAR, COLOR_BTNFACE, COLOR_3DSHADOW})
    EXPECT_NE(pic.At((v.left + v.right) / 2, ty), RgbOf(GetSysColor(sys))) << "system colour " << sys;
  EXPECT_FALSE(bar->GripShown());
  Combo->SetDroppedDown(false);

  // With resizing on, the list gets the size grip.
  Combo->SetEnableResizing(true);
  Combo->SetDroppedDown(true);
  ASSERT_TRUE(Combo->DroppedDown());
  EXPECT_EQ(Combo->ListScrollBar()->Window(), Combo->ListWnd());
  EXPECT_TRUE(Combo->ListScrollBar()->AddSizeGrid());
  // The grip is worked out with the geometry, so that is refreshed before GripShown is asked.
  Combo->ListScrollBar()->UpdateGeometry();
  EXPECT_TRUE(Combo->ListScrollBar()->GripShown());
  Combo->SetDroppedDown(false);
}

// Runs the test twice, once with the theme parts off and once with them on, and names the runs
// accordingly.
INSTANTIATE_TEST_SUITE_P(Theme, ComboListBar, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Themed" : "Classic"; });

}  // namespace

RW_REGISTER(TClockedCombo) {}
RW_REGISTER(TComboEvents) {}
