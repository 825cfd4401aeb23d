/*
 * Formats diagnostic text and sends it to the host's log function, to an optional trace DLL, or to
 * both. A log line passes through WriteLog, which traces a copy before it hands the full text to
 * the host; trace calls go to TraceWideV or TraceNarrowV, which fit the text to the DLL's 8-bit
 * entry. The DLL is loaded at the first call of GetTraceProc and released by an atexit handler. A
 * failed check is logged first and may then show a message box.
 */
#include "UploadLog.h"

#include "UploadSettings.h"
#include "Utilities.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// Written by YTSetLogFunction on the host's thread, read by every logging thread.
std::atomic<UploadLogFunction> g_logFunction { nullptr };

const size_t kLogMessageChars = 2048; // message part of a log line, with its terminator
const size_t kTraceWideChars = 512;   // wide trace text, with its terminator
const size_t kTraceAnsiBytes = 512;   // its 8-bit form, with its terminator
const size_t kTraceNarrowBytes = 65536;
// One less than the piece buffer in TraceNarrowV, so the last byte of that buffer stays zero as
// the terminator.
const size_t kTracePiece = 511;

// Retries with a growing buffer: 256 characters, then 512, 1024 and so on while vswprintf answers
// a negative number, or n + 1 at once when it answers the needed length.
std::wstring FormatWideV(const wchar_t* format, va_list args)
{
    std::vector<wchar_t> buffer(256);
    for (;;) {
        // vswprintf uses up the list it is given, so each attempt needs a fresh copy of args.
        va_list copy;
        va_copy(copy, args);
        int n = vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buffer.size())
            return std::wstring(buffer.data(), static_cast<size_t>(n));
        // A negative answer can also mean a conversion error that no buffer size cures; this cap
        // of 2^24 characters ends the loop in that case.
        if (buffer.size() >= (1u << 24))
            return std::wstring(buffer.data());
        buffer.resize(n > 0 ? static_cast<size_t>(n) + 1 : buffer.size() * 2);
    }
}

// Formats into at most limit-1 characters; longer texts are cut.
std::wstring FormatWideLimitedV(size_t limit, const wchar_t* format, va_list args)
{
    std::wstring text = FormatWideV(format, args);
    if (text.size() > limit - 1)
        text.resize(limit - 1);
    return text;
}

struct TraceState {
    HMODULE module = nullptr;
    MagicTraceProcFn proc = nullptr;
};

TraceState& Trace()
{
    static TraceState state;
    return state;
}

void UnloadTraceLibrary()
{
    TraceState& state = Trace();
    // Cleared before the module goes, so that GetTraceProc answers null from here on instead of an
    // address in unloaded code.
    state.proc = nullptr;
    if (state.module != nullptr) {
        FreeLibrary(state.module);
        state.module = nullptr;
    }
}

void TraceWideV(int level, const wchar_t* format, va_list args)
{
    MagicTraceProcFn proc = GetTraceProc();
    if (proc == nullptr)
        return;
    std::wstring text = FormatWideLimitedV(kTraceWideChars, format, args);
    if (text.empty())
        return;
    char bytes[kTraceAnsiBytes] = {};
    // The -1 makes the count include the terminator. A text whose 8-bit form needs more than 512
    // bytes with it gives 0 and is not traced at all, for example 511 characters of two bytes
    // each.
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, bytes, static_cast<int>(kTraceAnsiBytes), nullptr, nullptr);
    if (n <= 0)
        return;
    bytes[kTraceAnsiBytes - 1] = '\0';
    proc(1, level, bytes, 0, 0);
}

void TraceNarrowV(const char* format, va_list args)
{
    MagicTraceProcFn proc = GetTraceProc();
    if (proc == nullptr)
        return;
    std::vector<char> text(kTraceNarrowBytes);
    int n = vsnprintf(text.data(), text.size(), format, args);
    if (n <= 0)
        return;
    // vsnprintf answers the length the whole text would have, so it is capped at the 65535 bytes
    // that were stored. A text of 1200 bytes then goes out in pieces of 511, 511 and 178.
    size_t length = std::min(static_cast<size_t>(n), text.size() - 1);
    for (size_t offset = 0; offset < length; offset += kTracePiece) {
        char piece[kTraceAnsiBytes] = {};
        std::memcpy(piece, text.data() + offset, std::min(kTracePiece, length - offset));
        proc(1, 0, piece, 0, 0);
    }
}

} // namespace

