// How the skinned combo box draws: each look (normal, hot, dropped, disabled, focused)
// against the skin's state pictures composed as the item lays them out, the parent showing
// around a transparent frame, only the button repainted for csDropDown, and the system's
// own look without a skin item.
#include <vector>

#include "QzCommon.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "combo_support.h"

namespace {

class ComboPaint : public ::testing::Test {
protected:
  void SetUp() override {
    Host = ShowHostForm();
    Combo = Create<TQzComboBox>(Host);
    Combo->SetParent(Host);
    Combo->SetBounds(20, 20, 160, 25);
    Combo->SetStyle(csDropDownList);
    Pump();
  }
  void TearDown() override {
    // A list still dropped when a test stops early is closed before its combo goes.
    if (Combo && Combo->DroppedDown()) Combo->SetDroppedDown(false);
    Free(Combo);
  }
  // Asked anew on each call, so a test that changes the skin name or reloads the skin does not
  // hold on to an old item.
  TSkinItem* Item() { return Combo->SkinItem(); }

  // What the skin's states give for (Enabled, Hot, Down), composed as the combo lays them out.
  void Expected(TDib& Dib, bool Enabled, bool Hot, bool Down, bool Focus) {
    TCanvas* c = Create<TCanvas>();
    c->SetHandle(Dib.DC());
    RECT client{0, 0, Dib.Width(), Dib.Height()};
    // The parts are laid from back to front: 0 is the frame over the whole client area, 1 the
    // button, 2 the glyph on top. Another order would cover the glyph.
    DrawSkinState(TSkinItem::SelectState(Item(), 0, Enabled, Hot, Down), c, client);
    RECT b = Combo->GetButtonRect();
    DrawSkinState(TSkinItem::SelectState(Item(), 1, Enabled, Hot, Down), c, b);
    TSkinItemState* g = TSkinItem::SelectState(Item(), 2, Enabled, Hot, Down);
    // Centres the glyph: in a button 17 wide a glyph 7 wide starts (17 - 7) / 2 = 5 from the left.
    // One wider than the button starts at its left edge, while a taller one may start above its
    // top, as only the horizontal offset is held at 0.
    DrawSkinStateAt(g, c, b.left + std::max(0, int(b.right - b.left - g->GetWidth()) / 2),
                    b.top + int(b.bottom - b.top - g->GetHeight()) / 2);
    if (Focus) {
      c->Brush()->SetColor(Combo->Color());
      DrawFocusRectOnCanvas(c, Combo->GetContentRect());
    }
    // The canvas only borrows the bitmap's DC, so it lets go of it before being freed.
    c->SetHandle(nullptr);
    Free(c);
  }
  // The flags only describe the picture expected; the caller must have put the combo into that
  // state already. Not a single differing pixel is allowed.
  void ExpectLook(const char* What, bool Enabled, bool Hot, bool Down, bool Focus) {
    TDib got(Combo->Width(), Combo->Height()), want(Combo->Width(), Combo->Height());
    RenderCombo(Combo, got);
    Expected(want, Enabled, Hot, Down, Focus);
    RECT all{0, 0, got.Width(), got.Height()};
    EXPECT_EQ(got.Differences(want, all), 0) << What;
  }

