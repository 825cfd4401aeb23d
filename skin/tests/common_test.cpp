// The shared drawing and layout routines: arithmetic by tables, faces and frames by pixels
// of a 32-bit top-down DIB section.
#include <gtest/gtest.h>

#include <windows.h>

#include "QzCommon.h"
#include "rw_dib.h"
#include "rw_gui_test.h"
#include "themes.h"

namespace {

using TDib = TTestDib;

// Windows colours keep red in the low byte while DIB pixels keep it in bits 16 to 23, so clRed,
// 0x0000FF, is expected as 0xFF0000. White and black read the same both ways and need no
// conversion.
uint32_t Px(uint32_t BGR) { return RgbOf(BGR); }
uint32_t SysPx(int Index) { return RgbOf(GetSysColor(Index)); }

// TestPixelsPerInch takes no arguments, so each case passes its resolution through this variable
// before it calls the scaling.
int gPixelsPerInch = 96;
int TestPixelsPerInch() { return gPixelsPerInch; }

TEST(ScaleByDpiTest, ScalesFromNinetySixWithHalvesAwayFromZero) {
  // 25 at 120 dpi is 31.25 and gives 31; 3 at 144 dpi is 4.5 and gives 5, and -3 gives -5, so a
  // negative size mirrors the positive one.
  struct Case {
    int Ppi, N, Want;
  } const cases[] = {{120, 25, 31}, {96, 25, 25}, {120, -25, -31}, {144, 3, 5}, {144, -3, -5}, {120, 0, 0}};
  // The hook is global: it has to be null again before the test ends, or later tests would scale
  // by the last case's resolution.
  ScreenPixelsPerInchHook = &TestPixelsPerInch;
  for (const Case& c : cases) {
    gPixelsPerInch = c.Ppi;
    EXPECT_EQ(ScaleByDpi(c.N), c.Want) << c.Ppi << " dpi, " << c.N;
    int v = c.N;
    ScaleVarByDpi(v);
    EXPECT_EQ(v, c.Want);
  }
  // Without a screen object: the screen DC's value (the test prefix runs at 96).
  ScreenPixelsPerInchHook = nullptr;
  EXPECT_EQ(ScaleByDpi(25), 25);
}

TEST(CalcButtonLayoutTest, PlacesGlyphAndCaptionAsOneBlock) {
  // W and H are the button's size, O shifts both parts, and the last four are their top-left
  // corners. In the first row the block is 16 + 4 + 40 = 60 wide, so the glyph starts at (100 -
  // 60) / 2 = 20 and the caption at 20 + 16 + 4 = 40. Across the block each part is centred by
  // itself: (30 - 16) / 2 = 7 and (30 - 13) / 2 = 8.
  struct Case {
    TQzButtonLayout L;
    TAlignment A;
    TVerticalAlignment V;
    int W, H, O;
    int GX, GY, TX, TY;
  } const cases[] = {
      // glyph 16 x 16, caption 40 x 13, margin 4, spacing 4
      {blGlyphLeft, taCenter, taVerticalCenter, 100, 30, 0, 20, 7, 40, 8},
      {blGlyphLeft, taCenter, taVerticalCenter, 100, 30, 1, 21, 8, 41, 9},
      {blGlyphTop, taLeftJustify, taAlignTop, 100, 60, 1, 5, 5, 5, 25},
      {blGlyphLeft, taLeftJustify, taAlignBottom, 100, 30, 0, 4, 10, 24, 13},
      {blGlyphRight, taRightJustify, taAlignTop, 100, 30, 0, 80, 4, 36, 4},
      {blGlyphRight, taLeftJustify, taVerticalCenter, 100, 30, 0, 48, 7, 4, 8},
      {blGlyphBottom, taRightJustify, taAlignBottom, 100, 30, 0, 80, 10, 56, -7},  // no clamping
      {blGlyphBottom, taCenter, taVerticalCenter, 100, 60, 0, 42, 30, 30, 13},
      {blGlyphTop, taCenter, taAlignBottom, 100, 60, 0, 42, 23, 30, 43},
      // Halves truncate toward zero: (57 - 60) / 2 is -1.
      {blGlyphLeft, taCenter, taVerticalCenter, 57, 30, 0, -1, 7, 19, 8},
  };
  for (const Case& c : cases) {
    int gx = 0, gy = 0, tx = 0, ty = 0;
    // With bottom alignment the lower part is placed from the edge and the other above it: in the
    // unclamped row the glyph goes to 30 - 4 - 16 = 10 and the caption to 10 - 4 - 13 = -7.
    CalcButtonLayout(c.L, c.A, c.V, c.W, c.H, 16, 16, 40, 13, c.O, 4, 4, gx, gy, tx, ty);
    SCOPED_TRACE(testing::Message() << "layout " << c.L << " align " << c.A << " valign " << c.V << " W " << c.W);
    EXPECT_EQ(gx, c.GX);
    EXPECT_EQ(gy, c.GY);
    EXPECT_EQ(tx, c.TX);
    EXPECT_EQ(ty, c.TY);
  }
}

TEST(FitRectTest, ScalesProportionallyAndCentres) {
  // Without Stretch a proportional picture may shrink but doesn't grow: 200x100 becomes 100x50 in
  // a 100x100 box, while 50x20 keeps its size. With Stretch 50x20 grows by 2, the smaller of 100 /
  // 50 and 100 / 20, to 100x40, and centring puts its top at (100 - 40) / 2 = 30. With neither
  // flag 300x20 stays as it is and sticks out by 100 on both sides.
  struct Case {
    RECT Bounds;
    int W, H;
    bool Stretch, Proportional, Center;
    RECT Want;
  } const cases[] = {
      {{0, 0, 100, 100}, 200, 100, false, true, true, {0, 25, 100, 75}},
      {{0, 0, 100, 100}, 50, 20, false, true, true, {25, 40, 75, 60}},
      {{0, 0, 100, 100}, 50, 20, true, true, true, {0, 30, 100, 70}},
      {{0, 0, 100, 100}, 20, 50, true, true, true, {30, 0, 70, 100}},
      {{10, 20, 110, 120}, 200, 100, false, true, true, {10, 45, 110, 95}},
      {{10, 20, 110, 120}, 50, 20, false, true, false, {10, 20, 60, 40}},
      {{0, 0, 100, 100}, 50, 0, true, true, true, {0, 0, 100, 100}},   // zero height fills
      {{0, 0, 100, 60}, 50, 20, true, false, false, {0, 0, 100, 60}},  // plain stretch
      {{0, 0, 100, 60}, 300, 20, false, false, true, {-100, 20, 200, 40}},  // too big, kept
      {{0, 0, 90, 60}, 30, 30, true, true, true, {15, 0, 75, 60}},     // square into a wide box
  };
  for (const Case& c : cases) {
    RECT r = FitRect(c.Bounds, c.W, c.H, c.Stretch, c.Proportional, c.Center);
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " stretch " << c.Stretch << " prop " << c.Proportional);
    EXPECT_EQ(r.left, c.Want.left);
    EXPECT_EQ(r.top, c.Want.top);
    EXPECT_EQ(r.right, c.Want.right);
    EXPECT_EQ(r.bottom, c.Want.bottom);
  }
}

