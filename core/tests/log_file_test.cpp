/*
 * Checks which file the log settles on, what bytes reach it and which names the library turns
 * down. InitLog picks the target and LogText then appends to it, so a test calls them in that
 * order and reads the file back as raw UTF-8. The target stays set between calls, which is why a
 * test starts with its own InitLog.
 */
#include <gtest/gtest.h>

#include "OvLogFile.h"
#include "WideFileUtils.h"
#include "test_support.h"

namespace {

std::wstring LogPath(const std::wstring& name) { return WideAppFilePath(L"Log\\" + name); }

// Share mode 0 shuts out other opens until the caller closes the returned handle. The file is
// written first because OPEN_EXISTING needs it to exist.
HANDLE HoldExclusively(const std::wstring& path) {
  WriteAllBytes(path, "held");
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

TEST(LogStartUp, SkipsNamesHeldByOthersAndKeepsEveryLine) {
  CreateDirectoryW(WideAppFilePath(L"Log").c_str(), nullptr);
  // Text left by an earlier run could satisfy the searches below.
  for (auto n : {L"CoreLog.txt", L"CoreLog(1).txt", L"CoreLog(2).txt"}) DeleteFileW(LogPath(n).c_str());

  HANDLE a = HoldExclusively(LogPath(L"CoreLog.txt"));
  HANDLE b = HoldExclusively(LogPath(L"CoreLog(1).txt"));
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  InitLog(L"CoreLog.txt", -1, 0, 0);
  LogText(L"first line ü");
  LogText(L"second line\r\n");
  CloseHandle(a);
  CloseHandle(b);

  std::string text = ReadAllBytes(LogPath(L"CoreLog(2).txt"));
  EXPECT_NE(text.find("first line \xC3\xBC\r\n"), std::string::npos);
  EXPECT_NE(text.find("second line\r\n"), std::string::npos);
  // A line passed with its own CR LF must not gain a second one.
  EXPECT_EQ(text.find("second line\r\n\r\n"), std::string::npos);

  // A free existing file is chosen again; restart decides whether it starts afresh.
  InitLog(L"CoreLog(2).txt", -1, 0, 0);
  LogText(L"third");
  EXPECT_NE(ReadAllBytes(LogPath(L"CoreLog(2).txt")).find("first line"), std::string::npos);
  InitLog(L"CoreLog(2).txt", -1, 1, 0);
  LogText(L"fresh");
  text = ReadAllBytes(LogPath(L"CoreLog(2).txt"));
  EXPECT_EQ(text.find("first line"), std::string::npos);
  EXPECT_NE(text.find("fresh"), std::string::npos);
}

TEST(LogStartUp, TheLogHeldByThisProcessCountsAsInUse) {
  // A second instance of the program must not write into the first one's log.
  InitLog(L"CoreHeld.txt", -1, 1, 0);
  LogText(L"x");
  EXPECT_TRUE(IsFileInUse(LogPath(L"CoreHeld.txt")));
}

TEST(LogLibrary, RefusesNamesOutsideItsFolder) {
  // Nonzero means refused: a step to the parent folder, a drive path and a null name.
  EXPECT_NE(OvLogInit(L"..\\escape.txt", -1, 0, 0), 0);
  EXPECT_NE(OvLogInit(L"C:\\x.txt", -1, 0, 0), 0);
  EXPECT_NE(OvLogInit(nullptr, -1, 0, 0), 0);
  EXPECT_EQ(OvOutput(L"debug line"), 0);
}
