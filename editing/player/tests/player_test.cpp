// The preview player over the real engine: the overlay's picture size from the stream's
// display aspect, the calls without media, notifications, full screen in and out, a panel
// whose window is made again, teardown while playing, and the overlay over a picture.
#include <windows.h>

#include <memory>

#include "player_support.h"
#include "rw_png.h"
#include "rw_test.h"
#include "typinfo.h"

namespace {

// Counts the player's notifications so that tests can compare exact numbers. The position and
// duration stay at -1 until a first report fills them in.
class TRecorder : public TObject {
  RW_CLASS(TRecorder, TObject)
public:
  int Progress = 0, Completes = 0, FullScreenChanges = 0, Spaces = 0;
  double LastPosition = -1, LastDuration = -1;
  bool PlayerGone = false, CalledAfterFree = false;
  void OnProgress(TObject*, double Position, double Duration) {
    // The test sets PlayerGone after freeing the player, so a report that still comes sets
    // CalledAfterFree. Nothing clears that mark, so one late report in a hundred rounds is enough
    // to fail.
    if (PlayerGone) CalledAfterFree = true;
    ++Progress;
    LastPosition = Position;
    LastDuration = Duration;
  }
  void OnComplete(TObject*) { ++Completes; }
  void OnFullScreen(TObject*) { ++FullScreenChanges; }
  void OnSpace(TObject*) { ++Spaces; }
};

}  // namespace
RW_REGISTER(TRecorder) {}

namespace {

class PlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Host = std::make_unique<THostForm>();
    Rec = Create<TRecorder>();
  }
  // The order matters: the player sits on the host's panel and its events are bound to the
  // recorder, so it goes first and the recorder last. Player is null here when a test freed it
  // with FreeAndNil.
  void TearDown() override {
    Free(Player);
    Host.reset();
    Free(Rec);
  }
  // Overwrites Player without freeing it, so a test that makes several must free the earlier one
  // first. OnSpaceKey is left unbound; the test that needs it binds it.
  TMediaPlayer* Make() {
    Player = Create<TMediaPlayer>(Host->Panel->ClientRect(), Host->Panel);
    Player->OnProgress = Bind(Rec, &TRecorder::OnProgress);
    Player->OnComplete = Bind(Rec, &TRecorder::OnComplete);
    Player->OnFullScreenChange = Bind(Rec, &TRecorder::OnFullScreen);
    return Player;
  }
  static RECT WindowRect(HWND W) {
    RECT r{};
    GetWindowRect(W, &r);
    return r;
  }
  static void Click(HWND W, int X, int Y) {
    // ClickScreen takes a screen point, so the client point is converted first.
    POINT p{X, Y};
    ClientToScreen(W, &p);
    ClickScreen(p);
  }
  static void Key(WORD Vk) { SendKey(Vk); }

  std::unique_ptr<THostForm> Host;
  TMediaPlayer* Player = nullptr;
  TRecorder* Rec = nullptr;
};

TEST_F(PlayerTest, TheOverlayTakesThePicturesDisplaySize) {
  Make();
  struct Case {
    int W, H, AX, AY, WantW, WantH;
  };
  // 576 lines at 16:9 are 576 * 16 / 9 = 1024 wide, and at 4:3 they are 768. A width of 764, only
  // 4 short of 768, is kept, while 800 is pulled in to 768. At 1:1 the width of 640 stays and the
  // height grows to 640. An aspect of 0:0 leaves the stored size.
  const Case cases[] = {
      {720, 576, 16, 9, 1024, 576}, {720, 576, 4, 3, 768, 576}, {764, 576, 4, 3, 764, 576},
      {800, 576, 4, 3, 768, 576},   {640, 480, 1, 1, 640, 640}, {720, 576, 0, 0, 720, 576},
  };
  for (const Case& c : cases) {
    IMediaStream* s = NewDescribedStream(c.W, c.H, c.AX, c.AY);
    Player->SetStreams(s, nullptr);
    // The test drops its creation reference at once, so the player cannot lean on it in the checks
    // below.
    s->Release();
    EXPECT_EQ(Player->Croper()->VideoWidth(), c.WantW) << c.W << "x" << c.H << " at " << c.AX << ":" << c.AY;
    EXPECT_EQ(Player->Croper()->VideoHeight(), c.WantH) << c.W << "x" << c.H << " at " << c.AX << ":" << c.AY;
    EXPECT_EQ(Player->Croper()->GetCropRect(), (TRect{0, 0, c.WantW, c.WantH}));
  }
  EXPECT_TRUE(Player->HasVideo());
  EXPECT_FALSE(Player->HasAudio());
}

