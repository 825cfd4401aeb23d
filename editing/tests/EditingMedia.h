// Media and folders of the editing tests: the files the fixture wrapper (fixtures.py) made
// with the machine's own ffmpeg, and a scratch folder per test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "rw_fixture_env.h"

// A whole file as bytes (empty when it cannot be read), and bytes written as a whole file.
inline std::string ReadBytes(const std::wstring& Path) { return rwtest::ReadAll(Path); }

inline void WriteBytes(const std::wstring& Path, const std::string& Bytes) {
  ASSERT_TRUE(rwtest::WriteAll(Path, Bytes));
}

// Windows path of the media the wrapper made (given as a Linux path).
inline std::wstring MediaFile(const wchar_t* Name) { return rwtest::WinePathIn(L"RW_EDIT_MEDIA", Name); }

// A fresh folder for one test, removed with what is left in it.
class TScratch {
public:
  TScratch() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int n = 0;
    FPath = std::wstring(base) + L"rw-editing-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++n);
    CreateDirectoryW(FPath.c_str(), nullptr);
  }
  ~TScratch() { Remove(FPath); }
  std::wstring operator/(const std::wstring& Name) const { return FPath + L"\\" + Name; }
  const std::wstring& Path() const { return FPath; }
  // Names in the folder (files and folders, without . and ..).
  std::vector<std::wstring> List() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((FPath + L"\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      if (wcscmp(d.cFileName, L".") && wcscmp(d.cFileName, L"..")) names.push_back(d.cFileName);
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return names;
  }

private:
  static void Remove(const std::wstring& Dir) {
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((Dir + L"\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (!wcscmp(d.cFileName, L".") || !wcscmp(d.cFileName, L"..")) continue;
        const std::wstring p = Dir + L"\\" + d.cFileName;
        SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          Remove(p);
        else
          DeleteFileW(p.c_str());
      } while (FindNextFileW(h, &d));
      FindClose(h);
    }
    RemoveDirectoryW(Dir.c_str());
  }
  std::wstring FPath;
};
