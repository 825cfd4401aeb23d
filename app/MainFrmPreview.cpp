// The main window's preview: which of the library item, the transition item or the
// timeline's output the player shows (the preview mode, switched as the focus moves), how
// each is loaded and played, the play, pause, stop, seek, volume and full-screen controls,
// and the player's and the timeline's notifications.
#include "MainFrm.h"

#include <cmath>

#include "CommonFun.h"
#include "EngineQuery.h"
#include "MediaPlayer.h"
#include "MediaResourceModule.h"
#include "QzExtCtrls.h"
#include "QzImageView.h"
#include "QzPanel.h"
#include "QzSkinButton.h"
#include "QzTrackBar.h"
#include "TimeLineControl.h"
#include "TimelineService.h"
#include "WideFileUtils.h"
#include "extctrls.h"

// Publishes each handler under a text name. WMAfterShow looks up ivMediaItemFocusChanged and
// ivTransitionsItemFocusChanged by these very strings, so renaming one means changing both places.
void TMainForm::rwFillPreview(TClassBuilder<TMainForm>& b) {
  b.method(L"actPlayExecute", &TMainForm::actPlayExecute);
  b.method(L"actPauseExecute", &TMainForm::actPauseExecute);
  b.method(L"actStopExecute", &TMainForm::actStopExecute);
  b.method(L"actSeekExecute", &TMainForm::actSeekExecute);
  b.method(L"actPlayTimelineExecute", &TMainForm::actPlayTimelineExecute);
  b.method(L"actTimeLinePlayExecute", &TMainForm::actTimeLinePlayExecute);
  b.method(L"actOnSpaceKeyDownExecute", &TMainForm::actOnSpaceKeyDownExecute);
  b.method(L"actFullScreenExecute", &TMainForm::actFullScreenExecute);
  b.method(L"imgAudioDblClick", &TMainForm::imgAudioDblClick);
  b.method(L"actMuteExecute", &TMainForm::actMuteExecute);
  b.method(L"actNoMuteExecute", &TMainForm::actNoMuteExecute);
  b.method(L"vtbVolChanging", &TMainForm::vtbVolChanging);
  b.method(L"vtbPlayProgressTrackButtonDown", &TMainForm::vtbPlayProgressTrackButtonDown);
  b.method(L"vtbPlayProgressTrackButtonUp", &TMainForm::vtbPlayProgressTrackButtonUp);
  b.method(L"ivMediaDBLCLKItem", &TMainForm::ivMediaDBLCLKItem);
  b.method(L"ivMediaItemFocusChanged", &TMainForm::ivMediaItemFocusChanged);
  b.method(L"ivMediaMouseDown", &TMainForm::ivMediaMouseDown);
  b.method(L"ivTransitionsItemFocusChanged", &TMainForm::ivTransitionsItemFocusChanged);
  b.message(CM_FOCUSCHANGED, &TMainForm::CMFocusChanged);
}

namespace {

// Values of PreviewMode. The export code compares PreviewMode with the bare number 2, so
// TimelineMode must keep that value.
constexpr uint8_t MediaMode = 0, TransitionMode = 1, TimelineMode = 2;

// Rounds to the nearest whole second, not down: 61.7 becomes 62. In the default rounding mode an
// exact half goes to the even second, so 2.5 gives 2 and 3.5 gives 4.
UnicodeString TimeText(double Seconds) {
  UnicodeString s;
  SecondsToTimeText(int(std::nearbyint(Seconds)), s);
  return s;
}

const wchar_t* const ZeroTime = L"00:00:00";

// The engine stream behind an interface, or nil.
TIntf<IMediaStream> StreamOf(IUnknown* P) { return Query<IMediaStream>(P); }

// Runs Body with the bar's change event taken off, so that a seek made by code does not
// come back as a seek from the bar; the event returns also when Body raises.
template <class F>
void WithoutBarEvent(TQzVideoTrackBar* Bar, F&& Body) {
  // Calls may nest: an inner one saves and puts back the empty event, and the outermost one
  // restores the real handler.
  TNotifyEvent saved = Bar->OnChanging;
  Bar->OnChanging = TNotifyEvent();
  auto restore = ScopeExit([&] { Bar->OnChanging = saved; });
  Body();
}

}  // namespace

