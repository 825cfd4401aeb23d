/*
 * Carries the dialog from SetClip, which must come before the form is shown, to its destruction.
 * SetClip keeps the clip's fades and volume three times: as initial values for cancelling, current
 * values for the opener, and start values for undo. LoadControls fits the marks to the clip and
 * gives its stream to the player. While a bar is dragged, the Changing handlers write straight to
 * the processor; the handler for the finished change then wraps old and new values in a command. A
 * non-zero Tag on a bar marks a move made by code, which must not be recorded as a new step.
 */
#include "AudioEdit.h"

#include <cmath>

#include "ClipEditCommand.h"
#include "ClipStream.h"
#include "CommandManager.h"
#include "CommonFun.h"
#include "EngineQuery.h"
#include "Langs.h"
#include "MediaPlayer.h"
#include "QzExtCtrls.h"
#include "QzPanel.h"
#include "QzSectionBar.h"
#include "QzSkinButton.h"
#include "QzTrackBar.h"

// Ties name strings to members. Nothing else here assigns the control pointers, and most handlers
// use them without a null test, so a control missing from this list would stay null.
RW_REGISTER(TAudioEditForm) {
  b.field(L"lblFadeIn", &TAudioEditForm::lblFadeIn);
  b.field(L"lblFadeOut", &TAudioEditForm::lblFadeOut);
  b.field(L"lblFadeInValue", &TAudioEditForm::lblFadeInValue);
  b.field(L"lblFadeOutValue", &TAudioEditForm::lblFadeOutValue);
  b.field(L"lblFadeInUnit", &TAudioEditForm::lblFadeInUnit);
  b.field(L"lblFadeOutUnit", &TAudioEditForm::lblFadeOutUnit);
  b.field(L"SecBarFade", &TAudioEditForm::SecBarFade);
  b.field(L"sImageFadeIn", &TAudioEditForm::sImageFadeIn);
  b.field(L"sImageFadeOut", &TAudioEditForm::sImageFadeOut);
  b.field(L"sImageVol", &TAudioEditForm::sImageVol);
  b.field(L"QzSkinImage1", &TAudioEditForm::QzSkinImage1);
  b.field(L"vtbVol", &TAudioEditForm::vtbVol);
  b.field(L"lbVolValue", &TAudioEditForm::lbVolValue);
  b.field(L"btnPlay", &TAudioEditForm::btnPlay);
  b.field(L"btnStop", &TAudioEditForm::btnStop);
  b.field(L"BtnOK", &TAudioEditForm::BtnOK);
  b.field(L"BtnCancel", &TAudioEditForm::BtnCancel);
  b.field(L"pnlForPlayer", &TAudioEditForm::pnlForPlayer);
  b.method(L"SkinFormCreate", &TAudioEditForm::SkinFormCreate);
  b.method(L"SkinFormShow", &TAudioEditForm::SkinFormShow);
  b.method(L"SkinFormClose", &TAudioEditForm::SkinFormClose);
  b.method(L"SkinFormDestroy", &TAudioEditForm::SkinFormDestroy);
  b.method(L"SkinFormKeyDown", &TAudioEditForm::SkinFormKeyDown);
  b.method(L"SecBarFadeMouseDown", &TAudioEditForm::SecBarFadeMouseDown);
  b.method(L"SecBarFadeSec1Changing", &TAudioEditForm::SecBarFadeSec1Changing);
  b.method(L"SecBarFadeSec2Changing", &TAudioEditForm::SecBarFadeSec2Changing);
  b.method(L"FadeInOutChanged", &TAudioEditForm::FadeInOutChanged);
  b.method(L"vtbVolMouseDown", &TAudioEditForm::vtbVolMouseDown);
  b.method(L"vtbVolChanging", &TAudioEditForm::vtbVolChanging);
  b.method(L"vtbVolChange", &TAudioEditForm::vtbVolChange);
  b.method(L"btnPlayClick", &TAudioEditForm::btnPlayClick);
  b.method(L"btnStopClick", &TAudioEditForm::btnStopClick);
  b.method(L"BtnOKClick", &TAudioEditForm::BtnOKClick);
  b.method(L"BtnCancelClick", &TAudioEditForm::BtnCancelClick);
}

void TAudioEditForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  TranslateForm(this);
  SetDoubleBuffered(true);
  FPlayer = Create<TMediaPlayer>(pnlForPlayer->ClientRect(), pnlForPlayer);
  FPlayer->OnProgress = Bind(this, &TAudioEditForm::PlayerProgress);
  FPlayer->OnComplete = Bind(this, &TAudioEditForm::PlayerComplete);
  FCommandManager = Create<TCommandManager2>();
  ShowPlay(true);
}

