// Skinned non-client scroll bars on real windows, with the system theme on and off: the
// bars drawn by the skin follow SetScrollInfo (also when the program asks the system to
// redraw), answer the mouse with hot and pressed states, send the scroll messages the
// system would, drag the thumb in their own loop and end it as they should.
#include <gtest/gtest.h>

#include <windows.h>
#include <uxtheme.h>

#include <vector>

#include "QzApiHook.h"
#include "QzNCScrlbr.h"
#include "hooks_support.h"
#include "rw_dib.h"

namespace {

// Written as 0xRRGGBB. Each part and state has its own colour, so one pixel read back tells which
// part was painted there and in which state.
constexpr uint32_t kTrack = 0xFF00FF, kArrow = 0x0000FF, kArrowHot = 0x00FFFF, kArrowDown = 0xFFFF00,
                   kThumb = 0x00C000, kThumbHot = 0x80FF80, kDisabled = 0x808080, kGrip = 0xC06000;

// COLORREF keeps red in the low byte, the reverse of the constants above: kGrip 0xC06000 splits
// into C0, 60 and 00 and becomes 0x0060C0.
COLORREF Ref(uint32_t Rgb) { return RGB((Rgb >> 16) & 0xFF, (Rgb >> 8) & 0xFF, Rgb & 0xFF); }

// Solid colours per part and state.
class TTestPainter : public TNCScrollPainter {
public:
  // Grows with each part filled. A test compares it before and after a call to prove that the call
  // itself painted.
  int Draws = 0;
  bool HasItem(const UnicodeString&) override { return true; }
  bool DrawPart(HDC DC, const UnicodeString& Name, int PartId, const TRect& R, const TNCPartState& S, bool Centered) override {
    // Leaves before the counter, so a declined glyph neither counts as a draw nor covers the
    // part's centre, where the tests read their pixels.
    if (Centered) return false;  // no glyphs
    ++Draws;
    uint32_t c;
    // The size box is told by name, so it comes before the tests on PartId. For what is left,
    // disabled wins over pressed and pressed over hot; a thumb shows only hot or normal.
    if (Name == L"SizeGrid") c = kGrip;
    else if (PartId == sbpVertTrack || PartId == sbpHorzTrack) c = kTrack;
    else if (PartId == sbpVertThumb || PartId == sbpHorzThumb) c = S.Hot ? kThumbHot : kThumb;
    else if (!S.Enabled) c = kDisabled;
    else c = S.Down ? kArrowDown : S.Hot ? kArrowHot : kArrow;
    HBRUSH b = CreateSolidBrush(Ref(c));
    RECT r = R;
    FillRect(DC, &r, b);
    DeleteObject(b);
    return true;
  }
};

// Codes and Positions grow together, one entry per logged WM_VSCROLL, so equal indexes belong to
// one message. TrackPosSeen gets an entry for SB_THUMBTRACK only and has its own indexes.
struct TScrollLog {
  std::vector<int> Codes;
  std::vector<int> Positions;
  std::vector<int> TrackPosSeen;
};
// Set only while a ScrollBarTest runs. When it is null the window procedure logs nothing and
// leaves WM_VSCROLL to DefWindowProcW, as for the windows of the plain tests further down.
TScrollLog* gLog = nullptr;

// Plays the program's side of scrolling: it logs each vertical scroll message, then moves the
// position for a line down or a dropped thumb. SB_THUMBTRACK is logged but not applied, so during
// a drag nPos stays where it was and only nTrackPos tells the dragged place.
LRESULT CALLBACK TestWndProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  if (M == WM_VSCROLL && gLog) {
    int code = LOWORD(Wp);
    gLog->Codes.push_back(code);
    // The message carries the position in 16 bits; the cast to short brings back the sign of a
    // negative one.
    gLog->Positions.push_back(short(HIWORD(Wp)));
    SCROLLINFO si{sizeof si, SIF_ALL};
    GetScrollInfo(W, SB_VERT, &si);
    if (code == SB_THUMBTRACK) gLog->TrackPosSeen.push_back(si.nTrackPos);
    // si was read before the change, so each message moves one step on from the current position:
    // two of them take 0 to 2.
    if (code == SB_LINEDOWN) SetScrollPos(W, SB_VERT, si.nPos + 1, TRUE);
    if (code == SB_THUMBPOSITION) SetScrollPos(W, SB_VERT, short(HIWORD(Wp)), TRUE);
    return 0;
  }
  return DefWindowProcW(W, M, Wp, Lp);
}

