/*
 * Checks the wide-character path, command-line, file and string helpers. The pure functions are
 * fed literal text and compared with fixed results. The file tests work in a TempDir, which cleans
 * up when the test ends, so handles and the current directory have to be given back before that.
 * Command lines go through the functions that take the line as an argument, which keeps the
 * results independent of how the test program was started.
 */
#include <gtest/gtest.h>

#include "WideFileUtils.h"
#include "test_support.h"

TEST(WidePaths, SplittingTable) {
  // One row is a function, its input and the expected result, so a new case needs a new row and no
  // new code.
  struct Case { UnicodeString (*fn)(const UnicodeString&); const wchar_t* in; const wchar_t* out; } cases[] = {
      {WideExtractFileDir, L"C:\\", L"C:\\"},
      {WideExtractFileDir, L"C:\\a\\b.txt", L"C:\\a"},
      {WideExtractFileDir, L"\\\\srv\\share\\x", L"\\\\srv\\share"},
      {WideExtractFileDrive, L"\\\\srv\\share\\dir\\f", L"\\\\srv\\share"},
      {WideExtractFileDrive, L"\\\\srv\\share", L"\\\\srv\\share"},
      {WideExtractFileDrive, L"dir\\f", L""},
      {WideExtractFileDrive, L"D:\\x", L"D:"},
      {WideExtractFileName, L"dir/name.txt", L"name.txt"},
      {WideExtractFilePath, L"dir/name.txt", L""},
      {WideExtractFilePath, L"C:\\a\\b.txt", L"C:\\a\\"},
      {WideExtractFileExt, L"a.b\\c", L""},
      {WideExtractFileExt, L"c.tar.gz", L".gz"},
      {WideIncludeTrailingBackslash, L"", L"\\"},
      {WideIncludeTrailingBackslash, L"C:\\x\\", L"C:\\x\\"},
      {WideExcludeTrailingBackslash, L"C:\\x\\", L"C:\\x"},
  };
  // The input is printed on failure, as the rows share a single check.
  for (auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
  EXPECT_EQ(WideChangeFileExt(L"a.b\\c", L".ini"), L"a.b\\c.ini");
  EXPECT_EQ(WideChangeFileExt(L"c.txt", L".ini"), L"c.ini");
  // Positions start at 1, which leaves 0 to mean that no delimiter was found.
  EXPECT_EQ(WideLastDelimiter(L"\\:", L"ab"), 0);
  EXPECT_TRUE(WideIsPathDelimiter(L"a\\", 2));
  EXPECT_FALSE(WideIsPathDelimiter(L"a\\", 3));
}

TEST(WideCommandLine, ScannerRules) {
  const wchar_t* line = L"\"C:\\Program Files\\R w\\rw.exe\" \"\" /a \"b c\"d";
  // The program name is not counted and the empty quoted argument is skipped, so /a is number 1.
  // Quotes group text without ending the argument: "b c"d is read as b cd.
  EXPECT_EQ(WideParamCountOf(line), 2);
  EXPECT_EQ(WideParamStrOf(line, 0), L"C:\\Program Files\\R w\\rw.exe");
  EXPECT_EQ(WideParamStrOf(line, 1), L"/a");
  EXPECT_EQ(WideParamStrOf(line, 2), L"b cd");
  EXPECT_EQ(WideParamStrOf(line, 3), L"");

  // An argument is cut at its maximum length; the rest becomes the next argument.
  std::wstring longLine = L"p " + std::wstring(WideParamMaxLength + 904, L'x');
  EXPECT_EQ(WideParamCountOf(longLine.c_str()), 2);
  EXPECT_EQ(WideParamStrOf(longLine.c_str(), 1).size(), WideParamMaxLength);
  EXPECT_EQ(WideParamStrOf(longLine.c_str(), 2).size(), 904u);
  // Exactly the maximum stays one argument.
  std::wstring edgeLine = L"p " + std::wstring(WideParamMaxLength, L'x');
  EXPECT_EQ(WideParamCountOf(edgeLine.c_str()), 1);

  UnicodeString value;
  EXPECT_TRUE(WideFindCmdLineSwitchOf(L"rw.exe /makelangres:x.dat", L"MakeLangRes", L"/-", true, value));
  // The value is whatever follows the switch name, including the colon.
  EXPECT_EQ(value, L":x.dat");
  // Same line, but with case respected makelangres no longer matches.
  EXPECT_FALSE(WideFindCmdLineSwitchOf(L"rw.exe /makelangres:x.dat", L"MakeLangRes", L"/-", false, value));
  EXPECT_FALSE(WideFindCmdLineSwitchOf(L"rw.exe +MakeLangRes", L"MakeLangRes", L"/-", true, value));
  // With an empty set of switch characters, the leading x is accepted in the place of one.
  EXPECT_TRUE(WideFindCmdLineSwitchOf(L"rw.exe xMakeFormRes", L"MakeFormRes", L"", false, value));
  EXPECT_EQ(value, L"");
}

TEST(WideCommandLine, ProgramNameIsTheModule) {
  EXPECT_EQ(WideParamStr(0), WideGetModuleName(nullptr));
  EXPECT_FALSE(WideAppFilePath(L"x.ini").empty());
  EXPECT_EQ(WideExtractFileName(WideAppFilePath(L"x.ini")), L"x.ini");
}

TEST(WideFiles, NonAsciiNamesAndAttributes) {
  TempDir dir;
  std::wstring name = dir / L"Vidéo ジ Ω.txt";
  HANDLE h = WideFileCreate(name);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  WriteFile(h, "hello", 5, &n, nullptr);
  CloseHandle(h);
  EXPECT_TRUE(WideFileExists(name));
  EXPECT_FALSE(WideDirectoryExists(name));
  EXPECT_TRUE(WideDirectoryExists(dir.path()));
  EXPECT_FALSE(WideFileExists(dir.path()));
  // -1 stands for failure, since 0 could be read as a file without attributes.
  EXPECT_EQ(WideFileGetAttr(dir / L"missing"), -1);

  TSearchRecW rec;
  ASSERT_EQ(WideFindFirst(dir / L"*.txt", 0, rec), 0);
  EXPECT_EQ(rec.Name, L"Vidéo ジ Ω.txt");
  EXPECT_EQ(rec.Size, 5);
  // The folder holds a single match, so the search is over after one record.
  EXPECT_NE(WideFindNext(rec), 0);
  WideFindClose(rec);
  EXPECT_EQ(rec.FindHandle, INVALID_HANDLE_VALUE);

  // Folders are skipped unless asked for.
  WideCreateDir(dir / L"sub");
  // The result is an error code, with 0 for success. A search that found nothing is not closed
  // here.
  ASSERT_EQ(WideFindFirst(dir / L"sub*", 0, rec), ERROR_NO_MORE_FILES);
  ASSERT_EQ(WideFindFirst(dir / L"sub*", FILE_ATTRIBUTE_DIRECTORY, rec), 0);
  WideFindClose(rec);

  std::wstring moved = dir / L"moved ü.txt";
  EXPECT_TRUE(WideMoveFile(name, moved, 0));
  EXPECT_TRUE(WideFileExists(moved));
  EXPECT_TRUE(WideDeleteFile(moved));
  // The file is already gone, so the second delete reports failure.
  EXPECT_FALSE(WideDeleteFile(moved));
}

TEST(WideFiles, InUseAndTimes) {
  TempDir dir;
  std::wstring name = dir / L"locked.bin";
  WriteAllBytes(name, "x");
  EXPECT_FALSE(IsFileInUse(name));
  // Blank and missing names count as not in use, so a false result does not show that the file
  // exists.
  EXPECT_FALSE(IsFileInUse(L"   "));
  EXPECT_FALSE(IsFileInUse(dir / L"missing"));
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Spaces around the name are trimmed before the file is tried. The handle above shares nothing,
  // which makes it count as in use.
  EXPECT_TRUE(IsFileInUse(L"  " + name + L" "));
  CloseHandle(h);

  TDateTime when = EncodeDate(2020, 6, 15) + EncodeTime(10, 20, 30, 0);
  // A null pointer leaves that time unchanged; here only the write time is set.
  ASSERT_TRUE(WideSetFileTimes(name, nullptr, nullptr, &when));
  TDateTime c, a, w;
  ASSERT_TRUE(WideGetFileTimes(name, c, a, w));
  // TDateTime counts in days, so 1 / 86400 allows a difference of one second.
  EXPECT_NEAR(w, when, 1.0 / 86400);
  EXPECT_FALSE(WideGetFileTimes(dir.path(), c, a, w));
}

TEST(WideFiles, ForceDirectories) {
  TempDir dir;
  EXPECT_THROW(WideForceDirectories(L""), EInOutError);
  // A drive or its root has nothing to create and is answered with true.
  EXPECT_TRUE(WideForceDirectories(L"C:\\"));
  EXPECT_TRUE(WideForceDirectories(L"C:"));
  // Three missing levels, a non-ASCII name and a trailing backslash in one path.
  std::wstring deep = dir / L"a\\bé\\c\\";
  EXPECT_TRUE(WideForceDirectories(deep));
  EXPECT_TRUE(WideDirectoryExists(dir / L"a\\bé\\c"));

  // A short relative name is really created, not just answered true.
  wchar_t old[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, old);
  // The current directory belongs to the whole process. It is put back below, because Windows will
  // not remove a folder that is still current when TempDir cleans up.
  SetCurrentDirectoryW(dir.path().c_str());
  EXPECT_TRUE(WideForceDirectories(L"ab"));
  EXPECT_TRUE(WideDirectoryExists(dir / L"ab"));
  SetCurrentDirectoryW(old);

  // A file in the way makes it fail.
  WriteAllBytes(dir / L"file", "x");
  EXPECT_FALSE(WideForceDirectories(dir / L"file\\sub"));
}

TEST(WideStrings, Primitives) {
  const wchar_t* s = L"abc";
  EXPECT_EQ(WStrLen(s), 3u);
  EXPECT_EQ(WStrEnd(s), s + 3);
  EXPECT_EQ(WStrScan(s, L'b'), s + 1);
  EXPECT_EQ(WStrScan(s, L'z'), nullptr);
  // Three characters are copied without a terminator; the zeroed fourth element ends the string.
  wchar_t buf[4] = {};
  EXPECT_EQ(WStrMoveChars(buf, s, 3), buf);
  EXPECT_STREQ(buf, L"abc");
  EXPECT_EQ(PWideCharOrNil(L""), nullptr);
}

TEST(WideFiles, VersionOfASystemModule) {
  EXPECT_NE(WideGetFileVersion(L"kernel32.dll"), 0u);
  EXPECT_EQ(WideGetFileVersion(WideGetTempPath() + L"no-such-module.dll"), 0u);
}
