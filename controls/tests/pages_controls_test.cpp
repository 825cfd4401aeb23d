// The memo (lines, read-only, colours, flat border, skinned scroll bar), the group box
// (skinned frame with the caption gap, classic frame, accelerator), the progress bar
// (range rules, repaint steps, fill drawn from the skin) and the tool bar with the
// program's cursors.
#include <windows.h>

#include <string>
#include <vector>

#include "QzComCtrls.h"
#include "QzGroupBox.h"
#include "QzMemo.h"
#include "QzProgressBar.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "pages_support.h"
#include "rw_test.h"

namespace {
// Counts a control's change events. Tests set Count back to 0 after their set-up, so that only the
// step under test is counted.
class TChangeCount : public TObject {
  RW_CLASS(TChangeCount, TObject)
public:
  int Count = 0;
  void Change(TObject*) { ++Count; }
};
}  // namespace
RW_REGISTER(TChangeCount) {}

namespace {

// Gives each test a form of its own and frees it afterwards together with the controls it owns, so
// a test need not remove them and no setting passes on to the next test.
class Controls : public ::testing::Test {
protected:
  void SetUp() override { Form = ShowHostForm(460, 340); }
  void TearDown() override { Free(Form); }
  // A control of class T on the form at the given bounds (the form frees it).
  template <class T>
  T* Place(int Left, int Top, int Width, int Height) {
    T* c = Create<T>(Form);
    c->SetParent(Form);
    c->SetBounds(Left, Top, Width, Height);
    return c;
  }
  TSkinForm* Form = nullptr;
};

// ---------------------------------------------------------------------------------------
// Progress bar.
TEST_F(Controls, ProgressBarRangeRules) {
  auto* bar = Create<TQzProgressBar>(Form);
  bar->SetParent(Form);
  auto* changes = Create<TChangeCount>();
  bar->OnChange = Bind(changes, &TChangeCount::Change);
  EXPECT_EQ(bar->Width(), 200);
  EXPECT_EQ(bar->Height(), 16);
  EXPECT_EQ(bar->Step(), 1) << "100 over 200 pixels";

  bar->SetMin(10);
  // 5 is not above the minimum of 10, so the maximum becomes 10 + 1 = 11.
  bar->SetMax(5);
  EXPECT_EQ(bar->Max(), 11) << "a maximum not above the minimum becomes minimum + 1";
  bar->SetMin(0);
  bar->SetMax(100);
  bar->SetPosition(20);
  changes->Count = 0;
  // The position of 20 falls below the new minimum and is moved up to 50, which is reported as one
  // change.
  bar->SetMin(50);
  EXPECT_EQ(bar->Position(), 50);
  EXPECT_EQ(changes->Count, 1);
  bar->SetMin(50);
  EXPECT_EQ(changes->Count, 1) << "an unchanged minimum raises nothing";
  bar->SetMin(200);
  EXPECT_EQ(bar->Min(), 200) << "the minimum may end above the maximum";
  // Brings the range back to 0..100 for the table; the maximum was not moved by the minimum of
  // 200, as the row that sets 150 and gets 100 shows.
  bar->SetMin(0);

  struct Case {
    int Set, Want;
  } const positions[] = {{-5, 0}, {40, 40}, {150, 100}, {100, 100}, {0, 0}};
  for (const Case& c : positions) {
    bar->SetPosition(c.Set);
    EXPECT_EQ(bar->Position(), c.Want) << "set " << c.Set;
  }
  bar->SetPosition(60);
  changes->Count = 0;
  bar->SetMax(30);
  EXPECT_EQ(bar->Position(), 30) << "the position follows a lower maximum";
  EXPECT_EQ(changes->Count, 1);
  Free(changes);
}

TEST_F(Controls, ProgressBarRepaintsOnlyWholeSteps) {
  auto* bar = Place<TQzProgressBar>(80, 200, 465, 16);
  bar->SetMax(10000);
  auto* changes = Create<TChangeCount>();
  // Attached after SetMax, so the count covers only the four positions set below.
  bar->OnChange = Bind(changes, &TChangeCount::Change);
  // The step is the amount of progress worth one pixel: 10000 / 465 is 21.5, cut to 21.
  EXPECT_EQ(bar->Step(), 21);
  bar->SetPosition(10);
  EXPECT_EQ(bar->LastDrawn(), 0) << "10 of 10000 is not a visible step";
  bar->SetPosition(21);
  EXPECT_EQ(bar->LastDrawn(), 21);
  // 30 is only 9 past the last drawn 21, less than a step, so the position changes without a
  // repaint.
  bar->SetPosition(30);
  EXPECT_EQ(bar->LastDrawn(), 21);
  bar->SetPosition(10000);
  EXPECT_EQ(bar->LastDrawn(), 10000) << "the end always repaints";
  EXPECT_EQ(changes->Count, 4) << "every change is reported, painted or not";
  bar->SetMax(100);
  // 100 / 465 would be cut to 0, so the step is held at 1 or more.
  EXPECT_EQ(bar->Step(), 1);
  // 100 / 50 gives 2.
  bar->SetWidth(50);
  EXPECT_EQ(bar->Step(), 2) << "resizing recomputes the step";
  Free(changes);
}

TEST_F(Controls, ProgressBarFillsFromTheSkinStates) {
  auto* bar = Place<TQzProgressBar>(10, 10, 200, 16);
  TSkinItemPart* part = bar->SkinPart();
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(bar->Transparent()) << "the skin's alpha pictures make the bar transparent";
  TSkinItemState* empty = TSkinItemPart::GetPartState(part, 0);
  TSkinItemState* full = TSkinItemPart::GetPartState(part, 1);
  const RECT r{0, 0, 200, 16};
  // One sample from the middle of each state picture serves for all columns checked below, which
  // relies on the pictures having the same colour along the bar there.
  const uint32_t emptyPx = SkinPixel(empty, r, 200, 16, 100, 8);
  const uint32_t fullPx = SkinPixel(full, r, 200, 16, 100, 8);
  // If both states had the same colour here, the loop below could not tell filled from empty.
  ASSERT_NE(emptyPx, fullPx);
  // The fill ends at (Position - Min) / (Max - Min) of the width: for 50..150 and position 75 that
  // is 25 / 100 of 200 = 50. Positions outside the range are clamped first, so 250 fills all 200
  // pixels and -20 none.
  struct Case {
    int Min, Max, Position;
    int FilledUpTo;  // x of the last filled sample
  } const cases[] = {{0, 100, 50, 100}, {0, 100, 0, 0}, {0, 100, 100, 200}, {0, 100, 250, 200},
                     {50, 150, 75, 50}, {0, 100, -20, 0}};
  for (const Case& c : cases) {
    // A maximum not above the current minimum would become minimum + 1, so the minimum goes to 0
    // before the maximum is set and gets its real value afterwards. The position comes last, when
    // the range it is clamped to is final.
    bar->SetMin(0);
    bar->SetMax(c.Max);
    bar->SetMin(c.Min);
    bar->SetPosition(c.Position);
    TDib dib(200, 16);
    // With a DC in the first parameter, WM_PAINT draws into that DC instead of the window.
    bar->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dib.DC()), 0);
    // 95 and 105 lie close on both sides of the half-way mark at 100, and 20 and 60 on both sides
    // of the mark at 50.
    for (int x : {20, 60, 95, 105, 140, 180}) {
      const bool filled = x < c.FilledUpTo;
      EXPECT_EQ(dib.At(x, 8), filled ? fullPx : emptyPx)
          << "range " << c.Min << ".." << c.Max << " position " << c.Position << " x " << x;
    }
  }
}

