/*
 * Edits the picture settings of one clip directly in the engine, beside a preview of the processed
 * picture and the source. SetClip takes a snapshot, hands the streams to the player and loads the
 * controls. User changes become commands that Commit executes and records; bars and crop overlay
 * also act live during a drag and record on release. Control tags and the overlay's Updating flag
 * hold the handlers back while code moves things. Closing detaches the commands, then either
 * leaves them for a hand-over or undoes them and restores the snapshot. Destroying the form seeks
 * the streams back.
 */
#include "VideoEdit.h"

#include <cmath>

#include "ClipEditCommand.h"
#include "ClipStream.h"
#include "CommandManager.h"
#include "CommonFun.h"
#include "EngineQuery.h"
#include "Langs.h"
#include "MediaPlayer.h"
#include "QzComboBox.h"
#include "QzExtCtrls.h"
#include "QzPageControl.h"
#include "QzPanel.h"
#include "QzSkinButton.h"
#include "QzTrackBar.h"

RW_REGISTER(TVideoEditForm) {
  b.field(L"lblPlayingFileName", &TVideoEditForm::lblPlayingFileName);
  b.field(L"pnlView1", &TVideoEditForm::pnlView1);
  b.field(L"pnlView2", &TVideoEditForm::pnlView2);
  b.field(L"pnlBg1", &TVideoEditForm::pnlBg1);
  b.field(L"pnlBg2", &TVideoEditForm::pnlBg2);
  b.field(L"vtbPlayProgress", &TVideoEditForm::vtbPlayProgress);
  b.field(L"lblPlayedTime", &TVideoEditForm::lblPlayedTime);
  b.field(L"lblMovieLength", &TVideoEditForm::lblMovieLength);
  b.field(L"btnPlay", &TVideoEditForm::btnPlay);
  b.field(L"btnPause", &TVideoEditForm::btnPause);
  b.field(L"btnStop", &TVideoEditForm::btnStop);
  b.field(L"QzPageControl1", &TVideoEditForm::QzPageControl1);
  b.field(L"tsCrop", &TVideoEditForm::tsCrop);
  b.field(L"tsEffect", &TVideoEditForm::tsEffect);
  b.field(L"tsRotate", &TVideoEditForm::tsRotate);
  b.field(L"cbZoom", &TVideoEditForm::cbZoom);
  b.field(L"vtbLeft", &TVideoEditForm::vtbLeft);
  b.field(L"vtbTop", &TVideoEditForm::vtbTop);
  b.field(L"vtbWidth", &TVideoEditForm::vtbWidth);
  b.field(L"vtbHeight", &TVideoEditForm::vtbHeight);
  b.field(L"lblLeftValue", &TVideoEditForm::lblLeftValue);
  b.field(L"lblTopValue", &TVideoEditForm::lblTopValue);
  b.field(L"lblWidthValue", &TVideoEditForm::lblWidthValue);
  b.field(L"lblHeightValue", &TVideoEditForm::lblHeightValue);
  b.field(L"btnCropReset", &TVideoEditForm::btnCropReset);
  b.field(L"cbEffect", &TVideoEditForm::cbEffect);
  b.field(L"cbInterlacing", &TVideoEditForm::cbInterlacing);
  b.field(L"vtbBrightness", &TVideoEditForm::vtbBrightness);
  b.field(L"vtbContrast", &TVideoEditForm::vtbContrast);
  b.field(L"vtbSaturation", &TVideoEditForm::vtbSaturation);
  b.field(L"lblBrightnessValue", &TVideoEditForm::lblBrightnessValue);
  b.field(L"lblContrastValue", &TVideoEditForm::lblContrastValue);
  b.field(L"lblSaturationValue", &TVideoEditForm::lblSaturationValue);
  b.field(L"btnEffectReset", &TVideoEditForm::btnEffectReset);
  b.field(L"btnCounterclockwise", &TVideoEditForm::btnCounterclockwise);
  b.field(L"btnClockwise", &TVideoEditForm::btnClockwise);
  b.field(L"btnHorzFlip", &TVideoEditForm::btnHorzFlip);
  b.field(L"btnVertFlip", &TVideoEditForm::btnVertFlip);
  b.field(L"btnRotateReset", &TVideoEditForm::btnRotateReset);
  b.field(L"btnOk", &TVideoEditForm::btnOk);
  b.field(L"btnCancel", &TVideoEditForm::btnCancel);
  b.method(L"SkinFormCreate", &TVideoEditForm::SkinFormCreate);
  b.method(L"SkinFormShow", &TVideoEditForm::SkinFormShow);
  b.method(L"SkinFormClose", &TVideoEditForm::SkinFormClose);
  b.method(L"SkinFormDestroy", &TVideoEditForm::SkinFormDestroy);
  b.method(L"SkinFormKeyDown", &TVideoEditForm::SkinFormKeyDown);
  b.method(L"actPlayExecute", &TVideoEditForm::actPlayExecute);
  b.method(L"actPauseExecute", &TVideoEditForm::actPauseExecute);
  b.method(L"actStopExecute", &TVideoEditForm::actStopExecute);
  b.method(L"actSeekExecute", &TVideoEditForm::actSeekExecute);
  b.method(L"vtbPlayProgressTrackButtonDown", &TVideoEditForm::vtbPlayProgressTrackButtonDown);
  b.method(L"vtbPlayProgressTrackButtonUp", &TVideoEditForm::vtbPlayProgressTrackButtonUp);
  b.method(L"actZoomChangedExecute", &TVideoEditForm::actZoomChangedExecute);
  b.method(L"actEffectChangedExecute", &TVideoEditForm::actEffectChangedExecute);
  b.method(L"actInterlacingChangedExecute", &TVideoEditForm::actInterlacingChangedExecute);
  b.method(L"actCropChangingExecute", &TVideoEditForm::actCropChangingExecute);
  b.method(L"actCropResetExecute", &TVideoEditForm::actCropResetExecute);
  // The handler names are put together from the bar's name, as in vtbLeftMouseDown; the four crop
  // bars share one pair of handlers, because each drag notes and records the whole rectangle.
  for (const wchar_t* bar : {L"vtbLeft", L"vtbTop", L"vtbWidth", L"vtbHeight"}) {
    b.method(UnicodeString(bar) + L"MouseDown", &TVideoEditForm::vtbCropMouseDown);
    b.method(UnicodeString(bar) + L"MouseUp", &TVideoEditForm::vtbCropMouseUp);
  }
  // These bars share handlers too, but there Sender decides which of the three values is meant.
  for (const wchar_t* bar : {L"vtbBrightness", L"vtbContrast", L"vtbSaturation"}) {
    b.method(UnicodeString(bar) + L"MouseDown", &TVideoEditForm::vtbColorMouseDown);
    b.method(UnicodeString(bar) + L"MouseUp", &TVideoEditForm::vtbColorMouseUp);
  }
  b.method(L"actBrightnessChangingExecute", &TVideoEditForm::actBrightnessChangingExecute);
  b.method(L"actContrastChangingExecute", &TVideoEditForm::actContrastChangingExecute);
  b.method(L"actSaturationChangingExecute", &TVideoEditForm::actSaturationChangingExecute);
  b.method(L"actEffectResetExecute", &TVideoEditForm::actEffectResetExecute);
  b.method(L"actCounterclockwiseExecute", &TVideoEditForm::actCounterclockwiseExecute);
  b.method(L"actClockwiseExecute", &TVideoEditForm::actClockwiseExecute);
  b.method(L"actHorzFlipExecute", &TVideoEditForm::actHorzFlipExecute);
  b.method(L"actVertFlipExecute", &TVideoEditForm::actVertFlipExecute);
  b.method(L"actRotationResetExecute", &TVideoEditForm::actRotationResetExecute);
  b.method(L"btnOkClick", &TVideoEditForm::btnOkClick);
  b.method(L"btnCancelClick", &TVideoEditForm::btnCancelClick);
  b.message(WM_STARTPREVIEW, &TVideoEditForm::WMStartPreview);
}

