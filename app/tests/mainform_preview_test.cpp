// The main window's preview over the real engine, driven as a user does: a double click on a
// library item plays it, Space pauses and resumes, mute and sound on, Stop goes back to the
// start; the audio picture of a sound file; a media too short for the progress bar; the
// switch to the timeline's output when the tracks take the focus, and back; a project load
// stopping what plays; drags of the bar's thumb; full screen; old position reports after a
// seek; ruler drags; an undone edit while the timeline plays; a transition playing once
// focused.
#include <cmath>

#include "CommandManager.h"
#include "MediaPlayer.h"
#include "MediaResourceModule.h"
#include "QzExtCtrls.h"
#include "QzImageView.h"
#include "QzPanel.h"
#include "QzSkinButton.h"
#include "QzTrackBar.h"
#include "TimeLineControl.h"
#include "mainform_support.h"
#include "rw_png.h"

namespace {

bool WaitFor(const std::function<bool()>& Done, int Ms = 10000) { return PumpUntil(Done, Ms); }

// A point of a control's client area on the screen.
POINT ScreenPointOf(TControl* Control, int X, int Y) {
  TPoint p = Control->ClientToScreen(Point(X, Y));
  return POINT{p.x, p.y};
}

void ClickCentre(TControl* Control, int Count = 1) { ClickScreen(CentreOf(Control), Count); }

// A press at From, a move to To in a few steps and the release there.
void MouseDrag(POINT From, POINT To) {
  SetCursorPos(From.x, From.y);
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &in, sizeof(INPUT));
  for (int i = 1; i <= 4; ++i) {
    WaitFor([] { return false; }, 40);
    SetCursorPos(From.x + (To.x - From.x) * i / 4, From.y + (To.y - From.y) * i / 4);
  }
  WaitFor([] { return false; }, 40);
  in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof(INPUT));
}

// A mono 16-bit PCM file of Samples samples at 44100 Hz.
void WriteWav(const std::wstring& Path, int Samples) {
  std::string b;
  auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t data = uint32_t(Samples) * 2;
  b += "RIFF";
  u32(36 + data);
  b += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(88200);
  u16(2);
  u16(16);
  b += "data";
  u32(data);
  for (int i = 0; i < Samples; ++i) u16(uint16_t(int16_t(8000 * std::sin(i * 0.06))));
  WriteBytes(Path, b);
}

// The window shown, as the user sees it.
class MainFormPreviewTest : public MainFormTest {
protected:
  void SetUp() override {
    if (MediaFile(L"bars4s.avi").empty()) GTEST_SKIP() << "no media (run through fixtures.py)";
    // No sound device under the test display: the player runs on its own clock.
    _wputenv(L"VE_AUDIO=null");
    MainFormTest::SetUp();
    Answer = IDNO;
    Form->SetShowAnimate(false);
    Form->SetBounds(0, 0, 1100, 720);
    Form->Show();
    SetForegroundWindow(Form->Handle());
    WaitFor([&] { return IsWindowVisible(Form->Handle()); });
    if (!Form->Player || !Form->Player->EnginePlayer())
      GTEST_SKIP() << "the engine's player is not available";
  }

  // The files in the library, each one item; answers the first new one.
  TImageItem* Import(std::initializer_list<std::wstring> Files) {
    const size_t before = Form->ivMedia->Items().size();
    TStringList list;
    for (const auto& f : Files) list.Add(f.c_str());
    // As the add-media dialog's OK does.
    Form->ShowMediaView();
    Form->AddMediaFiles(&list);
    if (!WaitFor(
            [&] { return Form->ivMedia->Items().size() == before + Files.size() && !ShowProgressWindow; }))
      return nullptr;
    return Form->ivMedia->Items()[before];
  }

  // The file in the library and, as "Add to timeline" puts it, at the timeline's start, on
  // the finest scale (80 px for 5 s); answers its library item.
  TImageItem* OnTimeline(const wchar_t* Name) {
    TImageItem* item = Import({MediaFile(Name)});
    if (!item) return nullptr;
    Form->ivMedia->SetFocusedItem(item);
    item->SetSelected(true);
    Form->actAVResourceToTimeLineExecute(nullptr);
    Form->vtbZoom->SetPosition(100);
    return Form->FTimeLineControl->HasClips() ? item : nullptr;
  }

  // A double click on the item, as the user plays it.
  void DoubleClick(TImageItem* Item) {
    SetForegroundWindow(Form->Handle());
    ClickCentre(Item, 2);
  }