TEST_F(Controls, ProgressBarWithoutItsSkinPartDrawsAPlainBar) {
  auto* bar = Create<TQzProgressBar>(Form);
  bar->SetParent(Form);
  bar->SetSkinName(L"NoSuchProgressItem");
  EXPECT_EQ(bar->SkinPart(), nullptr);
  EXPECT_TRUE(bar->IsSkinNameStored());
  // Half of the default range 0..100 puts the edge at x = 100, between the two samples.
  bar->SetPosition(50);
  TDib dib(200, 16);
  bar->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dib.DC()), 0);
  EXPECT_EQ(dib.At(50, 8), 0x0000FFu) << "blue up to the position";
  EXPECT_EQ(dib.At(150, 8), 0xFFFFFFu) << "white beyond it";
  bar->SetSkinName(L"ProgressBar");
  EXPECT_NE(bar->SkinPart(), nullptr);
  EXPECT_FALSE(bar->IsSkinNameStored());
}

// ---------------------------------------------------------------------------------------
// Group box.
int FontHeight(TFont* Font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font->Handle());
  SIZE s{};
  GetTextExtentPoint32W(dc, L"0", 1, &s);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return s.cy;
}

TEST_F(Controls, GroupBoxFrameLeavesAGapForTheCaption) {
  auto* box = Place<TQzGroupBox>(10, 10, 200, 120);
  EXPECT_EQ(box->Width(), 200);
  ASSERT_NE(box->SkinPart(), nullptr);
  TSkinItemState* s = TSkinItemPart::GetPartState(box->SkinPart(), 0);
  box->SetCaption(L"Video");
  TDib dib(200, 120);
  box->PaintTo(dib.DC(), 0, 0);
  // The frame starts half a text line down, so its top edge runs through the middle of the
  // caption: a line height of 13 gives 6.
  const int top = FontHeight(box->Font()) / 2;
  const RECT body{0, top, 200, 120};
  // One point on each side of the frame; the one on the top edge, at x = 150, is well to the right
  // of the short caption.
  for (TPoint p : {TPoint{0, 60}, TPoint{199, 60}, TPoint{100, 119}, TPoint{150, top}})
    EXPECT_EQ(dib.At(p.x, p.y), SkinPixel(s, body, 200, 120, p.x, p.y)) << p.x << "," << p.y;
  EXPECT_NE(dib.At(7, top), SkinPixel(s, body, 200, 120, 7, top)) << "the frame stops before the caption";

  SysLocale.MiddleEast = true;  // right-to-left reading needs a right-to-left locale
  box->SetBiDiMode(bdRightToLeft);
  TDib rtl(200, 120);
  box->PaintTo(rtl.DC(), 0, 0);
  EXPECT_EQ(rtl.At(7, top), SkinPixel(s, body, 200, 120, 7, top)) << "right to left the gap moves right";
  // 193 is 200 - 7, the mirrored place of the sample used for left to right.
  EXPECT_NE(rtl.At(193, top), SkinPixel(s, body, 200, 120, 193, top));
  box->SetBiDiMode(bdLeftToRight);
  // SysLocale is global, so it is put back for the tests that follow.
  SysLocale.MiddleEast = false;

  box->SetCaption(L"");
  TDib empty(200, 120);
  box->PaintTo(empty.DC(), 0, 0);
  const RECT whole{0, 0, 200, 120};
  EXPECT_EQ(empty.At(100, 0), SkinPixel(s, whole, 200, 120, 100, 0))
      << "no caption: the frame starts at the top";
  EXPECT_EQ(empty.At(7, 0), SkinPixel(s, whole, 200, 120, 7, 0));
}