namespace {

void SetRange(TQzVideoTrackBar* Bar, int Min, int Max) {
  Bar->SetMin(Min);
  Bar->SetMax(Max);
}

}  // namespace

// ---------------------------------------------------------------------------------------
void TVideoEditForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  SetDoubleBuffered(true);
  TranslateForm(this);
  // The first view gets the processed stream and the second one the source, see AssignStreams.
  FPlayer = Create<TMediaPlayer>(pnlView1->ClientRect(), pnlView1);
  FPlayer->AddSecondView(pnlView2->ClientRect(), pnlView2->Handle());
  FPlayer->DblClickFullScreen = false;
  FPlayer->OnProgress = Bind(this, &TVideoEditForm::PlayerProgress);
  FPlayer->OnComplete = Bind(this, &TVideoEditForm::PlayerComplete);
  if (TMPVCroper* c = Croper()) {
    c->OnBeginChange = Bind(this, &TVideoEditForm::CroperBeginChange);
    c->OnChanging = Bind(this, &TVideoEditForm::CroperChanging);
    c->OnChange = Bind(this, &TVideoEditForm::CroperChange);
  }
  FCommandManager = Create<TCommandManager2>();
  QzPageControl1->SetActivePageIndex(0);
  ShowPlaying(false);
}

// Null while there is no player, so each user of the overlay has to test the result.
TMPVCroper* TVideoEditForm::Croper() const { return FPlayer ? FPlayer->Croper() : nullptr; }