  bool Playing() {
    return Form->Player->IsPlaying() && Form->btnPause->Visible() && !Form->btnPlay->Visible();
  }
  bool Stopped() {
    return !Form->Player->IsPlaying() && Form->btnPlay->Visible() && !Form->btnPause->Visible();
  }
};

TEST_F(MainFormPreviewTest, ADoubleClickPlaysSpaceTogglesMuteSwapsAndStopGoesBackToTheStart) {
  TImageItem* item = Import({MediaFile(L"bars4s.avi")});
  ASSERT_NE(item, nullptr);
  DoubleClick(item);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  EXPECT_EQ(Form->PreviewMode, 0);
  EXPECT_EQ(Form->lblPlayingFileName->Caption(), item->Caption());
  EXPECT_FALSE(Form->pnlAudio->Visible());
  ASSERT_TRUE(WaitFor([&] { return Form->vtbPlayProgress->Position() >= 50; }));
  EXPECT_EQ(Form->vtbPlayProgress->Max(), 400);
  EXPECT_EQ(Form->lblMovieLength->Caption(), L"00:00:04");

  // The window while it plays: the picture in the view.
  RedrawWindow(Form->Handle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  WaitFor([] { return false; }, 200);
  EXPECT_FALSE(rwpng::SaveWindowShot(Form->Handle(), L"mainwindow-preview.png").empty());
  RECT view{};
  GetWindowRect(Form->pnlView->Handle(), &view);
  std::vector<uint32_t> pixels = rwpng::CaptureScreen(view);
  size_t coloured = 0;
  for (uint32_t p : pixels) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
    if (std::max({r, g, bl}) - std::min({r, g, bl}) > 80) ++coloured;
  }
  EXPECT_GT(coloured, pixels.size() / 4) << "the test picture's bars fill the view";

  SendKey(VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return Form->btnPlay->Visible(); }));
  EXPECT_FALSE(Form->btnPause->Visible());
  EXPECT_TRUE(Form->Player->Paused());
  const int pausedAt = Form->vtbPlayProgress->Position();
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(Form->vtbPlayProgress->Position(), pausedAt);
  SendKey(VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  ASSERT_TRUE(WaitFor([&] { return Form->vtbPlayProgress->Position() > pausedAt; }));

  // Mute and sound on swap their buttons and set the volume; the slider acts only with sound.
  EXPECT_EQ(Form->Player->GetVolume(), 80);
  ClickCentre(Form->btnMute);
  ASSERT_TRUE(WaitFor([&] { return Form->btnNoMute->Visible(); }));
  EXPECT_FALSE(Form->btnMute->Visible());
  EXPECT_EQ(Form->Player->GetVolume(), 0);
  Form->vtbVol->SetPosition(40);
  EXPECT_EQ(Form->Player->GetVolume(), 0);
  ClickCentre(Form->btnNoMute);
  ASSERT_TRUE(WaitFor([&] { return Form->btnMute->Visible(); }));
  EXPECT_FALSE(Form->btnNoMute->Visible());
  EXPECT_EQ(Form->Player->GetVolume(), 40);
  Form->vtbVol->SetPosition(65);
  EXPECT_EQ(Form->Player->GetVolume(), 65);

  ClickCentre(Form->btnStop);
  ASSERT_TRUE(WaitFor([&] { return Stopped(); }));
  EXPECT_EQ(Form->vtbPlayProgress->Position(), 0);
  EXPECT_DOUBLE_EQ(Form->Player->GetPosition(), 0.0);
  EXPECT_EQ(Form->lblPlayedTime->Caption(), L"00:00:00");
  // Space on a stopped preview starts nothing.
  SendKey(VK_SPACE);
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(Stopped());
}