// Can be called before every test: a class that is already registered is left as it is.
void RegisterTestClass() { RegisterScrollTestClass(L"QzScrollTest", &TestWndProc); }

using TDib = TTestDib;

// The window's pixel at (X, Y) from its top-left corner, frame included, as the screen shows it.
uint32_t WindowPixel(HWND W, int X, int Y) {
  // Copies the whole window through its window DC, whose origin is the frame's corner and not the
  // client area's. The window must be visible and uncovered, as the pixels come from the screen.
  RECT wr;
  GetWindowRect(W, &wr);
  TDib dib(wr.right - wr.left, wr.bottom - wr.top);
  HDC dc = GetWindowDC(W);
  BitBlt(dib.DC(), 0, 0, wr.right - wr.left, wr.bottom - wr.top, dc, 0, 0, SRCCOPY);
  ReleaseDC(W, dc);
  return dib.At(X, Y);
}

// One window of 220 x 240 with both bars at 0..99, page 10, position 0, skinned by a bar that
// paints with Painter. Each test gets a fresh window, bar and log, and runs once per theme
// setting.
class ScrollBarTest : public ThemedScrollTest {
protected:
  void SetUp() override {
    // The theme is switched before the window exists, so the window is created and first painted
    // under the setting being tested.
    ThemedScrollTest::SetUp();
    RegisterTestClass();
    Wnd = ScrollTestWindow(L"QzScrollTest", RECT{850, 500, 1070, 740}, 10, 0);
    ASSERT_NE(Wnd, nullptr);
    Bar = Create<TNCScrollBar>(nullptr, &Painter);
    Bar->HookWindow(Wnd, true);
    ASSERT_TRUE(ScrollHooksInstalled());
    // Makes the window work out its frame again with the bar hooked; the redraw after it paints
    // the frame at once, so a test can read pixels straight away.
    SetWindowPos(Wnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RedrawWindow(Wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    // Logging starts only now, so scroll messages sent while the window was being built stay out
    // of the test's log.
    gLog = &Log;
    Pump();
  }
  void TearDown() override {
    // Log is a member of the fixture, so the window procedure must lose its pointer before the
    // window goes. The bar is freed while the window it hooks still exists.
    gLog = nullptr;
    Free(Bar);
    DestroyWindow(Wnd);
    ThemedScrollTest::TearDown();
  }
  // Empties the thread's queue and returns without waiting. It would swallow a WM_QUIT as well, so
  // a test that posts one must do so after SetUp.
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // The vertical bar's pixel at offset Y from its top, as the screen shows it.
  uint32_t ScreenAt(int X, int Y) { return WindowPixel(Wnd, X, Y); }
  uint32_t VertAt(int Y) {
    // BarRect answers in window coordinates, frame included, which is what WindowPixel takes. The
    // middle of the bar's width keeps clear of its side edges.
    TRect v = Bar->BarRect(1);
    return ScreenAt((v.left + v.right) / 2, v.top + Y);
  }
  // Screen point of a place on the vertical bar.
  LPARAM VertScreenPoint(int Y) {
    RECT wr;
    GetWindowRect(Wnd, &wr);
    TRect v = Bar->BarRect(1);
    // Non-client mouse messages carry screen coordinates, so the window's corner is added to the
    // bar's place.
    return MAKELPARAM(wr.left + (v.left + v.right) / 2, wr.top + v.top + Y);
  }
  int VertLength() {
    TRect v = Bar->BarRect(1);
    return v.bottom - v.top;
  }
  void SetVert(int Pos, BOOL Redraw) {
    // SIF_POS alone changes the position; the zeros for range and page are ignored.
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, Pos, 0};
    SetScrollInfo(Wnd, SB_VERT, &si, Redraw);
  }

  HWND Wnd = nullptr;
  TTestPainter Painter;
  TNCScrollBar* Bar = nullptr;
  TScrollLog Log;
};

TEST_P(ScrollBarTest, GeometryFollowsTheWindowAndTheSystemHitTest) {
  TRect h, v, g;
  TNCScrollBar::GetScrollBarRects(Wnd, h, v, g);
  RECT c;
  GetClientRect(Wnd, &c);
  int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  EXPECT_EQ(v.right - v.left, cx);
  // The client area already leaves out the frame and the other bar, so its height is exactly the
  // vertical bar's length, and its width the horizontal one's.
  EXPECT_EQ(v.bottom - v.top, c.bottom);
  EXPECT_EQ(h.bottom - h.top, cy);
  EXPECT_EQ(h.right - h.left, c.right);
  EXPECT_EQ(g.left, v.left);
  EXPECT_EQ(g.top, h.top);
  LPARAM p = VertScreenPoint(VertLength() / 2);
  EXPECT_EQ(SendMessageW(Wnd, WM_NCHITTEST, 0, p), HTVSCROLL);
  // Codes along the bar: arrow, page, thumb, page, arrow.
  Bar->UpdateGeometry();
  // PosToScrollCode works on the bar's kept geometry and scroll values, so both are refreshed
  // before asking.
  Bar->UpdateScrollInfo(1);
  // At position 0 the thumb starts right behind the up arrow: a + 1 is on the thumb, and L - a -
  // 2, just before the down arrow, is in the page area below it. An offset past the end gives -1.
  int a = Bar->ArrowLength(1), L = VertLength();
  EXPECT_EQ(Bar->PosToScrollCode(1, 1), SB_LINEUP);
  EXPECT_EQ(Bar->PosToScrollCode(a + 1, 1), SB_THUMBTRACK);
  EXPECT_EQ(Bar->PosToScrollCode(L - a - 2, 1), SB_PAGEDOWN);
  EXPECT_EQ(Bar->PosToScrollCode(L - 1, 1), SB_LINEDOWN);
  EXPECT_EQ(Bar->PosToScrollCode(L + 5, 1), -1);
}

TEST_P(ScrollBarTest, SkinFollowsSetScrollInfoWithoutTheSystemBar) {
  int a = Bar->ArrowLength(1), L = VertLength();
  EXPECT_EQ(VertAt(2), kArrow);
  EXPECT_EQ(VertAt(a + 2), kThumb);
  EXPECT_EQ(VertAt(L - a - 3), kTrack);
  EXPECT_EQ(ScreenAt(Bar->GripRect().left + 2, Bar->GripRect().top + 2), kGrip);
  int draws = Painter.Draws;
  // 90 is the last position the range allows: 99 - 10 + 1. The thumb therefore moves to the far
  // end, and the two places checked before swap their colours.
  SetVert(90, TRUE);  // the program asks the system to redraw: the skin does it once
  // No message is pumped in between, so the drawing must have happened inside SetScrollInfo.
  EXPECT_GT(Painter.Draws, draws);
  EXPECT_EQ(VertAt(a + 2), kTrack);
  EXPECT_EQ(VertAt(L - a - 3), kThumb);
  SetScrollPos(Wnd, SB_VERT, 0, TRUE);
  EXPECT_EQ(VertAt(a + 2), kThumb);
  // A full repaint of the frame still shows the skin (the system painter is clipped out).
  RedrawWindow(Wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(VertAt(a + 2), kThumb);
  EXPECT_EQ(VertAt(L - a - 3), kTrack);
  // The whole range in one page (the bar kept): no thumb, arrows disabled.
  SCROLLINFO si{sizeof si, SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, 100, 0, 0};
  // A page of 100 covers all of 0..99 and leaves 99 - 100 + 1 = 0 as the only position. Without
  // SIF_DISABLENOSCROLL the system would hide the bar instead of disabling it, and there would be
  // nothing to read.
  SetScrollInfo(Wnd, SB_VERT, &si, TRUE);
  EXPECT_EQ(VertAt(2), kDisabled);
  EXPECT_EQ(VertAt(a + 2), kTrack);
}

TEST_P(ScrollBarTest, PrintDrawsTheSkinIntoTheGivenDC) {
  RECT wr;
  GetWindowRect(Wnd, &wr);
  TDib dib(wr.right - wr.left, wr.bottom - wr.top);
  SendMessageW(Wnd, WM_PRINT, reinterpret_cast<WPARAM>(dib.DC()), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  TRect v = Bar->BarRect(1);
  EXPECT_EQ(dib.At((v.left + v.right) / 2, v.top + Bar->ArrowLength(1) + 2), kThumb);
  // Disabled: the window keeps the system's bar.
  Bar->SetEnabled(false);
  EXPECT_FALSE(Bar->Active());
  // A second bitmap, so that the thumb printed into the first cannot be mistaken for a new one.
  TDib plain(wr.right - wr.left, wr.bottom - wr.top);
  SendMessageW(Wnd, WM_PRINT, reinterpret_cast<WPARAM>(plain.DC()), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  // Checks only that the skin's colour is gone, since the system's own colour here depends on the
  // theme.
  EXPECT_NE(plain.At((v.left + v.right) / 2, v.top + Bar->ArrowLength(1) + 2), kThumb);
}

TEST_P(ScrollBarTest, HoverAndLeaveFollowTheMouse) {
  int L = VertLength();
  // The message is sent directly with its hit code and point, so the test does not depend on real
  // mouse input.
  SendMessageW(Wnd, WM_NCMOUSEMOVE, HTVSCROLL, VertScreenPoint(L - 3));
  EXPECT_EQ(Bar->HotElement(), seDownArrow);
  EXPECT_EQ(VertAt(L - 3), kArrowHot);
  SendMessageW(Wnd, WM_NCMOUSEMOVE, HTVSCROLL, VertScreenPoint(Bar->ArrowLength(1) + 2));
  EXPECT_EQ(Bar->HotElement(), seVertThumb);
  // Moving on to the thumb must also repaint the arrow that was hot before.
  EXPECT_EQ(VertAt(L - 3), kArrow);
  SetCursorPos(5, 5);  // away: the leave clears the hot element
  SendMessageW(Wnd, WM_NCMOUSELEAVE, 0, 0);
  EXPECT_EQ(Bar->HotElement(), seNone);
  EXPECT_EQ(VertAt(Bar->ArrowLength(1) + 2), kThumb);
}

TEST_P(ScrollBarTest, ArrowPressSendsLineStepsAndRepeats) {
  int L = VertLength();
  SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, VertScreenPoint(L - 3));
  // The first step is sent during the press itself, before any timer. Unlike a thumb drag, the
  // press returns at once and stays pending until the button goes up.
  ASSERT_EQ(Log.Codes, std::vector<int>{SB_LINEDOWN});
  EXPECT_EQ(Bar->PressedElement(), seDownArrow);
  EXPECT_EQ(VertAt(L - 3), kArrowDown);
  // Sent by hand, so the test need not wait for the delay.
  SendMessageW(Wnd, WM_TIMER, 0xFFFF, 0);  // the repeat timer
  EXPECT_EQ(Log.Codes, (std::vector<int>{SB_LINEDOWN, SB_LINEDOWN}));
  SCROLLINFO si{sizeof si, SIF_POS};
  GetScrollInfo(Wnd, SB_VERT, &si);
  // 0 plus two line steps, each applied by TestWndProc.
  EXPECT_EQ(si.nPos, 2);
  SendMessageW(Wnd, WM_NCLBUTTONUP, HTVSCROLL, VertScreenPoint(L - 3));
  EXPECT_EQ(Bar->PressedElement(), seNone);
  EXPECT_EQ(VertAt(L - 3), kArrow);
}

TEST_P(ScrollBarTest, OwnThumbDragReportsTrackPositionAndEnds) {
  int a = Bar->ArrowLength(1);
  LPARAM press = VertScreenPoint(a + 2);
  // The casts to short keep screen coordinates signed, as they can be negative left of or above
  // the main monitor. The drag ends 60 pixels below the press.
  POINT client{short(LOWORD(press)), short(HIWORD(press)) + 60};
  ScreenToClient(Wnd, &client);
  // The move and the release are queued before the press, because the press does not return until
  // the drag's own loop has ended. Queued later, they would never reach it. They carry client
  // coordinates, the press screen ones.
  PostMessageW(Wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x, client.y));
  PostMessageW(Wnd, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, press);
  // At least a track, a final position and an end, in that order.
  ASSERT_GE(Log.Codes.size(), 3u);
  EXPECT_EQ(Log.Codes.front(), SB_THUMBTRACK);
  int pos = Log.Positions.front();
  EXPECT_GT(pos, 0);
  ASSERT_FALSE(Log.TrackPosSeen.empty());
  EXPECT_EQ(Log.TrackPosSeen.front(), pos);  // GetScrollInfo answers the dragged place
  EXPECT_EQ(Log.Codes[Log.Codes.size() - 2], SB_THUMBPOSITION);
  // The button is released where the mouse last moved, so the final position equals the first one
  // tracked.
  EXPECT_EQ(Log.Positions[Log.Positions.size() - 2], pos);
  EXPECT_EQ(Log.Codes.back(), SB_ENDSCROLL);
  EXPECT_FALSE(Bar->Tracking());
  // A capture left behind would keep sending mouse input to this window.
  EXPECT_NE(GetCapture(), Wnd);
}

TEST_P(ScrollBarTest, ThumbDragEndsOnQuitAndPostsItAgain) {
  // Queued before the press, so the drag's loop meets it. The loop must stop and post it again, or
  // the program's main loop would never learn that it should quit.
  PostQuitMessage(7);
  SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, VertScreenPoint(Bar->ArrowLength(1) + 2));
  ASSERT_GE(Log.Codes.size(), 2u);
  EXPECT_EQ(Log.Codes.back(), SB_ENDSCROLL);
  EXPECT_FALSE(Bar->Tracking());
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  // The exit code has to survive being posted again.
  EXPECT_EQ(m.wParam, 7u);
  // A cancel ends it too.
  Log.Codes.clear();
  PostMessageW(Wnd, WM_CANCELMODE, 0, 0);
  SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, VertScreenPoint(Bar->ArrowLength(1) + 2));
  ASSERT_FALSE(Log.Codes.empty());
  EXPECT_EQ(Log.Codes.back(), SB_ENDSCROLL);
}