// ---- creation and teardown

void TMainForm::CreatePreviewPlayer() {
  Player = Create<TMediaPlayer>(pnlView->ClientRect(), pnlView);
  Player->OnProgress = Bind(this, &TMainForm::PlayerProgress);
  Player->OnComplete = Bind(this, &TMainForm::PlayerComplete);
  Player->OnSpaceKey = Bind(this, &TMainForm::actOnSpaceKeyDownExecute);
  Player->OnFullScreenChange = Bind(this, &TMainForm::PlayerFullScreenChanged);
  // The view publishes no mouse event for the form to name.
  ivMedia->OnMouseDown = Bind(this, &TMainForm::ivMediaMouseDown);
}

void TMainForm::BindTimelinePreview() {
  FTimeLineControl->SetOnPreviewChange(Bind(this, &TMainForm::TimelinePreviewChange));
  FTimeLineControl->SetOnPositionDrag(Bind(this, &TMainForm::TimelinePositionDrag));
}

void TMainForm::FreePreviewPlayer() {
  // The player goes before its panel and before the library whose streams it holds; nothing
  // it still posts reaches the window.
  Free(Player);
  // Handlers in this file test Player before using it, so a late call after the teardown returns
  // early instead of touching a freed object.
  Player = nullptr;
}

void TMainForm::DoDestroy() {
  // Must come before the inherited teardown, so that the player lets go of its streams while the
  // panel and the library still exist.
  FreePreviewPlayer();
  inherited::DoDestroy();
}

void TMainForm::PreviewControlsOff() { SetPlayControlsEnabled(false); }

void TMainForm::StopPreview() { actStopExecute(nullptr); }

// Pairs with RefreshPreviewFrame around the clip dialogs: the preview is paused before the dialog
// opens and its frame is drawn again once the dialog is done.
void TMainForm::PausePreviewIfPlaying() {
  if (Player && Player->IsPlaying()) actPauseExecute(nullptr);
}

void TMainForm::PreviewSpaceKey() { actOnSpaceKeyDownExecute(nullptr); }

bool TMainForm::PreviewFullScreen() { return Player && Player->FullScreen(); }

void TMainForm::LeavePreviewFullScreen() {
  if (Player) Player->SetFullScreen(false);
}

void TMainForm::RefreshPreviewFrame() {
  if (Player) Player->Refresh(-1);
}

void TMainForm::ResizePreviewView() {
  if (Player && pnlView) Player->SetViewSize(pnlView->Width(), pnlView->Height());
}

// ---- the preview mode

// Media or transition mode: the other view loses its selection; coming from another mode,
// playback stops with the ruler kept and the focused item is shown from its start.
void TMainForm::EnterLibraryMode(uint8_t Mode) {
  const bool media = Mode == MediaMode;
  TQzImageView* view = media ? ivMedia : ivTransitions;
  (media ? ivTransitions : ivMedia)->ClearSelection();
  if (PreviewMode != Mode) {
    // The mode changes before the stop because the seek inside actStopExecute, the progress
    // reports and the focus handlers below all branch on PreviewMode. With the old value,
    // ivMediaItemFocusChanged would send the focus back to the timeline.
    PreviewMode = Mode;
    const int64_t position = FTimeLineControl->GetPosition();
    actStopExecute(nullptr);
    FTimeLineControl->SetPosition(position);
    FTimeLineControl->ClearSelection();
    if (media)
      ivMediaItemFocusChanged(view);
    else
      ivTransitionsItemFocusChanged(view);
    Player->Seek(0, 0);
  }
  // Runs even when the mode stays the same, so the controls follow the focused item. It also turns
  // the progress bar back on after ivMediaItemFocusChanged switched it off.
  SetPlayControlsEnabled(view->FocusedItem() != nullptr);
}