TEST_F(PlayerTest, WithoutStreamsEveryCallAnswersFalse) {
  Make();
  EXPECT_FALSE(Player->Play());
  EXPECT_FALSE(Player->Pause());
  EXPECT_FALSE(Player->Seek(0, 1.0));
  EXPECT_EQ(Rec->Progress, 0);
  // Null streams still count as assigned media, yet there is nothing to play.
  Player->SetStreams(nullptr, nullptr);
  EXPECT_TRUE(Player->MediaAssigned());
  EXPECT_FALSE(Player->Play());
  EXPECT_TRUE(Player->IsStopped());
  // The overlay is made on the video window, empty until a picture size is known.
  ASSERT_NE(Player->GetVideoWindow(), nullptr);
  EXPECT_EQ(Player->Croper()->VideoWindow(), Player->GetVideoWindow());
  EXPECT_EQ(Player->Croper()->ScaleX(), 0);
}

TEST_F(PlayerTest, ASeekWhileStoppedReportsAtOnceAndPlayingReportsOnTheGuiThread) {
  TMediaStreams media(L"pattern720.avi");
  ASSERT_NE(media.Video, nullptr);
  Make();
  Player->SetStreams(media.Video, media.Audio);
  EXPECT_EQ(Player->Croper()->VideoWidth(), 768);  // 720 x 576 shown at 4:3
  EXPECT_TRUE(Player->Seek(0, 1.0));
  // No message is pumped between the seek and this check, so the report has to come from inside
  // Seek itself.
  EXPECT_EQ(Rec->Progress, 1);
  EXPECT_DOUBLE_EQ(Rec->LastPosition, 1.0);
  EXPECT_NEAR(Rec->LastDuration, 3.0, 0.1);
  EXPECT_DOUBLE_EQ(Player->GetPosition(), 1.0);
  ASSERT_TRUE(Player->Play());
  const DWORD thread = GetCurrentThreadId();
  // The seek already made one report, so more than 2 means at least two came after Play.
  ASSERT_TRUE(PumpUntil([&] { return Rec->Progress > 2; }, 5000));
  EXPECT_EQ(GetCurrentThreadId(), thread);
  EXPECT_TRUE(Player->Pause());
  EXPECT_TRUE(Player->Paused());
  EXPECT_TRUE(Player->Resume());
  // From 1.0 in a clip of about 3 seconds some 2 seconds remain, well inside the 8000 ms limit.
  ASSERT_TRUE(PumpUntil([&] { return Rec->Completes == 1; }, 8000));
  EXPECT_TRUE(Player->IsStopped());
}

TEST_F(PlayerTest, APlayingPlayerFreedHundredTimesIsCalledBackNoMore) {
  for (int i = 0; i < 100; ++i) {
    TMediaStreams media(L"pattern720.avi");
    ASSERT_NE(media.Video, nullptr);
    // Cleared before the new player exists, or its own reports would count as calls after the
    // free.
    Rec->PlayerGone = false;
    Rec->Progress = 0;
    Make();
    Player->SetStreams(media.Video, media.Audio);
    ASSERT_TRUE(Player->Play());
    // Every tenth one is freed before it reported anything, the others right after a report.
    if (i % 10) {
      ASSERT_TRUE(PumpUntil([&] { return Rec->Progress > 0; }, 5000)) << "round " << i;
    }
    // Freed before media leaves its scope, so the player goes before the test's own stream
    // references do.
    FreeAndNil(Player);
    Rec->PlayerGone = true;
  }
  // Whatever was posted before the end is never delivered.
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(Rec->CalledAfterFree);
}

