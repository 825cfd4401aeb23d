// The scroll bars' default look comes from the global skin engine: with the shipped default
// skin the bars of a window show the skin's pictures (thumb, track, hot thumb), with the
// system theme on and off; a skin without the item leaves the system's bars, and without a
// skin engine the bars keep the plain look.
#include <gtest/gtest.h>

#include <windows.h>
#include <uxtheme.h>

#include <cstdlib>
#include <string>

#include "QzApiHook.h"
#include "QzNCScrlbr.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "hooks_support.h"
#include "rw_dib.h"
#include "rw_png.h"

namespace {

std::wstring WineDir(const char* EnvName) {
  const char* v = std::getenv(EnvName);
  std::wstring out = L"Z:";
  if (!v) return L".";
  for (const char* p = v; *p; ++p) out += (*p == '/') ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return out;
}

LRESULT CALLBACK PlainWndProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) { return DefWindowProcW(W, M, Wp, Lp); }

using TDib = TTestDib;

// The centre pixel of State drawn alone at W x H over black.
uint32_t StateCentre(TSkinItemState* State, int W, int H) {
  TDib dib(W, H);
  RECT r{0, 0, W, H};
  DrawSkinStateDC(State, dib.DC(), r);
  return dib.At(W / 2, H / 2);
}

}  // namespace

