/*
 * Turns UTF-16 lines into time-stamped UTF-8 text and writes them to one file handle shared by the
 * whole process. OvLogInit has to succeed before OvLog can write; it opens and positions the new
 * file first and swaps the handle under the lock last, so a failed start leaves the current log in
 * use. OvLog likewise builds its full line before taking the lock, so threads wait only for the
 * write itself. Exceptions in both become return codes.
 */
#include "Ov_Log.h"

#include <windows.h>

#include <mutex>
#include <string>

namespace {

std::mutex logLock;  // guards logFile: any thread may log
HANDLE logFile = INVALID_HANDLE_VALUE;

std::wstring ProgramFolder() {
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
  std::wstring path(buf, n);
  size_t slash = path.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::string ToUtf8(const wchar_t* s, size_t len) {
  if (!len) return {};
  // The first call only measures, the second fills a buffer of exactly that size; the explicit
  // length means no terminator is counted.
  int n = WideCharToMultiByte(CP_UTF8, 0, s, (int)len, nullptr, 0, nullptr, nullptr);
  std::string r(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, (int)len, r.data(), n, nullptr, nullptr);
  return r;
}

bool WriteAll(HANDLE h, const std::string& data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left) {
    DWORD n = 0;
    // A write of zero bytes counts as failure, otherwise the loop would never end.
    if (!WriteFile(h, p, (DWORD)left, &n, nullptr) || n == 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace

extern "C" int __stdcall OvLogInit(const wchar_t* fileName, int /*mode*/, int restart, int /*reserved*/) {
  try {
    if (!fileName || !*fileName) return ERROR_INVALID_PARAMETER;
    std::wstring name = fileName;
    // A bare name only: the log stays in its folder.
    if (name.find_first_of(L"\\/:") != std::wstring::npos || name == L"." || name == L"..")
      return ERROR_INVALID_NAME;
    std::wstring folder = ProgramFolder() + L"Log";
    CreateDirectoryW(folder.c_str(), nullptr);
    HANDLE h = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           restart ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return (int)GetLastError();
    LARGE_INTEGER size{}, zero{};
    GetFileSizeEx(h, &size);
    if (size.QuadPart == 0) WriteAll(h, "\xEF\xBB\xBF");
    // OPEN_ALWAYS starts at offset 0, so without this move new lines would overwrite the old ones.
    SetFilePointerEx(h, zero, nullptr, FILE_END);
    std::lock_guard<std::mutex> g(logLock);
    if (logFile != INVALID_HANDLE_VALUE) CloseHandle(logFile);
    logFile = h;
    return 0;
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

extern "C" int __stdcall OvLog(const wchar_t* line) {
  try {
    SYSTEMTIME st;
    GetLocalTime(&st);
    char stamp[32];
    wsprintfA(stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
              st.wSecond, st.wMilliseconds);
    std::string text = stamp;
    if (line) text += ToUtf8(line, wcslen(line));
    // The caller's line may already end with a break; keep exactly one.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    text += "\r\n";
    std::lock_guard<std::mutex> g(logLock);
    if (logFile == INVALID_HANDLE_VALUE) return -1;
    return WriteAll(logFile, text) ? 0 : (int)GetLastError();
  } catch (...) {
    return -1;
  }
}

extern "C" int __stdcall OvOutput(const wchar_t* line) {
  OutputDebugStringW(line ? line : L"");
  return 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // A non-null reserved means the process is ending and the system closes the handle itself; only
  // an unload needs this.
  if (reason == DLL_PROCESS_DETACH && !reserved && logFile != INVALID_HANDLE_VALUE) {
    CloseHandle(logFile);
    logFile = INVALID_HANDLE_VALUE;
  }
  return TRUE;
}