TEST_F(Controls, GroupBoxWithoutASkinPartDrawsTheClassicFrame) {
  auto* box = Place<TQzGroupBox>(10, 10, 200, 120);
  box->SetSkinName(L"NoSuchGroupItem(2)");
  EXPECT_EQ(box->SkinName(), L"NoSuchGroupItem(2)");
  EXPECT_EQ(box->SkinPart(), nullptr);
  box->SetCaption(L"");
  // Without Ctl3D the frame is a single line in the window frame colour; with it there are two
  // lines side by side, shadow outside and highlight one pixel further in.
  box->SetCtl3D(false);
  TDib flat(200, 120);
  box->PaintTo(flat.DC(), 0, 0);
  EXPECT_EQ(flat.At(0, 60), PixelOf(clWindowFrame));
  box->SetCtl3D(true);
  TDib etched(200, 120);
  box->PaintTo(etched.DC(), 0, 0);
  EXPECT_EQ(etched.At(0, 60), PixelOf(clBtnShadow));
  EXPECT_EQ(etched.At(1, 60), PixelOf(clBtnHighlight));
}

TEST_F(Controls, ATransparentGroupBoxShowsItsParentBehindIt) {
  auto* box = Place<TQzGroupBox>(30, 20, 200, 120);
  box->SetCaption(L"Audio");
  Form->HandleNeeded();
  TRect fc = Form->ClientRect();
  TDib parent(fc.right, fc.bottom);
  // The form paints its background and then itself into a picture of its whole client area, which
  // serves as the reference for what must show through the box.
  Form->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(parent.DC()), reinterpret_cast<LPARAM>(parent.DC()));
  Form->Perform(WM_PAINT, reinterpret_cast<WPARAM>(parent.DC()), 0);
  box->SetTransparent(true);
  TDib clear(200, 120);
  box->PaintTo(clear.DC(), 0, 0);
  // The box stands at (30, 20), so its point (100, 60) is the form's point (130, 80).
  EXPECT_EQ(clear.At(100, 60), parent.At(130, 80));
  box->SetTransparent(false);
  box->SetColor(TColor(0x00FF00));
  TDib solid(200, 120);
  box->PaintTo(solid.DC(), 0, 0);
  EXPECT_EQ(solid.At(100, 60), 0x00FF00u) << "opaque: the box's own colour";
}

