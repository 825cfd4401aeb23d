#include <cstring>
#include <string>

#include "com.h"

namespace ve {
namespace {
// A plain buffer: a thread-local object with a destructor can crash at thread exit in a
// DLL under Wine, and any thread (ours or the caller's) may set this.
thread_local char t_lastError[512];
}

void SetLastErrorText(const char* text) {
    if (!text) text = "";
    std::size_t n = 0;
    while (text[n] && n + 1 < sizeof t_lastError) ++n;
    std::memcpy(t_lastError, text, n);
    t_lastError[n] = '\0';
}
const char* LastErrorText() { return t_lastError; }

std::wstring Utf8ToWide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string WideToUtf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

}  // namespace ve
