// Program entry: opens the settings file beside the executable and ends cleanly.
#include <windows.h>

#include "SysConfigs.h"
#include "WideFileUtils.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  CoInitialize(nullptr);
  Config = TConfig::Init(WideChangeFileExt(WideParamStr(0), L".ini"), L"");
  Config.Done();
  CoUninitialize();
  return 0;
}