TEST_F(Controls, GroupBoxClientAreaAndAccelerator) {
  auto* box = Place<TQzGroupBox>(10, 10, 200, 120);
  box->SetCaption(L"&Audio");
  box->HandleNeeded();
  TRect r = box->ClientRect();
  box->AdjustClientRect(r);
  // The top inset is the height of the caption line plus the two frame pixels, while the left side
  // has the frame alone.
  EXPECT_EQ(r.top, FontHeight(box->Font()) + 2) << "below the caption, inside a two-pixel Ctl3D frame";
  EXPECT_EQ(r.left, 2);
  auto* edit = Create<TQzMemo>(Form);
  edit->SetParent(box);
  // Sent straight to the box in place of a key press; 'A' matches the letter marked by & in
  // "&Audio".
  box->Perform(CM_DIALOGCHAR, 'A', 0);
  // Messages are pumped while waiting, so the focus may also arrive a little later.
  EXPECT_TRUE(PumpUntil([&] { return edit->Focused(); })) << "the accelerator selects the first child";
}

// ---------------------------------------------------------------------------------------
// Memo.
TEST_F(Controls, MemoHoldsLinesReadOnlyAndClearsOnlyWithAWindow) {
  auto* memo = Create<TQzMemo>(Form);
  memo->Clear();  // no window yet: nothing
  memo->SetParent(Form);
  memo->SetBounds(10, 10, 300, 120);
  memo->SetReadOnly(true);
  memo->SetColor(TColor(2299664));
  // Read-only stops the user's typing but not the program, which can still add and clear lines.
  memo->Lines()->Add(L"first problem");
  memo->Lines()->Add(L"second problem");
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->Lines()->Strings(1), L"second problem");
  EXPECT_TRUE(GetWindowLongW(memo->Handle(), GWL_STYLE) & ES_READONLY);
  SendMessageW(memo->Handle(), WM_CHAR, 'x', 1);
  EXPECT_EQ(memo->Lines()->Strings(0), L"first problem") << "typing does not change a read-only memo";

  TDib dib(300, 120);
  memo->PaintTo(dib.DC(), 0, 0);
  // The point lies near the lower right corner, clear of the two short lines of text at the top.
  EXPECT_EQ(dib.At(290, 110), PixelOf(TColor(2299664))) << "the background is the memo's colour";
  memo->Clear();
  EXPECT_EQ(memo->Lines()->Count(), 0);
}

