// The program body and everything that runs before the main window exists: COM, the
// settings file, the single-instance guard, the initialization step (encoder plug-ins,
// 96-dpi screen, skins, language, log, data folders, splash) and the message loop.
#pragma once

#include <windows.h>

#include "sysutils.h"

// The units in start-up order (finalized in reverse at exit).
void InitializeProgramUnits();
// Runs the program; answers the exit code.
int ProgramMain();
// True when another instance runs (it was brought to the front); keeps the mutex otherwise.
bool CheckSingleInstance();
bool FindRunningInstance();
BOOL CALLBACK ActivateInstanceProc(HWND Wnd, LPARAM Param) noexcept;
void AppInitProc();
void LoadSkins();
int InitLanguage();
// True when "Log\Log.txt" in the program folder is larger than MegaBytes MB.
bool IsLogTooLarge(int MegaBytes);
void CreateDataFolders();
