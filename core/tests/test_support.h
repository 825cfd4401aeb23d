// Scratch folders for tests: a fresh folder under the temporary folder, removed afterwards.
#pragma once

#include <windows.h>

#include <string>

#include "WideFileUtils.h"

// Owns a folder for the lifetime of the object. Files opened inside must be closed before it is
// destroyed, or their removal can fail.
class TempDir {
public:
  TempDir() {
    wchar_t name[64];
    // The process id separates parallel runs. The counter separates folders made within one tick:
    // T + 0, then T + 1.
    swprintf(name, 64, L"rwtest-%lu-%lu", GetCurrentProcessId(), GetTickCount() + counter()++);
    path_ = WideGetTempPath() + name;
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempDir() { RemoveTree(path_); }
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

  // Works depth first, because RemoveDirectoryW refuses a folder that still has entries.
  static void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::wstring n = fd.cFileName;
        // Following these two entries would recurse without end.
        if (n == L"." || n == L"..") continue;
        std::wstring full = dir + L"\\" + n;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(full);
        else { SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL); DeleteFileW(full.c_str()); }
      } while (FindNextFileW(h, &fd));
      // An open search handle would keep the folder from being removed.
      FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
  }

private:
  static unsigned long& counter() { static unsigned long c = 0; return c; }
  std::wstring path_;
};

// A file that can't be opened reads as empty. Sharing write access permits reading a log its
// writer still holds open.
inline std::string ReadAllBytes(const std::wstring& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string r;
  char buf[4096];
  DWORD n;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) r.append(buf, n);
  CloseHandle(h);
  return r;
}

inline void WriteAllBytes(const std::wstring& file, const std::string& data) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  WriteFile(h, data.data(), (DWORD)data.size(), &n, nullptr);
  CloseHandle(h);
}