TEST_F(MainFormPreviewTest, ASoundFileShowsTheAudioPictureOverTheVideoArea) {
  TImageItem* item = Import({MediaFile(L"tone3s.wav")});
  ASSERT_NE(item, nullptr);
  DoubleClick(item);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  EXPECT_TRUE(Form->pnlAudio->Visible());
  EXPECT_TRUE(Form->Player->HasAudio());
  EXPECT_FALSE(Form->Player->HasVideo());
  // The audio panel lies over the video panel on screen.
  RECT view{};
  GetWindowRect(Form->pnlView->Handle(), &view);
  POINT mid{(view.left + view.right) / 2, (view.top + view.bottom) / 2};
  HWND hit = WindowFromPoint(mid);
  EXPECT_TRUE(hit == Form->pnlAudio->Handle() || IsChild(Form->pnlAudio->Handle(), hit));
  RedrawWindow(Form->Handle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_FALSE(rwpng::SaveWindowShot(Form->Handle(), L"mainwindow-preview-audio.png").empty());
}

TEST_F(MainFormPreviewTest, MediaShorterThanTheBarsStepSeeksWithoutDividingByZero) {
  TScratch dir;
  WriteWav(dir / L"blip.wav", 88);  // 2 ms
  TImageItem* item = Import({dir / L"blip.wav"});
  ASSERT_NE(item, nullptr);
  DoubleClick(item);
  // The blip ends before the first report of playback.
  ASSERT_TRUE(
      WaitFor([&] { return Form->Player->HasAudio() && Stopped() && !Form->vtbPlayProgress->Enabled(); }));
  // A report of 2 ms leaves the bar without a range.
  Form->Player->Seek(1, 0.0);
  ASSERT_EQ(Form->vtbPlayProgress->Max(), 0);
  EXPECT_EQ(Form->lblMovieLength->Caption(), L"00:00:00");
  // The bar's change event seeks to the start.
  Form->actSeekExecute(Form->vtbPlayProgress);
  EXPECT_EQ(Form->vtbPlayProgress->Tag(), 0);
  EXPECT_TRUE(std::isfinite(Form->Player->GetPosition()));
  EXPECT_DOUBLE_EQ(Form->Player->GetPosition(), 0.0);
  // Played again, it ends again with the buttons back.
  ClickCentre(Form->btnPlay);
  ASSERT_TRUE(WaitFor([&] { return Stopped() && !Form->vtbPlayProgress->Enabled(); }));
  EXPECT_TRUE(std::isfinite(Form->Player->GetPosition()));
}

TEST_F(MainFormPreviewTest, FocusOnTheTracksShowsTheTimelinesOutputAndPlayPlaysIt) {
  TImageItem* item = OnTimeline(L"bars4s.avi");
  ASSERT_NE(item, nullptr);
  DoubleClick(item);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  ASSERT_EQ(Form->PreviewMode, 0);
  Form->FTimeLineControl->SetPosition(1000);
  // A click into the tracks, right of the clip.
  TTracksManager* tracks = Form->FTimeLineControl->TracksManager();
  ClickScreen(ScreenPointOf(tracks, tracks->ClientWidth() - 40, 60));
  ASSERT_TRUE(WaitFor([&] { return Form->PreviewMode == 2 && Stopped(); }));
  // The timeline's frame at the ruler, not playing.
  EXPECT_EQ(Form->FTimeLineControl->GetPosition(), 1000);
  EXPECT_TRUE(Form->Player->HasVideo());
  EXPECT_NEAR(Form->Player->GetDuration(), 4.0, 0.1);
  EXPECT_NEAR(Form->Player->GetPosition(), 1.0, 0.01);
  EXPECT_TRUE(Form->btnPlay->Enabled());
  EXPECT_TRUE(Form->SkipNextComplete);
  // Play plays the timeline from the ruler, and the ruler follows.
  ClickCentre(Form->btnPlay);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  EXPECT_EQ(Form->PreviewMode, 2);
  EXPECT_FALSE(Form->SkipNextComplete);
  ASSERT_TRUE(WaitFor([&] { return Form->FTimeLineControl->GetPosition() >= 1500; }));
  EXPECT_EQ(Form->FTimeLineControl->GetPosition() % 200, 0);
  // To the end: the buttons come back and the ruler returns to the start.
  ASSERT_TRUE(WaitFor([&] { return Stopped(); }, 8000));
  EXPECT_EQ(Form->FTimeLineControl->GetPosition(), 0);
  EXPECT_EQ(Form->lblPlayedTime->Caption(), L"00:00:00");
  // Back to the library: the timeline's output leaves, the ruler stays.
  Form->FTimeLineControl->SetPosition(2000);
  Form->ivMedia->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return Form->PreviewMode == 0; }));
  EXPECT_EQ(Form->FTimeLineControl->GetPosition(), 2000);
  EXPECT_TRUE(Stopped());
}

TEST_F(MainFormPreviewTest, AProjectLoadStopsWhatPlays) {
  TScratch dir;
  Form->SetProjectFile(dir / L"empty.rwsp");
  ASSERT_TRUE(Form->SaveProjectToFile());
  TImageItem* item = Import({MediaFile(L"clip6s.avi")});
  ASSERT_NE(item, nullptr);
  DoubleClick(item);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  EXPECT_TRUE(Form->LoadProjectFile(dir / L"empty.rwsp"));
  EXPECT_TRUE(Stopped());
  const double at = Form->Player->GetPosition();
  WaitFor([] { return false; }, 300);
  EXPECT_DOUBLE_EQ(Form->Player->GetPosition(), at);
}

