// The main window's clip and property dialogs.
#include "MainFrm.h"

void TMainForm::rwFillClip(TClassBuilder<TMainForm>&) {}

void TMainForm::EditSelectedClip() {}