// Picks the preview mode from the name of the control that took the focus: the library view or its
// panel, the transition view or its panel, or the timeline's tracks. Other controls leave the mode
// as it is.
void TMainForm::CMFocusChanged(TCMFocusChanged& Message) {
  RW_INHERITED(Message);
  TWinControl* target = Message.Sender;
  if (!target || !Player || ComponentState().Contains(csDestroying)) return;
  if (BusyWindowOpen()) {
    // Parks the focus on the library while a busy window is open. SetFocus brings a new focus
    // message, and the test against ivMedia ends that round instead of repeating it.
    if (ivMedia && target != ivMedia && ivMedia->CanFocus()) ivMedia->SetFocus();
    return;
  }
  const UnicodeString& name = target->Name();
  UnicodeString tracks;
  if (FTimeLineControl) FTimeLineControl->GetTracksName(tracks);
  if (name.empty()) return;
  if (SameText(name, L"ivMedia") || SameText(name, L"pnlMedia")) {
    EnterLibraryMode(MediaMode);
  } else if (SameText(name, L"ivTransitions") || SameText(name, L"pnlTransitions")) {
    EnterLibraryMode(TransitionMode);
  } else if (!tracks.empty() && SameText(name, tracks)) {
    // Done on each focus of the tracks, while the player is reloaded below only when the mode
    // really changes.
    lblPlayedTime->SetCaption(ZeroTime);
    ivMedia->ClearSelection();
    ivTransitions->ClearSelection();
    if (PreviewMode != TimelineMode) {
      PreviewMode = TimelineMode;
      // Set before the stop: a completion report arriving in timeline mode would rewind the ruler
      // to 0 and load the streams again. PlayerComplete swallows one such report and clears the
      // flag.
      SkipNextComplete = true;
      // The stop's return to 0 moves the ruler: the preview opens where the ruler was.
      const int64_t position = FTimeLineControl->GetPosition();
      actStopExecute(nullptr);
      FTimeLineControl->SetPosition(position);
      PrepareTimelinePreview();
      // The ruler counts milliseconds and the player seconds, so 2500 seeks to 2.5. The seek
      // follows the preparation, which stops the player and gives it new streams.
      Player->Seek(0, double(position) / 1000.0);
      SetPlayControlsEnabled(TimelineHasMedia());
    }
  }
}

// ---- the timeline's output

double TMainForm::GetStreamDuration(IMediaStream* Stream) {
  // A result of 0 means nothing to play: a null stream, a failed query and an infinite or NaN
  // duration all end there, so callers need just the one test for greater than 0.
  if (!Stream) return 0;
  IStreamInfo* info = nullptr;
  if (FAILED(Stream->GetInfo(&info)) || !info) return 0;
  const double d = info->GetDuration();
  // GetInfo hands over a counted reference in a raw pointer, so it is released here by hand, after
  // the duration has been read.
  info->Release();
  return std::isfinite(d) ? d : 0;
}

// Stops the player and gives it the timeline's current output. It neither seeks nor plays; callers
// do that afterwards, since the streams they would seek in are replaced here.
void TMainForm::PrepareTimelinePreview() {
  if (!Player) return;
  Player->Stop();
  TIntf<IMediaStream> video, audio;
  if (!TimelineOutputStreams(video, audio)) return;
  // A stream without length is passed on as null. With 8 s of video and an empty audio track the
  // player gets the video alone.
  IMediaStream* v = GetStreamDuration(video.Get()) > 0 ? video.Get() : nullptr;
  IMediaStream* a = GetStreamDuration(audio.Get()) > 0 ? audio.Get() : nullptr;
  if (v || a) {
    PreviewMode = TimelineMode;
    pnlAudio->SetVisible(false);
    pnlAudio->SendToBack();
    Player->SetStreams(v, a);
  } else {
    Player->SetStreams(nullptr, nullptr);
  }
  // Read after SetStreams, so that the range covers the new streams and not the previous ones.
  Player->SetPlayRange(0, Player->GetDuration());
}

