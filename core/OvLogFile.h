// Log start-up over the log library: picks a log file name that no other process holds.
#pragma once

#include "Ov_Log.h"
#include "sysutils.h"

// Starts the log on name ("Log.txt" when empty) in the "Log" folder of the program
// folder, or on "Log(1).txt", "Log(2).txt" ... while the earlier names are held open.
void InitLog(const UnicodeString& name, int mode, int restart, int reserved);
// Writes one line to the log.
void LogText(const UnicodeString& text);
