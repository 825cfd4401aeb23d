// The program's log library: appends lines to a file in the "Log" folder of the program
// folder. Every call is thread-safe; each line reaches the file before the call returns,
// so a crash loses nothing already logged.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Starts logging on fileName (a bare name) in the "Log" folder; restart != 0 starts the
// file afresh, otherwise lines are appended. mode and reserved are kept for callers that
// pass them and change nothing. Returns 0 on success, else the system error code.
int __stdcall OvLogInit(const wchar_t* fileName, int mode, int restart, int reserved);
// Appends one line (a time stamp, the text, CR LF). Returns 0, or -1 when not started.
int __stdcall OvLog(const wchar_t* line);
// Writes one line to the debugger output.
int __stdcall OvOutput(const wchar_t* line);

#ifdef __cplusplus
}
#endif
