// The crop overlay over a plain window standing in for the engine's video window: the
// letterbox margins and scales, the lines' and handles' places, drags and setters.
#include <windows.h>

#include <memory>

#include "player_support.h"
#include "typinfo.h"

namespace {

class TEvents : public TObject {
  RW_CLASS(TEvents, TObject)
public:
  int Begins = 0, Changes = 0, Changings = 0;
  void Begin(TMPVCroper*) { ++Begins; }
  void Change(TMPVCroper*) { ++Changes; }
  void Changing(TMPVCroper*) { ++Changings; }
};

}  // namespace
RW_REGISTER(TEvents) {}

namespace {

class CroperTest : public ::testing::Test {
protected:
  void SetUp() override { Host = std::make_unique<THostForm>(); }
  void TearDown() override {
    FreeAndNil(Croper);
    if (Video) DestroyWindow(Video);
    Video = nullptr;
    FreeAndNil(Events);
    Host.reset();
  }
  // A stand-in video window of W x H inside the panel, and an overlay of a picture on it.
  TMPVCroper* Make(int W, int H, int VideoW, int VideoH) {
    Video = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 0, 0, W, H,
                            Host->Panel->Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    Croper = Create<TMPVCroper>(Host->Panel, Video, VideoW, VideoH);
    Events = Create<TEvents>();
    Croper->OnBeginChange = Bind(Events, &TEvents::Begin);
    Croper->OnChange = Bind(Events, &TEvents::Change);
    Croper->OnChanging = Bind(Events, &TEvents::Changing);
    return Croper;
  }
  static TRect BoundsOf(TControl* C) { return TRect{C->Left(), C->Top(), C->Left() + C->Width(), C->Top() + C->Height()}; }

  std::unique_ptr<THostForm> Host;
  HWND Video = nullptr;
  TMPVCroper* Croper = nullptr;
  TEvents* Events = nullptr;
};

TEST_F(CroperTest, APictureIsLetterboxedInsideTheVideoWindow) {
  struct Case {
    int W, H, VideoW, VideoH, OffsetX, OffsetY;
    double ScaleX, ScaleY;
  };
  const Case cases[] = {
      {360, 249, 720, 576, 24, 0, 720.0 / 312, 576.0 / 249},  // window wider than the picture
      {400, 200, 720, 576, 75, 0, 720.0 / 250, 576.0 / 200},
      {300, 300, 1024, 576, 0, 65, 1024.0 / 300, 576.0 / 170},  // picture wider: bars above and below
      {320, 240, 640, 480, 0, 0, 2.0, 2.0},                    // same shape: no bars
      {360, 249, 0, 0, 0, 0, 0, 0},                             // no picture size yet
      {0, 249, 720, 576, 0, 0, 0, 0},                           // nothing to draw in: no scale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " with " << c.VideoW << "x" << c.VideoH);
    Make(c.W, c.H, c.VideoW, c.VideoH);
    EXPECT_EQ(Croper->OffsetX(), c.OffsetX);
    EXPECT_EQ(Croper->OffsetY(), c.OffsetY);
    EXPECT_DOUBLE_EQ(Croper->ScaleX(), c.ScaleX);
    EXPECT_DOUBLE_EQ(Croper->ScaleY(), c.ScaleY);
    EXPECT_EQ(Croper->GetCropRect(), (TRect{0, 0, c.VideoW, c.VideoH}));
    if (c.ScaleX == 0) {
      EXPECT_TRUE(IsRectEmpty(&static_cast<const RECT&>(Croper->GetHandleRect(0))));
      EXPECT_FALSE(Croper->HitTest(TPoint{c.W / 2, c.H / 2}));
    }
    TearDown();
    SetUp();
  }
}

TEST_F(CroperTest, LinesAndHandlesSitOnTheRectangleInVideoWindowCoordinates) {
  Make(360, 249, 720, 576);
  EXPECT_EQ(Croper->GetMinWidth(), 37);
  EXPECT_EQ(Croper->GetMinHeight(), 37);
  const TRect handles[8] = {{20, -4, 28, 4},      {176, -4, 184, 4},    {332, -4, 340, 4},
                            {20, 120, 28, 128},   {332, 120, 340, 128}, {20, 245, 28, 253},
                            {176, 245, 184, 253}, {332, 245, 340, 253}};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(Croper->GetHandleRect(k), handles[k]) << "handle " << k;
    EXPECT_EQ(BoundsOf(Croper->Handles[k]), handles[k]) << "handle " << k;
  }
  const TRect lines[4] = {{24, 0, 25, 249}, {24, 0, 336, 1}, {335, 0, 337, 249}, {24, 248, 336, 250}};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(BoundsOf(Croper->Lines[k]), lines[k]) << "line " << k;
  // The controls' windows are drawn over the video, and hidden until shown.
  for (TMPVResizeHandler* h : Croper->Handles) {
    ASSERT_TRUE(h->HandleAllocated());
    EXPECT_EQ(GetParent(h->Handle()), Video);
    EXPECT_FALSE(IsWindowVisible(h->Handle()));
  }
  EXPECT_TRUE(Croper->HitTest(TPoint{24, 0}));
  EXPECT_FALSE(Croper->HitTest(TPoint{23, 0}));
  EXPECT_FALSE(Croper->HitTest(TPoint{336, 100}));
  Croper->SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(Croper->Handles[7]->Handle()));
}

