/*
 * Gives the program Delphi-style file, path and command-line helpers on top of the wide Windows
 * API. Thin wrappers make most of the system calls, and the functions below them turn the results
 * into booleans, strings, dates or error codes. The path functions work on text alone and share
 * WideLastDelimiter, whose positions count from 1. A file search keeps its state in a TSearchRecW
 * from WideFindFirst through WideFindNext to WideFindClose. The command-line functions all rest on
 * WideGetParamStr, which cuts one argument at a time from the raw line.
 */
#include "WideFileUtils.h"

#include <shellapi.h>

#include <vector>

namespace {

bool DetectWinNT() {
  OSVERSIONINFOW vi{};
  // GetVersionExW fails unless the structure's size is filled in before the call.
  vi.dwOSVersionInfoSize = sizeof vi;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // If the version cannot be read, the system is taken to be of the NT family.
  if (!GetVersionExW(&vi)) return true;
#pragma GCC diagnostic pop
  return vi.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

constexpr size_t kMaxArgLength = WideParamMaxLength;

bool IsPathSep(wchar_t c) { return c == L'\\' || c == L':'; }

}  // namespace

bool IsWinNT = DetectWinNT();

// ---------------------------------------------------------------------------------------
// Wrappers. Every supported system has the wide API, so only the wide paths are built.
DWORD WideGetFullPathName(const UnicodeString& name, DWORD bufLen, wchar_t* buf, wchar_t** filePart) {
  return GetFullPathNameW(name.c_str(), bufLen, buf, filePart);
}

BOOL WideCreateDirectoryApi(const UnicodeString& path, LPSECURITY_ATTRIBUTES sa) {
  return CreateDirectoryW(path.c_str(), sa);
}

HANDLE WideCreateFileApi(const UnicodeString& name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                         DWORD disposition, DWORD flags, HANDLE templ) {
  return CreateFileW(name.c_str(), access, share, sa, disposition, flags, templ);
}

HANDLE WideFindFirstFileApi(const UnicodeString& mask, WIN32_FIND_DATAW& data) {
  return FindFirstFileW(mask.c_str(), &data);
}

BOOL WideFindNextFileApi(HANDLE h, WIN32_FIND_DATAW& data) { return FindNextFileW(h, &data); }

BOOL WideDeleteFileApi(const UnicodeString& name) { return DeleteFileW(name.c_str()); }

// Takes raw pointers, unlike most wrappers here, so that a null name can reach the system.
BOOL WideMoveFileExApi(const wchar_t* oldName, const wchar_t* newName, DWORD flags) {
  return MoveFileExW(oldName, newName, flags);
}

DWORD WideGetFileAttributesApi(const UnicodeString& name) { return GetFileAttributesW(name.c_str()); }

HINSTANCE WideShellExecuteApi(HWND wnd, const wchar_t* op, const wchar_t* file, const wchar_t* params,
                              const wchar_t* dir, int show) {
  return ShellExecuteW(wnd, op, file, params, dir, show);
}

BOOL WideGetFileVersionInfo(const UnicodeString& name, DWORD handle, DWORD len, void* data) {
  return GetFileVersionInfoW(name.c_str(), handle, len, data);
}

DWORD WideGetFileVersionInfoSize(const UnicodeString& name, DWORD* handle) {
  return GetFileVersionInfoSizeW(name.c_str(), handle);
}

UnicodeString WideGetModuleName(HMODULE module) {
  wchar_t buf[261];
  DWORD n = GetModuleFileNameW(module, buf, 261);
  return n ? UnicodeString(buf, n) : UnicodeString();
}

AnsiString GetModuleNameA(HMODULE module) {
  char buf[261];
  DWORD n = GetModuleFileNameA(module, buf, 261);
  return n ? AnsiString(buf, n) : AnsiString();
}

UnicodeString WideGetTempPath() {
  wchar_t buf[262];
  DWORD n = GetTempPathW(262, buf);
  // When the buffer is too small, GetTempPathW returns the size it needs instead of a length, so a
  // result of 262 or more must not be used to read buf.
  return n && n < 262 ? UnicodeString(buf, n) : UnicodeString();
}

// ---------------------------------------------------------------------------------------
const wchar_t* PWideCharOrNil(const UnicodeString& s) { return s.empty() ? nullptr : s.c_str(); }

bool WideCreateDir(const UnicodeString& dir) { return WideCreateDirectoryApi(dir, nullptr) != FALSE; }

// Works upward until a folder exists, then creates the missing ones on the way back. For "C:\a\b"
// with only the root present, the calls go to "C:\a\" and "C:\", and then "C:\a" and "C:\a\b" are
// created. An empty name raises EInOutError, while a folder that cannot be created gives false.
bool WideForceDirectories(UnicodeString dir) {
  if (dir.empty()) throw EInOutError(L"Unable to create directory", 3);
  dir = WideExcludeTrailingBackslash(dir);
  // Only a bare drive, a root or an existing folder ends the climb. A short relative
  // name such as "ab" is still created.
  if (dir.empty() || WideDirectoryExists(dir) || WideExtractFilePath(dir) == dir) return true;
  if (dir.size() == 2 && dir[1] == L':') return true;
  UnicodeString parent = WideExtractFilePath(dir);
  // A relative name such as "ab" has an empty path part. Recursing on that would raise the error
  // for an empty name.
  if (!parent.empty() && !WideForceDirectories(parent)) return false;
  // The second test accepts a folder that something else created between the check above and this
  // call.
  return WideCreateDir(dir) || WideDirectoryExists(dir);
}

// CREATE_ALWAYS empties an existing file, and the zero share mode keeps others from opening it
// while the handle is open.
HANDLE WideFileCreate(const UnicodeString& name) {
  return WideCreateFileApi(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
}

// Bits 0 and 1 of mode choose the access and bits 4 to 7 the sharing. For example, 0x42 gives
// access[2], read and write, with share[4], which lets others read and write too. Sharing values
// of 5 and above fall back to no sharing. The file must already exist.
HANDLE WideFileOpen(const UnicodeString& name, uint32_t mode) {
  static const DWORD access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
  static const DWORD share[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  uint32_t s = (mode >> 4) & 0xF;
  return WideCreateFileApi(name, access[mode & 3], s < 5 ? share[s] : 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WideDeleteFile(const UnicodeString& name) { return WideDeleteFileApi(name) != FALSE; }

// An empty newName is passed as null, which MoveFileExW accepts together with the
// delay-until-reboot flag to mean deletion at the next start.
bool WideMoveFile(const UnicodeString& oldName, const UnicodeString& newName, DWORD flags) {
  return WideMoveFileExApi(PWideCharOrNil(oldName), PWideCharOrNil(newName), flags) != FALSE;
}

UnicodeString WideExpandFileName(const UnicodeString& name) {
  wchar_t buf[1024];
  wchar_t* part = nullptr;
  DWORD n = WideGetFullPathName(name, 1024, buf, &part);
  // A result of 1024 or more is the size needed, not the length written, so it counts as failure
  // and gives an empty string.
  return n && n < 1024 ? UnicodeString(buf, n) : UnicodeString();
}

// INVALID_FILE_ATTRIBUTES has all bits set and becomes -1 here, the value the two existence tests
// below look for.
int WideFileGetAttr(const UnicodeString& name) { return (int)WideGetFileAttributesApi(name); }

bool WideFileExists(const UnicodeString& name) {
  int a = WideFileGetAttr(name);
  return a != -1 && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool WideDirectoryExists(const UnicodeString& name) {
  int a = WideFileGetAttr(name);
  // The test for -1 has to come first, because -1 has every bit set and would otherwise pass as a
  // directory.
  return a != -1 && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Tries to open the file for reading while letting others only read. This fails when another
// handle has write access or does not share reading; other readers that share do not count. Any
// other failure to open also gives true. An empty name or a missing file gives false.
bool IsFileInUse(const UnicodeString& name) {
  UnicodeString n = Trim(name);
  if (n.empty() || !WideFileExists(n)) return false;
  HANDLE h = WideCreateFileApi(n, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  CloseHandle(h);
  return false;
}

namespace {

// Starts from the entry already in FindData, moves past entries with an excluded attribute and
// fills the result fields from the first one left. Returns 0, or the Windows error code when the
// search runs out.
int FindMatchingFile(TSearchRecW& rec) {
  while (rec.FindData.dwFileAttributes & (DWORD)rec.ExcludeAttr) {
    if (!WideFindNextFileApi(rec.FindHandle, rec.FindData)) return (int)GetLastError();
  }
  FILETIME local;
  FileTimeToLocalFileTime(&rec.FindData.ftLastWriteTime, &local);
  WORD date = 0, time = 0;
  FileTimeToDosDateTime(&local, &date, &time);
  // The DOS date goes in the high word and the time in the low word, so later times compare
  // greater within the unsigned form. 15 March 2024, 10:30:00 gives 0x586F and 0x53C0, hence
  // 0x586F53C0. The unsigned cast keeps the shift defined for dates from 2044 on, which set the
  // top bit.
  rec.Time = (int32_t)((uint32_t)date << 16 | time);
  // The high part is widened before the shift; a high part of 1 and a low part of 5 give
  // 4294967301.
  rec.Size = (int64_t)rec.FindData.nFileSizeHigh << 32 | rec.FindData.nFileSizeLow;
  rec.Attr = (int32_t)rec.FindData.dwFileAttributes;
  rec.Name = rec.FindData.cFileName;
  return 0;
}

}  // namespace

int WideFindFirst(const UnicodeString& path, int attr, TSearchRecW& rec) {
  const int kAny = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  // Hidden, system and directory entries are left out unless attr asks for them; plain files
  // always come through. With attr 0x10 the mask is 0x06, so directories are returned but hidden
  // and system entries are skipped.
  rec.ExcludeAttr = ~attr & kAny;
  rec.FindHandle = WideFindFirstFileApi(path, rec.FindData);
  if (rec.FindHandle == INVALID_HANDLE_VALUE) return (int)GetLastError();
  int r = FindMatchingFile(rec);
  // Nothing matched, so the handle is closed here. The caller needs WideFindClose only after a
  // result of 0.
  if (r != 0) WideFindClose(rec);
  return r;
}

// Leaves the handle open even when the search ends, so the caller still has to call WideFindClose.
int WideFindNext(TSearchRecW& rec) {
  if (!WideFindNextFileApi(rec.FindHandle, rec.FindData)) return (int)GetLastError();
  return FindMatchingFile(rec);
}

void WideFindClose(TSearchRecW& rec) {
  if (rec.FindHandle != INVALID_HANDLE_VALUE) {
    FindClose(rec.FindHandle);
    // Marks the record as closed, so that a second call does nothing.
    rec.FindHandle = INVALID_HANDLE_VALUE;
  }
}

// Converts a UTC file time to local time as a day count plus a fraction of a day; 18:00 on 1
// January 2000 gives 36526.75. Returns 0 if any step fails.
TDateTime FileTimeToLocalDateTime(const FILETIME& ft) {
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) return 0;
  TDateTime d, t;
  if (!TryEncodeDate(st.wYear, st.wMonth, st.wDay, d) ||
      !TryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, t))
    return 0;
  return d + t;
}

// Takes a local time and returns the UTC file time that the file system stores, reversing
// FileTimeToLocalDateTime down to the millisecond. A date that cannot be converted gives an
// all-zero file time.
FILETIME DateTimeToLocalFileTime(TDateTime dt) {
  FILETIME zero{}, local, utc;
  SYSTEMTIME st{};
  int y, m, d, h, n, s, ms;
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, n, s, ms);
  st.wYear = (WORD)y; st.wMonth = (WORD)m; st.wDay = (WORD)d;
  st.wHour = (WORD)h; st.wMinute = (WORD)n; st.wSecond = (WORD)s; st.wMilliseconds = (WORD)ms;
  if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &utc)) return zero;
  return utc;
}

// Queries the times without opening the file. For a directory or a failed query it returns false
// and leaves the three results untouched.
bool WideGetFileTimes(const UnicodeString& name, TDateTime& creation, TDateTime& lastAccess, TDateTime& lastWrite) {
  WIN32_FILE_ATTRIBUTE_DATA fa;
  if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &fa)) return false;
  if (fa.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  creation = FileTimeToLocalDateTime(fa.ftCreationTime);
  lastAccess = FileTimeToLocalDateTime(fa.ftLastAccessTime);
  lastWrite = FileTimeToLocalDateTime(fa.ftLastWriteTime);
  return true;
}

bool WideSetFileTimes(const UnicodeString& name, const TDateTime* creation, const TDateTime* lastAccess,
                      const TDateTime* lastWrite) {
  HANDLE h = WideCreateFileApi(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME c{}, a{}, w{};
  if (creation) c = DateTimeToLocalFileTime(*creation);
  if (lastAccess) a = DateTimeToLocalFileTime(*lastAccess);
  if (lastWrite) w = DateTimeToLocalFileTime(*lastWrite);
  // A null pointer tells SetFileTime to leave that time as it is, so callers can change one time
  // without knowing the others.
  BOOL ok = SetFileTime(h, creation ? &c : nullptr, lastAccess ? &a : nullptr, lastWrite ? &w : nullptr);
  CloseHandle(h);
  return ok != FALSE;
}

HINSTANCE WideShellExecute(HWND wnd, const UnicodeString& op, const UnicodeString& file,
                           const UnicodeString& params, const UnicodeString& dir, int show) {
  // Empty strings go in as null, which makes the shell use the default verb, no parameters and the
  // current directory.
  return WideShellExecuteApi(wnd, PWideCharOrNil(op), PWideCharOrNil(file), PWideCharOrNil(params),
                             PWideCharOrNil(dir), show);
}

uint64_t WideGetFileVersion(const UnicodeString& module) {
  DWORD handle = 0;
  DWORD size = WideGetFileVersionInfoSize(module, &handle);
  if (size == 0) return 0;
  std::vector<char> block(size);
  if (!WideGetFileVersionInfo(module, handle, size, block.data())) return 0;
  VS_FIXEDFILEINFO* fi = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), L"\\", (void**)&fi, &len) || !fi || len < sizeof *fi) return 0;
  return (uint64_t)fi->dwFileVersionMS << 32 | fi->dwFileVersionLS;
}

