// Unicode file, path, command-line, shell and version helpers. Path functions use 1-based
// positions and know "\" and ":" as separators ("/" only in WideExtractFileName).
#pragma once

#include <windows.h>

#include <cstdint>

#include "sysutils.h"

// True on the NT family; the wide-or-ANSI wrappers call the wide API when set.
extern bool IsWinNT;

struct TSearchRecW {
  int32_t Time = 0;  // last write, local, DOS date (high 16 bits) and time (low 16 bits)
  int64_t Size = 0;
  int32_t Attr = 0;
  UnicodeString Name;
  int32_t ExcludeAttr = 0;
  HANDLE FindHandle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW FindData{};
};

// Wide-or-ANSI wrappers: the result of the system function.
DWORD WideGetFullPathName(const UnicodeString& name, DWORD bufLen, wchar_t* buf, wchar_t** filePart);
BOOL WideCreateDirectoryApi(const UnicodeString& path, LPSECURITY_ATTRIBUTES sa);
HANDLE WideCreateFileApi(const UnicodeString& name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                         DWORD disposition, DWORD flags, HANDLE templ);
HANDLE WideFindFirstFileApi(const UnicodeString& mask, WIN32_FIND_DATAW& data);
BOOL WideFindNextFileApi(HANDLE h, WIN32_FIND_DATAW& data);
BOOL WideDeleteFileApi(const UnicodeString& name);
BOOL WideMoveFileExApi(const wchar_t* oldName, const wchar_t* newName, DWORD flags);
DWORD WideGetFileAttributesApi(const UnicodeString& name);
HINSTANCE WideShellExecuteApi(HWND wnd, const wchar_t* op, const wchar_t* file, const wchar_t* params,
                              const wchar_t* dir, int show);
BOOL WideGetFileVersionInfo(const UnicodeString& name, DWORD handle, DWORD len, void* data);
DWORD WideGetFileVersionInfoSize(const UnicodeString& name, DWORD* handle);
UnicodeString WideGetModuleName(HMODULE module);
AnsiString GetModuleNameA(HMODULE module);
UnicodeString WideGetTempPath();

// String-level file functions.
const wchar_t* PWideCharOrNil(const UnicodeString& s);
bool WideCreateDir(const UnicodeString& dir);
bool WideForceDirectories(UnicodeString dir);  // EInOutError for an empty name
HANDLE WideFileCreate(const UnicodeString& name);
HANDLE WideFileOpen(const UnicodeString& name, uint32_t mode);
bool WideDeleteFile(const UnicodeString& name);
bool WideMoveFile(const UnicodeString& oldName, const UnicodeString& newName, DWORD flags);
UnicodeString WideExpandFileName(const UnicodeString& name);
int WideFileGetAttr(const UnicodeString& name);
bool WideFileExists(const UnicodeString& name);
bool WideDirectoryExists(const UnicodeString& name);
bool IsFileInUse(const UnicodeString& name);
int WideFindFirst(const UnicodeString& path, int attr, TSearchRecW& rec);
int WideFindNext(TSearchRecW& rec);
void WideFindClose(TSearchRecW& rec);
bool WideGetFileTimes(const UnicodeString& name, TDateTime& creation, TDateTime& lastAccess, TDateTime& lastWrite);
bool WideSetFileTimes(const UnicodeString& name, const TDateTime* creation, const TDateTime* lastAccess,
                      const TDateTime* lastWrite);
TDateTime FileTimeToLocalDateTime(const FILETIME& ft);
FILETIME DateTimeToLocalFileTime(TDateTime dt);
HINSTANCE WideShellExecute(HWND wnd, const UnicodeString& op, const UnicodeString& file,
                           const UnicodeString& params, const UnicodeString& dir, int show);
uint64_t WideGetFileVersion(const UnicodeString& module);

// Zero-terminated wide buffers.
const wchar_t* WStrScan(const wchar_t* s, wchar_t c);
const wchar_t* WStrEnd(const wchar_t* s);
size_t WStrLen(const wchar_t* s);
wchar_t* WStrMoveChars(wchar_t* dest, const wchar_t* src, size_t count);

// Paths.
int WideLastDelimiter(const UnicodeString& delimiters, const UnicodeString& s);
bool WideIsPathDelimiter(const UnicodeString& s, int index);
UnicodeString WideIncludeTrailingBackslash(const UnicodeString& s);
UnicodeString WideExcludeTrailingBackslash(const UnicodeString& s);
UnicodeString WideChangeFileExt(const UnicodeString& name, const UnicodeString& ext);
UnicodeString WideExtractFileDrive(const UnicodeString& name);
UnicodeString WideExtractFileDir(const UnicodeString& name);
UnicodeString WideExtractFilePath(const UnicodeString& name);
UnicodeString WideExtractFileName(const UnicodeString& name);
UnicodeString WideExtractFileExt(const UnicodeString& name);

// Program folder.
UnicodeString WideAppFilePath(const UnicodeString& name);
void WideAppSubFilePath(const UnicodeString& subFolder, const UnicodeString& name, UnicodeString& folder,
                        UnicodeString& path);
UnicodeString AppFilePath(const UnicodeString& name);
void AppSubFilePath(const UnicodeString& subFolder, const UnicodeString& name, UnicodeString& folder,
                    UnicodeString& path);

// Command line. The scanner works on any command-line text so it can be tested; the
// other functions read the process's own command line.
UnicodeString WideGetParamStr(const wchar_t* p, const wchar_t*& next);
int WideParamCount();
UnicodeString WideParamStr(int index);
int WideParamCountOf(const wchar_t* cmdLine);
UnicodeString WideParamStrOf(const wchar_t* cmdLine, int index);
// An argument longer than this is cut; the rest becomes the next argument.
constexpr size_t WideParamMaxLength = 4096;
bool WideFindCmdLineSwitch(const UnicodeString& sw, const UnicodeString& switchChars, bool ignoreCase,
                           UnicodeString& value);
bool WideFindCmdLineSwitchOf(const wchar_t* cmdLine, const UnicodeString& sw, const UnicodeString& switchChars,
                             bool ignoreCase, UnicodeString& value);