// Without an audio processor the values keep their defaults and the later steps that need one do
// nothing. If GetFades fails, only the fades keep their defaults; the volume is still read.
void TAudioEditForm::SetClip(IInterface* AClip) {
  FClip = AClip;
  Processor = Query<IAudioClipProcessor>(AClip);
  if (!Processor) return;
  int32_t in = 0, out = 0;
  if (SUCCEEDED(Processor->GetFades(&in, &out))) {
    InitialFadeIn = FadeIn = FadeStartIn = in;
    InitialFadeOut = FadeOut = FadeStartOut = out;
  }
  InitialVolume = Volume = VolumeStart = Processor->GetVolume();
}

// nearbyint follows the current rounding mode; in the default one 2500 ms gives 2 and 3500 ms
// gives 4.
int TAudioEditForm::MsToSeconds(int64_t Ms) const {
  if (!FClip) return 0;
  return static_cast<int>(std::nearbyint(static_cast<double>(Ms) / 1000));
}

void TAudioEditForm::ShowFadeLabel(TQzLabel* Label, int Ms) {
  if (Label) Label->SetCaption(IntToStr(MsToSeconds(Ms)) + GetLangString(L"AudioEditForm_Second"));
}

void TAudioEditForm::SkinFormShow(TObject*) { LoadControls(); }

void TAudioEditForm::LoadControls() {
  if (!FClip || !Processor) return;
  TIntf<IClip> clip = Query<IClip>(FClip.Get());
  int32_t rate = 0;
  int maxMs = 0;
  // Frames over rate gives seconds: 250 frames at 25 give 10000 ms. Dividing as double keeps the
  // fraction of a second.
  if (clip && SUCCEEDED(clip->GetFrameRate(&rate)) && rate > 0)
    maxMs = static_cast<int>(std::nearbyint(static_cast<double>(clip->GetLength()) / rate * 1000));
  SecBarFade->SetMax(maxMs);
  // Fades stored for a longer clip than the trimmed one would overlap: the bar holds them
  // inside the clip, fade-in first.
  const int in = std::max(0, std::min(FadeIn, maxMs));
  // The fade-out gets what the fade-in leaves: with 10000 ms, stored fades of 7000 and 5000 become
  // 7000 and 3000.
  const int out = std::max(0, std::min(FadeOut, maxMs - in));
  {
    auto tag = TagScope(SecBarFade);
    SecBarFade->SetSec1(in);
    SecBarFade->SetSec2(out);
  }
  // Set after the marks, because the Changing handlers also write FadeIn and FadeOut from the bar.
  FadeIn = FadeStartIn = in;
  FadeOut = FadeStartOut = out;
  // The clip gets the fitted fades at once, so it matches the bar. The initial values stay as
  // read: a cancel brings the longer fades back, and the opener sees a difference after OK.
  if (in != InitialFadeIn || out != InitialFadeOut) Processor->SetFades(in, out);
  {
    auto tag = TagScope(vtbVol);
    vtbVol->SetPosition(InitialVolume);
  }
  ShowFadeLabel(lblFadeInValue, FadeIn);
  ShowFadeLabel(lblFadeOutValue, FadeOut);
  if (TIntf<IMediaStream> stream = Query<IMediaStream>(FClip.Get())) {
    // The position must be read before the Seek below loses it; RestoreStreamStart needs it and
    // acts only once FStreamMoved is set.
    StreamStart = StreamStartSeconds(stream.Get());
    FStreamMoved = true;
    stream->Seek(0, 0);
    FPlayer->SetStreams(nullptr, stream.Get());
  }
}

// Other modifiers held with Ctrl do not matter, and Key is left as it came, so the key is not
// swallowed here.
void TAudioEditForm::SkinFormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (!Shift.Contains(ssCtrl) || !FCommandManager) return;
  if (Key == 'Z' && FCommandManager->CanUndo()) FCommandManager->Undo();
  else if (Key == 'Y' && FCommandManager->CanRedo()) FCommandManager->Redo();
}

// The marks are noted before the drag because the live handlers change the clip on the way; by the
// end the processor no longer has the old values an undo needs.
void TAudioEditForm::SecBarFadeMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  FadeStartIn = SecBarFade->Sec1();
  FadeStartOut = SecBarFade->Sec2();
}

void TAudioEditForm::SecBarFadeSec1Changing(TObject*) {
  ShowFadeLabel(lblFadeInValue, SecBarFade->Sec1());
  // SetFades takes the pair, so the unmoved mark is sent too. During a move by code the clip is
  // not written, but FadeIn below still follows, which keeps the opener's value right after an
  // undo.
  if (SecBarFade->Tag() == 0 && Processor) Processor->SetFades(SecBarFade->Sec1(), SecBarFade->Sec2());
  FadeIn = SecBarFade->Sec1();
}