TEST_F(MainFormPreviewTest, DraggingTheBarsThumbSeeksAndResumesOnlyWhatPlayed) {
  TImageItem* item = Import({MediaFile(L"clip6s.avi")});
  ASSERT_NE(item, nullptr);
  DoubleClick(item);
  ASSERT_TRUE(WaitFor([&] { return Playing() && Form->vtbPlayProgress->Position() > 20; }));
  TQzVideoTrackBar* bar = Form->vtbPlayProgress;
  auto thumb = [&] {
    TRect r = bar->ThumbRect();
    return ScreenPointOf(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  // Playing: paused while dragged, sought, and playing again on release.
  POINT from = thumb();
  MouseDrag(from, POINT{from.x + bar->Width() / 2, from.y});
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  EXPECT_GT(Form->Player->GetPosition(), 2.5);
  // Stopped: the drag only seeks.
  ClickCentre(Form->btnStop);
  ASSERT_TRUE(WaitFor([&] { return Stopped(); }));
  from = thumb();
  MouseDrag(from, POINT{from.x + bar->Width() / 3, from.y});
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(Stopped());
  EXPECT_NEAR(Form->Player->GetPosition(), 6.0 * bar->Position() / bar->Max(), 0.05);
  EXPECT_GT(Form->Player->GetPosition(), 1.0);
  EXPECT_EQ(bar->Tag(), 0);
}

TEST_F(MainFormPreviewTest, DraggingTheRulerSeeksTheTimelineAndResumesOnlyWhatPlayed) {
  TImageItem* item = OnTimeline(L"clip6s.avi");
  ASSERT_NE(item, nullptr);
  TTracksManager* tracks = Form->FTimeLineControl->TracksManager();
  SetForegroundWindow(Form->Handle());
  ClickScreen(ScreenPointOf(tracks, tracks->ClientWidth() - 40, 60));
  ASSERT_TRUE(WaitFor([&] { return Form->PreviewMode == 2 && Stopped(); }));
  TControl* marker = tracks->Ruler()->Marker();
  ASSERT_NE(marker, nullptr);
  // Stopped: the drag shows the frame under the ruler and plays nothing.
  POINT from = CentreOf(marker);
  MouseDrag(from, POINT{from.x + 48, from.y});  // 3 s
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(Stopped());
  const double at = Form->FTimeLineControl->GetPosition() / 1000.0;
  EXPECT_GT(at, 2.0);
  EXPECT_NEAR(Form->Player->GetPosition(), at, 0.1);
  // Playing: paused while dragged, playing again from the new place.
  ClickCentre(Form->btnPlay);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  from = CentreOf(marker);
  MouseDrag(from, POINT{from.x - 32, from.y});  // back 2 s
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  EXPECT_LT(Form->Player->GetPosition(), at);
}

TEST_F(MainFormPreviewTest, FullScreenSpaceInsideEscapeBackAndOldReportsAfterASeek) {
  TImageItem* item = Import({MediaFile(L"clip6s.avi")});
  ASSERT_NE(item, nullptr);
  DoubleClick(item);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  ClickCentre(Form->btnFullScreen);
  ASSERT_TRUE(WaitFor([&] { return Form->Player->FullScreen(); }));
  SetForegroundWindow(GetAncestor(Form->Player->GetVideoWindow(), GA_ROOT));
  SetFocus(Form->Player->GetVideoWindow());
  SendKey(VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return Form->btnPlay->Visible() && Form->Player->Paused(); }));
  SendKey(VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  SendKey(VK_ESCAPE);
  ASSERT_TRUE(WaitFor([&] { return !Form->Player->FullScreen(); }));
  EXPECT_EQ(GetParent(Form->pnlView->Handle()), Form->Handle());
  EXPECT_FALSE(Form->pnlAudio->Visible());
  // The bar keeps up with playback, also after the window was busy with the full screen.
  EXPECT_TRUE(WaitFor(
      [&] {
        return std::fabs(Form->vtbPlayProgress->Position() / 100.0 - Form->Player->GetPosition()) < 0.5;
      },
      1000));
  EXPECT_EQ(Form->StaleReports, 0);

  // After a seek, older reports of the engine are dropped up to a hundred times.
  Form->actPauseExecute(nullptr);
  ASSERT_TRUE(Form->Player->Paused());
  // The user moved the bar to 5 s; the engine still reports from near the start.
  Form->vtbPlayProgress->SetPosition(500);
  Form->lblPlayedTime->SetCaption(L"keep");
  for (int i = 0; i < 100; ++i) Form->PlayerProgress(Form->Player, 1.0, 6.0);
  EXPECT_EQ(Form->vtbPlayProgress->Position(), 500);
  EXPECT_EQ(Form->lblPlayedTime->Caption(), L"keep");
  EXPECT_EQ(Form->StaleReports, 100);
  Form->PlayerProgress(Form->Player, 1.0, 6.0);
  EXPECT_EQ(Form->vtbPlayProgress->Position(), 100);
  EXPECT_EQ(Form->lblPlayedTime->Caption(), L"00:00:01");
  EXPECT_EQ(Form->StaleReports, 0);
  // A report within 2 s of the bar is taken at once.
  Form->PlayerProgress(Form->Player, 2.5, 6.0);
  EXPECT_EQ(Form->vtbPlayProgress->Position(), 250);
}

TEST_F(MainFormPreviewTest, UndoingAnEditWhileTheTimelinePlaysReturnsToTheLastPosition) {
  TImageItem* item = OnTimeline(L"clip6s.avi");
  ASSERT_NE(item, nullptr);
  // A click on the clip selects it and focuses the tracks.
  TBaseClip* clip = Form->FTimeLineControl->TracksManager()->VideoTrack()->Items()->Items(0);
  SetForegroundWindow(Form->Handle());
  ClickCentre(clip);
  ASSERT_TRUE(WaitFor([&] { return Form->PreviewMode == 2 && clip->Selected(); }));
  ClickCentre(Form->btnPlay);
  ASSERT_TRUE(WaitFor([&] { return Playing() && Form->Player->GetPosition() > 1.0; }));
  // An edit while it plays: the split at the ruler, then its undo.
  Form->actTimelineSplitExecute(nullptr);
  ASSERT_EQ(VideoClips(), 2);
  EXPECT_TRUE(Stopped());
  ClickCentre(Form->btnPlay);
  ASSERT_TRUE(WaitFor([&] { return Playing() && Form->Player->GetPosition() > 2.0; }));
  Form->actUndoExecute(nullptr);
  const double last = Form->Player->GetPosition();
  EXPECT_TRUE(Stopped());
  EXPECT_GT(last, 2.0);
  EXPECT_EQ(Form->PreviewMode, 2);
  EXPECT_TRUE(Form->Player->HasVideo());
  EXPECT_NEAR(Form->Player->GetDuration(), 6.0, 0.1);
  EXPECT_TRUE(Form->btnPlay->Enabled());
  EXPECT_EQ(Form->lblMovieLength->Caption(), L"00:00:06");
  // The rebuild's end-of-media report, if one comes, leaves the buttons alone.
  EXPECT_TRUE(Form->SkipNextComplete);
  Form->PlayerComplete(Form->Player);
  EXPECT_FALSE(Form->SkipNextComplete);
  EXPECT_NEAR(Form->Player->GetPosition(), last, 0.01);
  // A trim that starts shows the frame at its edge, and the bar's event is back after it.
  Form->TimelinePreviewChange(1, 1500);
  EXPECT_NEAR(Form->Player->GetPosition(), 1.5, 0.01);
  EXPECT_TRUE(Form->btnPlay->Enabled());
  EXPECT_TRUE(bool(Form->vtbPlayProgress->OnChanging));
}

TEST_F(MainFormPreviewTest, AFocusedTransitionPlaysAtOnce) {
  // What the first show does: the engine's transitions, and the views' focus events.
  Form->MediaModule->LoadTransitions();
  if (Form->ivTransitions->Items().empty()) GTEST_SKIP() << "the engine has no transitions";
  if (!Form->ivTransitions->OnItemFocusChanged)
    Form->ivTransitions->OnItemFocusChanged = Bind(Form, &TMainForm::ivTransitionsItemFocusChanged);
  // The transition page in front (the page switch itself is the library's business).
  Form->pnlTransitions->BringToFront();
  TImageItem* item = Form->ivTransitions->Items()[0];
  SetForegroundWindow(Form->Handle());
  ClickCentre(item);
  ASSERT_TRUE(WaitFor([&] { return Form->PreviewMode == 1 && Playing(); }));
  EXPECT_EQ(Form->lblPlayingFileName->Caption(), item->Caption());
  EXPECT_TRUE(Form->btnStop->Enabled());
  // Back to the media page: the transition stops.
  Form->ShowMediaView();
  ASSERT_TRUE(WaitFor([&] { return Form->PreviewMode == 0 && Stopped(); }));
  EXPECT_TRUE(Form->ivTransitions->GetSelectedItems().empty());
}

}  // namespace