// Applies the same duration test as PrepareTimelinePreview but leaves the player alone, so it can
// decide whether the controls are enabled.
bool TMainForm::TimelineHasMedia() {
  TIntf<IMediaStream> video, audio;
  if (!TimelineOutputStreams(video, audio)) return false;
  return GetStreamDuration(video.Get()) > 0 || GetStreamDuration(audio.Get()) > 0;
}

// ---- the library's items

namespace {
// False for no resource, for an empty path and for a file that has gone from the disk since it was
// added; the play controls depend on it.
bool ResourceFileExists(TMediaResource* Resource) {
  if (!Resource) return false;
  UnicodeString path;
  Resource->GetFileName(path);
  return !path.empty() && WideFileExists(path);
}

UnicodeString DisplayName(TMediaResource* Resource) {
  UnicodeString name;
  if (Resource) Resource->GetDisplayName(name);
  return name;
}

// Streams with a duration go to the player, with the audio picture over the video area when
// only sound is left; true when the player got any.
bool LoadPreviewStreams(TMediaPlayer* Player, TQzPanel* AudioPanel, TIntf<IUnknown>& Video,
                        TIntf<IUnknown>& Audio, bool HideWithoutStreams) {
  // These two references keep the streams alive through the call; the raw pointers below only
  // borrow from them.
  TIntf<IMediaStream> video = StreamOf(Video.Get()), audio = StreamOf(Audio.Get());
  IMediaStream* v = TMainForm::GetStreamDuration(video.Get()) > 0 ? video.Get() : nullptr;
  IMediaStream* a = TMainForm::GetStreamDuration(audio.Get()) > 0 ? audio.Get() : nullptr;
  // With video of 0 s and audio of 12 s, v is null and a is set, so the audio panel covers the
  // view. With neither, HideWithoutStreams decides: true hides the panel, false shows it.
  if (v || (HideWithoutStreams && !a)) {
    AudioPanel->SendToBack();
    AudioPanel->SetVisible(false);
  } else {
    AudioPanel->SetVisible(true);
    AudioPanel->BringToFront();
  }
  Player->SetStreams(v, a);
  Player->SetPlayRange(0, Player->GetDuration());
  return v || a;
}
}  // namespace

// Loads the selected item and plays it from the start. StartPlayback(true) also comes here to
// replay a stopped item, so this is more than the double-click handler.
void TMainForm::ivMediaDBLCLKItem(TObject*) {
  if (!Player || !MediaModule) return;
  Player->Stop();
  TIntf<IUnknown> video, audio;
  if (MediaModule->GetSelectedMediaStreams(video, audio)) {
    PreviewMode = MediaMode;
    lblPlayingFileName->SetCaption(DisplayName(MediaModule->GetSelectedMedia()));
    LoadPreviewStreams(Player, pnlAudio, video, audio, true);
  }
  SetPlayControlsEnabled(ResourceFileExists(MediaModule->GetSelectedMedia()));
  // The button's state carries the file check from the line above. The argument must be false:
  // true would stop the player and call this handler again without end.
  if (btnPlay->Enabled()) StartPlayback(false);
}

void TMainForm::ivMediaItemFocusChanged(TObject*) {
  if (!Player || !MediaModule) return;
  // While the timeline is being previewed, a change of item in the library does not take over the
  // player; the focus goes back to the timeline instead.
  if (PreviewMode == TimelineMode) {
    if (FTimeLineControl->CanFocus()) FTimeLineControl->SetFocus();
    return;
  }
  if (PreviewMode != MediaMode) return;
  actStopExecute(nullptr);
  TMediaResource* media = MediaModule->GetSelectedMedia();
  SetPlayControlsEnabled(ResourceFileExists(media));
  if (!media) {
    // With no item selected the player must let go of the previous item's streams, or they could
    // still be played.
    Player->SetStreams(nullptr, nullptr);
    Player->SetPlayRange(0, 0);
  }
  // The bar stays off until StartPlayback enables it again through SetPlayControlsEnabled, because
  // the newly focused item is not loaded yet.
  vtbPlayProgress->SetEnabled(false);
  // Follows SetPlayControlsEnabled on purpose: disabling the controls zeroes the length caption,
  // so the reverse order would wipe the length of an item whose file is missing.
  ShowFocusedMediaInfo();
  UpdateAudioPanel();
}