TEST(FormatByteSizeTest, UnitsAndTrimmedDecimals) {
  // The unit follows from the size before rounding: 1100 / 1024 is 1.074, which two decimals show
  // as 1.07KB. Trailing zeros are dropped, so 2048 gives 2KB and not 2.0KB. TB is the last unit,
  // which is why 3 << 50 reads 3072TB, and zero has no unit.
  struct Case {
    uint64_t Size;
    int Decimals;
    const wchar_t* Want;
  } const cases[] = {
      {0, 1, L"0"},
      {1, 1, L"1B"},
      {1023, 1, L"1023B"},
      {1024, 1, L"1KB"},
      {1536, 1, L"1.5KB"},
      {2048, 1, L"2KB"},
      {1100, 2, L"1.07KB"},
      {1024 * 1024, 1, L"1MB"},
      {1536ull * 1024 * 1024, 1, L"1.5GB"},
      {5ull << 40, 1, L"5TB"},
      {3ull << 50, 0, L"3072TB"},
      {1024 * 1024 - 1, 1, L"1024KB"},  // rounds up in the text, stays in its unit
  };
  for (const Case& c : cases) EXPECT_EQ(FormatByteSize(c.Size, c.Decimals), c.Want) << c.Size;
  EXPECT_EQ(FormatByteSize1(1536), L"1.5KB");
}

