/*
 * Loads the FFmpeg DLLs from the engine's own folder, once per process, and keeps the outcome in
 * g_ok and g_error. The first FFLoad call runs LoadAll; later calls return the stored result, so a
 * failed load is not tried again. FFLoadError goes through FFLoad first, which settles the message
 * before it is read.
 */
#include "ff.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>

namespace ve {
namespace {

std::once_flag g_once;
bool g_ok = false;
std::wstring g_error;

struct Lib {
    const wchar_t* file;
};
// Dependency order: each DLL's imports are loaded before it.
const Lib kLibs[] = {
    {L"avutil-57.dll"}, {L"swresample-4.dll"}, {L"swscale-6.dll"}, {L"libopenh264.dll"},
    {L"avcodec-59.dll"}, {L"avformat-59.dll"}, {L"avfilter-8.dll"},
};

void LoadAll() {
    const std::wstring dir = EngineFolder();
    for (const Lib& lib : kLibs) {
        const std::wstring path = dir + lib.file;
        // With this flag and a full path, Windows looks for the DLL's own imports in the DLL's
        // folder.
        if (!LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
            g_error = L"cannot load " + path;
            return;
        }
    }
    // The delay-import stubs now bind to the modules loaded above.
    if ((avutil_version() >> 16) != LIBAVUTIL_VERSION_MAJOR ||
        (avcodec_version() >> 16) != LIBAVCODEC_VERSION_MAJOR ||
        (avformat_version() >> 16) != LIBAVFORMAT_VERSION_MAJOR ||
        (swscale_version() >> 16) != LIBSWSCALE_VERSION_MAJOR ||
        (swresample_version() >> 16) != LIBSWRESAMPLE_VERSION_MAJOR) {
        g_error = L"FFmpeg version mismatch";
        return;
    }
    const char* level = std::getenv("VE_FFLOG");
    av_log_set_level(level ? std::atoi(level) : AV_LOG_QUIET);
    // Set last, so an early return above leaves it false.
    g_ok = true;
}

}  // namespace

std::wstring EngineFolder() {
    HMODULE self = nullptr;
    // The address of a function in this module finds the DLL rather than the host program; the
    // reference count is untouched, so nothing has to be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&EngineFolder), &self);
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(self, path.data(), DWORD(path.size()));
        if (n == 0) return L"";
        // A truncated path returns the full buffer size, so only a smaller n is a whole path;
        // otherwise the buffer grows from 260 to 520 and so on.
        if (n < path.size()) { path.resize(n); break; }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

bool FFLoad() {
    std::call_once(g_once, [] {
        // An exception leaving call_once would let the next call run LoadAll again; caught here,
        // the failure is final.
        try { LoadAll(); } catch (...) { g_ok = false; }
    });
    return g_ok;
}

std::wstring FFLoadError() {
    FFLoad();
    return g_error;
}

}  // namespace ve