UploadLogFunction GetLogFunction()
{
    return g_logFunction.load();
}

void SetLogFunction(UploadLogFunction fn)
{
    g_logFunction.store(fn);
}

HMODULE LoadTraceLibrary()
{
    // The name is appended as it is, so ThisModuleFolder has to end with a separator.
    std::wstring path = ThisModuleFolder() + L"Tracelet.Dll";
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    return LoadLibraryW(path.c_str());
}

MagicTraceProcFn GetTraceProc()
{
    // Looked up once per process; the static's guard also covers the WinINet
    // threads that trace from the status callback.
    static const MagicTraceProcFn proc = [] {
        TraceState& state = Trace();
        state.module = LoadTraceLibrary();
        if (state.module != nullptr) {
            state.proc = reinterpret_cast<MagicTraceProcFn>(
                reinterpret_cast<void*>(GetProcAddress(state.module, "MagicTraceProc")));
            std::atexit(UnloadTraceLibrary);
        }
        return state.proc;
    }();
    // The static keeps its first answer for good, while Trace().proc turns null on unload;
    // returning the latter lets callers see the change.
    return proc != nullptr ? Trace().proc : nullptr;
}

void WriteLog(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring line = FormatWideV(format, args);
    va_end(args);
    // The traced copy is cut to 511 characters including "LOG: ", which leaves 506 for the line;
    // the host gets all of it.
    TraceLevelW(255, L"LOG: %ls", line.c_str());
    // Loaded once into fn, so a SetLogFunction(nullptr) on another thread cannot make it null
    // between test and call. The text is freed when this function returns.
    if (UploadLogFunction fn = GetLogFunction())
        fn(line.c_str());
}

void TraceW(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceWideV(0, format, args);
    va_end(args);
}

void TraceLevelW(int level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceWideV(level, format, args);
    va_end(args);
}

void TraceA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceNarrowV(format, args);
    va_end(args);
}

void UpvLogLine(const char* file, unsigned line, const char* function, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring message = FormatWideLimitedV(kLogMessageChars, format, args);
    va_end(args);
    // The message goes in as an argument, not as the format, so percent signs in it are not
    // interpreted again. The 2047-character limit covers the message alone, not this prefix.
    WriteLog(L"%ls(%u) : %ls() - %ls\r\n", SourceFileName(file).c_str(), line,
             QualifiedFunctionName(function).c_str(), message.c_str());
}

// The head of a trace line, "Function() (line) - "; false, and nothing written, when no one
// traces.
static bool BeginTraceLine(unsigned line, const char* function)
{
    if (GetTraceProc() == nullptr)
        return false;
    TraceW(L"%ls() (%u) - ", QualifiedFunctionName(function).c_str(), line);
    return true;
}

void UpvTraceLineW(unsigned line, const char* function, const wchar_t* format, ...)
{
    // Leaves before the message is formatted when no one traces. Otherwise head, message and
    // newline reach the DLL as separate calls.
    if (!BeginTraceLine(line, function))
        return;
    va_list args;
    va_start(args, format);
    TraceWideV(0, format, args);
    va_end(args);
    TraceA("\n");
}

void UpvTraceLineA(unsigned line, const char* function, const char* format, ...)
{
    if (!BeginTraceLine(line, function))
        return;
    va_list args;
    va_start(args, format);
    TraceNarrowV(format, args);
    va_end(args);
    TraceA("\n");
}

void UpvAssertFailed(const char* file, unsigned line, const char* function, const wchar_t* condition)
{
    // Logged before the box appears, because the box holds up this thread until someone closes it.
    UpvLogLine(file, line, function, L"Assert failure: %ls", condition);
    if (AssertMessageBoxEnabled())
        MessageBoxW(nullptr, condition, L"Assert failure:", MB_OK | MB_ICONERROR);
}