TEST_F(Controls, MemoFlatBorderInBorderColor) {
  auto* memo = Place<TQzMemo>(10, 10, 200, 100);
  memo->SetColor(clWhite);
  memo->SetCtl3D(false);
  memo->SetBorderColor(TColor(0x0000FF));
  TDib dib(200, 100);
  memo->PaintTo(dib.DC(), 0, 0);
  // The flat border is drawn on the outermost pixels of the client area, so the right and bottom
  // samples use its size less one.
  TRect c = memo->ClientRect();
  for (TPoint p : {TPoint{0, 40}, TPoint{c.right - 1, 40}, TPoint{50, 0}, TPoint{50, c.bottom - 1}})
    EXPECT_EQ(dib.At(p.x, p.y), 0xFF0000u) << p.x << "," << p.y;
  EXPECT_EQ(dib.At(1, 40), 0xFFFFFFu) << "one pixel wide";

  memo->SetCtl3D(true);
  TDib sunken(200, 100);
  memo->PaintTo(sunken.DC(), 0, 0);
  EXPECT_NE(sunken.At(0, 40), 0xFF0000u) << "with Ctl3D the memo keeps the system's look";
}

TEST_F(Controls, MemoPrintedWithItsFrameDrawsTheBorderInBorderColor) {
  auto* memo = Place<TQzMemo>(10, 10, 200, 100);
  memo->SetCtl3D(false);
  memo->SetBorderColor(TColor(0x00FF00));
  // PRF_NONCLIENT draws from the corner of the whole window, so the picture takes the window's
  // size and not the client's.
  RECT wr;
  GetWindowRect(memo->Handle(), &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  TDib dib(w, h);
  SendMessageW(memo->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dib.DC()), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  // The edit's own flat border (window frame colour) is drawn over in BorderColor.
  EXPECT_EQ(dib.At(0, h / 2), 0x00FF00u);
  EXPECT_EQ(dib.At(w / 2, h - 1), 0x00FF00u);
}

TEST_F(Controls, MemoScrollBarsAreSkinned) {
  auto* memo = Place<TQzMemo>(10, 10, 220, 100);
  memo->SetScrollBars(ssVertical);
  // Forty lines are far more than 100 pixels can show, so the vertical bar has something to scroll
  // and its thumb can move.
  for (int i = 0; i < 40; ++i) memo->Lines()->Add(L"line " + std::to_wstring(i));
  Pump();
  TNCScrollBar* bar = memo->ScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->Active()) << "the skin has a scroll-bar item";
  EXPECT_EQ(bar->Window(), memo->Handle());
  // 1 is SB_VERT, the vertical bar.
  TRect vert = bar->BarRect(1);
  ASSERT_GT(vert.bottom - vert.top, 0);

  // The bar as painted in the window against the skin's track state.
  RECT wr;
  GetWindowRect(memo->Handle(), &wr);
  TDib dib(wr.right - wr.left, wr.bottom - wr.top);
  // Printed before the scrolling, while the thumb is still at the top, so the point sampled later
  // near the lower end shows the track.
  SendMessageW(memo->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dib.DC()), PRF_NONCLIENT | PRF_CLIENT);
  SendMessageW(memo->Handle(), EM_LINESCROLL, 0, 30);
  Pump();
  const int thumbAt = bar->ThumbPos(1);
  EXPECT_GT(thumbAt, 0) << "scrolling moves the thumb";
  // A skinned bar is drawn in the skin's colours, not the system's scroll-bar colour.
  const int x = (vert.left + vert.right) / 2;
  // Two pixels above the lower arrow button, at the very end of the track.
  const int y = vert.bottom - bar->ArrowLength(1) - 2;
  EXPECT_NE(dib.At(x, y), PixelOf(clScrollBar));

  // Created without an owner, so the test frees it; the memo has only taken over its settings.
  auto* other = Create<TNCScrollBar>(nullptr, SkinScrollPainter());
  other->SetSkinName(L"NoSuchScrollItem");
  memo->SetScrollBar(other);
  EXPECT_EQ(memo->ScrollBar()->SkinName(), L"NoSuchScrollItem");
  EXPECT_EQ(memo->ScrollBar(), bar) << "the settings are copied; the memo keeps its own object";
  Free(other);
}