// ---------------------------------------------------------------------------------------
const wchar_t* WStrScan(const wchar_t* s, wchar_t c) {
  for (; *s; ++s)
    if (*s == c) return s;
  // Searching for the zero character finds the terminator, as strchr does.
  return c == 0 ? s : nullptr;
}

const wchar_t* WStrEnd(const wchar_t* s) {
  while (*s) ++s;
  return s;
}

size_t WStrLen(const wchar_t* s) { return (size_t)(WStrEnd(s) - s); }

wchar_t* WStrMoveChars(wchar_t* dest, const wchar_t* src, size_t count) {
  // memmove allows the two ranges to overlap. count is in characters, and no terminator is added.
  memmove(dest, src, count * sizeof(wchar_t));
  return dest;
}

// ---------------------------------------------------------------------------------------
int WideLastDelimiter(const UnicodeString& delimiters, const UnicodeString& s) {
  // Returns a position counted from 1, or 0 when there is none. Used as a length in substr, it
  // keeps everything up to and including the delimiter, or nothing.
  size_t p = s.find_last_of(delimiters);
  return p == UnicodeString::npos ? 0 : (int)p + 1;
}

bool WideIsPathDelimiter(const UnicodeString& s, int index) {
  return index >= 1 && index <= (int)s.size() && s[index - 1] == L'\\';
}

