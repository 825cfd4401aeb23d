// The main window's preview over the real engine, driven as a user does: a double click on a
// library item plays it, Space pauses and resumes, Stop goes back to the start, mute and
// unmute, the audio picture of a sound file, the switch to the timeline's output when the
// tracks take the focus, a media too short for the progress bar, old position reports after
// a seek, and a project load stopping what plays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "CommandManager.h"
#include "EditingMedia.h"
#include "MainFrm.h"
#include "MediaPlayer.h"
#include "MediaResourceModule.h"
#include "QzImageView.h"
#include "QzExtCtrls.h"
#include "QzPanel.h"
#include "QzSkinButton.h"
#include "QzTrackBar.h"
#include "TimeLineControl.h"
#include "TimelineService.h"
#include "forms.h"
#include "rw_png.h"

namespace {

bool WaitFor(const std::function<bool()>& Done, DWORD Ms = 10000) {
  const DWORD start = GetTickCount();
  while (!Done()) {
    if (GetTickCount() - start > Ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    Application->ProcessMessages();
  }
  return true;
}

// The screen point at (X, Y) of a control's client area (window-less ones through their parent).
POINT ScreenPointOf(TControl* Control, int X, int Y) {
  POINT p{X, Y};
  if (auto* w = dynamic_cast<TWinControl*>(Control)) {
    ClientToScreen(w->Handle(), &p);
  } else {
    p.x += Control->Left();
    p.y += Control->Top();
    ClientToScreen(Control->Parent()->Handle(), &p);
  }
  return p;
}

void MouseClicks(POINT P, int Count) {
  SetCursorPos(P.x, P.y);
  for (int i = 0; i < Count; ++i) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
  }
}

// A press at From, a move to To in a few steps and the release there.
void MouseDrag(POINT From, POINT To) {
  SetCursorPos(From.x, From.y);
  INPUT down = {};
  down.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &down, sizeof(INPUT));
  for (int i = 1; i <= 4; ++i) {
    WaitFor([] { return false; }, 40);
    SetCursorPos(From.x + (To.x - From.x) * i / 4, From.y + (To.y - From.y) * i / 4);
  }
  WaitFor([] { return false; }, 40);
  INPUT up = {};
  up.type = INPUT_MOUSE;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &up, sizeof(INPUT));
}

void ClickCentre(TControl* Control, int Count = 1) {
  MouseClicks(ScreenPointOf(Control, Control->Width() / 2, Control->Height() / 2), Count);
}

void PressKey(WORD Vk) {
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = Vk;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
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

class MainFormPreviewTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (MediaFile(L"bars4s.avi").empty()) GTEST_SKIP() << "no media (run through fixtures.py)";
    // No sound device under the test display: the player runs on its own clock.
    _wputenv(L"VE_AUDIO=null");
    Form = Create<TMainForm>(static_cast<TComponent*>(nullptr));
    Form->Ask = [](const UnicodeString&, UINT) { return IDNO; };
    Form->SetShowAnimate(false);
    Form->SetBounds(0, 0, 1100, 720);
    Form->Show();
    SetForegroundWindow(Form->Handle());
    WaitFor([&] { return Form->Visible() && IsWindowVisible(Form->Handle()); });
    if (!Form->Player || !Form->Player->EnginePlayer()) GTEST_SKIP() << "the engine's player is not available";
  }
  void TearDown() override {
    if (Form) {
      Form->Hide();
      Free(Form);
    }
  }

  // The files in the library, each one item; answers the first new one.
  TImageItem* Import(std::initializer_list<std::wstring> Files) {
    const size_t before = Form->ivMedia->Items().size();
    TStringList list;
    for (const auto& f : Files) list.Add(f.c_str());
    // As the add-media dialog's OK does.
    Form->ShowMediaView();
    Form->AddMediaFiles(&list);
    if (!WaitFor([&] { return Form->ivMedia->Items().size() == before + Files.size() && !ShowProgressWindow; }))
      return nullptr;
    return Form->ivMedia->Items()[before];
  }

  // A double click on the item, as the user plays it.
  void DoubleClick(TImageItem* Item) {
    SetForegroundWindow(Form->Handle());
    ClickCentre(Item, 2);
  }

  bool Playing() { return Form->Player->IsPlaying() && Form->btnPause->Visible() && !Form->btnPlay->Visible(); }
  bool Stopped() { return !Form->Player->IsPlaying() && Form->btnPlay->Visible() && !Form->btnPause->Visible(); }

  TMainForm* Form = nullptr;
};

TEST_F(MainFormPreviewTest, ADoubleClickPlaysSpaceTogglesAndStopGoesBackToTheStart) {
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
  RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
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

  PressKey(VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return Form->btnPlay->Visible(); }));
  EXPECT_FALSE(Form->btnPause->Visible());
  EXPECT_TRUE(Form->Player->Paused());
  const int pausedAt = Form->vtbPlayProgress->Position();
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(Form->vtbPlayProgress->Position(), pausedAt);
  PressKey(VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  ASSERT_TRUE(WaitFor([&] { return Form->vtbPlayProgress->Position() > pausedAt; }));

  ClickCentre(Form->btnStop);
  ASSERT_TRUE(WaitFor([&] { return Stopped(); }));
  EXPECT_EQ(Form->vtbPlayProgress->Position(), 0);
  EXPECT_DOUBLE_EQ(Form->Player->GetPosition(), 0.0);
  EXPECT_EQ(Form->lblPlayedTime->Caption(), L"00:00:00");
  // Space on a stopped preview starts nothing.
  PressKey(VK_SPACE);
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(Stopped());
}