// ---------------------------------------------------------------------------------------
// Tool bar and cursors.
TEST_F(Controls, ToolBarTransparencyAndDoubleBuffering) {
  auto* bar = Place<TQzToolBar>(1, 0, 168, 29);
  bar->SetShowCaptions(true);
  bar->SetButtonHeight(21);
  bar->SetButtonWidth(45);
  for (const wchar_t* c : {L"File", L"Edit"}) {
    auto* b = Create<TToolButton>(Form);
    b->SetCaption(c);
    b->SetParent(bar);
  }
  bar->HandleNeeded();
  EXPECT_EQ(bar->ButtonCount(), 2);
  // The extended style is a property of the tool bar's window and is set by message, so a window
  // created anew starts without it.
  LRESULT ex = SendMessageW(bar->Handle(), TB_GETEXTENDEDSTYLE, 0, 0);
  EXPECT_TRUE(ex & TBSTYLE_EX_DOUBLEBUFFER);
  EXPECT_FALSE(bar->ParentBackground());
  bar->SetTransparent(true);
  EXPECT_TRUE(GetWindowLongW(bar->Handle(), GWL_STYLE) & TBSTYLE_TRANSPARENT);
  EXPECT_TRUE(bar->ParentBackground()) << "the transparent style shows the parent";
  EXPECT_TRUE(SendMessageW(bar->Handle(), TB_GETEXTENDEDSTYLE, 0, 0) & TBSTYLE_EX_DOUBLEBUFFER)
      << "a new window gets the double buffer again";
}

TEST(Cursors, TheFiveCursorsComeFromTheProgramsResources) {
  // Copies the five numbers, because the shut-down below sets the variables themselves back to
  // crDefault and the old places must still be looked up afterwards.
  const TCursor all[] = {crDragMultiIcon, crAutoScrollUp, crAutoScrollDown, crAutoScrollLeft, crAutoScrollRight};
  const HCURSOR def = GetCursorHandle(crDefault);
  std::vector<HCURSOR> handles;
  for (TCursor c : all) {
    EXPECT_NE(c, crDefault);
    HCURSOR h = GetCursorHandle(c);
    EXPECT_NE(h, def) << "cursor " << c << " is registered";
    // Two cursors sharing a handle would mean that one resource had been loaded for both.
    for (HCURSOR seen : handles) EXPECT_NE(h, seen);
    handles.push_back(h);
  }
  for (size_t i = 1; i < std::size(all); ++i) EXPECT_NE(all[i], all[i - 1]) << "each has its own place";

  // Shut-down clears the places and releases the handles; a second start-up takes free
  // places again.
  QzComCtrlsFinalization();
  // A number with no cursor registered gives the default handle, which shows that the place was
  // cleared.
  for (TCursor c : all) EXPECT_EQ(GetCursorHandle(c), def) << "place " << c << " is free again";
  EXPECT_EQ(crDragMultiIcon, crDefault);
  QzComCtrlsFinalization();  // twice: nothing is released twice
  // Also leaves the cursors registered for tests that run later in the same program.
  QzComCtrlsInitialization();
  EXPECT_EQ(crDragMultiIcon, all[0]) << "the first free place again";
  EXPECT_NE(GetCursorHandle(crAutoScrollRight), def);
}

}  // namespace