UnicodeString WideIncludeTrailingBackslash(const UnicodeString& s) {
  return !s.empty() && s.back() == L'\\' ? s : s + L"\\";
}

UnicodeString WideExcludeTrailingBackslash(const UnicodeString& s) {
  return !s.empty() && s.back() == L'\\' ? s.substr(0, s.size() - 1) : s;
}

UnicodeString WideChangeFileExt(const UnicodeString& name, const UnicodeString& ext) {
  // The backslash and colon are searched too, so a dot in a folder name is not taken for an
  // extension: "C:\a.b\file" with ".txt" becomes "C:\a.b\file.txt". ext must bring its own dot.
  int i = WideLastDelimiter(L".\\:", name);
  if (i == 0 || name[i - 1] != L'.') return name + ext;
  return name.substr(0, i - 1) + ext;
}

UnicodeString WideExtractFileDrive(const UnicodeString& name) {
  if (name.size() >= 2 && name[1] == L':') return name.substr(0, 2);
  if (name.size() >= 2 && name[0] == L'\\' && name[1] == L'\\') {
    // Up to the share name: past the server's backslash, to the next one.
    size_t server = name.find(L'\\', 2);
    if (server == UnicodeString::npos) return name;
    size_t share = name.find(L'\\', server + 1);
    return share == UnicodeString::npos ? name : name.substr(0, share);
  }
  return {};
}