TEST(ContrastTextColorTest, BlackOnLightWhiteOnDark) {
  // The middle counts as light: pure blue and yellow have lightness 0.5 and get black text, while
  // navy at about 0.25 gets white.
  struct Case {
    TColor C;
    TColor Want;
  } const cases[] = {{clWhite, 0x000000}, {clBlue, 0x000000}, {clNavy, 0xFFFFFF}, {clBlack, 0xFFFFFF},
                     {clYellow, 0x000000}, {clBtnFace, 0x000000}};
  for (const Case& c : cases) EXPECT_EQ(ContrastTextColor(c.C), c.Want) << std::hex << c.C;
  // These values match the mean of the largest and smallest channel: (255 + 0) / 2 out of 255 is
  // 0.5 for pure red, and in the grey both are 128.
  EXPECT_FLOAT_EQ(ColorLightness(0x0000FF), 0.5f);
  EXPECT_NEAR(ColorLightness(0x808080), 128.0f / 255.0f, 1e-6);
  EXPECT_EQ(IntMin(-3, 2), -3);
  EXPECT_EQ(IntMax(-3, 2), 2);
}

TEST(RegisterCursorTest, TakesTheFirstFreeIndexElseOne) {
  HCURSOR mine = LoadCursorW(nullptr, IDC_HELP);
  // The default cursor's handle marks a slot as free, which is how -3 is given back further down.
  // The cross is read now because its slot is overwritten there.
  HCURSOR def = GetCursorHandle(crDefault);
  HCURSOR cross = GetCursorHandle(crCross);
  // The stock cursors fill -2 .. -22: the first free index lies below them.
  TCursor first = RegisterCursor(mine);
  EXPECT_EQ(first, -23);
  EXPECT_EQ(GetCursorHandle(first), mine);
  SetCursorHandle(first, nullptr);
  // -3 given back: it is taken first.
  SetCursorHandle(crCross, def);
  // Slot -23 was emptied above and is free as well, so getting -3 shows that the search runs from
  // the stock cursors toward lower numbers.
  EXPECT_EQ(RegisterCursor(mine), -3);
  EXPECT_EQ(GetCursorHandle(-3), mine);
  // Everything taken: index 1 is overwritten.
  HCURSOR busy = LoadCursorW(nullptr, IDC_WAIT);
  // Slots -2 to 0 are skipped; every other one gets a handle that isn't the default, so the search
  // finds nothing free. The counter is an int so that it can step past 32767, the last index, and
  // end the loop.
  for (int i = -32768; i <= 32767; ++i)
    if (i <= -3 || i >= 1) SetCursorHandle(TCursor(i), busy);
  EXPECT_EQ(RegisterCursor(mine), 1);
  EXPECT_EQ(GetCursorHandle(1), mine);
  for (int i = -32768; i <= 32767; ++i)
    if (i <= -23 || i >= 1) SetCursorHandle(TCursor(i), nullptr);
  SetCursorHandle(crCross, cross);
}