void TMainForm::ivMediaMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  if (!MediaModule) return;
  SetPlayControlsEnabled(ResourceFileExists(MediaModule->GetSelectedMedia()));
  vtbPlayProgress->SetEnabled(false);
  UpdateAudioPanel();
}

void TMainForm::ShowFocusedMediaInfo() {
  if (PreviewMode != TimelineMode && Player) Player->Stop();
  if (PreviewMode != MediaMode) return;
  if (TImageItem* item = ivMedia->FocusedItem()) {
    lblPlayingFileName->SetCaption(item->Caption());
    // The item's duration is in milliseconds: 61700 becomes 61.7 and is shown as 62 seconds.
    lblMovieLength->SetCaption(TimeText(double(item->Duration) / 1000.0));
  } else {
    lblPlayingFileName->SetCaption(L"");
    lblMovieLength->SetCaption(ZeroTime);
  }
}

// Judges by the focused item, not by the loaded streams as LoadPreviewStreams does, so it works
// before anything is loaded. It runs again when full screen is switched, to put the panel's
// visibility and stacking right.
void TMainForm::UpdateAudioPanel() {
  TImageItem* item = ivMedia ? ivMedia->FocusedItem() : nullptr;
  if (item && item->MediaKind() == 2) {
    pnlAudio->SetVisible(true);
    pnlAudio->BringToFront();
  } else {
    pnlAudio->SetVisible(false);
    pnlAudio->SendToBack();
  }
}

// Focusing a transition plays it at once, without a double click. StartPlayback(true) also returns
// here to replay it, which is why the call below passes false.
void TMainForm::ivTransitionsItemFocusChanged(TObject*) {
  if (!Player || !MediaModule || PreviewMode != TransitionMode) return;
  Player->Stop();
  TIntf<IUnknown> video, audio;
  if (MediaModule->GetSelectedTransitionStreams(video, audio)) {
    lblPlayingFileName->SetCaption(DisplayName(MediaModule->GetSelectedTransition()));
    LoadPreviewStreams(Player, pnlAudio, video, audio, false);
    StartPlayback(false);
  } else {
    Player->SetStreams(nullptr, nullptr);
    Player->SetPlayRange(0, 0);
  }
  lblPlayingFileName->SetCaption(DisplayName(MediaModule->GetSelectedTransition()));
  SetPlayControlsEnabled(MediaModule->GetSelectedTransition() != nullptr);
}

// ---- playback controls

void TMainForm::SetPlayControlsEnabled(bool Enabled) {
  btnPlay->SetEnabled(Enabled);
  btnStop->SetEnabled(Enabled);
  vtbPlayProgress->SetEnabled(Enabled);
  // Disabling also clears the shown length, so a caller that wants to display one sets it after
  // this call. Enabling leaves the caption alone.
  if (!Enabled) lblMovieLength->SetCaption(ZeroTime);
}

namespace {
// Exactly one of the two buttons shows. The visible Pause button doubles as the playing state that
// the space key and PlayerProgress read, so the pair must change together with the player.
void ShowPlaying(TQzSkinButton* Play, TQzSkinButton* Pause, bool Playing) {
  Play->SetVisible(!Playing);
  Pause->SetVisible(Playing);
}
}  // namespace

