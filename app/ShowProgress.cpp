/*
 * Keeps a waiting window alive during long work. The timer, started when the form shows, animates
 * the dots, while the working code moves the bar through SetProgress, which also pumps messages so
 * that the timer and repaints get their turn.
 */
#include "ShowProgress.h"

#include "CommonFun.h"
#include "Langs.h"
#include "QzExtCtrls.h"
#include "QzProgressBar.h"
#include "timer.h"

RW_REGISTER(TShowProgressForm) {
  b.field(L"lblHeadInfo", &TShowProgressForm::lblHeadInfo);
  b.field(L"pbProgress", &TShowProgressForm::pbProgress);
  b.field(L"lblDynamicInfo", &TShowProgressForm::lblDynamicInfo);
  b.field(L"Timer1", &TShowProgressForm::Timer1);
  b.method(L"SkinFormCreate", &TShowProgressForm::SkinFormCreate);
  b.method(L"SkinFormShow", &TShowProgressForm::SkinFormShow);
  b.method(L"Timer1Timer", &TShowProgressForm::Timer1Timer);
}

void TShowProgressForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  TranslateForm(this);
  lblDynamicInfo->SetCaption(GetLangString(L"FrmProcess_PleaseWait"));
  lblHeadInfo->SetCaption(GetLangString(L"FrmProcess_LoadVideo"));
  Dots = 0;
  ProjectMode = false;
}

void TShowProgressForm::SkinFormShow(TObject*) { Timer1->SetEnabled(true); }

void TShowProgressForm::SetProjectMode(bool Value) {
  ProjectMode = Value;
  // Turning the mode off again does not bring the video caption back.
  if (Value) lblHeadInfo->SetCaption(GetLangString(L"FrmProcess_LoadProject"));
}

void TShowProgressForm::SetProgress(const UnicodeString&, int Position, int Max) {
  pbProgress->SetMax(Max);
  pbProgress->SetPosition(Position);
  // Pending input and timer messages are handled inside this call, so the caller's code can be
  // entered again before it returns.
  if (Application) Application->ProcessMessages();
}

void TShowProgressForm::Timer1Timer(TObject*) {
  // Ticks 1 to 15 each add a dot; the 16th finds Dots at 15 and restores the plain text.
  if (Dots > 14) {
    Dots = 0;
    lblDynamicInfo->SetCaption(GetLangString(L"FrmProcess_PleaseWait"));
  } else {
    ++Dots;
    lblDynamicInfo->SetCaption(lblDynamicInfo->Caption() + L".");
  }
  if (ProjectMode) pbProgress->SetPosition(pbProgress->Position() + 10);
}