TEST_F(CroperTest, DraggingTheBottomRightHandleResizesInVideoPixels) {
  Make(360, 249, 720, 576);
  Croper->SetVisible(true);
  HWND h = Croper->Handles[7]->Handle();
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4 - 36, 4));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(4 - 36, 4));
  EXPECT_EQ(Croper->GetCropRect(), (TRect{0, 0, 637, 576}));
  EXPECT_EQ(Events->Begins, 1);
  EXPECT_GE(Events->Changings, 1);
  EXPECT_EQ(Events->Changes, 1);
  // The handle went with the edge: the grab point is still under the mouse.
  EXPECT_EQ(BoundsOf(Croper->Handles[7]).left, Croper->GetHandleRect(7).left);
  EXPECT_EQ(Croper->GetHandleRect(7).left, 24 + 276 - 4);
}

TEST_F(CroperTest, MovesAndResizesStopAtThePictureAndAtTheSmallestSize) {
  Make(360, 249, 720, 576);
  Croper->SetCropWidth(300);
  Croper->SetCropHeight(200);
  Croper->MoveBy(1000, 1000);
  EXPECT_EQ(Croper->GetCropRect(), (TRect{420, 376, 720, 576}));
  Croper->MoveBy(-1000, -1000);
  EXPECT_EQ(Croper->GetCropRect(), (TRect{0, 0, 300, 200}));
  // The left edge dragged past the right one stops the smallest width before it.
  Croper->ResizeBy(3, 1000, 0);
  EXPECT_EQ(Croper->GetCropRect(), (TRect{300 - 37, 0, 300, 200}));
  // A left edge set too far keeps its value and pulls the width in.
  Croper->SetCropWidth(600);
  Croper->SetCropLeft(600);
  EXPECT_EQ(Croper->CropLeft(), 600);
  EXPECT_EQ(Croper->CropWidth(), 120);
  Croper->SetCropLeft(10000);
  EXPECT_EQ(Croper->CropLeft(), Croper->GetMaxLeft());
}

TEST_F(CroperTest, ADragBackToItsStartAndSilentChangesFireNoChange) {
  Make(360, 249, 720, 576);
  Croper->SetCropWidth(300);
  Events->Changes = 0;
  Croper->BeginChange();
  Croper->MoveBy(10, 0);
  Croper->MoveBy(-10, 0);
  Croper->EndChange();
  EXPECT_EQ(Events->Begins, 1);
  EXPECT_EQ(Events->Changes, 0);
  Croper->NotifyEnabled = false;
  Croper->SetCropLeft(50);
  Croper->BeginChange();
  Croper->ResizeBy(4, -20, 0);
  Croper->EndChange();
  EXPECT_EQ(Events->Begins, 1);
  EXPECT_EQ(Events->Changes, 0);
  EXPECT_EQ(Croper->CropLeft(), 50);
}

TEST_F(CroperTest, ANewWindowSizeGivesNewScalesAndKeepsTheRectangle) {
  Make(360, 249, 720, 576);
  Croper->SetCropLeft(100);
  SetWindowPos(Video, nullptr, 0, 0, 180, 144, SWP_NOZORDER | SWP_NOACTIVATE);
  Croper->UpdateScale();
  EXPECT_EQ(Croper->OffsetX(), 0);
  EXPECT_DOUBLE_EQ(Croper->ScaleX(), 4.0);
  EXPECT_DOUBLE_EQ(Croper->ScaleY(), 4.0);
  EXPECT_EQ(Croper->CropLeft(), 100);
  EXPECT_EQ(Croper->GetHandleRect(0), (TRect{21, -4, 29, 4}));
  SetWindowPos(Video, nullptr, 0, 0, 0, 144, SWP_NOZORDER | SWP_NOACTIVATE);
  Croper->UpdateScale();
  EXPECT_EQ(Croper->ScaleX(), 0);
  EXPECT_FALSE(Croper->HitTest(TPoint{0, 0}));
}

}  // namespace