// The snapshot comes first, so that it holds the settings from before this dialog touched the
// clip. For a clip without a video processor the editing controls are disabled and the three steps
// return without setting anything in the engine.
void TVideoEditForm::SetClip(IInterface* AClip) {
  FClip = AClip;
  FProcessor = Query<IVideoClipProcessor>(AClip);
  const bool usable = static_cast<bool>(FProcessor);
  for (TControl* c : std::initializer_list<TControl*>{cbZoom, vtbLeft, vtbTop, vtbWidth, vtbHeight, btnCropReset,
                                                      cbEffect, cbInterlacing, vtbBrightness, vtbContrast, vtbSaturation,
                                                      btnEffectReset, btnCounterclockwise, btnClockwise, btnHorzFlip,
                                                      btnVertFlip, btnRotateReset})
    c->SetEnabled(usable);
  TakeSnapshot();
  AssignStreams();
  LoadClipSettings();
}

void TVideoEditForm::SetClipName(const WideString& Name) {
  FClipName = Name;
  lblPlayingFileName->SetCaption(Name);
}

// Taken is set last: if the rotation or the crop can't be read, RestoreSnapshot does nothing,
// where it would otherwise write default values into the clip.
void TVideoEditForm::TakeSnapshot() {
  FSnapshot = TSnapshot{};
  if (!FProcessor) return;
  TSnapshot& s = FSnapshot;
  s.Resize = FProcessor->GetResizeMethod();
  s.Effect = FProcessor->GetEffect();
  s.Interlacing = FProcessor->GetInterlacing();
  s.Brightness = FProcessor->GetBrightness();
  s.Contrast = FProcessor->GetContrast();
  s.Saturation = FProcessor->GetSaturation();
  s.Flip = FProcessor->GetFlip();
  int32_t angle = 0, second = 0, third = 0;
  if (FAILED(FProcessor->GetRotation(&angle, &second, &third)) || FAILED(FProcessor->GetCrop(&s.Crop))) return;
  s.Angle = angle;
  s.Taken = true;
}

void TVideoEditForm::RestoreSnapshot() {
  if (!FProcessor || !FSnapshot.Taken) return;
  const TSnapshot& s = FSnapshot;
  IVideoClipProcessor* p = FProcessor.Get();
  // Only what differs is set, so an untouched clip is not told anything.
  if (p->GetResizeMethod() != s.Resize) p->SetResizeMethod(s.Resize);
  if (p->GetEffect() != s.Effect) p->SetEffect(s.Effect);
  if (p->GetInterlacing() != s.Interlacing) p->SetInterlacing(s.Interlacing);
  if (p->GetBrightness() != s.Brightness) p->SetBrightness(s.Brightness);
  if (p->GetContrast() != s.Contrast) p->SetContrast(s.Contrast);
  if (p->GetSaturation() != s.Saturation) p->SetSaturation(s.Saturation);
  if (p->GetFlip() != s.Flip) p->SetFlip(s.Flip);
  int32_t angle = 0, second = 0, third = 0;
  // A failed read counts as a difference, so the angle is then set as well; the crop below follows
  // the same rule.
  if (FAILED(p->GetRotation(&angle, &second, &third)) || angle != s.Angle) p->SetRotation(s.Angle, 1, 1);
  RECT crop{};
  if (FAILED(p->GetCrop(&crop)) || !EqualRect(&crop, &s.Crop))
    p->SetCrop(s.Crop.left, s.Crop.top, s.Crop.right, s.Crop.bottom);
}

void TVideoEditForm::AssignStreams() {
  if (!FClip || !FProcessor) return;
  TIntf<IMediaStream> processed;
  if (SUCCEEDED(FProcessor->GetOutput(processed.Put())) && processed) {
    // The position has to be noted before the seek to 0, as SkinFormDestroy returns the stream to
    // it: a stream found at 12.5 seconds goes back to 12.5.
    FProcessedStart = StreamStartSeconds(processed.Get());
    processed->Seek(0, 0);
    FPlayer->SetStreams(processed.Get(), nullptr);
  }
  if (TIntf<IMediaStream> source = Query<IMediaStream>(FClip.Get())) {
    FSourceStart = StreamStartSeconds(source.Get());
    source->Seek(0, 0);
    FPlayer->SetSecondStream(source.Get());
  }
  // From here on the clip's own streams may stand at 0, and this flag tells SkinFormDestroy to put
  // them back.
  FStreamsMoved = true;
  if (TMPVCroper* c = Croper()) c->SetVisible(true);
}