TEST(DrawFrameBorderTest, OneOrTwoFramesAndTheHighlight) {
  const uint32_t white = 0xFFFFFF, red = Px(clRed), blue = Px(clBlue);
  struct Case {
    TColor Inner, Outer;
    bool Highlight;
    uint32_t At00, At11, At22, At2_10, At10_2, At33;
  } const cases[] = {
      {clRed, clBlue, false, blue, red, white, white, white, white},
      {clRed, clBlue, true, blue, red, red, red, red, white},
      {clWindowFrame, clBlue, true, blue, white, white, white, white, white},
      {clRed, clNone, false, white, red, white, white, white, white},
      {clNone, clNone, true, white, white, white, white, white, white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Inner << " " << c.Outer << " " << c.Highlight);
    TDib dib(20, 20);
    dib.Fill(white);
    HGDIOBJ pen = GetCurrentObject(dib.DC(), OBJ_PEN);
    DrawFrameBorder(dib.DC(), RECT{0, 0, 20, 20}, c.Inner, c.Outer, c.Highlight);
    // The DC belongs to the caller, so the pen selected in it must be the same one after the call.
    EXPECT_EQ(GetCurrentObject(dib.DC(), OBJ_PEN), pen);
    EXPECT_EQ(dib.At(0, 0), c.At00);
    EXPECT_EQ(dib.At(19, 19), c.At00);
    EXPECT_EQ(dib.At(1, 1), c.At11);
    EXPECT_EQ(dib.At(18, 18), c.At11);
    EXPECT_EQ(dib.At(2, 2), c.At22);
    EXPECT_EQ(dib.At(2, 10), c.At2_10);
    EXPECT_EQ(dib.At(10, 2), c.At10_2);
    EXPECT_EQ(dib.At(3, 3), c.At33);
    EXPECT_EQ(dib.At(17, 17), white);  // the highlight stays on the left and top
    // (2, 18) lies on the bottom line of the inner frame, so it has the inner colour with or
    // without a highlight.
    EXPECT_EQ(dib.At(2, 18), c.At11);
  }
}

// Classic faces (themes forced off) by their system colours; themed faces by state.
class FacesTest : public ::testing::Test {
protected:
  // The override sits in the shared theme service and would carry over into the next test.
  // Resetting it here works even when an ASSERT ended the test early.
  void TearDown() override { ThemeServices()->SetOverride(toAuto); }
};

TEST_F(FacesTest, ClassicCheckBoxGreysItsMarkWhenDisabled) {
  ThemeServices()->SetOverride(toForceClassic);
  const RECT box{0, 0, 13, 13};
  // Leaves out three pixels on each side, so that lines of the box's edge aren't counted as part
  // of the mark.
  const RECT inside{3, 3, 10, 10};
  const uint32_t mark = SysPx(COLOR_WINDOWTEXT);
  struct Case {
    bool Enabled, Checked;
    bool DarkMark;
  } const cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  TDib unchecked(13, 13);
  unchecked.Fill(0x123456);
  // This enabled, empty box is the reference for each case. A disabled checked box has no pixel in
  // the window text colour, so it takes the comparison with this face to show that it has a mark.
  DrawThemedCheckBox(nullptr, unchecked.DC(), box, true, false, false, false, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "enabled " << c.Enabled << " checked " << c.Checked);
    TDib dib(13, 13);
    dib.Fill(0x123456);
    DrawThemedCheckBox(nullptr, dib.DC(), box, c.Enabled, false, false, c.Checked, false);
    EXPECT_EQ(dib.Count(0x123456, box), 0);  // the whole square is painted
    EXPECT_EQ(dib.Count(mark, inside) > 0, c.DarkMark);
    // A checked box shows a mark that an unchecked one lacks, greyed or not.
    EXPECT_EQ(!dib.Same(unchecked), c.Checked);
  }
  // The disabled mark has its own colour, and the box inside is no longer the window colour.
  TDib off(13, 13);
  DrawThemedCheckBox(nullptr, off.DC(), box, false, false, false, true, false);
  EXPECT_EQ(off.Count(SysPx(COLOR_WINDOW), inside), 0);
}

