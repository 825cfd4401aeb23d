/*
 * Gives each test a new temporary folder and an engine pointed at it, then removes both. Load
 * writes the XML into that folder first, then has the engine load it by bare name. The folder path
 * ends in a backslash throughout, because names are appended directly.
 */
#include "model_support.h"

#include <cstdio>
#include <cstdlib>

namespace {

void RemoveTree(const std::wstring& Dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((Dir + L"*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring n = fd.cFileName;
      // Following these entries would recurse without end.
      if (n == L"." || n == L"..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(Dir + n + L"\\");
      else
        DeleteFileW((Dir + n).c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  // Works only on an empty directory, so the contents go first.
  RemoveDirectoryW(Dir.c_str());
}

}  // namespace

void SkinEngineTest::SetUp() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  static int counter = 0;
  // Process 812's second test gets rw-skin-812-2\, distinct from concurrent runs.
  Folder = std::wstring(temp) + L"rw-skin-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L"\\";
  CreateDirectoryW(Folder.c_str(), nullptr);
  Engine = Create<TQzSkinEngine>(static_cast<TComponent*>(nullptr));
  Engine->SetSkinFolder(Folder);
}

void SkinEngineTest::TearDown() {
  FreeAndNil(Engine);
  RemoveTree(Folder);
}

void SkinEngineTest::Write(const std::wstring& Name, const std::string& Xml) {
  FILE* f = _wfopen((Folder + Name).c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  fwrite(Xml.data(), 1, Xml.size(), f);
  fclose(f);
}

bool SkinEngineTest::Load(const std::wstring& Name, const std::string& Xml) {
  Write(Name, Xml);
  return Engine->LoadSkinFile(Name);
}

std::wstring WinePath(const char* EnvName) {
  const char* v = std::getenv(EnvName);
  if (!v) return std::wstring();
  std::wstring out = L"Z:";
  // Going through unsigned char stops bytes above 0x7F from sign-extending; /tmp/a becomes
  // Z:\tmp\a.
  for (const char* p = v; *p; ++p) out += (*p == '/') ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return out;
}