TEST_F(MainFormPreviewTest, MuteAndUnmuteSwapTheButtonsAndSetTheVolume) {
  TImageItem* item = Import({MediaFile(L"clip4s.avi")});
  ASSERT_NE(item, nullptr);
  DoubleClick(item);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  EXPECT_EQ(Form->Player->GetVolume(), 80);
  ClickCentre(Form->btnMute);
  ASSERT_TRUE(WaitFor([&] { return Form->btnNoMute->Visible(); }));
  EXPECT_FALSE(Form->btnMute->Visible());
  EXPECT_EQ(Form->Player->GetVolume(), 0);
  // Moving the volume while muted stays silent.
  Form->vtbVol->SetPosition(40);
  EXPECT_EQ(Form->Player->GetVolume(), 0);
  ClickCentre(Form->btnNoMute);
  ASSERT_TRUE(WaitFor([&] { return Form->btnMute->Visible(); }));
  EXPECT_FALSE(Form->btnNoMute->Visible());
  EXPECT_EQ(Form->Player->GetVolume(), 40);
  Form->vtbVol->SetPosition(65);
  EXPECT_EQ(Form->Player->GetVolume(), 65);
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
}

TEST_F(MainFormPreviewTest, MediaShorterThanTheBarsStepSeeksWithoutDividingByZero) {
  TScratch dir;
  WriteWav(dir / L"blip.wav", 88);  // 2 ms
  TImageItem* item = Import({dir / L"blip.wav"});
  ASSERT_NE(item, nullptr);
  DoubleClick(item);
  // The blip ends before the first report of playback.
  ASSERT_TRUE(WaitFor([&] { return Form->Player->HasAudio() && Stopped() && !Form->vtbPlayProgress->Enabled(); }));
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

TEST_F(MainFormPreviewTest, OldPositionReportsAfterASeekAreDroppedAHundredTimes) {
  TImageItem* item = Import({MediaFile(L"clip6s.avi")});
  ASSERT_NE(item, nullptr);
  DoubleClick(item);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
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

TEST_F(MainFormPreviewTest, FocusOnTheTracksShowsTheTimelinesOutputAndPlayPlaysIt) {
  TImageItem* item = Import({MediaFile(L"bars4s.avi")});
  ASSERT_NE(item, nullptr);
  Form->ivMedia->SetFocusedItem(item);
  item->SetSelected(true);
  Form->actAVResourceToTimeLineExecute(nullptr);
  ASSERT_TRUE(Form->FTimeLineControl->HasClips());
  DoubleClick(item);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  ASSERT_EQ(Form->PreviewMode, 0);
  Form->FTimeLineControl->SetPosition(1000);
  // A click into the tracks, right of the clip.
  TTracksManager* tracks = Form->FTimeLineControl->TracksManager();
  MouseClicks(ScreenPointOf(tracks, tracks->ClientWidth() - 40, 60), 1);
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

TEST_F(MainFormPreviewTest, FullScreenFromTheButtonSpaceInsideAndEscapeBack) {
  TImageItem* item = Import({MediaFile(L"clip6s.avi")});
  ASSERT_NE(item, nullptr);
  DoubleClick(item);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  ClickCentre(Form->btnFullScreen);
  ASSERT_TRUE(WaitFor([&] { return Form->Player->FullScreen(); }));
  SetForegroundWindow(GetAncestor(Form->Player->GetVideoWindow(), GA_ROOT));
  SetFocus(Form->Player->GetVideoWindow());
  PressKey(VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return Form->btnPlay->Visible() && Form->Player->Paused(); }));
  PressKey(VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(WaitFor([&] { return !Form->Player->FullScreen(); }));
  EXPECT_EQ(GetParent(Form->pnlView->Handle()), Form->Handle());
  EXPECT_FALSE(Form->pnlAudio->Visible());
}

TEST_F(MainFormPreviewTest, UndoingAnEditWhileTheTimelinePlaysReturnsToTheLastPosition) {
  TImageItem* item = Import({MediaFile(L"clip6s.avi")});
  ASSERT_NE(item, nullptr);
  Form->ivMedia->SetFocusedItem(item);
  item->SetSelected(true);
  Form->actAVResourceToTimeLineExecute(nullptr);
  ASSERT_TRUE(Form->FTimeLineControl->HasClips());
  Form->FTimeLineControl->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return Form->PreviewMode == 2; }));
  ClickCentre(Form->btnPlay);
  ASSERT_TRUE(WaitFor([&] { return Playing() && Form->Player->GetPosition() > 1.0; }));
  // An edit while it plays: the split at the ruler, then its undo.
  Form->actTimelineSplitExecute(nullptr);
  ASSERT_TRUE(Form->UndoManager->CanUndo());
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