void TVideoEditForm::LoadClipSettings() {
  if (!FProcessor) return;
  TMPVCroper* croper = Croper();
  // Filling the controls must look like no user action: the tags silence the change handlers, and
  // Updating stops actCropChangingExecute from writing a half-loaded crop to the engine.
  auto tags = TagScope(cbZoom, vtbLeft, vtbTop, vtbWidth, vtbHeight, cbEffect, cbInterlacing, vtbBrightness, vtbContrast,
                     vtbSaturation);
  const bool wasUpdating = croper && croper->Updating;
  if (croper) croper->Updating = true;
  auto done = ScopeExit([&] {
    if (croper) croper->Updating = wasUpdating;
  });
  cbZoom->SetItemIndex(ZoomValueToIndex(FProcessor->GetResizeMethod()));
  // Ranges go before positions, so that each bar takes its value within the limits of this
  // picture.
  UpdateCropRanges();
  RECT crop{};
  FProcessor->GetCrop(&crop);
  vtbLeft->SetPosition(crop.left);
  vtbTop->SetPosition(crop.top);
  // A right edge of 0 is taken as no crop, and the size bars then go to their maximum. Otherwise
  // edges become sizes: a crop of 10, 20, 330, 260 shows left 10, top 20, width 320, height 240.
  if (crop.right != 0) {
    vtbWidth->SetPosition(crop.right - crop.left);
    vtbHeight->SetPosition(crop.bottom - crop.top);
  } else {
    vtbWidth->SetPosition(vtbWidth->Max());
    vtbHeight->SetPosition(vtbHeight->Max());
  }
  UpdateCropLabels();
  // The overlay follows the bars, and the ranges are then read once more, because they are the
  // overlay's own and it has just been given a new rectangle.
  if (croper) {
    croper->SetCropLeft(vtbLeft->Position());
    croper->SetCropTop(vtbTop->Position());
    croper->SetCropWidth(vtbWidth->Position());
    croper->SetCropHeight(vtbHeight->Position());
    UpdateCropRanges();
  }
  cbEffect->SetItemIndex(EffectValueToIndex(FProcessor->GetEffect()));
  cbInterlacing->SetItemIndex(InterlacingValueToIndex(FProcessor->GetInterlacing()));
  SetRange(vtbBrightness, -100, 100);
  SetRange(vtbContrast, -100, 100);
  SetRange(vtbSaturation, -100, 100);
  vtbBrightness->SetPosition(FProcessor->GetBrightness());
  vtbContrast->SetPosition(FProcessor->GetContrast());
  vtbSaturation->SetPosition(FProcessor->GetSaturation());
  UpdateColorLabels();
}

// ---------------------------------------------------------------------------------------
void TVideoEditForm::SkinFormShow(TObject*) { PostMessageW(Handle(), WM_STARTPREVIEW, 0, 0); }