void TAudioEditForm::SecBarFadeSec2Changing(TObject*) {
  ShowFadeLabel(lblFadeOutValue, SecBarFade->Sec2());
  if (SecBarFade->Tag() == 0 && Processor) Processor->SetFades(SecBarFade->Sec1(), SecBarFade->Sec2());
  FadeOut = SecBarFade->Sec2();
}

void TAudioEditForm::FadeInOutChanged(TObject*) {
  if (!Processor || SecBarFade->Tag() != 0) return;
  auto* cmd = Create<TFadeInOutCommand>(SecBarFade, Processor.Get(), FadeStartIn, FadeStartOut, SecBarFade->Sec1(),
                                        SecBarFade->Sec2());
  // The manager takes the command only if it succeeded; a failed one is freed here and leaves no
  // undo step.
  if (cmd->Execute()) FCommandManager->AddCommandKeepRedo(cmd);
  else Free(cmd);
}

void TAudioEditForm::vtbVolMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  VolumeStart = vtbVol->Position();
}

void TAudioEditForm::vtbVolChanging(TObject*) {
  lbVolValue->SetCaption(IntToStr(vtbVol->Position()) + L" %");
  Volume = vtbVol->Position();
  // There is no Tag test here, unlike in the fade handlers: a move by code that raises this event
  // writes the bar's position to the clip again.
  if (Processor) Processor->SetVolume(vtbVol->Position());
}

void TAudioEditForm::vtbVolChange(TObject*) {
  if (!Processor || vtbVol->Tag() != 0) return;
  // The new volume comes before the old one, the reverse of the fade command's order.
  auto* cmd = Create<TVolumeCommand>(vtbVol, Processor.Get(), vtbVol->Position(), VolumeStart);
  if (cmd->Execute()) FCommandManager->AddCommandKeepRedo(cmd);
  else Free(cmd);
}

void TAudioEditForm::ShowPlay(bool Play) {
  btnPlay->SetVisible(Play);
  btnStop->SetVisible(!Play);
}

void TAudioEditForm::btnPlayClick(TObject*) {
  // The buttons are switched before Play, so a completion reported from inside Play still ends
  // with the play button showing.
  ShowPlay(false);
  FPlayer->Play();
}

void TAudioEditForm::btnStopClick(TObject*) {
  FPlayer->Stop();
  ShowPlay(true);
}

void TAudioEditForm::PlayerComplete(TObject*) { ShowPlay(true); }

// Reaching the end counts as completion too; if PlayerComplete also comes, setting the same
// buttons twice changes nothing.
void TAudioEditForm::PlayerProgress(TObject*, double Position, double Duration) {
  if (Position >= Duration) ShowPlay(true);
}

void TAudioEditForm::BtnOKClick(TObject*) { SetModalResult(mrOk); }
void TAudioEditForm::BtnCancelClick(TObject*) { SetModalResult(mrCancel); }

// Any result but mrOk restores, so closing the window without a button acts like Cancel.
void TAudioEditForm::SkinFormClose(TObject*, TCloseAction&) {
  if (ModalResult() != mrOk) RestoreInitial();
}

void TAudioEditForm::RestoreInitial() {
  if (!Processor) return;
  // The clip's own values are compared, so a live change no command recorded goes too.
  int32_t in = 0, out = 0;
  // When the fades cannot be read they are written anyway, since they may differ.
  if (FAILED(Processor->GetFades(&in, &out)) || in != InitialFadeIn || out != InitialFadeOut)
    Processor->SetFades(InitialFadeIn, InitialFadeOut);
  if (Processor->GetVolume() != InitialVolume) Processor->SetVolume(InitialVolume);
  FadeIn = InitialFadeIn;
  FadeOut = InitialFadeOut;
  Volume = InitialVolume;
}

void TAudioEditForm::RestoreStreamStart() {
  if (!FStreamMoved) return;
  if (TIntf<IMediaStream> stream = Query<IMediaStream>(FClip.Get())) stream->Seek(StreamStart, 0);
}

// The order matters: the player goes first so that it no longer uses the stream while it is sought
// back, and the seek needs FClip, so the references are dropped after it.
void TAudioEditForm::SkinFormDestroy(TObject*) {
  FreeAndNil(FPlayer);
  RestoreStreamStart();
  Processor = nullptr;
  FClip = nullptr;
  FreeAndNil(FCommandManager);
}