  TForm* Host = nullptr;
  TQzComboBox* Combo = nullptr;
};

TEST_F(ComboPaint, TheDefaultSkinBindsFrameButtonAndGlyphParts) {
  ASSERT_NE(Item(), nullptr);
  EXPECT_EQ(Combo->SkinName(), L"ComboBox");
  EXPECT_FALSE(Combo->ButtonPartsFirst());
  EXPECT_TRUE(Combo->Transparent()) << "the frame part is drawn with alpha";
  EXPECT_TRUE(Combo->DoubleBuffered());
  // A part number in the name is taken off.
  Combo->SetSkinName(L"ComboBox(3)");
  EXPECT_EQ(Combo->SkinName(), L"ComboBox");
  EXPECT_NE(Item(), nullptr);
}

TEST_F(ComboPaint, EachLookShowsTheSkinsStatePictures) {
  ASSERT_NE(Item(), nullptr);
  ExpectLook("normal", true, false, false, false);

  // The mouse over the button (a real move message) lights it up.
  RECT b = Combo->GetButtonRect();
  // The middle of the button is used so that the point hits it whatever the system's button width
  // is.
  SendMessageW(Combo->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM((b.left + b.right) / 2, (b.top + b.bottom) / 2));
  ASSERT_TRUE(Combo->Hot());
  ExpectLook("hot", true, true, false, false);
  // Each state is undone before the next is set, since the looks would otherwise mix; the dropped
  // look below expects Hot to be false.
  Combo->Perform(CM_MOUSELEAVE, 0, 0);
  ASSERT_FALSE(Combo->Hot());

  Combo->SetDroppedDown(true);
  ASSERT_TRUE(Combo->DroppedDown());
  ExpectLook("dropped", true, false, true, false);
  Combo->SetDroppedDown(false);
  Pump();

  Combo->SetEnabled(false);
  ExpectLook("disabled", false, false, false, false);
  Combo->SetEnabled(true);

  Combo->SetFocus();
  // The focus may arrive only after messages are pumped, and the focus rectangle cannot be
  // expected before then.
  ASSERT_TRUE(PumpUntil([&] { return Combo->Focused(); })) << "the host form has the focus";
  // Whether focus cues start out hidden depends on the system and on earlier input, so the flag is
  // cleared here and set again below to get both looks.
  SendMessageW(Combo->Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  ASSERT_FALSE(Combo->HideFocus());
  ExpectLook("focused", true, false, false, true);
  SendMessageW(Combo->Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
  EXPECT_TRUE(Combo->HideFocus());
  ExpectLook("focused, cues hidden", true, false, false, false);
}

TEST_F(ComboPaint, LooksDifferAndTheParentShowsAroundTheFrame) {
  TDib normal(Combo->Width(), Combo->Height()), hot(Combo->Width(), Combo->Height()),
      disabled(Combo->Width(), Combo->Height());
  RenderCombo(Combo, normal);
  // Set directly, without a mouse message, because only the pictures matter here.
  Combo->SetHot(true);
  RenderCombo(Combo, hot);
  Combo->SetHot(false);
  Combo->SetEnabled(false);
  RenderCombo(Combo, disabled);
  RECT b = Combo->GetButtonRect();
  EXPECT_GT(hot.Differences(normal, b), 20) << "the hot button stands out";
  RECT all{0, 0, normal.Width(), normal.Height()};
  EXPECT_GT(disabled.Differences(normal, all), 100);
  // The rounded corner is the host's colour; the middle of the frame is the skin's face.
  EXPECT_EQ(normal.At(0, 0), RgbOf(kHostRgb));
  // At a width of 160 this is x = 53 at mid-height, well left of the button and clear of the
  // rounded corners.
  EXPECT_NE(normal.At(normal.Width() / 3, normal.Height() / 2), RgbOf(kHostRgb));
}

TEST_F(ComboPaint, TheGlyphIsCentredInTheButton) {
  RECT b = Combo->GetButtonRect();
  // The button sits one edge width inside the client area. With a client width of 160, an edge of
  // 2 and a scroll bar width of 17 it spans 141 to 158.
  EXPECT_EQ(b.right, Combo->ClientWidth() - GetSystemMetrics(SM_CXEDGE));
  EXPECT_EQ(b.right - b.left, GetSystemMetrics(SM_CXHSCROLL));
  EXPECT_EQ(b.top, GetSystemMetrics(SM_CXEDGE));
  EXPECT_EQ(b.bottom, Combo->ClientHeight() - GetSystemMetrics(SM_CXEDGE));
  // The glyph's pixels lie inside the button, balanced about its middle.
  TDib pic(Combo->Width(), Combo->Height());
  RenderCombo(Combo, pic);
  TDib frameOnly(Combo->Width(), Combo->Height());
  {
    TCanvas* c = Create<TCanvas>();
    c->SetHandle(frameOnly.DC());
    RECT client{0, 0, frameOnly.Width(), frameOnly.Height()};
    // The same frame and button without part 2, so the pixels that differ from the full picture
    // belong to the glyph.
    DrawSkinState(TSkinItem::SelectState(Item(), 0, true, false, false), c, client);
    DrawSkinState(TSkinItem::SelectState(Item(), 1, true, false, false), c, b);
    c->SetHandle(nullptr);
    Free(c);
  }
  // The minima start above any coordinate and the maxima below, so the first differing pixel sets
  // all four and maxX stays -1 if there is none.
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
  for (int y = 0; y < pic.Height(); ++y)
    for (int x = 0; x < pic.Width(); ++x)
      if (pic.At(x, y) != frameOnly.At(x, y)) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0) << "the glyph was drawn";
  EXPECT_GE(minX, b.left);
  EXPECT_LT(maxX, b.right);
  // Both sums are twice a middle, which avoids halves. Glyph columns 146 to 152 give 299, as does
  // a button from 141 to 158; the tolerance of 2 is thus one whole pixel.
  EXPECT_LE(std::abs((minX + maxX + 1) - (b.left + b.right)), 2);
  EXPECT_LE(std::abs((minY + maxY + 1) - (b.top + b.bottom)), 3);
}

TEST_F(ComboPaint, TheWindowOnTheScreenShowsTheSameLook) {
  Combo->Items()->SetText(L"Alpha\r\nBeta");
  Combo->SetItemIndex(1);
  HWND h = Combo->Handle();
  // This first paint may set off a fade. RenderCombo below waits for it to end, so the second
  // redraw puts the settled look on the screen.
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  Pump();
  TDib want(Combo->Width(), Combo->Height());
  RenderCombo(Combo, want);
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  // Black, unlike the host's colour that fills the other picture, so a copy that brought nothing
  // over would show up as a difference.
  TDib screen(Combo->Width(), Combo->Height(), RGB(0, 0, 0));
  HDC dc = GetDC(h);
  BitBlt(screen.DC(), 0, 0, screen.Width(), screen.Height(), dc, 0, 0, SRCCOPY);
  ReleaseDC(h, dc);
  RECT all{0, 0, screen.Width(), screen.Height()};
  EXPECT_EQ(screen.Differences(want, all), 0) << "the window's own paint goes through the skin";
}

TEST_F(ComboPaint, OnlyTheButtonIsRepaintedWhenItLightsUpInADropDownCombo) {
  Combo->SetStyle(csDropDown);
  Pump();
  HWND h = Combo->Handle();
  UpdateWindow(h);
  // Leaves nothing waiting to be painted, so the update rectangle read next comes from SetHot
  // alone. Pumping messages in between would let the window paint and empty it again.
  ValidateRect(h, nullptr);
  Combo->SetHot(true);
  RECT u{};
  ASSERT_TRUE(GetUpdateRect(h, &u, FALSE));
  RECT b = Combo->GetButtonRect();
  EXPECT_TRUE(EqualRect(&u, &b));
  ValidateRect(h, nullptr);
  // The list styles repaint the whole window.
  Combo->SetStyle(csDropDownList);
  Pump();
  // The change of style made a new window, so the old handle no longer serves.
  h = Combo->Handle();
  UpdateWindow(h);
  ValidateRect(h, nullptr);
  Combo->SetHot(false);
  ASSERT_TRUE(GetUpdateRect(h, &u, FALSE));
  RECT c = Combo->ClientRect();
  EXPECT_TRUE(EqualRect(&u, &c));
}

TEST_F(ComboPaint, HotFollowsTheMouseAndEveryLeaveClearsIt) {
  HWND h = Combo->Handle();
  RECT b = Combo->GetButtonRect();
  // Ways for the mouse to leave. The actions hold the handle taken above, so they must run before
  // the style changes further down and replaces the window.
  struct Case {
    const char* What;
    std::function<void()> Leave;
  } cases[] = {
      {"moved off the button", [&] { SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3)); }},
      {"left the control", [&] { Combo->Perform(CM_MOUSELEAVE, 0, 0); }},
      {"left the non-client area", [&] { SendMessageW(h, WM_NCMOUSELEAVE, 0, 0); }},
  };
  // Over the non-client area the button is found in screen coordinates.
  RECT sb = Combo->GetButtonRect(true);
  // The message carries a screen point: one pixel inside the button's top left corner here, then
  // 30 pixels to the left of the button.
  SendMessageW(h, WM_NCMOUSEMOVE, HTBORDER, MAKELPARAM(sb.left + 1, sb.top + 1));
  EXPECT_TRUE(Combo->Hot());
  SendMessageW(h, WM_NCMOUSEMOVE, HTBORDER, MAKELPARAM(sb.left - 30, sb.top + 1));
  EXPECT_FALSE(Combo->Hot());
  for (const Case& c : cases) {
    // Lit again for each case, or a leave that did nothing would pass on the state left by the one
    // before.
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(b.left + 2, b.top + 2));
    ASSERT_TRUE(Combo->Hot()) << c.What;
    c.Leave();
    EXPECT_FALSE(Combo->Hot()) << c.What;
  }
  // A child's leave notice to its parent carries the child, not a point: not a leave here.
  SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(b.left + 2, b.top + 2));
  Combo->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(Host));
  EXPECT_TRUE(Combo->Hot());
  // Over the edit of a csDropDown combo the edit hands its moves on.
  Combo->SetStyle(csDropDown);
  Pump();
  ASSERT_NE(Combo->EditWnd(), nullptr);
  // Switched on by hand, so that the edit's move message is what turns it off; the point 2, 2 is
  // in the edit's own coordinates and away from the button.
  Combo->SetHot(true);
  SendMessageW(Combo->EditWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  EXPECT_FALSE(Combo->Hot());
}