TEST_F(FacesTest, ClassicPushButtonRaisedOrPushed) {
  ThemeServices()->SetOverride(toForceClassic);
  const RECT r{0, 0, 60, 24};
  TDib up(60, 24), down(60, 24);
  // The fill is a colour the face isn't expected to use, so finding none of it at the end means
  // the whole rectangle was painted.
  up.Fill(0x123456);
  down.Fill(0x123456);
  DrawThemedPushButton(nullptr, up.DC(), r, true, false, false, false, false, false);
  DrawThemedPushButton(nullptr, down.DC(), r, true, false, true, false, false, false);
  EXPECT_EQ(up.At(30, 12), SysPx(COLOR_BTNFACE));
  EXPECT_EQ(up.At(59, 23), SysPx(COLOR_3DDKSHADOW));  // raised: dark at the bottom right
  EXPECT_NE(up.At(0, 0), SysPx(COLOR_3DDKSHADOW));
  EXPECT_EQ(down.At(30, 12), SysPx(COLOR_BTNFACE));
  EXPECT_FALSE(up.Same(down));
  EXPECT_EQ(up.Count(0x123456, r), 0);
  // Focus, hot and default change nothing in the classic face.
  TDib focused(60, 24);
  // This bitmap gets no fill first; it can still equal the raised one because the classic face
  // covers each pixel.
  DrawThemedPushButton(nullptr, focused.DC(), r, true, true, false, true, true, false);
  EXPECT_TRUE(focused.Same(up));
}

TEST_F(FacesTest, ThemedFacesFollowTheStateOrder) {
  ThemeServices()->SetOverride(toForceThemed);
  ASSERT_NE(ThemeServices()->Theme(teButton), nullptr) << "the test prefix has its visual theme on";
  const RECT r{0, 0, 60, 24};
  // Paints one state on a fresh bitmap and hands that back, so two states can be compared pixel by
  // pixel. The fill is the same each time, so pixels the theme leaves alone match too.
  auto face = [&](bool Enabled, bool Hot, bool Pressed, bool Focused, bool Default) {
    auto dib = std::make_unique<TDib>(60, 24);
    dib->Fill(0x123456);
    DrawThemedPushButton(nullptr, dib->DC(), r, Enabled, Hot, Pressed, Focused, Default, false);
    return dib;
  };
  auto normal = face(true, false, false, false, false);
  EXPECT_LT(normal->Count(0x123456, r), 60 * 24);  // something was drawn
  // Disabled wins over pressed, pressed over hot, hot over default.
  EXPECT_TRUE(face(false, true, true, true, true)->Same(*face(false, false, false, false, false)));
  EXPECT_TRUE(face(true, true, true, true, false)->Same(*face(true, false, true, false, false)));
  EXPECT_TRUE(face(true, true, false, false, true)->Same(*face(true, true, false, false, false)));
  // Focus has no face of its own here: it borrows the one of the default button.
  EXPECT_TRUE(face(true, false, false, true, false)->Same(*face(true, false, false, false, true)));
  auto check = [&](bool Enabled, bool Checked) {
    auto dib = std::make_unique<TDib>(13, 13);
    dib->Fill(0x123456);
    DrawThemedCheckBox(nullptr, dib->DC(), RECT{0, 0, 13, 13}, Enabled, false, false, Checked, false);
    return dib;
  };
  EXPECT_FALSE(check(true, true)->Same(*check(true, false)));
  EXPECT_FALSE(check(true, true)->Same(*check(false, true)));
}

