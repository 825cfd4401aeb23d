// Program entry: the units, the forms layer, then the program body.
#include <windows.h>

#include "MainFrm.h"
#include "Reelwright.h"
#include "forms.h"
#ifdef RW_HAVE_UPDATE
#include "Setting.h"
#include "UpdateMain.h"
#endif

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  InitializeProgramUnits();
  InitForms();
#ifdef RW_HAVE_UPDATE
  MainFormHooks.Settings = [](TComponent* Owner) { ExecuteSettingDialog(Owner); };
  MainFormHooks.CheckUpdate = [] { ExecuteCheckUpdate(); };
  MainFormHooks.LiveUpdate = [](bool Manual, const UnicodeString& ProductId, const UnicodeString& Extra) {
    CheckLiveUpdate(Application, Manual, ProductId, Extra);
  };
#endif
  int code = ProgramMain();
  // Before the runtime's exit handlers: the units stop their threads here, not while the
  // runtime holds its exit lock.
  FinalizeUnits();
  return code;
}