// With Restart false it plays whatever is loaded. With true it resumes a paused player, or else
// stops it and reloads through the handler of the current mode, which calls back here with false.
bool TMainForm::StartPlayback(bool Restart) {
  if (!Player) return false;
  // From here on a completion report means that playback really ended, so PlayerComplete must not
  // swallow it.
  SkipNextComplete = false;
  SetPlayControlsEnabled(true);
  // A visible btnMute means the sound is on. While muted the volume is left alone, so starting
  // playback does not undo the mute.
  if (btnMute->Visible()) Player->SetVolume(vtbVol->Position());
  if (!Restart) {
    if (!Player->Play()) return false;
    ShowPlaying(btnPlay, btnPause, true);
    return true;
  }
  // Resuming keeps the streams and the position, including one sought while paused; the reload
  // below would lose it.
  if (Player->Paused() || Player->IsPaused()) {
    Player->Resume();
    ShowPlaying(btnPlay, btnPause, true);
    return true;
  }
  Player->Stop();
  switch (PreviewMode) {
    case MediaMode: ivMediaDBLCLKItem(ivMedia); break;
    case TransitionMode: ivTransitionsItemFocusChanged(ivTransitions); break;
    default: actPlayTimelineExecute(nullptr); break;
  }
  // False says just that this call did not start playback itself; the handler chosen above may
  // have done so through its own call.
  return false;
}

void TMainForm::PausePlayback() {
  // The buttons change only when the player accepted the pause, so they keep matching what it
  // does.
  if (Player && Player->Pause()) ShowPlaying(btnPlay, btnPause, false);
}

void TMainForm::actPlayExecute(TObject*) { StartPlayback(true); }

void TMainForm::actTimeLinePlayExecute(TObject*) {
  // The test matters: StartPlayback(true) on a playing preview would stop it and load it again.
  if (Player && !Player->IsPlaying()) StartPlayback(true);
}

// Rebuilds the streams before playing, so edits made since the last run are included, then starts
// from the ruler's position.
void TMainForm::actPlayTimelineExecute(TObject*) {
  if (!Player) return;
  PrepareTimelinePreview();
  Player->Seek(0, double(FTimeLineControl->GetPosition()) / 1000.0);
  StartPlayback(false);
}

void TMainForm::actPauseExecute(TObject*) { PausePlayback(); }

void TMainForm::actStopExecute(TObject*) {
  if (!Player) return;
  // Stopped first, so that the bar's return to 0 seeks there too: a stop while playing
  // would otherwise keep the old position, its frame and its time.
  Player->Stop();
  ShowPlaying(btnPlay, btnPause, false);
  // The bar moves silently here, and the explicit call below then makes the one seek to the start.
  WithoutBarEvent(vtbPlayProgress, [&] { vtbPlayProgress->SetPosition(0); });
  actSeekExecute(vtbPlayProgress);
}

void TMainForm::StopPlaybackForLoad() {
  if (!Player) return;
  if (PreviewMode == TimelineMode) {
    // The load replaces the program whose output the player holds.
    TimelinePreviewChange(0, 0);
    return;
  }
  // In the library modes the streams do not come from the project being loaded, so they stay in
  // the player and it is merely stopped.
  Player->Stop();
  ShowPlaying(btnPlay, btnPause, false);
}

// Space toggles between playing and paused. On a stopped preview it does nothing, since playback
// is resumed only from a pause.
void TMainForm::actOnSpaceKeyDownExecute(TObject*) {
  if (!Player) return;
  if (btnPause->Visible())
    PausePlayback();
  else if (btnPlay->Enabled() && (Player->Paused() || Player->IsPaused()))
    actPlayExecute(nullptr);
}

// Turns the bar's position into a time. While playing it returns at once, so a drag pauses first
// and actStopExecute stops first.
void TMainForm::actSeekExecute(TObject*) {
  if (!Player || Player->IsPlaying()) return;
  const int max = vtbPlayProgress->Max();
  // Media shorter than 5 ms leaves the bar without a range: only its start can be sought.
  const double target = max > 0 ? Player->GetDuration() * vtbPlayProgress->Position() / max : 0.0;
  // The tag keeps PlayerProgress from moving the bar while this seek is under way; the scope guard
  // clears it even if the seek raises.
  vtbPlayProgress->SetTag(1);
  // Tells PlayerProgress that late reports from the old position may still arrive and must not
  // pull the bar back.
  SeekFromBar = true;
  auto done = ScopeExit([&] { vtbPlayProgress->SetTag(0); });
  Player->Seek(PreviewMode == TimelineMode ? 0 : 1, target);
}