TEST_F(ComboPaint, ListTextIsDrawnInTheContentArea) {
  Combo->Items()->SetText(L"Alpha\r\nBeta");
  Combo->SetItemIndex(1);
  TDib empty(Combo->Width(), Combo->Height());
  // Both pictures have the same items and differ only in the selection, so what differs between
  // them is the item's text.
  Combo->SetItemIndex(-1);
  RenderCombo(Combo, empty);
  Combo->SetItemIndex(1);
  TDib text(Combo->Width(), Combo->Height());
  RenderCombo(Combo, text);
  RECT c = Combo->GetContentRect();
  RECT all{0, 0, text.Width(), text.Height()};
  int inside = text.Differences(empty, c);
  EXPECT_GT(inside, 5) << "the selected item's text shows";
  // The whole includes the content area, so equal counts leave no changed pixel outside it.
  EXPECT_EQ(text.Differences(empty, all), inside) << "and nothing outside the content area changed";
}

// Records the owner-draw calls of a combo box.
class TDrawLog : public TObject {
  RW_CLASS(TDrawLog, TObject)
public:
  std::vector<int> Drawn;
  // Only notes the index and draws nothing.
  void DrawItem(TWinControl*, int Index, TRect, TOwnerDrawState) { Drawn.push_back(Index); }
  // The height depends on the index, 12, 14 and 16 for the first three items, so a measurement
  // made for the wrong item would show.
  void MeasureItem(TWinControl*, int Index, int& Height) { Height = 12 + 2 * Index; }
};