TEST(FocusRectTest, BlackAndWhiteDotsWhateverTheDCHeld) {
  TDib dib(20, 20);
  // DrawFocusRect inverts by XOR, so on black its dots come out white and the gaps stay black. The
  // green and blue set next would tint the pattern if the drawing used the DC's own colours, and
  // both must still be set afterwards.
  dib.Fill(0x000000);
  SetTextColor(dib.DC(), RGB(0, 255, 0));
  SetBkColor(dib.DC(), RGB(0, 0, 255));
  DrawFocusRectDC(dib.DC(), RECT{2, 2, 18, 18});
  EXPECT_EQ(GetTextColor(dib.DC()), RGB(0, 255, 0));
  EXPECT_EQ(GetBkColor(dib.DC()), RGB(0, 0, 255));
  // The top edge is one row of 18 - 2 = 16 pixels. White and black adding up to 16 leaves no room
  // for a tinted dot.
  int white = dib.Count(0xFFFFFF, RECT{2, 2, 18, 3}), black = dib.Count(0x000000, RECT{2, 2, 18, 3});
  EXPECT_GT(white, 4);
  EXPECT_GT(black, 4);
  EXPECT_EQ(white + black, 16);
  EXPECT_EQ(dib.Count(0x000000, RECT{4, 4, 16, 16}), 12 * 12);  // inside untouched
}

// ---------------------------------------------------------------------------------------
// Windows of the controls layer.
class TTopWindow : public TTestTopWindow {
  RW_CLASS(TTopWindow, TTestTopWindow)
protected:
  // Fills the client area with a single colour, so a red pixel in the tests below comes from the
  // parent's own painting.
  void Paint() override {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(RECT{0, 0, Width(), Height()});
  }
};

using TFill = TTestFill;
using TWindowFill = TTestWindowFill;

class WindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Top = Create<TTopWindow>(nullptr);
    Top->SetBounds(50, 50, 300, 200);
    Top->SetColor(clRed);
    Top->Hide();  // a top window shows when it turns visible
    Top->Show();
    ASSERT_TRUE(IsWindowVisible(Top->Handle()));
  }
  // Controls made by Add have Top as their owner and go with it. A control created without an
  // owner has to be freed by its test.
  void TearDown() override { Free(Top); }
  template <class T>
  T* Add(int L, int T0, int W, int H, TColor C) {
    T* c = Create<T>(Top);
    c->SetBounds(L, T0, W, H);
    c->SetColor(C);
    c->SetParent(Top);
    return c;
  }
  TTopWindow* Top = nullptr;
};