// A drag of the bar's thumb or of the ruler pauses what plays and resumes it on release; a
// drag over a stopped or paused preview leaves it so (a restart would lose the drag's seek).
void TMainForm::PauseForDrag() {
  // Remembered before the pause, because afterwards the player no longer counts as playing and the
  // release would not resume it.
  ResumeAfterDrag = Player && Player->IsPlaying();
  if (ResumeAfterDrag) PausePlayback();
}

void TMainForm::ResumeAfterDragEnds() {
  if (!ResumeAfterDrag) return;
  // Cleared before playback resumes, so a second release without a new drag does nothing.
  ResumeAfterDrag = false;
  StartPlayback(true);
}

void TMainForm::vtbPlayProgressTrackButtonDown(TObject*) { PauseForDrag(); }

void TMainForm::vtbPlayProgressTrackButtonUp(TObject*) { ResumeAfterDragEnds(); }

// The slider keeps its position while muted; actNoMuteExecute reads it to bring the volume back.
void TMainForm::actMuteExecute(TObject*) {
  if (Player) Player->SetVolume(0);
  btnMute->SetVisible(false);
  btnNoMute->SetVisible(true);
}

void TMainForm::actNoMuteExecute(TObject*) {
  if (Player) Player->SetVolume(vtbVol->Position());
  btnMute->SetVisible(true);
  btnNoMute->SetVisible(false);
}

void TMainForm::vtbVolChanging(TObject*) {
  // A move of the slider while muted is not sent to the player; it takes effect when the sound is
  // turned on again.
  if (Player && btnMute->Visible()) Player->SetVolume(vtbVol->Position());
}

void TMainForm::actFullScreenExecute(TObject*) {
  if (Player) Player->SetFullScreen(true);
}

void TMainForm::imgAudioDblClick(TObject*) { actFullScreenExecute(nullptr); }

// ---- the player's reports

void TMainForm::PlayerProgress(TObject*, double Position, double Duration) {
  // A loading project owns the timeline: the ruler and the bar wait for it.
  if (ProjectLoading()) return;
  const bool playing = Player->IsPlaying();
  // The bar is left alone while a seek of its own holds the tag at 1, or the report would
  // overwrite the position being sought.
  if ((btnPause->Visible() || Player->IsStopped() || Player->Paused()) && vtbPlayProgress->Tag() == 0) {
    // The bar counts hundredths of a second: a duration of 12.34 s gives a maximum of 1234.
    // actSeekExecute relies on this proportion, so position 617 seeks to 6.17 s.
    vtbPlayProgress->SetMax(int(std::nearbyint(Duration * 100)));
    if (PreviewMode == TimelineMode) {
      vtbPlayProgress->SetPosition(int(std::nearbyint(Position * 100)));
    } else if (SeekFromBar && std::fabs(vtbPlayProgress->Position() / 100.0 - Position) > 2 &&
               StaleReports < 100) {
      // An older report from before the seek.
      ++StaleReports;
      return;
    } else {
      vtbPlayProgress->SetPosition(int(std::nearbyint(Position * 100)));
      StaleReports = 0;
      SeekFromBar = false;
    }
  }
  lblPlayedTime->SetCaption(TimeText(Position));
  lblMovieLength->SetCaption(TimeText(Duration));
  if (PreviewMode == TimelineMode) {
    // Playing, the ruler moves every second tenth of a second: half the repaints.
    const int64_t tenths = int64_t(std::trunc(Position * 10));
    // At 3.47 s the tenths are 34, even, and the ruler goes to 3400 ms. At 3.52 s they are 35 and
    // a playing preview skips the move, while a halted one goes to 3500 ms.
    if (!playing || tenths % 2 == 0) FTimeLineControl->SetPosition(tenths * 100);
  }
}