TEST_P(ScrollBarTest, SystemEditScrollingItselfKeepsTheSkin) {
  // The system's own edit control (no version 6 manifest here) scrolls through win32u.
  HWND edit = CreateWindowExW(WS_EX_TOPMOST, L"EDIT", L"", WS_POPUP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL,
                              1075, 500, 200, 150, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  std::wstring text;
  // Sixty lines are far more than the 150-pixel window shows, so the edit has something to scroll.
  for (int i = 0; i < 60; ++i) text += L"line " + std::to_wstring(i) + L"\r\n";
  SetWindowTextW(edit, text.c_str());
  ShowWindow(edit, SW_SHOWNOACTIVATE);
  UpdateWindow(edit);
  TNCScrollBar* bar = Create<TNCScrollBar>(nullptr, &Painter);
  bar->HookWindow(edit, true);
  RedrawWindow(edit, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  auto at = [&](int Y) {
    TRect v = bar->BarRect(1);
    return WindowPixel(edit, (v.left + v.right) / 2, v.top + Y);
  };
  EXPECT_EQ(at(2), kArrow);
  SendMessageW(edit, EM_LINESCROLL, 0, 20);
  EXPECT_EQ(at(2), kArrow);  // never the system's bar
  SCROLLINFO si{sizeof si, SIF_POS};
  GetScrollInfo(edit, SB_VERT, &si);
  EXPECT_GT(si.nPos, 0);
  // The edit moved its position by itself, so the bar's values are read afresh before ThumbPos is
  // used.
  bar->UpdateScrollInfo(1);
  // ThumbPos counts from the end of the up arrow, hence the arrow's length is added to it.
  EXPECT_EQ(at(bar->ArrowLength(1) + bar->ThumbPos(1) + 2), kThumb);
  Free(bar);
  DestroyWindow(edit);
}

// Around the skinned bars the frame looks as the system draws it: the frame of a twin window
// without the skin, pixel for pixel, for a thin border, none, and a sunken edge.
TEST_P(ScrollBarTest, TheFrameAroundTheBarsIsTheSystemsOwn) {
  struct {
    DWORD Style, ExStyle;
  } const cases[] = {{WS_BORDER, 0}, {0, 0}, {WS_BORDER, WS_EX_CLIENTEDGE}, {0, WS_EX_STATICEDGE}};
  for (const auto& c : cases) {
    // Both windows come from the same call and differ only in X, so a differing frame pixel can
    // come only from the skin. The plain one covers 620 to 820 and the skinned one starts at 850,
    // so neither hides the other.
    auto make = [&](int X) {
      HWND w = CreateWindowExW(WS_EX_TOPMOST | c.ExStyle, L"QzScrollTest", L"",
                               WS_POPUP | WS_VSCROLL | WS_HSCROLL | c.Style, X, 250, 200, 160, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
      SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 0, 0};
      SetScrollInfo(w, SB_VERT, &si, FALSE);
      SetScrollInfo(w, SB_HORZ, &si, FALSE);
      ShowWindow(w, SW_SHOWNOACTIVATE);
      return w;
    };
    HWND skinned = make(850), plain = make(620);
    auto* bar = Create<TNCScrollBar>(nullptr, &Painter);
    bar->HookWindow(skinned, true);
    for (HWND w : {skinned, plain})
      RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    RECT wr, cr;
    GetWindowRect(skinned, &wr);
    GetClientRect(skinned, &cr);
    POINT origin{0, 0};
    ClientToScreen(skinned, &origin);
    // Moves the client rectangle from client to window coordinates, the ones used by the bitmaps
    // and the bar rectangles. With a one-pixel border it shifts by (1, 1).
    OffsetRect(&cr, origin.x - wr.left, origin.y - wr.top);
    const int cx = wr.right - wr.left, cy = wr.bottom - wr.top;
    TDib a(cx, cy), b(cx, cy);
    for (auto [w, d] : {std::pair{skinned, &a}, std::pair{plain, &b}}) {
      HDC dc = GetWindowDC(w);
      BitBlt(d->DC(), 0, 0, cx, cy, dc, 0, 0, SRCCOPY);
      ReleaseDC(w, dc);
    }
    int frame = 0, differ = 0;
    for (int y = 0; y < cy; ++y)
      for (int x = 0; x < cx; ++x) {
        POINT p{x, y};
        bool skin = PtInRect(&cr, p);
        for (const TRect& r : {bar->BarRect(0), bar->BarRect(1), bar->GripRect()})
          skin = skin || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
        // Pixels of the client area, the bars and the size box are left out; what remains is the
        // frame itself.
        if (skin) continue;
        ++frame;
        if (a.At(x, y) != b.At(x, y)) ++differ;
      }
    EXPECT_EQ(differ, 0) << "style " << std::hex << c.Style << " ex " << c.ExStyle << ", of " << std::dec
                         << frame;
    // Keeps the comparison from passing on nothing: a bordered case must have frame pixels to
    // compare, and the case without any border must have none.
    EXPECT_EQ(frame > 0, (c.Style | c.ExStyle) != 0);
    Free(bar);
    DestroyWindow(skinned);
    DestroyWindow(plain);
  }
}

// A skin without a size-box picture leaves the box in the button face colour.
TEST_P(ScrollBarTest, ASizeBoxWithoutItsPictureTakesTheButtonFace) {
  // Declines the size box and hands all other parts to the base painter, so the bar has to fill
  // the box itself.
  struct TNoGrip : TTestPainter {
    bool DrawPart(HDC DC, const UnicodeString& Name, int PartId, const TRect& R, const TNCPartState& S,
                  bool Centered) override {
      return Name != L"SizeGrid" && TTestPainter::DrawPart(DC, Name, PartId, R, S, Centered);
    }
  } painter;
  // The painter is given when a bar is created, so the fixture's bar is replaced; the old one goes
  // first so that the window is never hooked by two.
  Free(Bar);
  Bar = Create<TNCScrollBar>(nullptr, &painter);
  Bar->HookWindow(Wnd, true);
  RedrawWindow(Wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Turns a COLORREF round into 0xRRGGBB: 0x00C8D0D4 becomes 0xD4D0C8.
  const uint32_t rgb = uint32_t(GetRValue(face)) << 16 | uint32_t(GetGValue(face)) << 8 | GetBValue(face);
  EXPECT_EQ(ScreenAt(Bar->GripRect().left + 1, Bar->GripRect().top + 1), rgb);
  // painter is a local of this test, so its bar must not outlive it. TearDown then frees a bar
  // that uses the fixture's Painter.
  Free(Bar);
  Bar = Create<TNCScrollBar>(nullptr, &Painter);
  Bar->HookWindow(Wnd, true);
}

// Runs every test of the suite twice, with the name ending in Themed or Classic.
INSTANTIATE_TEST_SUITE_P(Theme, ScrollBarTest, ::testing::Values(true, false),
                         [](const auto& Info) { return Info.param ? "Themed" : "Classic"; });

TEST(ScrollHooks, RemovalRestoresTheFunctions) {
  // Earlier tests may have left the hooks in place; they go first, so that the bytes saved below
  // are the unhooked ones.
  RemoveScrollHooks();
  struct TFn {
    const wchar_t* Module;
    const char* Name;
  } const fns[] = {{L"user32.dll", "SetScrollInfo"},    {L"user32.dll", "SetScrollPos"},
                   {L"user32.dll", "SetScrollRange"},   {L"user32.dll", "GetScrollInfo"},
                   {L"user32.dll", "DispatchMessageW"}, {L"win32u.dll", "NtUserSetScrollInfo"}};
  std::vector<uint8_t*> code;
  std::vector<std::vector<uint8_t>> before;
  for (const TFn& f : fns) {
    auto* p = reinterpret_cast<uint8_t*>(GetProcAddress(GetModuleHandleW(f.Module), f.Name));
    ASSERT_NE(p, nullptr) << f.Name;
    code.push_back(p);
    before.emplace_back(p, p + 16);
  }
  for (int round = 0; round < 2; ++round) {  // the second time on the same blocks
    ASSERT_TRUE(InstallScrollHooks());
    // 0xE9 is the opcode of a relative jump. The indexes follow the order of fns: 0 is
    // SetScrollInfo in user32, 5 is NtUserSetScrollInfo in win32u.
    EXPECT_EQ(code[0][0], 0xE9);
    EXPECT_EQ(code[5][0], 0xE9);
    RemoveScrollHooks();
    // Compares 16 bytes, more than the five of the jump, so damage to the code behind it shows
    // too.
    for (size_t i = 0; i < code.size(); ++i)
      EXPECT_EQ(std::vector<uint8_t>(code[i], code[i] + 16), before[i]) << fns[i].Name;
  }
}

// A toolkit control with bars, hooked through its WindowProc.
class TBarsControl : public TCustomControl {
  RW_CLASS(TBarsControl, TCustomControl)
protected:
  void CreateParams(TCreateParams& Params) override {
    inherited::CreateParams(Params);
    // Replaces the inherited style instead of adding to it: a popup without a parent lets the
    // control have a window with no form around it. The inherited call comes first, or it would
    // overwrite these values.
    Params.Style = WS_POPUP | WS_VSCROLL | WS_BORDER;
    Params.WndParent = nullptr;
  }
};
}  // namespace
// Stands outside the unnamed namespace, which is closed just above and opened again below.
RW_REGISTER(TBarsControl) {}
namespace {

TEST(ScrollBarControl, HookedThroughWindowProcAndRestored) {
  TTestPainter painter;
  TBarsControl* c = Create<TBarsControl>(nullptr);
  c->SetBounds(100, 400, 150, 160);
  HWND w = c->Handle();
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 49, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, FALSE);
  // Kept to show both halves: hooking puts another procedure in its place, and freeing the bar
  // puts this one back.
  TWndMethod original = c->WindowProc();
  TNCScrollBar* bar = Create<TNCScrollBar>(c, &painter);
  bar->HookControl(c, true);
  EXPECT_FALSE(c->WindowProc() == original);
  RECT wr;
  GetWindowRect(w, &wr);
  TDib dib(wr.right - wr.left, wr.bottom - wr.top);
  SendMessageW(w, WM_PRINT, reinterpret_cast<WPARAM>(dib.DC()), PRF_NONCLIENT);
  TRect v = bar->BarRect(1);
  EXPECT_EQ(dib.At((v.left + v.right) / 2, v.top + 2), kArrow);
  EXPECT_EQ(dib.At((v.left + v.right) / 2, v.top + bar->ArrowLength(1) + 2), kThumb);
  // The repeat step through the control's own message path.
  SendMessageW(w, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(wr.left + (v.left + v.right) / 2, wr.top + v.bottom - 3));
  EXPECT_EQ(bar->PressedElement(), seDownArrow);
  SendMessageW(w, WM_NCLBUTTONUP, HTVSCROLL, 0);
  // The bar is freed by hand although c was given as its owner, because the control must still be
  // alive for the check that follows.
  Free(bar);
  EXPECT_TRUE(c->WindowProc() == original);
  Free(c);
  // A plain TEST has no suite tear-down from ThemedScrollTest, so it removes the process-wide
  // hooks itself.
  RemoveScrollHooks();
}

TEST(ScrollBarGrip, AddedGripShortensTheOnlyBarAndEscapeKeepsTheSize) {
  TTestPainter painter;
  RegisterTestClass();
  HWND w = CreateWindowExW(0, L"QzScrollTest", L"", WS_POPUP | WS_BORDER | WS_VSCROLL, 850, 760, 160, 180, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  TNCScrollBar* bar = Create<TNCScrollBar>(nullptr, &painter);
  // With only a vertical bar the system shows no size box; this asks the bar to make room for one
  // at its lower end.
  bar->SetAddSizeGrid(true);
  bar->HookWindow(w, true);
  bar->UpdateGeometry();
  TRect h, v, g;
  TNCScrollBar::GetScrollBarRects(w, h, v, g);
  EXPECT_TRUE(bar->GripShown());
  int cx = v.right - v.left;
  EXPECT_EQ(bar->GripRect().bottom - bar->GripRect().top, cx);  // square
  // GetScrollBarRects gives the system's full bar, while BarRect gives the skinned one, shorter by
  // the square grip.
  EXPECT_EQ(bar->BarRect(1).bottom, v.bottom - cx);
  // Drag the grip by (20, 10), then Escape: the size reached stays.
  RECT wr;
  GetWindowRect(w, &wr);
  POINT start{wr.left + bar->GripRect().left + 2, wr.top + bar->GripRect().top + 2};
  POINT to{start.x + 20, start.y + 10};
  ScreenToClient(w, &to);
  // Queued before the press for the same reason as in the thumb drag: the press returns only when
  // the sizing loop ends.
  PostMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 1);
  SendMessageW(w, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, MAKELPARAM(start.x, start.y));
  RECT after;
  GetWindowRect(w, &after);
  // The size grows by the distance moved, not to the mouse's place: 160 x 180 becomes 180 x 190,
  // although the grip was pressed 2 pixels inside its corner.
  EXPECT_EQ(after.right - after.left, (wr.right - wr.left) + 20);
  EXPECT_EQ(after.bottom - after.top, (wr.bottom - wr.top) + 10);
  EXPECT_NE(GetCapture(), w);
  Free(bar);
  DestroyWindow(w);
  RemoveScrollHooks();
}

}  // namespace