// The rows in which two pictures differ inside R: first and last (-1 when none).
std::pair<int, int> DiffRows(const TDib& A, const TDib& B, const RECT& R) {
  int first = -1, last = -1;
  for (int y = R.top; y < R.bottom; ++y)
    for (int x = R.left; x < R.right; ++x)
      if (A.At(x, y) != B.At(x, y)) {
        // Rows are scanned downwards, so first is set once and last keeps moving to the latest row
        // that differs.
        if (first < 0) first = y;
        last = y;
      }
  return {first, last};
}

int CountColour(const TDib& D, uint32_t Rgb) {
  int n = 0;
  for (int y = 0; y < D.Height(); ++y)
    for (int x = 0; x < D.Width(); ++x) n += D.At(x, y) == Rgb;
  return n;
}

TEST_F(ComboPaint, OwnerDrawWithoutAHandlerShowsTheSelectedItemCentred) {
  Combo->SetStyle(csOwnerDrawFixed);
  Combo->Items()->SetText(L"Alpha\r\nBeta");
  Pump();
  TDib none(Combo->Width(), Combo->Height()), text(Combo->Width(), Combo->Height());
  // Taken before an item is selected, as the background the text is compared with.
  RenderCombo(Combo, none);
  Combo->SetItemIndex(0);
  RenderCombo(Combo, text);
  RECT c = Combo->GetContentRect();
  auto [first, last] = DiffRows(text, none, c);
  ASSERT_GE(first, 0) << "the selected item's text shows over the skin";
  // The item rectangle is the content area moved one pixel down.
  EXPECT_LE(std::abs((first + last + 1) - (c.top + c.bottom + 2)), 3);
  const uint32_t highlight = RgbOf(GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_LT(CountColour(text, highlight), 5) << "no highlight over a skin";

  // Without a skin item the window draws, through the owner-draw notices, in highlight
  // colours while focused.
  Combo->SetSkinName(L"NoSuchComboSkin");
  Combo->SetFocus();
  // The highlight colours are expected only with the focus, so the picture waits for it.
  ASSERT_TRUE(PumpUntil([&] { return Combo->Focused(); }));
  TDib plain(Combo->Width(), Combo->Height());
  RenderCombo(Combo, plain);
  EXPECT_GT(CountColour(plain, highlight), 50);
}

TEST_F(ComboPaint, OwnerDrawHandlersDrawAndMeasureTheListItems) {
  TDrawLog* log = Create<TDrawLog>();
  // The handlers are in place before the items arrive, because a variable-height list asks for
  // each height as the item is added and a later handler would be too late.
  Combo->OnDrawItem = Bind(log, &TDrawLog::DrawItem);
  Combo->OnMeasureItem = Bind(log, &TDrawLog::MeasureItem);
  Combo->SetStyle(csOwnerDrawVariable);
  Combo->Items()->SetText(L"a\r\nb\r\nc");
  // The third item has index 2, so its height is 12 + 2 * 2 = 16.
  EXPECT_EQ(SendMessageW(Combo->Handle(), CB_GETITEMHEIGHT, 2, 0), 16) << "measured as the item arrived";
  Combo->SetDroppedDown(true);
  // Counts draw calls, not different items; the list paints only as messages are pumped.
  ASSERT_TRUE(PumpUntil([&] { return log->Drawn.size() >= 3; })) << "the dropped list draws its items";
  Combo->SetDroppedDown(false);
  // The combo lives until TearDown, so its events must let go of the log before the log is freed,
  // or a late draw would call into freed memory.
  Combo->OnDrawItem = TDrawItemEvent();
  Combo->OnMeasureItem = TMeasureItemEvent();
  Free(log);
}

TEST_F(ComboPaint, AnEditWithoutAColourIsDrawnOverTheSkinsFrame) {
  Combo->SetStyle(csDropDown);
  Pump();
  HWND edit = Combo->EditWnd();
  ASSERT_NE(edit, nullptr);
  // The edit asks WM_CTLCOLOREDIT, or WM_CTLCOLORSTATIC while read-only.
  for (UINT msg : {UINT(WM_CTLCOLOREDIT), UINT(WM_CTLCOLORSTATIC)}) {
    HDC dc = GetDC(edit);
    Combo->SetColor(clNone);
    LRESULT clear = SendMessageW(Combo->Handle(), msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit));
    // A null brush paints no background, which leaves the skin's frame visible behind the edit's
    // text.
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(clear), GetStockObject(NULL_BRUSH)) << msg;
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT) << msg;
    Combo->SetColor(clWindow);
    // Undoes the transparent mode that the first half left in this DC, so the second half starts
    // from an opaque one.
    SetBkMode(dc, OPAQUE);
    LRESULT solid = SendMessageW(Combo->Handle(), msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit));
    EXPECT_NE(reinterpret_cast<HGDIOBJ>(solid), GetStockObject(NULL_BRUSH)) << msg;
    EXPECT_EQ(GetBkColor(dc), ColorToRGB(clWindow)) << msg;
    ReleaseDC(edit, dc);
  }
}