class SkinScrollBarTest : public ThemedScrollTest {
protected:
  void SetUp() override {
    ThemedScrollTest::SetUp();
    FSavedEngine = SkinEngine;
    Engine = Create<TQzSkinEngine>(static_cast<TComponent*>(nullptr));
    Engine->SetSkinFolder(WineDir("RW_BIN_DIR") + L"\\Skin\\Default");
    ASSERT_TRUE(Engine->LoadSkinFile(L"Controls.xml"));
    SkinEngine = Engine;
    RegisterScrollTestClass(L"QzSkinScrollTest", &PlainWndProc);
    Wnd = ScrollTestWindow(L"QzSkinScrollTest", RECT{600, 100, 800, 320}, 20, 30);
    ASSERT_NE(Wnd, nullptr);
  }
  void TearDown() override {
    if (Bar) Free(Bar);
    if (Wnd) DestroyWindow(Wnd);
    SkinEngine = FSavedEngine;
    FreeAndNil(Engine);
    ThemedScrollTest::TearDown();
  }
  // Hooks the window with the bars' default painter.
  void Hook(const wchar_t* SkinName = nullptr) {
    Bar = Create<TNCScrollBar>(nullptr, nullptr);
    if (SkinName) Bar->SetSkinName(SkinName);
    Bar->HookWindow(Wnd, true);
    SetWindowPos(Wnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  // The whole window printed into Dib.
  void Print(TDib& Dib) {
    SendMessageW(Wnd, WM_PRINT, reinterpret_cast<WPARAM>(Dib.DC()), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  }
  int Width() {
    RECT wr;
    GetWindowRect(Wnd, &wr);
    return wr.right - wr.left;
  }
  int Height() {
    RECT wr;
    GetWindowRect(Wnd, &wr);
    return wr.bottom - wr.top;
  }
  // Window points of the vertical bar: the thumb's centre and the track's middle below it.
  POINT ThumbCentre() {
    TRect v = Bar->BarRect(1);
    return POINT{(v.left + v.right) / 2, v.top + Bar->ArrowLength(1) + Bar->ThumbPos(1) + Bar->ThumbLength(1) / 2};
  }
  POINT TrackBelowThumb() {
    TRect v = Bar->BarRect(1);
    int below = v.top + Bar->ArrowLength(1) + Bar->ThumbPos(1) + Bar->ThumbLength(1);
    return POINT{(v.left + v.right) / 2, (below + v.bottom - Bar->ArrowLength(1)) / 2};
  }

  TQzSkinEngine* Engine = nullptr;
  TQzSkinEngine* FSavedEngine = nullptr;
  TNCScrollBar* Bar = nullptr;
  HWND Wnd = nullptr;
};

TEST_P(SkinScrollBarTest, BarsShowTheSkinsPictures) {
  Hook();
  ASSERT_TRUE(Bar->Active());
  TSkinItem* item = Engine->FindSkinItem(L"ScrollBar");
  ASSERT_NE(item, nullptr);
  TDib dib(Width(), Height());
  Print(dib);
  if (std::getenv("RW_SCROLLBAR_SHOT"))  // a picture to look at: RW_SCROLLBAR_SHOT=/path/prefix
    rwpng::Save(WineDir("RW_SCROLLBAR_SHOT") + (GetParam() ? L"_themed.png" : L"_classic.png"), dib.Bits(),
                Width(), Height());
  ASSERT_GT(Bar->ThumbLength(1), 12);
  TRect v = Bar->BarRect(1);
  const int w = v.right - v.left;
  const uint32_t thumb = StateCentre(TSkinItem::SelectState(item, sbpVertThumb, true, false, false), w,
                                     Bar->ThumbLength(1));
  const uint32_t track = StateCentre(TSkinItemPart::GetPartState(TSkinItem::GetPart(item, sbpVertTrack), 0), w, w);
  ASSERT_NE(thumb, track) << "the skin's thumb stands out from its track";
  POINT t = ThumbCentre(), k = TrackBelowThumb();
  EXPECT_EQ(dib.At(t.x, t.y), thumb);
  EXPECT_EQ(dib.At(k.x, k.y), track);
  for (int c : {COLOR_SCROLLBAR, COLOR_BTNFACE, COLOR_3DSHADOW}) {
    EXPECT_NE(dib.At(t.x, t.y), RgbOf(GetSysColor(c))) << "system colour " << c << " on the thumb";
    EXPECT_NE(dib.At(k.x, k.y), RgbOf(GetSysColor(c))) << "system colour " << c << " on the track";
  }
  // The horizontal bar too: its thumb's centre.
  TRect h = Bar->BarRect(0);
  const uint32_t hthumb = StateCentre(TSkinItem::SelectState(item, sbpHorzThumb, true, false, false),
                                      Bar->ThumbLength(0), h.bottom - h.top);
  EXPECT_EQ(dib.At(h.left + Bar->ArrowLength(0) + Bar->ThumbPos(0) + Bar->ThumbLength(0) / 2, (h.top + h.bottom) / 2),
            hthumb);

  // Hovering the thumb shows the skin's hot state.
  RECT wr;
  GetWindowRect(Wnd, &wr);
  SendMessageW(Wnd, WM_NCMOUSEMOVE, HTVSCROLL, MAKELPARAM(wr.left + t.x, wr.top + t.y));
  ASSERT_EQ(Bar->HotElement(), seVertThumb);
  const uint32_t hot = StateCentre(TSkinItem::SelectState(item, sbpVertThumb, true, true, false), w,
                                   Bar->ThumbLength(1));
  ASSERT_NE(hot, thumb) << "the skin's hot thumb differs from the normal one";
  TDib hovered(Width(), Height());
  Print(hovered);
  EXPECT_EQ(hovered.At(t.x, t.y), hot);
  SendMessageW(Wnd, WM_NCMOUSELEAVE, 0, 0);
}

TEST_P(SkinScrollBarTest, SkinWithoutTheItemLeavesTheSystemBars) {
  Hook(L"NoSuchScrollBar");
  EXPECT_FALSE(Bar->Active());
  Bar->SetSkinName(L"ScrollBar");
  EXPECT_TRUE(Bar->Active());
}

TEST_P(SkinScrollBarTest, WithoutASkinEngineTheBarsKeepThePlainLook) {
  SkinEngine = nullptr;
  Hook();
  ASSERT_TRUE(Bar->Active());
  TDib dib(Width(), Height());
  Print(dib);
  POINT k = TrackBelowThumb();
  EXPECT_EQ(dib.At(k.x, k.y), RgbOf(GetSysColor(COLOR_SCROLLBAR)));
}

INSTANTIATE_TEST_SUITE_P(Theme, SkinScrollBarTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Themed" : "Classic"; });
