#include "Convert.h"

#include "CommonFun.h"
#include "ConvertClass.h"
#include "ConvertPreset.h"
#include "Langs.h"
#include "QzCheckBox.h"
#include "QzExtCtrls.h"
#include "QzProgressBar.h"
#include "QzSkinButton.h"
#include "UpvaneEx.h"

RW_REGISTER(TConvertForm) {
  b.field(L"lblConverting", &TConvertForm::lblConverting);
  b.field(L"pbProgress", &TConvertForm::pbProgress);
  b.field(L"btnPause", &TConvertForm::btnPause);
  b.field(L"btnResume", &TConvertForm::btnResume);
  b.field(L"btnClose", &TConvertForm::btnClose);
  b.field(L"cbShutdown", &TConvertForm::cbShutdown);
  b.method(L"SkinFormCreate", &TConvertForm::SkinFormCreate);
  b.method(L"SkinFormShow", &TConvertForm::SkinFormShow);
  b.method(L"SkinFormCloseQuery", &TConvertForm::SkinFormCloseQuery);
  b.method(L"actPauseExecute", &TConvertForm::actPauseExecute);
  b.method(L"actResumeExecute", &TConvertForm::actResumeExecute);
  b.method(L"actCloseExecute", &TConvertForm::actCloseExecute);
  b.method(L"actShutDownClickExecute", &TConvertForm::actShutDownClickExecute);
}

int ProgressPercent(int Position, int Min, int Max) {
  if (Max <= Min) return 0;
  return MulDiv(Position - Min, 100, Max - Min);
}

void TConvertForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  SetDoubleBuffered(true);
  TranslateForm(this);
  btnResume->SetVisible(false);
  btnPause->SetVisible(true);
  pbProgress->SetMax(10000);
  pbProgress->SetPosition(0);
  pbProgress->SetShowPercent(true);
}

void TConvertForm::SetConverter(TMediaConverter* Value) {
  Converter = Value;
  if (!Value) return;
  Value->OnProgress = Bind(this, &TConvertForm::ConverterProgress);
  Value->OnFailed = Bind(this, &TConvertForm::ConverterFailed);
  Value->OnFinished = Bind(this, &TConvertForm::ConverterFinished);
}

void TConvertForm::SetUploader(TUpvaneerEx* Value) {
  Uploader = Value;
  if (!Value) return;
  lblConverting->SetCaption(GetLangString(L"ConvertForm_Converting"));
  Value->OnProgress = Bind(this, &TConvertForm::UploadProgress);
  Value->OnUploaded = Bind(this, &TConvertForm::UploadFinished);
  Value->OnFailed = Bind(this, &TConvertForm::UploadFailed);
  cbShutdown->SetVisible(false);
}

int TConvertForm::Percent() const {
  return ProgressPercent(pbProgress->Position(), pbProgress->Min(), pbProgress->Max());
}
bool TConvertForm::Paused() const { return btnResume->Visible(); }

void TConvertForm::SkinFormShow(TObject*) {
  const int cw = ClientWidth(), ch = ClientHeight();
  pbProgress->SetLeft((cw - pbProgress->Width()) / 2);
  pbProgress->SetTop((ch - pbProgress->Height()) / 2 - 50);
  lblConverting->SetLeft((cw - lblConverting->Width()) / 2 - (Uploader ? 20 : 0));
  lblConverting->SetTop(pbProgress->Top() - 50);
  cbShutdown->SetLeft((cw - cbShutdown->Width()) / 2);
  cbShutdown->SetTop(pbProgress->Top() + 50);
  // The engine has started as the window began to show; the posted message hides the wizard
  // (or tells a failed start).
  PostMessageW(Handle(), WM_STARTCONVERTER, 0, 0);
  TSizeConstraints k = Constraints();
  k.MinHeight = k.MaxHeight = Height();
  SetConstraints(k);
}

void TConvertForm::VisibleChanging() {
  inherited::VisibleChanging();
  // The engine runs on its own threads: it starts before the window is made and put on the
  // screen, which takes as long as a short export's first frames. What it reports waits in
  // the queue until the window is there.
  if (!Visible() && !FStarted && Converter && !ComponentState().Contains(csLoading)) {
    FStarted = true;
    FStartFailed = !Converter->Start();
  }
}

void TConvertForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_STARTCONVERTER) {
    WMStartConverter();
    return;
  }
  inherited::WndProc(Message);
}

void TConvertForm::WMStartConverter() {
  // The engine was started when the window showed: hiding a window may wait on the window
  // manager, and the conversion need not wait with it.
  if (FStartFailed) {
    ConverterFailed(Converter);
    return;
  }
  if (Wizard) Wizard->Hide();
}

void TConvertForm::ConverterProgress(TObject*, int32_t Value) {
  // The engine reports thousands of steps; the bar moves by whole percents, at most ten
  // times a second, so that drawing it takes nothing from the conversion.
  const DWORD now = GetTickCount();
  if (Value >= pbProgress->Max() ||
      (ProgressPercent(Value, pbProgress->Min(), pbProgress->Max()) != Percent() &&
       now - FLastDrawn >= 100)) {
    FLastDrawn = now;
    pbProgress->SetPosition(Value);
  }
}

void TConvertForm::ConverterFinished(TObject*) {
  if (!Uploader) {
    FDone = true;
    SetModalResult(mrOk);
    if (MainWindow) SendMessageW(MainWindow, WM_EXPORTDONE, 0, 0);
    return;
  }
  if (!IsNetworkUp()) {
    UploadFailed(nullptr);
    return;
  }
  pbProgress->SetMax(100);
  pbProgress->SetPosition(0);
  Uploader->Upload();
  Uploading = true;
  lblConverting->SetCaption(GetLangString(L"ConvertForm_Uploading"));
}

void TConvertForm::ConverterFailed(TObject*) {
  // Told as an upload failure is, then the export ends; the engine has removed its part
  // file, and nothing was put under the output name.
  Failed = true;
  SetModalResult(mrCancel);
  ExportNotice(L"ConvertForm_ConvertFailed");
  Close();
}

void TConvertForm::UploadProgress(int32_t Value) { pbProgress->SetPosition(Value); }

void TConvertForm::UploadFinished(TObject*) {
  FDone = true;
  Uploading = false;
  SetModalResult(mrOk);
  if (MainWindow) SendMessageW(MainWindow, WM_EXPORTDONE, 0, 0);
}

void TConvertForm::UploadFailed(TObject*) {
  ExportNotice(L"ConvertForm_UploadFailed");
  Failed = true;
  SetModalResult(mrCancel);
  Close();
}

void TConvertForm::SetPaused(bool Value) {
  btnPause->SetVisible(!Value);
  btnResume->SetVisible(Value);
  if (Uploading && Value)
    Uploader->Pause();
  else if (Uploading)
    Uploader->Resume();
  else if (Converter && Value)
    Converter->Pause();
  else if (Converter)
    Converter->Resume();
}

void TConvertForm::actPauseExecute(TObject*) { SetPaused(true); }

void TConvertForm::actResumeExecute(TObject*) { SetPaused(false); }

void TConvertForm::actCloseExecute(TObject*) {
  SetModalResult(mrCancel);
  Close();
}

void TConvertForm::actShutDownClickExecute(TObject*) { ShutDownAfter = cbShutdown->Checked(); }

void TConvertForm::DiscardOutput() {
  if (Uploading && Uploader)
    Uploader->Cancel();
  else if (Converter)
    Converter->Stop();
  Uploading = false;
  // The engine removes its part file when stopped; make sure of it.
  if (!OutputFile.empty()) DeleteFileW((OutputFile + L".part").c_str());
}

void TConvertForm::SkinFormCloseQuery(TObject*, bool& CanClose) {
  if (FDone && ModalResult() == mrOk) return;
  if (!Failed && ModalResult() != mrOk) {
    const bool wasPaused = Paused();
    if (!wasPaused) actPauseExecute(nullptr);
    const bool yes = ExportNotice(Uploading ? L"INF_Cancel_Upload" : L"INF_Cancel_Convert",
                                  MB_YESNO | MB_ICONINFORMATION) == IDYES;
    if (!yes) {
      if (!wasPaused) actResumeExecute(nullptr);
      CanClose = false;
      return;
    }
  }
  DiscardOutput();
  if (ModalResult() != mrOk && MainWindow) PostMessageW(MainWindow, WM_EXPORTCLEANUP, 0, 0);
}
