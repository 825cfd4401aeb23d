/*
 * Settles on a free log file name, then starts the log library on it.
 */
#include "OvLogFile.h"

#include "WideFileUtils.h"

void InitLog(const UnicodeString& name, int mode, int restart, int reserved) {
  UnicodeString file = name.empty() ? UnicodeString(L"Log.txt") : name;
  UnicodeString base = WideChangeFileExt(file, L"");
  UnicodeString ext = WideExtractFileExt(file);
  if (ext.empty()) ext = L".txt";
  UnicodeString folder, path;
  WideAppSubFilePath(L"Log", file, folder, path);
  // base and ext stay those of the first name, so "run.log" is followed by "run(1).log" and
  // "run(2).log", not "run(1)(2).log".
  for (int n = 1; IsFileInUse(path); ++n) {
    wchar_t buf[1100];
    _snwprintf(buf, 1100, L"%ls(%d)%ls", base.c_str(), n, ext.c_str());
    buf[1099] = 0;
    file = buf;
    WideAppSubFilePath(L"Log", file, folder, path);
  }
  OvLogInit(file.c_str(), mode, restart, reserved);
}

void LogText(const UnicodeString& text) { OvLog(text.c_str()); }
