// The please-wait window shown, not modal, while a project loads or media are imported.
// Its waiting text gains a dot every second (15 at most, then starts again); in project
// mode the bar also grows by 10 a second.
#pragma once

#include "SkinForm.h"

class TQzLabel;
class TQzProgressBar;
class TTimer;

class TShowProgressForm : public TSkinForm {
  RW_CLASS(TShowProgressForm, TSkinForm)
public:
  TQzLabel* lblHeadInfo = nullptr;
  TQzProgressBar* pbProgress = nullptr;
  TQzLabel* lblDynamicInfo = nullptr;
  TTimer* Timer1 = nullptr;

  bool ProjectMode = false;
  int Dots = 0;

  void SkinFormCreate(TObject* Sender);
  void SkinFormShow(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void SetProjectMode(bool Value);
  // Sets the bar and lets the main thread's pending messages run, so windows repaint
  // during long work. Text is not shown.
  void SetProgress(const UnicodeString& Text, int Position, int Max);
};