// The background panels are hidden even if playback did not start. RDW_UPDATENOW paints both views
// at once, without waiting for the next paint message.
void TVideoEditForm::WMStartPreview(TMessage&) {
  StartPreview();
  pnlBg1->SetVisible(false);
  pnlBg2->SetVisible(false);
  RedrawWindow(pnlView1->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RedrawWindow(pnlView2->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Exactly one of the two buttons is set visible. PlayerProgress reads btnPause's visibility as the
// playing state, so a change here also decides whether the progress bar moves.
void TVideoEditForm::ShowPlaying(bool Playing) {
  btnPlay->SetVisible(!Playing);
  btnPause->SetVisible(Playing);
}

bool TVideoEditForm::StartPreview() {
  if (!FPlayer->Play()) return false;
  ShowPlaying(true);
  return true;
}

// If the player refuses to pause, the buttons keep showing the playing state.
void TVideoEditForm::PausePreview() {
  if (!FPlayer->Pause()) return;
  ShowPlaying(false);
  FPlayer->Refresh(-1);
}

void TVideoEditForm::actPlayExecute(TObject*) { StartPreview(); }
void TVideoEditForm::actPauseExecute(TObject*) { PausePreview(); }

void TVideoEditForm::actStopExecute(TObject*) {
  // Nothing to do only if both hold: a stopped player whose bar has been moved is still sent back
  // to the start.
  if (FPlayer->IsStopped() && vtbPlayProgress->Position() == 0) return;
  vtbPlayProgress->SetPosition(0);
  FPlayer->Stop();
  FPlayer->Seek(0, 0);
  ShowPlaying(false);
}

// Seeks to the bar's share of the duration: position 250 of 1000 goes to a quarter of it. While
// playing, the bar is moved by PlayerProgress and those moves must not seek. The Max test guards
// the division, and the tag keeps PlayerProgress from moving the bar during the seek.
void TVideoEditForm::actSeekExecute(TObject*) {
  if (FPlayer->IsPlaying() || vtbPlayProgress->Max() <= 0) return;
  auto tag = TagScope(vtbPlayProgress);
  FPlayer->Seek(0, FPlayer->GetDuration() * vtbPlayProgress->Position() / vtbPlayProgress->Max());
}

// Pausing for the drag lets actSeekExecute act on the bar's moves, since it ignores them during
// playback. The player is called directly, not through PausePreview, so the buttons don't flip for
// the length of a drag.
void TVideoEditForm::vtbPlayProgressTrackButtonDown(TObject*) { FPlayer->Pause(); }
void TVideoEditForm::vtbPlayProgressTrackButtonUp(TObject*) { FPlayer->Resume(); }

// The bar counts hundredths of a second: position 12.345 of 60 gives 1234 of 6000. The labels show
// whole seconds, here 12 and 60, and are written even when the bar is left alone because of a
// pause or a seek.
void TVideoEditForm::PlayerProgress(TObject*, double Position, double Duration) {
  if (btnPause->Visible() && vtbPlayProgress->Tag() == 0) {
    vtbPlayProgress->SetMax(static_cast<int>(std::nearbyint(Duration * 100)));
    vtbPlayProgress->SetPosition(static_cast<int>(std::trunc(Position * 100)));
  }
  UnicodeString t;
  SecondsToTimeText(static_cast<int>(std::nearbyint(Position)), t);
  lblPlayedTime->SetCaption(t);
  SecondsToTimeText(static_cast<int>(std::nearbyint(Duration)), t);
  lblMovieLength->SetCaption(t);
}

// Rewinds to the start. The buttons change before the seek, so a progress report caused by it
// finds btnPause hidden and leaves the bar at 0.
void TVideoEditForm::PlayerComplete(TObject*) {
  vtbPlayProgress->SetPosition(0);
  UnicodeString t;
  SecondsToTimeText(0, t);
  lblPlayedTime->SetCaption(t);
  ShowPlaying(false);
  FPlayer->Seek(0, 0);
}

// A still picture would go on showing the old settings until it is redrawn; during playback new
// frames come anyway.
void TVideoEditForm::RefreshIfNotPlaying() {
  if (!FPlayer->IsPlaying()) FPlayer->Refresh(-1);
}

// ---------------------------------------------------------------------------------------
void TVideoEditForm::SkinFormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (!Shift.Contains(ssCtrl)) return;
  if (Key == 'Z') actUndoExecute(this);
  else if (Key == 'Y') actRedoExecute(this);
}

void TVideoEditForm::actUndoExecute(TObject*) {
  if (!FCommandManager || !FCommandManager->CanUndo()) return;
  FCommandManager->Undo();
  // The colour commands move their bars without the change handler that writes the labels.
  UpdateColorLabels();
  UpdateCropLabels();
}

void TVideoEditForm::actRedoExecute(TObject*) {
  if (!FCommandManager || !FCommandManager->CanRedo()) return;
  FCommandManager->Redo();
  UpdateColorLabels();
  UpdateCropLabels();
}

// Takes over Command. It is executed before it is recorded, so a refused change is freed and
// leaves no undo step. An accepted one goes to the manager, and FCommands keeps a bare pointer to
// it so that DetachCommands can reach it later. The result tells the caller whether there is
// anything to redraw.
bool TVideoEditForm::Commit(TVideoEditCommand* Command) {
  if (!Command->Execute()) {
    Free(Command);
    return false;
  }
  FCommandManager->AddCommandKeepRedo(Command);
  FCommands.push_back(Command);
  return true;
}

// The combo already shows the new item when this runs, so callers read OldValue from the engine,
// which still has the old setting until Commit executes the command.
template <class C>
void TVideoEditForm::CommitCombo(TQzComboBox* Combo, int NewValue, int OldValue) {
  if (Commit(Create<C>(FPlayer, Combo, FProcessor.Get(), NewValue, OldValue))) RefreshIfNotPlaying();
}

void TVideoEditForm::actZoomChangedExecute(TObject*) {
  // A tag other than 0 means that LoadClipSettings or a command is moving the combo; recording
  // that would add a step the user never made. The next two handlers use the same test.
  if (!FProcessor || cbZoom->Tag() != 0) return;
  CommitCombo<TImageResizeMethodCommand>(cbZoom, ZoomIndexToValue(cbZoom->ItemIndex()), FProcessor->GetResizeMethod());
}

void TVideoEditForm::actEffectChangedExecute(TObject*) {
  if (!FProcessor || cbEffect->Tag() != 0) return;
  CommitCombo<TEffectCommand>(cbEffect, EffectIndexToValue(cbEffect->ItemIndex()), FProcessor->GetEffect());
}

void TVideoEditForm::actInterlacingChangedExecute(TObject*) {
  if (!FProcessor || cbInterlacing->Tag() != 0) return;
  CommitCombo<TInterlacingCommand>(cbInterlacing, InterlacingIndexToValue(cbInterlacing->ItemIndex()),
                                   FProcessor->GetInterlacing());
}

// ---------------------------------------------------------------------------------------
void TVideoEditForm::UpdateColorLabels() {
  lblBrightnessValue->SetCaption(IntToStr(vtbBrightness->Position()));
  lblContrastValue->SetCaption(IntToStr(vtbContrast->Position()));
  lblSaturationValue->SetCaption(IntToStr(vtbSaturation->Position()));
}

// The live half of a drag: the engine is set without a command, and the undo step comes from
// CommitColor on release. The label is written even when the engine isn't set, so it always
// matches the bar.
void TVideoEditForm::ColorChanging(TQzVideoTrackBar* Bar, int Which) {
  if (FProcessor && Bar->Tag() == 0) {
    const int v = Bar->Position();
    if (Which == 0) FProcessor->SetBrightness(v);
    else if (Which == 1) FProcessor->SetContrast(v);
    else FProcessor->SetSaturation(v);
    RefreshIfNotPlaying();
  }
  UpdateColorLabels();
}

void TVideoEditForm::actBrightnessChangingExecute(TObject*) { ColorChanging(vtbBrightness, 0); }
void TVideoEditForm::actContrastChangingExecute(TObject*) { ColorChanging(vtbContrast, 1); }
void TVideoEditForm::actSaturationChangingExecute(TObject*) { ColorChanging(vtbSaturation, 2); }

// The old value for undo has to be noted here. By the time the button is released, ColorChanging
// has already written the drag's values into the engine, so it can't be read from there.
void TVideoEditForm::vtbColorMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
  if (Sender == vtbBrightness) FBrightnessStart = vtbBrightness->Position();
  else if (Sender == vtbContrast) FContrastStart = vtbContrast->Position();
  else if (Sender == vtbSaturation) FSaturationStart = vtbSaturation->Position();
}

void TVideoEditForm::vtbColorMouseUp(TObject* Sender, TMouseButton, TShiftState, int, int) {
  if (Sender == vtbBrightness) actlBrightnessExecute(Sender);
  else if (Sender == vtbContrast) actContrastExecute(Sender);
  else if (Sender == vtbSaturation) actSaturationExecute(Sender);
}

// Records a whole drag as one step: from 10 through 25 to 40 the command gets new value 40 and old
// value 10. Start must be the position from before the drag, not the engine's present value.
template <class C>
void TVideoEditForm::CommitColor(TQzVideoTrackBar* Bar, int Start) {
  if (FProcessor && Bar->Tag() == 0 && Commit(Create<C>(FPlayer, FProcessor.Get(), Bar, Bar->Position(), Start)))
    RefreshIfNotPlaying();
  UpdateColorLabels();
}

void TVideoEditForm::actlBrightnessExecute(TObject*) { CommitColor<TBrightnessCommand>(vtbBrightness, FBrightnessStart); }
void TVideoEditForm::actContrastExecute(TObject*) { CommitColor<TContrastCommand>(vtbContrast, FContrastStart); }
void TVideoEditForm::actSaturationExecute(TObject*) { CommitColor<TSaturationCommand>(vtbSaturation, FSaturationStart); }

void TVideoEditForm::actEffectResetExecute(TObject*) {
  if (!FProcessor) return;
  // The five commands of the reset are recorded inside one group, which the scope closes again
  // even if one of the steps throws.
  FCommandManager->BeginGroup();
  auto end = ScopeExit([&] { FCommandManager->EndGroup(); });
  // No mouse press comes before a reset, so the start values are taken here, before the bars go to
  // 0; otherwise undo would return to the start of some earlier drag.
  FBrightnessStart = vtbBrightness->Position();
  FContrastStart = vtbContrast->Position();
  FSaturationStart = vtbSaturation->Position();
  cbEffect->SetItemIndex(0);
  cbInterlacing->SetItemIndex(0);
  actEffectChangedExecute(this);
  actInterlacingChangedExecute(this);
  vtbBrightness->SetPosition(0);
  vtbContrast->SetPosition(0);
  vtbSaturation->SetPosition(0);
  actlBrightnessExecute(this);
  actContrastExecute(this);
  actSaturationExecute(this);
}

// ---------------------------------------------------------------------------------------
void TVideoEditForm::UpdateCropRanges() {
  TMPVCroper* c = Croper();
  if (!c) return;
  // Narrowing a range moves a bar; that move is not the user's.
  const bool wasUpdating = c->Updating;
  c->Updating = true;
  // The former value is put back, not simply false: actCropChangingExecute and the reset call this
  // with the flag already set and still need it afterwards.
  auto done = ScopeExit([&] { c->Updating = wasUpdating; });
  SetRange(vtbLeft, 0, c->GetMaxLeft());
  SetRange(vtbTop, 0, c->GetMaxTop());
  SetRange(vtbWidth, c->GetMinWidth(), c->GetMaxWidth());
  SetRange(vtbHeight, c->GetMinHeight(), c->GetMaxHeight());
}

// Copies the overlay's rectangle to the bars. The caller has to hold Updating, or the bars' moves
// could come back through actCropChangingExecute as changes by the user.
void TVideoEditForm::UpdateCropBars() {
  TMPVCroper* c = Croper();
  if (!c) return;
  vtbLeft->SetPosition(c->CropLeft());
  vtbTop->SetPosition(c->CropTop());
  vtbWidth->SetPosition(c->CropWidth());
  vtbHeight->SetPosition(c->CropHeight());
}

void TVideoEditForm::UpdateCropLabels() {
  lblLeftValue->SetCaption(IntToStr(vtbLeft->Position()));
  lblTopValue->SetCaption(IntToStr(vtbTop->Position()));
  lblWidthValue->SetCaption(IntToStr(vtbWidth->Position()));
  lblHeightValue->SetCaption(IntToStr(vtbHeight->Position()));
}

// Pushes one bar's position into the overlay; for a bar that is none of the four, all four
// positions are pushed. Notifications are off meanwhile, so the overlay doesn't report back a
// change that came from here.
void TVideoEditForm::ApplyCropBar(TQzVideoTrackBar* Bar) {
  TMPVCroper* c = Croper();
  if (!c) return;
  c->NotifyEnabled = false;
  auto done = ScopeExit([&] { c->NotifyEnabled = true; });
  if (Bar == vtbLeft) c->SetCropLeft(vtbLeft->Position());
  else if (Bar == vtbTop) c->SetCropTop(vtbTop->Position());
  else if (Bar == vtbWidth) c->SetCropWidth(vtbWidth->Position());
  else if (Bar == vtbHeight) c->SetCropHeight(vtbHeight->Position());
  else {
    c->SetCropLeft(vtbLeft->Position());
    c->SetCropTop(vtbTop->Position());
    c->SetCropWidth(vtbWidth->Position());
    c->SetCropHeight(vtbHeight->Position());
  }
  UpdateCropRanges();
  // The other bars show what the overlay made of the change.
  if (Bar != vtbLeft) vtbLeft->SetPosition(c->CropLeft());
  if (Bar != vtbTop) vtbTop->SetPosition(c->CropTop());
  if (Bar != vtbWidth) vtbWidth->SetPosition(c->CropWidth());
  if (Bar != vtbHeight) vtbHeight->SetPosition(c->CropHeight());
}

// Joins bars and overlay in both directions. With a bar as Sender the bar drives the overlay;
// without one, as from CroperChanging, the overlay drives the bars. Each side's move can call this
// method again, and Updating ends that loop. The engine is set live, and the undo step follows in
// actCropUpExecute.
void TVideoEditForm::actCropChangingExecute(TObject* Sender) {
  TMPVCroper* c = Croper();
  auto* bar = dynamic_cast<TQzVideoTrackBar*>(Sender);
  if (c && !c->Updating && (!bar || bar->Tag() == 0)) {
    c->Updating = true;
    auto done = ScopeExit([&] { c->Updating = false; });
    if (bar) {
      ApplyCropBar(bar);
      UpdateCropRanges();
    } else {
      UpdateCropRanges();
      UpdateCropBars();
    }
    if (FProcessor) {
      // Read from the overlay and not from the bars, so the engine gets the rectangle after the
      // overlay's own adjustments.
      const TRect r = c->GetCropRect();
      FProcessor->SetCrop(r.left, r.top, r.right, r.bottom);
    }
    RefreshIfNotPlaying();
  }
  UpdateCropLabels();
}

// Here the rectangle's right and bottom fields hold the width and the height, not edges;
// actCropUpExecute relies on this when it turns them back.
void TVideoEditForm::actCropDownExecute(TObject*) {
  FCropStart = TRect{vtbLeft->Position(), vtbTop->Position(), vtbWidth->Position(), vtbHeight->Position()};
}

void TVideoEditForm::actCropUpExecute(TObject*) {
  TMPVCroper* c = Croper();
  if (!c || !FProcessor) return;
  // Sizes become edges again: a start of 10, 20, 320, 240 gives the old crop 10, 20, 330, 260.
  const TRect old{FCropStart.left, FCropStart.top, FCropStart.left + FCropStart.right,
                  FCropStart.top + FCropStart.bottom};
  // After a drag the engine already has this crop from the live path; the command sets it once
  // more and makes the drag a single undo step.
  Commit(Create<TCropCommand>(FPlayer, FProcessor.Get(), vtbLeft, vtbTop, vtbWidth, vtbHeight, c->GetCropRect(), old));
}

void TVideoEditForm::vtbCropMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) { actCropDownExecute(Sender); }
void TVideoEditForm::vtbCropMouseUp(TObject* Sender, TMouseButton, TShiftState, int, int) { actCropUpExecute(Sender); }

