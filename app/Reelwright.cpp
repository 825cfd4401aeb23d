// Program entry: settings beside the executable, then the language files (which also
// serve the form-export switches), then a clean end.
#include <windows.h>

#include "Langs.h"
#include "LangsExport.h"
#include "SysConfigs.h"
#include "WideFileUtils.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  CoInitialize(nullptr);
  Config = TConfig::Init(WideChangeFileExt(WideParamStr(0), L".ini"), L"");
  LangExportSwitchHandler = &HandleResourceSwitches;
  LoadLanguages(WideAppFilePath(L"Languages\\*.dat"));
  SelectLanguage(Config.ReadStringW(L"Product", L"DefLanguage", L"ENU"));
  Config.Done();
  CoUninitialize();
  return 0;
}