TEST_F(ComboPaint, WithoutASkinItemTheWindowPaintsItself) {
  // A second combo beside the fixture's, freed at the end of the test because TearDown knows only
  // the first.
  auto* plain = Create<TQzComboBox>(Host);
  plain->SetSkinName(L"NoSuchComboSkin");
  plain->SetParent(Host);
  plain->SetBounds(20, 80, 160, 25);
  plain->SetStyle(csDropDownList);
  EXPECT_EQ(plain->SkinItem(), nullptr);
  TDib pic(plain->Width(), plain->Height());
  RenderCombo(plain, pic);
  // RenderCombo skips its wait when there is no animator, and the paint it sent has not created
  // one.
  EXPECT_EQ(plain->FadeAnimator(), nullptr) << "no skin paint ran";
  // Going back to the skin's item looks it up again.
  plain->SetSkinName(L"ComboBox");
  EXPECT_NE(plain->SkinItem(), nullptr);
  Free(plain);
}

TEST_F(ComboPaint, ASkinReloadLooksTheItemUpAgain) {
  ASSERT_NE(Item(), nullptr);
  SkinEngine->ReloadSkin();
  // The broadcast follows the reload, so that the controls on the host look up their items in the
  // new skin and not in the old one.
  TQzSkinEngine::BroadcastSkinChanged(Host);
  ASSERT_NE(Item(), nullptr);
  // Compared with the engine's current item, since a non-null pointer alone could still be the old
  // one.
  EXPECT_EQ(Item(), SkinEngine->FindSkinItem(L"ComboBox"));
  TDib pic(Combo->Width(), Combo->Height());
  RenderCombo(Combo, pic);  // draws from the new item without touching the freed one
}

}  // namespace

RW_REGISTER(TDrawLog) {}