// Dragging the overlay goes through the same three phases as dragging a bar: note the start, apply
// live, record at the end. The null sender marks the overlay as the source.
void TVideoEditForm::CroperBeginChange(TMPVCroper*) { actCropDownExecute(nullptr); }
void TVideoEditForm::CroperChanging(TMPVCroper*) { actCropChangingExecute(nullptr); }

void TVideoEditForm::CroperChange(TMPVCroper* Sender) {
  // While Updating is set, code and not the user is moving the overlay, so no command may be
  // recorded.
  if (Sender->Updating) return;
  actCropUpExecute(nullptr);
  UpdateCropRanges();
}

// Resets the zoom and the crop within one group. Updating is held throughout, so the overlay's and
// the bars' moves trigger neither live changes nor extra commands; the crop is recorded once, by
// the last call.
void TVideoEditForm::actCropResetExecute(TObject*) {
  TMPVCroper* c = Croper();
  if (!c || !FProcessor) return;
  FCommandManager->BeginGroup();
  c->Updating = true;
  auto end = ScopeExit([&] {
    FCommandManager->EndGroup();
    c->Updating = false;
  });
  cbZoom->SetItemIndex(3);
  actZoomChangedExecute(this);
  // Notes the old crop from the bars, so it must come before they are moved.
  actCropDownExecute(this);
  // The offsets go to 0 before the maximum sizes are asked for, so that these are the sizes
  // possible from the top left corner.
  c->SetCropLeft(0);
  c->SetCropTop(0);
  c->SetCropWidth(c->GetMaxWidth());
  c->SetCropHeight(c->GetMaxHeight());
  UpdateCropRanges();
  {
    auto tags = TagScope(vtbLeft, vtbTop, vtbWidth, vtbHeight);
    vtbLeft->SetPosition(0);
    vtbTop->SetPosition(0);
    // Max is the full size only because UpdateCropRanges ran after the overlay was reset.
    vtbWidth->SetPosition(vtbWidth->Max());
    vtbHeight->SetPosition(vtbHeight->Max());
  }
  UpdateCropLabels();
  actCropUpExecute(this);
}