TEST_F(WindowsTest, ParentBackgroundShowsWhatTheParentPaintsUnderTheControl) {
  // This square spans (100, 50) to (120, 70) in the parent. Less the control's corner at (90, 40)
  // that is (10, 10) to (30, 30) in the bitmap, so (2, 2) and (35, 35) fall on the parent's red.
  Add<TFill>(100, 50, 20, 20, clLime);   // a graphic child of the parent, partly under the control
  auto* c = Add<TWindowFill>(90, 40, 50, 50, clBlue);
  TDib dib(50, 50);
  dib.Fill(0);
  PaintParentBackground(c, dib.DC());
  EXPECT_EQ(dib.At(2, 2), Px(clRed));
  EXPECT_EQ(dib.At(15, 15), Px(clLime));  // (105, 55) in the parent
  EXPECT_EQ(dib.At(35, 35), Px(clRed));
  // The control covers this area on screen but must not appear in its own background.
  EXPECT_EQ(dib.Count(Px(clBlue), RECT{0, 0, 50, 50}), 0);
  // The parent has to be drawn shifted by the control's position, (90, 40). The caller goes on
  // drawing with the same DC, so no shift may be left in it.
  POINT org;
  GetWindowOrgEx(dib.DC(), &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_EQ(org.y, 0);
  // Without a parent: nothing.
  auto* lone = Create<TWindowFill>(nullptr);
  // No control here uses this colour: all 50 * 50 = 2500 pixels still having it means that nothing
  // was drawn.
  dib.Fill(0x010203);
  PaintParentBackground(lone, dib.DC());
  EXPECT_EQ(dib.Count(0x010203, RECT{0, 0, 50, 50}), 2500);
  Free(lone);
}

TEST_F(WindowsTest, PrintChildControlsPrintsVisibleWindowedChildren) {
  Add<TWindowFill>(10, 10, 40, 30, clBlue);
  auto* hidden = Add<TWindowFill>(100, 10, 40, 30, clLime);
  hidden->Hide();
  auto* buffered = Add<TWindowFill>(10, 100, 40, 30, clYellow);
  buffered->SetDoubleBuffered(true);
  Add<TFill>(200, 10, 40, 30, clAqua);  // window-less: not printed
  TDib dib(300, 200);
  // Black stands for "not printed". The points checked below lie one in each child's place, and
  // (5, 5) on the parent alone, whose own face must stay out of the result.
  dib.Fill(0);
  TMessage m{};
  m.Msg = WM_PRINT;
  m.WParam = reinterpret_cast<WPARAM>(dib.DC());
  m.LParam = PRF_CLIENT | PRF_CHECKVISIBLE;
  PrintChildControls(Top, m);
  EXPECT_EQ(dib.At(20, 20), Px(clBlue));
  EXPECT_EQ(dib.At(110, 20), 0u);
  EXPECT_EQ(dib.At(20, 110), Px(clYellow));
  EXPECT_EQ(dib.At(210, 20), 0u);
  EXPECT_EQ(dib.At(5, 5), 0u);
  EXPECT_TRUE(buffered->DoubleBuffered());  // put back
  // Without the visibility check the hidden child prints too.
  m.LParam = PRF_CLIENT;
  PrintChildControls(Top, m);
  EXPECT_EQ(dib.At(110, 20), Px(clLime));
}

TEST_F(WindowsTest, CoordinateHelpersAndRedrawDifference) {
  // The border sets the client area off from the window's corner by SM_CXBORDER, the distance
  // ClientToWindowRect has to add.
  HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_BORDER, 200, 150, 100, 80, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  int b = GetSystemMetrics(SM_CXBORDER);
  RECT r{0, 0, 10, 10};
  ASSERT_TRUE(ClientToWindowRect(w, r));
  EXPECT_EQ(r.left, b);
  EXPECT_EQ(r.right, 10 + b);
  // The window's corner is at (200, 150) on the screen, so (210, 160) is (10, 10) from it, counted
  // with the border. The way back must give the starting point again.
  TPoint p{210, 160};
  ASSERT_TRUE(ScreenToWindowPoint(w, p));
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 10);
  ASSERT_TRUE(WindowToScreenPoint(w, p));
  EXPECT_EQ(p.x, 210);
  RECT unchanged{1, 2, 3, 4};
  // A handle that names no window makes the helper return false, and the rectangle must keep its
  // values.
  EXPECT_FALSE(ClientToWindowRect(reinterpret_cast<HWND>(0x1234), unchanged));
  EXPECT_EQ(unchanged.left, 1);
  EXPECT_FALSE(ScreenToWindowPoint(reinterpret_cast<HWND>(0x1234), p));

  // Empties the update region first, so that what GetUpdateRgn reports comes from the call under
  // test.
  ValidateRect(w, nullptr);
  // Invalidates the first rectangle less the second: (5, 5) and (50, 35) lie in the first alone,
  // (20, 20) in both and (70, 50) in neither.
  ASSERT_TRUE(RedrawRectDifference(w, RECT{0, 0, 60, 40}, RECT{10, 10, 30, 30}, RDW_INVALIDATE));
  // GetUpdateRgn copies into a region that already exists, so the test makes an empty one and
  // deletes it itself.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetUpdateRgn(w, rgn, FALSE), ERROR);
  EXPECT_TRUE(PtInRegion(rgn, 5, 5));
  EXPECT_TRUE(PtInRegion(rgn, 50, 35));
  EXPECT_FALSE(PtInRegion(rgn, 20, 20));
  EXPECT_FALSE(PtInRegion(rgn, 70, 50));
  DeleteObject(rgn);

  DestroyWindow(w);

  // -1 can't be a result of the first call, nor the real icon size one of the second, so both
  // calls have to write the size for the checks to hold.
  SIZE s{-1, -1};
  GetIconSize(LoadIconW(nullptr, IDI_APPLICATION), s);
  EXPECT_EQ(s.cx, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(s.cy, GetSystemMetrics(SM_CYICON));
  GetIconSize(nullptr, s);
  EXPECT_EQ(s.cx, 0);
  EXPECT_EQ(s.cy, 0);
}

// A window that answers the UI-state query with what the test sets.
class TCueWindow : public TWindowFill {
  RW_CLASS(TCueWindow, TWindowFill)
public:
  // Goes out unchanged as the message result, without the inherited handler, so the real UI state
  // of the desktop can't mix into a case.
  LRESULT State = 0;
  void WMQueryUIState(TMessage& Message) { Message.Result = State; }
};

TEST_F(WindowsTest, KeyboardCuesFollowTheWindowsUIState) {
  auto* w = Add<TCueWindow>(0, 0, 10, 10, clBlue);
  // The flags say what to hide, so the expected answers are their inverse: no flag shows both
  // cues. UISF_ACTIVE hides neither of them.
  struct Case {
    LRESULT State;
    bool Focus, Accel;
  } const cases[] = {{0, true, true},
                     {UISF_HIDEFOCUS, false, true},
                     {UISF_HIDEACCEL, true, false},
                     {UISF_HIDEFOCUS | UISF_HIDEACCEL, false, false},
                     {UISF_ACTIVE, true, true}};
  for (const Case& c : cases) {
    w->State = c.State;
    EXPECT_EQ(QueryUIState(w->Handle()), c.State);
    EXPECT_EQ(FocusCuesVisible(w->Handle()), c.Focus) << c.State;
    EXPECT_EQ(AccelCuesVisible(w->Handle()), c.Accel) << c.State;
  }
}

TEST_F(WindowsTest, WindowBorderDrawsOverTheWholeWindowWithinTheRegion) {
  HWND w = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 400, 300, 60, 40, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  UpdateWindow(w);
  // A window DC starts at the corner of the whole window, not of its client area, so bitmap and
  // window coordinates agree.
  auto read = [&](TDib& dib) {
    HDC dc = GetWindowDC(w);
    BitBlt(dib.DC(), 0, 0, 60, 40, dc, 0, 0, SRCCOPY);
    ReleaseDC(w, dc);
  };
  // The value 1 isn't a region: as in WM_NCPAINT, it stands for the whole window.
  DrawWindowBorder(w, reinterpret_cast<HRGN>(1), clRed, clBlue, false);
  TDib whole(60, 40);
  read(whole);
  EXPECT_EQ(whole.At(0, 0), Px(clBlue));
  EXPECT_EQ(whole.At(59, 39), Px(clBlue));
  EXPECT_EQ(whole.At(1, 1), Px(clRed));
  EXPECT_EQ(whole.At(58, 38), Px(clRed));
  EXPECT_NE(whole.At(30, 20), Px(clRed));
  // A real update region (screen coordinates) limits the drawing: only its left half here.
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  // The window starts at 400, so the region covers its columns 0 to 29. Without an outer colour
  // the lime line runs on column 1, inside the region; its counterpart on column 58 is outside and
  // must not be drawn.
  HRGN left = CreateRectRgn(400, 300, 430, 340);
  DrawWindowBorder(w, left, clLime, clNone, false);
  DeleteObject(left);
  TDib half(60, 40);
  read(half);
  EXPECT_EQ(half.At(1, 20), Px(clLime));
  EXPECT_NE(half.At(58, 20), Px(clLime));
  // Both colours absent: nothing at all.
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  TDib before(60, 40), after(60, 40);
  read(before);
  // The highlight is asked for as well, but it takes the inner colour, which is absent, so there
  // is nothing to draw it in.
  DrawWindowBorder(w, reinterpret_cast<HRGN>(1), clNone, clNone, true);
  read(after);
  EXPECT_TRUE(before.Same(after));
  DestroyWindow(w);
}

}  // namespace

// Routes the query to the handler above; without this entry the flags a test sets would not reach
// the caller.
RW_REGISTER(TCueWindow) { b.message(WM_QUERYUISTATE, &TCueWindow::WMQueryUIState); }
RW_REGISTER(TTopWindow) {}