TEST_F(PlayerTest, DoubleClickGoesFullScreenOverTheScreenAndEscComesBack) {
  TMediaStreams media(L"pattern720.avi");
  Make();
  Player->SetStreams(media.Video, media.Audio);
  HWND panel = Host->Panel->Handle(), video = Player->GetVideoWindow();
  const RECT before = WindowRect(panel);
  const double scaleBefore = Player->Croper()->ScaleX();
  SetForegroundWindow(Host->Form->Handle());
  Click(video, 100, 100);
  Click(video, 100, 100);
  ASSERT_TRUE(PumpUntil([&] { return Player->FullScreen(); }));
  // FullScreen may turn true before the video window has its final size, so the right edge is
  // awaited too. The outcome is left to the checks below.
  PumpUntil([&] { return WindowRect(video).right == GetSystemMetrics(SM_CXSCREEN); });
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // GetAncestor names the desktop as the parent of a top-level window, where GetParent would give
  // null or an owner.
  EXPECT_EQ(GetAncestor(panel, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(WindowRect(panel), screen);
  EXPECT_EQ(WindowRect(video), screen);
  EXPECT_TRUE(GetWindowLongPtrW(panel, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(Rec->FullScreenChanges, 1);
  // The overlay follows the larger window.
  EXPECT_LT(Player->Croper()->ScaleX(), scaleBefore);
  // Asking for the state already in force must not fire a second change.
  Player->SetFullScreen(true);
  EXPECT_EQ(Rec->FullScreenChanges, 1);

  // Key presses go to the focused window, so the video window takes the focus before Esc.
  SetFocus(video);
  Key(VK_ESCAPE);
  ASSERT_TRUE(PumpUntil([&] { return !Player->FullScreen(); }));
  EXPECT_EQ(GetParent(panel), Host->Form->Handle());
  EXPECT_EQ(WindowRect(panel), before);
  EXPECT_FALSE(GetWindowLongPtrW(panel, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_DOUBLE_EQ(Player->Croper()->ScaleX(), scaleBefore);
  EXPECT_EQ(Rec->FullScreenChanges, 2);
}

TEST_F(PlayerTest, ClicksCountInPairsAndTheDialogsPlayerOnlyLeavesFullScreen) {
  Make();
  HWND video = Player->GetVideoWindow();
  // Only plain button messages are sent, never WM_LBUTTONDBLCLK, so the pairing has to be the
  // player's own counting. Sent straight to the window, they need neither the foreground nor the
  // mouse pointer.
  auto click = [&] {
    SendMessageW(video, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(video, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  };
  click();
  click();
  EXPECT_TRUE(Player->FullScreen());
  click();  // the first of a new pair
  EXPECT_TRUE(Player->FullScreen());
  click();
  EXPECT_FALSE(Player->FullScreen());
  // With the flag off a pair of clicks no longer enters full screen, but still leaves it.
  Player->DblClickFullScreen = false;
  click();
  click();
  EXPECT_FALSE(Player->FullScreen());
  Player->SetFullScreen(true);
  click();
  click();
  EXPECT_FALSE(Player->FullScreen());
  // In and out by clicks, in by SetFullScreen, out by clicks; the ignored pair in between adds
  // nothing.
  EXPECT_EQ(Rec->FullScreenChanges, 4);
}

TEST_F(PlayerTest, FullScreenIsLeftHoweverTheHostWasPlacedMeanwhile) {
  Make();
  HWND panel = Host->Panel->Handle();
  Player->SetFullScreen(true);
  ASSERT_EQ(GetAncestor(panel, GA_PARENT), GetDesktopWindow());
  ShowWindow(panel, SW_RESTORE);  // no longer maximised
  Player->SetFullScreen(false);
  EXPECT_EQ(GetParent(panel), Host->Form->Handle());
  // Freed while full screen, the player gives the panel back as well.
  Player->SetFullScreen(true);
  FreeAndNil(Player);
  EXPECT_EQ(GetParent(panel), Host->Form->Handle());
}

TEST_F(PlayerTest, TheOverlayStaysInTheVideoWindowWhenThePanelsWindowIsMadeAgain) {
  TMediaStreams media(L"pattern720.avi");
  Make();
  Player->SetStreams(media.Video, media.Audio);
  HWND video = Player->GetVideoWindow();
  const HWND oldPanel = Host->Panel->Handle();
  Host->Panel->RecreateWnd();
  Pump();
  ASSERT_NE(Host->Panel->Handle(), oldPanel);
  // Windows destroys child windows with their parent, so a video window still alive was kept out
  // of the old panel window's destruction.
  ASSERT_TRUE(IsWindow(video));
  EXPECT_EQ(GetParent(video), Host->Panel->Handle());
  for (TMPVResizeHandler* h : Player->Croper()->Handles) EXPECT_EQ(GetParent(h->Handle()), video);
  for (TMPVFrameLine* l : Player->Croper()->Lines) EXPECT_EQ(GetParent(l->Handle()), video);
  // A new view size moves the overlay with it.
  Player->SetViewSize(180, 124);
  // The 768 x 576 picture in 180 x 124 is limited by the height: 124 * 768 / 576 is about 165
  // wide, with bars left and right. The vertical scale is therefore 576 / 124, about 4.65.
  EXPECT_DOUBLE_EQ(Player->Croper()->ScaleY(), 576.0 / 124);
}

TEST_F(PlayerTest, DraggingInsideTheRectangleMovesItAndSpaceReachesTheOwner) {
  TMediaStreams media(L"pattern720.avi");
  Make();
  Player->OnSpaceKey = Bind(Rec, &TRecorder::OnSpace);
  Player->SetStreams(media.Video, media.Audio);
  TMPVCroper* c = Player->Croper();
  // Half of the 768 x 576 picture each way, so the rectangle has room to move.
  c->SetCropWidth(384);
  c->SetCropHeight(288);
  HWND video = Player->GetVideoWindow();
  SendMessageW(video, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 60));
  SendMessageW(video, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(80, 70));
  SendMessageW(video, WM_LBUTTONUP, 0, MAKELPARAM(80, 70));
  // The mouse went 20 right and 10 down in window pixels; the scales turn that into picture
  // pixels.
  EXPECT_EQ(c->CropLeft(), Round(20 * c->ScaleX()));
  EXPECT_EQ(c->CropTop(), Round(10 * c->ScaleY()));
  EXPECT_EQ(c->CropWidth(), 384);
  SendMessageW(video, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(Rec->Spaces, 1);
}

TEST_F(PlayerTest, TheOverlayIsDrawnOverThePicture) {
  TMediaStreams media(L"pattern720.avi");
  Make();
  Player->SetStreams(media.Video, media.Audio);
  ASSERT_TRUE(Player->Seek(0, 1.0));
  TMPVCroper* c = Player->Croper();
  c->SetCropLeft(96);
  c->SetCropTop(72);
  c->SetCropWidth(480);
  c->SetCropHeight(360);
  c->SetVisible(true);
  SetForegroundWindow(Host->Form->Handle());
  // Gives the windows time to paint before the screen is read.
  PumpUntil([] { return false; }, 300);
  HWND video = Player->GetVideoWindow();
  const std::wstring path = rwpng::SaveWindowShot(Host->Form->Handle(), L"preview-crop-overlay.png");
  EXPECT_FALSE(path.empty());
  // The handle at the top-left corner is a black square framed in white, over the picture.
  const TRect h0 = c->GetHandleRect(0);
  RECT screen = h0;
  // Mapping two points at once carries the whole rectangle; a null target means screen
  // coordinates.
  MapWindowPoints(video, nullptr, reinterpret_cast<POINT*>(&screen), 2);
  const std::vector<uint32_t> px = rwpng::CaptureScreen(screen);
  // A handle is 8 x 8, hence 64 pixels. Index 0 is the corner on the white frame, and 3 * 8 + 3 =
  // 27 is row 3, column 3 in the black middle. The mask below drops the top byte, which is no part
  // of the colour.
  ASSERT_EQ(px.size(), 64u);
  EXPECT_EQ(px[0] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px[3 * 8 + 3] & 0xFFFFFF, 0u);
}

}  // namespace