// ---------------------------------------------------------------------------------------
template <class C>
void TVideoEditForm::CommitRotation() {
  // These commands need no old value from the dialog: a turn is undone by the opposite turn and a
  // flip by the same flip. A reset with nothing to reset answers false, so Commit drops it and no
  // empty undo step appears.
  if (FProcessor) Commit(Create<C>(FPlayer, FProcessor.Get()));
}

void TVideoEditForm::actCounterclockwiseExecute(TObject*) { CommitRotation<TCounterclockwiseCommand>(); }
void TVideoEditForm::actClockwiseExecute(TObject*) { CommitRotation<TClockwiseCommand>(); }
void TVideoEditForm::actHorzFlipExecute(TObject*) { CommitRotation<THorzFlipCommand>(); }
void TVideoEditForm::actVertFlipExecute(TObject*) { CommitRotation<TVertFlipCommand>(); }
void TVideoEditForm::actRotationResetExecute(TObject*) { CommitRotation<TRotationResetCommand>(); }

// ---------------------------------------------------------------------------------------
void TVideoEditForm::btnOkClick(TObject*) {
  // Set only when there is something to undo. If all changes were undone before OK, SkinFormClose
  // frees the manager and restores the snapshot, just as it does after Cancel.
  FHandOver = FCommandManager && FCommandManager->CanUndo();
  SetModalResult(mrOk);
}

