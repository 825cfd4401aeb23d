// Test double of the optional trace library: records every line handed to
// MagicTraceProc so that tests can read them back through the extra exports.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
    int one;
    int level;
    std::string text;
    int zero1;
    int zero2;
};

// Calls arrive from the uploader's worker and from WinINet's threads.
CRITICAL_SECTION g_lock;
std::vector<Entry>* g_entries = nullptr;

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&g_lock);
        g_entries = new std::vector<Entry>();
    } else if (reason == DLL_PROCESS_DETACH) {
        delete g_entries;
        g_entries = nullptr;
        DeleteCriticalSection(&g_lock);
    }
    return TRUE;
}

extern "C" int __stdcall MagicTraceProc(int one, int level, const char* text, int zero1, int zero2)
{
    try {
        std::string copy = text != nullptr ? std::string(text, strnlen(text, 1 << 16)) : std::string();
        EnterCriticalSection(&g_lock);
        g_entries->push_back(Entry { one, level, copy, zero1, zero2 });
        LeaveCriticalSection(&g_lock);
    } catch (...) {
    }
    return 0;
}

extern "C" int __stdcall TraceletCount()
{
    EnterCriticalSection(&g_lock);
    int n = static_cast<int>(g_entries->size());
    LeaveCriticalSection(&g_lock);
    return n;
}

// Copies entry index (text zero-terminated, cut to size-1); returns the text's
// full length, or -1 when there is no such entry.  args receives one, level, zero1, zero2.
extern "C" int __stdcall TraceletEntry(int index, int* args, char* buffer, int size)
{
    EnterCriticalSection(&g_lock);
    int length = -1;
    if (index >= 0 && index < static_cast<int>(g_entries->size())) {
        const Entry& e = (*g_entries)[static_cast<size_t>(index)];
        length = static_cast<int>(e.text.size());
        if (args != nullptr) {
            args[0] = e.one;
            args[1] = e.level;
            args[2] = e.zero1;
            args[3] = e.zero2;
        }
        if (buffer != nullptr && size > 0) {
            int n = length < size - 1 ? length : size - 1;
            std::memcpy(buffer, e.text.data(), static_cast<size_t>(n));
            buffer[n] = '\0';
        }
    }
    LeaveCriticalSection(&g_lock);
    return length;
}

extern "C" void __stdcall TraceletClear()
{
    EnterCriticalSection(&g_lock);
    g_entries->clear();
    LeaveCriticalSection(&g_lock);
}