UnicodeString WideExtractFileDir(const UnicodeString& name) {
  int i = WideLastDelimiter(L"\\:", name);
  // Drops the trailing backslash except where it denotes a root: "C:\dir\f" gives "C:\dir", but
  // "C:\f" gives "C:\".
  if (i > 1 && name[i - 1] == L'\\' && !IsPathSep(name[i - 2])) --i;
  return name.substr(0, i);
}

UnicodeString WideExtractFilePath(const UnicodeString& name) {
  // Keeps the trailing separator, so a root or bare drive comes back unchanged.
  // WideForceDirectories relies on this to end its climb.
  return name.substr(0, WideLastDelimiter(L"\\:", name));
}

UnicodeString WideExtractFileName(const UnicodeString& name) {
  return name.substr(WideLastDelimiter(L"\\:/", name));
}

UnicodeString WideExtractFileExt(const UnicodeString& name) {
  int i = WideLastDelimiter(L".\\:", name);
  if (i > 0 && name[i - 1] == L'.') return name.substr(i - 1);
  return {};
}

// ---------------------------------------------------------------------------------------
UnicodeString WideAppFilePath(const UnicodeString& name) {
  return WideExtractFilePath(WideParamStr(0)) + name;
}

void WideAppSubFilePath(const UnicodeString& subFolder, const UnicodeString& name, UnicodeString& folder,
                        UnicodeString& path) {
  // folder comes back without a trailing backslash: for a program in "C:\App", "cfg" and "a.ini"
  // give "C:\App\cfg" and "C:\App\cfg\a.ini".
  folder = WideIncludeTrailingBackslash(WideExtractFilePath(WideParamStr(0))) + subFolder;
  path = WideIncludeTrailingBackslash(folder) + name;
}

