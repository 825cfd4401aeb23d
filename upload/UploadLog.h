// UploadLog.h - the library's two diagnostic outputs and its checked conditions.
//
// Log: one process-wide UploadLogFunction set by the host (YTSetLogFunction);
// every line also goes to the trace as "LOG: ...".
// Trace: the optional trace library "Tracelet.Dll" beside this library, entry
// "MagicTraceProc"; looked up once per process, and when it is missing every
// trace call returns at once.
// Checks: UPV_CHECK(cond) logs "Assert failure: <cond>", shows a message box
// (unless [Diagnostics] AssertMessageBox=0) and yields false so that the caller
// returns without doing the checked work.
#pragma once

#include "../include/Upvaneer.h"

#include <string>

// stdcall, five 32-bit arguments: 1, level, text, 0, 0.
typedef int(__stdcall* MagicTraceProcFn)(int one, int level, const char* text, int zero1, int zero2);

UploadLogFunction GetLogFunction();
void SetLogFunction(UploadLogFunction fn);

// Formats one UTF-16 line (any length), traces it as "LOG: %ls" at level 255
// and hands it to the log function when one is set.
void WriteLog(const wchar_t* format, ...);

void TraceW(const wchar_t* format, ...);
void TraceLevelW(int level, const wchar_t* format, ...);
void TraceA(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

MagicTraceProcFn GetTraceProc();
HMODULE LoadTraceLibrary();

// Line helpers behind the macros below.
void UpvLogLine(const char* file, unsigned line, const char* function, const wchar_t* format, ...);
void UpvTraceLineW(unsigned line, const char* function, const wchar_t* format, ...);
void UpvTraceLineA(unsigned line, const char* function, const char* format, ...)
    __attribute__((format(gnu_printf, 3, 4)));
void UpvAssertFailed(const char* file, unsigned line, const char* function, const wchar_t* condition);

// "<file>(<line>) : <function>() - <message>\r\n" to the log.
#define UPV_LOG(...) UpvLogLine(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
// "<function>() (<line>) - <message>\n" to the trace, wide or 8-bit message.
#define UPV_TRACE(...) UpvTraceLineW(__LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define UPV_TRACEA(...) UpvTraceLineA(__LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define UPV_CHECK(cond) \
    ((cond) ? true : (UpvAssertFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__, L"" #cond), false))
