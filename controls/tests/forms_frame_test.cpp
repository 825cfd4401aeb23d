// The owner-drawn frame: metrics from the skin, the client area they leave, hit testing at
// the frame's edges and the caption buttons' press and release.
#include "forms_support.h"

// Checks the skinned frame from three sides: the metrics and the client area they leave, the
// answers to hit tests and mouse messages, and the pixels painted. The fixture gives its tests a
// fresh visible form, and they change its metrics or buttons and then compare the result with
// values worked out from those same metrics. Non-client messages are sent straight to the window,
// so no real pointer is needed. The counter stands in as an event handler wherever a test must
// know how often something fired. The FrameMetrics tests make their own forms.
class TClickCounter : public TObject {
  RW_CLASS(TClickCounter, TObject)
  int Clicks = 0;
  void Click(TObject*) { ++Clicks; }
};
RW_REGISTER(TClickCounter) {}

namespace {

// The assertion in SetUp keeps a test body from running on a form whose skin item did not bind,
// where the metrics would mean nothing.
class SkinnedFrame : public ::testing::Test {
protected:
  void SetUp() override {
    F = ShowSkinForm(100, 100, 420, 300);
    ASSERT_TRUE(F->IsSkinned()) << "the default skin's SkinForm item binds";
  }
  void TearDown() override { Free(F); }
  // The client rectangle the metrics must leave, in window coordinates.
  TRect Expected() {
    // For a 420 x 300 form with left, right and bottom 5, top 4 and caption 26, this gives 5, 30,
    // 415, 295.
    TNCMetrics* n = F->NCMetrics();
    return TRect{n->Left(), n->Top() + n->CaptionHeight(), F->Width() - n->Right(), F->Height() - n->Bottom()};
  }
  TSkinForm* F = nullptr;
};

void ExpectRect(const TRect& A, const TRect& B) {
  EXPECT_EQ(A.left, B.left);
  EXPECT_EQ(A.top, B.top);
  EXPECT_EQ(A.right, B.right);
  EXPECT_EQ(A.bottom, B.bottom);
}

TEST_F(SkinnedFrame, MetricsComeFromTheSkinAndLeaveExactlyTheirClientArea) {
  TSkinItemPart* p0 = TSkinItem::GetPart(F->SkinItem(), 0);
  ASSERT_NE(p0, nullptr);
  TNCMetrics* n = F->NCMetrics();
  EXPECT_EQ(n->Left(), p0->Margins->Left);
  EXPECT_EQ(n->Right(), p0->Margins->Right);
  EXPECT_EQ(n->Bottom(), p0->Margins->Bottom);
  EXPECT_EQ(n->Top(), F->FrameMetrics()->Top());
  // The skin's top margin covers border and caption together, so the caption height is what
  // remains after the frame's top.
  EXPECT_EQ(n->Top() + n->CaptionHeight(), p0->Margins->Top);
  ExpectRect(F->ClientRectInWindow(), Expected());
}

TEST_F(SkinnedFrame, WiderAndNarrowerMetricsMoveTheClientEdges) {
  struct Case {
    int Left, Top, Caption, Right, Bottom;
  } cases[] = {{10, 6, 40, 12, 14}, {0, 0, 0, 0, 0}, {2, 0, 20, 3, 1}};
  for (const Case& c : cases) {
    TNCMetrics* n = F->NCMetrics();
    n->SetLeft(c.Left);
    n->SetTop(c.Top);
    n->SetCaptionHeight(c.Caption);
    n->SetRight(c.Right);
    n->SetBottom(c.Bottom);
    // Lets pending messages be handled before the client rectangle is read.
    Pump();
    SCOPED_TRACE(c.Left);
    ExpectRect(F->ClientRectInWindow(), Expected());
  }
}

TEST_F(SkinnedFrame, ACaptionChangeShowsTheNewTextAsAFullRepaintWould) {
  F->SetCaption(L"First");
  Pump();
  TTestDib before(F->Width(), F->Height());
  CaptureAsShown(F->Handle(), before);
  F->SetCaption(L"A much longer second title");
  TTestDib after(F->Width(), F->Height());
  CaptureAsShown(F->Handle(), after);
  // Limited to the strip above the client area, where the title is drawn.
  const RECT band{0, 0, F->Width(), F->ClientRectInWindow().top};
  EXPECT_GT(after.Differences(before, band), 0) << "the new text shows";
  TTestDib full(F->Width(), F->Height());
  CaptureWindow(F->Handle(), full);
  EXPECT_EQ(full.Differences(after), 0);
}

TEST_F(SkinnedFrame, ChangesInsideAnUpdateFireNothing) {
  auto* counter = Create<TClickCounter>();
  // A reference, so each check below reads the count as it stands then.
  int& events = counter->Clicks;
  auto* m = Create<TNCMetrics>();
  m->OnChange = Bind(counter, &TClickCounter::Click);
  // EndUpdate must not deliver a late event either: the count stays 0 while the new height is
  // kept, and the next change outside the update brings it to 1.
  m->BeginUpdate();
  m->SetCaptionHeight(40);
  m->EndUpdate();
  EXPECT_EQ(events, 0);
  EXPECT_EQ(m->CaptionHeight(), 40);
  m->SetCaptionHeight(41);
  EXPECT_EQ(events, 1);
  Free(m);
  Free(counter);
}

TEST_F(SkinnedFrame, HitTestsAtTheFrameEdgesAndOnTheCaptionButtons) {
  TNCMetrics* n = F->NCMetrics();
  n->SetLeft(5);
  n->SetRight(5);
  n->SetBottom(5);
  n->SetTop(4);
  n->SetCaptionHeight(26);
  Pump();
  int w = F->Width(), h = F->Height();
  // Read after the new metrics have been applied, so the cases use the layout in force.
  TRect close = F->CloseButton()->BoundsRect, min = F->MinButton()->BoundsRect, max = F->MaxButton()->BoundsRect;
  ASSERT_TRUE(F->CloseButton()->Visible());
  ASSERT_GT(close.right, close.left);
  // The cases sit on both sides of each border. With left 5, x = 4 is frame and x = 5 is client;
  // at a width of 420, x = 415 is frame and 414 is client. Right and bottom of a button are
  // exclusive, hence the - 1 for its last pixel.
  struct Case {
    int X, Y;
    LRESULT Hit;
  } cases[] = {
      {0, 0, HTTOPLEFT},
      {w - 1, 0, HTTOPRIGHT},
      {w - 1, h - 1, HTBOTTOMRIGHT},
      {0, h - 1, HTBOTTOMLEFT},
      {4, h / 2, HTLEFT},
      {5, h / 2, HTCLIENT},
      {w - 5, h / 2, HTRIGHT},
      {w - 6, h / 2, HTCLIENT},
      {w / 2, 3, HTTOP},
      {w / 2, 4, HTCAPTION},
      {w / 2, h - 5, HTBOTTOM},
      {w / 2, h - 6, HTCLIENT},
      {close.left, close.top, HTCLOSE},
      {close.right - 1, close.bottom - 1, HTCLOSE},
      {min.left, min.top, HTMINBUTTON},
      {max.left + 1, max.top + 1, HTMAXBUTTON},
      {min.left - 1, min.top + 6, HTCAPTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.X << "," << c.Y);
    EXPECT_EQ(HitAt(F, c.X, c.Y), c.Hit);
  }
}

TEST_F(SkinnedFrame, ADisabledSystemMenuIconLetsTheCaptionBeDragged) {
  TRect r = F->SysMenuIcon()->BoundsRect;
  ASSERT_TRUE(F->SysMenuIcon()->Visible());
  EXPECT_EQ(HitAt(F, r.left + 1, r.top + 1), HTSYSMENU);
  // A disabled icon gives way to the caption, but a disabled minimize button answers HTOBJECT, so
  // it acts neither as a button nor as a place to drag.
  F->SysMenuIcon()->SetEnabled(false);
  EXPECT_EQ(HitAt(F, r.left + 1, r.top + 1), HTCAPTION);
  F->MinButton()->SetEnabled(false);
  TRect m = F->MinButton()->BoundsRect;
  EXPECT_EQ(HitAt(F, m.left + 1, m.top + 1), HTOBJECT);
}

TEST_F(SkinnedFrame, ReleaseOverAPressedButtonFiresOnceAndOffItNothing) {
  auto* counter = Create<TClickCounter>();
  F->CloseButton()->OnClick = Bind(counter, &TClickCounter::Click);
  TRect c = F->CloseButton()->BoundsRect;
  TPoint on = F->WindowToScreen(TPoint{c.left + 3, c.top + 3});
  // Same height as the button but near the left end of the caption, well away from it.
  TPoint off = F->WindowToScreen(TPoint{20, c.top + 3});
  HWND h = F->Handle();
  // These messages carry screen coordinates and a hit code. SendMessageW returns once they are
  // handled, so the state can be checked at once.
  SendMessageW(h, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(on.x, on.y));
  EXPECT_TRUE(F->CloseButton()->Down());
  SendMessageW(h, WM_NCLBUTTONUP, HTCAPTION, MAKELPARAM(off.x, off.y));
  EXPECT_FALSE(F->CloseButton()->Down());
  EXPECT_EQ(counter->Clicks, 0);
  SendMessageW(h, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(on.x, on.y));
  SendMessageW(h, WM_NCLBUTTONUP, HTCLOSE, MAKELPARAM(on.x, on.y));
  EXPECT_EQ(counter->Clicks, 1);
  EXPECT_FALSE(F->CloseButton()->Down());
  // The form lives until TearDown, so its handler is cleared before the counter it points to is
  // freed.
  F->CloseButton()->OnClick = TNotifyEvent();
  Free(counter);
}

TEST_F(SkinnedFrame, HotButtonFollowsTheMouseAndLeaveClearsIt) {
  TRect c = F->CloseButton()->BoundsRect;
  TPoint on = F->WindowToScreen(TPoint{c.left + 3, c.top + 3});
  SendMessageW(F->Handle(), WM_NCMOUSEMOVE, HTCLOSE, MAKELPARAM(on.x, on.y));
  EXPECT_TRUE(F->CloseButton()->Hot());
  SendMessageW(F->Handle(), WM_NCMOUSELEAVE, 0, 0);
  EXPECT_FALSE(F->CloseButton()->Hot());
}

TEST(FrameMetrics, ABorderlessFormHasNoSystemFrame) {
  auto* f = CreateNew<TSkinForm>(nullptr);
  f->SetBorderStyle(bsNone);
  f->SetShowAnimate(false);
  f->UpdateFrameMetrics();
  EXPECT_EQ(f->FrameMetrics()->Left(), 0);
  EXPECT_EQ(f->FrameMetrics()->Top(), 0);
  EXPECT_EQ(f->FrameMetrics()->Right(), 0);
  EXPECT_EQ(f->FrameMetrics()->Bottom(), 0);
  EXPECT_TRUE(f->FullSkin());
  Free(f);
}

TEST(FrameMetrics, TheFramePaintsTheSkinAndLeavesTheClientAlone) {
  TSkinForm* f = ShowSkinForm(60, 60, 300, 200);
  f->SetFullSkin(false);
  HDC screen = GetDC(nullptr);
  BITMAPINFO bi{};
  // The negative height makes the rows run from the top down, so pixel (x, y) is at y * 300 + x.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 300, -200, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, dib);
  auto* px = static_cast<uint32_t*>(bits);
  // A marker colour fills the bitmap first, so any pixel still holding it was not painted. The
  // checks mask off the top byte and compare colour alone.
  for (int i = 0; i < 300 * 200; ++i) px[i] = 0x00FF00FF;
  f->PaintNonClient(dc, TRect{0, 0, 300, 200}, true, true);
  TRect c = f->ClientRectInWindow();
  EXPECT_NE(px[5 * 300 + 150] & 0xFFFFFF, 0xFF00FFu) << "the caption is drawn";
  EXPECT_EQ(px[(c.top + 20) * 300 + 150] & 0xFFFFFF, 0xFF00FFu) << "the client area is never written";
  // A bitmap can't be deleted while it is selected into a device context, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
  Free(f);
}

}  // namespace