UnicodeString AppFilePath(const UnicodeString& name) {
  return WideExtractFilePath(WideGetModuleName(nullptr)) + name;
}

void AppSubFilePath(const UnicodeString& subFolder, const UnicodeString& name, UnicodeString& folder,
                    UnicodeString& path) {
  folder = WideIncludeTrailingBackslash(WideExtractFilePath(WideGetModuleName(nullptr))) + subFolder;
  path = WideIncludeTrailingBackslash(folder) + name;
}

// ---------------------------------------------------------------------------------------
UnicodeString WideGetParamStr(const wchar_t* p, const wchar_t*& next) {
  for (;;) {
    while (*p && *p <= L' ') ++p;
    // Empty quoted pairs are skipped like blanks, which leaves an empty result free to mean the
    // end of the line.
    if (p[0] == L'"' && p[1] == L'"') { p += 2; continue; }
    break;
  }
  UnicodeString arg;
  while (*p > L' ' && arg.size() < kMaxArgLength) {
    // Quotes are dropped and only protect the blanks between them, even in the middle of an
    // argument: ab" c"d gives "ab cd".
    if (*p == L'"') {
      ++p;
      while (*p && *p != L'"' && arg.size() < kMaxArgLength) arg += *p++;
      // An unclosed quote runs to the end of the line; the test keeps p from stepping over the
      // terminator.
      if (*p == L'"') ++p;
    } else {
      arg += *p++;
    }
  }
  next = p;
  return arg;
}

int WideParamCountOf(const wchar_t* cmdLine) {
  const wchar_t* p = cmdLine;
  // Passes over the program name, which is not counted. The first parameter is a copy, so p can
  // serve as both input and output.
  WideGetParamStr(p, p);
  int n = 0;
  for (;;) {
    if (WideGetParamStr(p, p).empty()) return n;
    ++n;
  }
}

// Scans from the start on each call. Index 0 is the program name as typed, and an index past the
// last argument gives an empty string.
UnicodeString WideParamStrOf(const wchar_t* cmdLine, int index) {
  const wchar_t* p = cmdLine;
  UnicodeString arg;
  for (int i = 0; i <= index; ++i) {
    arg = WideGetParamStr(p, p);
    if (arg.empty()) break;
  }
  return arg;
}

int WideParamCount() { return WideParamCountOf(GetCommandLineW()); }

UnicodeString WideParamStr(int index) {
  // The module name gives the program's full path, however it was typed on the command line.
  if (index == 0) return WideGetModuleName(nullptr);
  return WideParamStrOf(GetCommandLineW(), index);
}

bool WideFindCmdLineSwitch(const UnicodeString& sw, const UnicodeString& switchChars, bool ignoreCase,
                           UnicodeString& value) {
  return WideFindCmdLineSwitchOf(GetCommandLineW(), sw, switchChars, ignoreCase, value);
}

bool WideFindCmdLineSwitchOf(const wchar_t* cmdLine, const UnicodeString& sw, const UnicodeString& switchChars,
                             bool ignoreCase, UnicodeString& value) {
  int count = WideParamCountOf(cmdLine);
  for (int i = 1; i <= count; ++i) {
    UnicodeString arg = WideParamStrOf(cmdLine, i);
    if (arg.empty()) continue;
    // With no switchChars any first character is accepted, but it is still dropped from the name
    // below.
    if (!switchChars.empty() && (arg[0] >= 256 || switchChars.find(arg[0]) == UnicodeString::npos)) continue;
    // Compares only as many characters as sw has and hands back the rest as value: for "out", the
    // argument "/outa.txt" gives "a.txt". The first match wins, and without one value stays
    // unchanged.
    UnicodeString name = arg.substr(1, sw.size());
    if (ignoreCase ? SameText(name, sw) : name == sw) {
      value = arg.size() > sw.size() + 1 ? arg.substr(sw.size() + 1) : UnicodeString();
      return true;
    }
  }
  return false;
}