void TVideoEditForm::btnCancelClick(TObject*) {
  FHandOver = false;
  SetModalResult(mrCancel);
}

// Has to run while the commands still exist. Emptying the list keeps no pointers to commands that
// are freed later together with their manager.
void TVideoEditForm::DetachCommands() {
  for (TVideoEditCommand* c : FCommands) c->Attached = false;
  FCommands.clear();
}

void TVideoEditForm::SkinFormClose(TObject*, TCloseAction&) {
  // Done before the undo below, so that it changes the engine clip without moving the controls of
  // a closing dialog.
  DetachCommands();
  if (FHandOver || !FCommandManager) return;
  if (FCommandManager->CanUndo()) {
    // The whole manager is added as a single command to an outer one, whose one Undo takes it back
    // as a unit. FCommandManager is set to null because the outer manager now holds it;
    // SkinFormDestroy must not free it again.
    auto* all = Create<TCommandManager>();
    all->AddCommand(FCommandManager);
    FCommandManager = nullptr;
    auto release = ScopeExit([&] { Free(all); });
    try {
      all->Undo();
    } catch (const std::exception&) {
      // A command that refused its undo: the settings taken when the clip was set still go back.
    }
  } else {
    FreeAndNil(FCommandManager);
  }
  // Runs last to catch what the undo can't: settings changed live by a drag that never became a
  // command, or steps left over when an undo threw.
  RestoreSnapshot();
}

void TVideoEditForm::SkinFormDestroy(TObject*) {
  FCommands.clear();
  // The player goes first, so it no longer works on the streams when they are sought back to their
  // noted positions.
  FreeAndNil(FPlayer);
  if (FStreamsMoved && FClip && FProcessor) {
    TIntf<IMediaStream> processed;
    if (SUCCEEDED(FProcessor->GetOutput(processed.Put())) && processed) processed->Seek(FProcessedStart, 0);
    if (TIntf<IMediaStream> source = Query<IMediaStream>(FClip.Get())) source->Seek(FSourceStart, 0);
  }
  // Released only after the seeks above, which still need both the clip and its processor.
  FProcessor = nullptr;
  FClip = nullptr;
  // With FHandOver set the manager outlives the form, and freeing it falls to whoever takes it
  // over.
  if (!FHandOver) FreeAndNil(FCommandManager);
}
