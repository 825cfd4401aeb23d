// The main window's clip and property dialogs: the selected timeline clip edited in its
// dialog (video, audio or transition), each confirmed change one undo step of the window;
// the property dialogs of a timeline clip and of a library item.
#include "AudioEdit.h"
#include "ClipEditCommand.h"
#include "ClipProperty.h"
#include "CommandManager.h"
#include "EngineQuery.h"
#include "Langs.h"
#include "MainFrm.h"
#include "MediaProperty.h"
#include "MediaResourceModule.h"
#include "TimeLineControl.h"
#include "TransEdit.h"
#include "VideoEdit.h"
#include "actions.h"

void TMainForm::rwFillClip(TClassBuilder<TMainForm>& b) {
  b.method(L"actTimeLineEditExecute", &TMainForm::actTimeLineEditExecute);
  b.method(L"actAVPropertyExecute", &TMainForm::actAVPropertyExecute);
  b.method(L"actTimelineAttrExecute", &TMainForm::actTimelineAttrExecute);
}

double TMainForm::FramesToSeconds(int64_t Frames, int32_t Rate) {
  // A clip without a frame rate has no length to show.
  return Rate > 0 ? double(Frames) * 1.0 / Rate : 0.0;
}

int64_t TMainForm::SecondsToMs(double Seconds) { return Round(Extended(Seconds) * 1000); }

void TMainForm::EditSelectedClip() { actTimeLineEditExecute(actTimeLineEdit); }

void TMainForm::actTimeLineEditExecute(TObject*) {
  // A second request while a dialog is open (a double click behind it) does nothing.
  if (!actTimeLineEdit || !actTimeLineEdit->Enabled()) return;
  actTimeLineEdit->SetEnabled(false);
  auto enable = ScopeExit([&] {
    RefreshPreviewFrame();
    actTimeLineEdit->SetEnabled(true);
  });
  PausePreviewIfPlaying();
  UnicodeString name;
  TIntf<IInterface> clip;
  TIntf<IClip> engineClip;
  if (FTimeLineControl && FTimeLineControl->GetEditClip(name, clip)) engineClip = Query<IClip>(clip.Get());
  if (!engineClip) {
    Ask(GetLangString(L"Timeline_Not_Clip_Edit"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  switch (engineClip->GetClipType() & 0x7F) {
    case 0: EditVideoClip(name, clip.Get()); break;
    case 1: EditAudioClip(clip.Get()); break;
    case 2: EditTransition(clip.Get()); break;
    default: break;
  }
  UpdateUndoButtons();
}

void TMainForm::EditVideoClip(const UnicodeString& Name, IInterface* Clip) {
  auto* dialog = Create<TVideoEditForm>(this);
  auto release = ScopeExit([&] { Free(dialog); });
  dialog->SetClip(Clip);
  dialog->SetClipName(WideString(Name));
  if (dialog->ShowModal() != mrOk) return;
  // The dialog's whole stack becomes one step; the main manager owns it from now on.
  if (TCommandManager2* steps = dialog->CommandManager()) UndoManager->AddCommand(steps);
}

void TMainForm::EditAudioClip(IInterface* Clip) {
  UndoManager->BeginGroup();
  auto end = ScopeExit([&] { UndoManager->EndGroup(); });
  auto* dialog = Create<TAudioEditForm>(this);
  auto release = ScopeExit([&] { Free(dialog); });
  dialog->SetClip(Clip);
  if (dialog->ShowModal() != mrOk || !dialog->Processor) return;
  IAudioClipProcessor* processor = dialog->Processor.Get();
  auto keep = [&](TBaseCommand* Command) {
    // An executed command is the group's; a refused one goes.
    if (Command->Execute())
      UndoManager->AddCommand(Command);
    else
      Free(Command);
  };
  if (dialog->FadeIn != dialog->InitialFadeIn || dialog->FadeOut != dialog->InitialFadeOut)
    keep(Create<TFadeInOutCommand2>(processor, dialog->InitialFadeIn, dialog->InitialFadeOut, dialog->FadeIn,
                                    dialog->FadeOut));
  if (dialog->Volume != dialog->InitialVolume)
    keep(Create<TVolumeCommand2>(processor, dialog->Volume, dialog->InitialVolume));
}

void TMainForm::EditTransition(IInterface* Clip) {
  TIntf<IClip> clip = Query<IClip>(Clip);
  if (!clip) return;
  int32_t rate = 0;
  if (FAILED(clip->GetFrameRate(&rate))) rate = 0;
  auto* dialog = Create<TTransEditForm>(this);
  auto release = ScopeExit([&] { Free(dialog); });
  dialog->TransEditDuration = FramesToSeconds(clip->GetLength(), rate);
  if (dialog->ShowModal() != mrOk) return;
  FTimeLineControl->SetTransitionDuration(Clip, dialog->TransEditApplyToAll,
                                          SecondsToMs(dialog->TransEditDuration));
}

void TMainForm::actAVPropertyExecute(TObject*) {
  auto* dialog = Create<TMediaPropertyForm>(this);
  auto release = ScopeExit([&] { Free(dialog); });
  dialog->Resource = MediaModule->GetSelectedMedia();
  dialog->ShowModal();
}

void TMainForm::actTimelineAttrExecute(TObject*) {
  TIntf<IInterface> clip, source;
  uint8_t kind = 0;
  if (!FTimeLineControl || !FTimeLineControl->GetSelectedClip(clip, source, kind)) return;
  auto* dialog = Create<TClipPropertyForm>(clip.Get(), source.Get(), kind);
  auto release = ScopeExit([&] { Free(dialog); });
  dialog->ShowModal();
}