void TMainForm::PlayerComplete(TObject*) {
  // A report that arrives when the player is no longer stopped belongs to an earlier run; acting
  // on it would halt the new one.
  if (ProjectLoading() || !Player->IsStopped()) return;
  if (PreviewMode == TimelineMode) {
    // Swallows the one completion announced by a mode switch or a dropped program, so the ruler is
    // not thrown back to 0.
    if (SkipNextComplete) {
      SkipNextComplete = false;
      return;
    }
    vtbPlayProgress->SetPosition(0);
    lblPlayedTime->SetCaption(ZeroTime);
    FTimeLineControl->SetPosition(0);
    // Loads the timeline's output again after the rewind, leaving the preview ready at its start.
    PrepareTimelinePreview();
  } else {
    // A finished library item locks the bar until StartPlayback enables it again.
    vtbPlayProgress->SetEnabled(false);
    vtbPlayProgress->SetPosition(0);
    lblPlayedTime->SetCaption(ZeroTime);
  }
  ShowPlaying(btnPlay, btnPause, false);
  Player->Stop();
}

void TMainForm::PlayerFullScreenChanged(TObject*) { UpdateAudioPanel(); }

// ---- the timeline's reports

void TMainForm::TimelinePreviewChange(uint8_t Kind, int64_t Ms) {
  // Outside timeline mode the player belongs to the library, so a change in the timeline must not
  // touch it.
  if (PreviewMode != TimelineMode) {
    FTimeLineControl->ClearSelection();
    return;
  }
  if (Kind == 0) {
    SkipNextComplete = true;
    if (!Player) return;
    Player->Stop();
    ShowPlaying(btnPlay, btnPause, false);
    lblPlayingFileName->SetCaption(L"");
    // The player lets go of the timeline's streams here, which StopPlaybackForLoad depends on
    // before a project replaces them.
    Player->SetStreams(nullptr, nullptr);
    Player->SetPlayRange(0, 0);
    return;
  }
  if (Kind != 1 && Kind != 2) return;
  // Read before the preparation below, which stops the player and replaces its streams; kind 2
  // seeks back to this value.
  const double lastPosition = Player ? Player->GetPosition() : 0;
  PrepareTimelinePreview();
  if (Kind == 1) {
    if (Player) WithoutBarEvent(vtbPlayProgress, [&] { Player->Seek(0, double(Ms) / 1000.0); });
  } else {
    if (FTimeLineControl->CanFocus()) FTimeLineControl->SetFocus();
    if (Player) {
      lblMovieLength->SetCaption(TimeText(Player->GetDuration()));
      WithoutBarEvent(vtbPlayProgress, [&] { Player->Seek(0, lastPosition); });
    }
  }
  // Asked again after the reload, since the change may have removed the last clip; the controls
  // then go off and the bar and times return to zero.
  const bool media = TimelineHasMedia();
  SetPlayControlsEnabled(media);
  if (!media) {
    vtbPlayProgress->SetPosition(0);
    lblPlayedTime->SetCaption(ZeroTime);
    lblMovieLength->SetCaption(ZeroTime);
  }
}

// Kind 0 starts a drag of the ruler, kind 1 reports each move, kind 2 ends it. The first and last
// share the pause and resume logic of the progress bar's thumb.
void TMainForm::TimelinePositionDrag(uint8_t Kind, int64_t Ms) {
  if (PreviewMode != TimelineMode || !Player) return;
  switch (Kind) {
    case 0: PauseForDrag(); break;
    case 1:
      // Covers a move that arrives while the preview is still playing: it is paused for the seek,
      // and StartPlayback(true) then resumes from the new position instead of reloading.
      if (Player->IsPlaying()) {
        PausePlayback();
        WithoutBarEvent(vtbPlayProgress, [&] { Player->Seek(0, double(Ms) / 1000.0); });
        StartPlayback(true);
      } else {
        WithoutBarEvent(vtbPlayProgress, [&] { Player->Seek(0, double(Ms) / 1000.0); });
      }
      break;
    case 2: ResumeAfterDragEnds(); break;
    default: break;
  }
}
