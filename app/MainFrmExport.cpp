// The main window's export hand-over, window messages and shutdown.
#include "MainFrm.h"

void TMainForm::rwFillExport(TClassBuilder<TMainForm>&) {}

void TMainForm::InstallAppHooks() {}
bool TMainForm::BusyWindowOpen() { return false; }
void TMainForm::OpenHelp() {}
