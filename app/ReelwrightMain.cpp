// Program entry: the units, the forms layer, then the program body.
#include <windows.h>

#include "MainFrm.h"
#include "Reelwright.h"
#include "forms.h"
#ifdef RW_HAVE_UPDATE
#include "Setting.h"
#endif

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  InitializeProgramUnits();
  InitForms();
#ifdef RW_HAVE_UPDATE
  MainFormHooks.Settings = [](TComponent* Owner) { ExecuteSettingDialog(Owner); };
  MainFormHooks.CheckUpdate = [] { ExecuteCheckUpdate(); };
#endif
  return ProgramMain();
}
