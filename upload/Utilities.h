// Utilities.h - small helpers of the upload library: module paths, the host's
// application name and text conversions.
#pragma once

#include <windows.h>
#include <cstdint>
#include <string>

// The module that holds this code (Upvane.dll, or the executable a unit test links it into).
HMODULE ThisModule();
// Full path of ThisModule().
std::wstring ThisModulePath();
// Folder of ThisModule(), with a trailing backslash.
std::wstring ThisModuleFolder();

// File name of the process's executable without folder and extension.
std::wstring GetThisAppName();

std::string Utf16ToUtf8(const std::wstring& text);
std::wstring Utf8ToUtf16(const std::string& text);
// 8-bit text in the calling thread's ANSI code page.
std::wstring AnsiToUtf16(const std::string& text);

// Qualified function name out of __PRETTY_FUNCTION__, e.g.
// "void UploaderImpl::Process()" -> "UploaderImpl::Process" and
// "unsigned int Thread<T>::ThreadFunc(void*) [with T = UploaderImpl]" -> "Thread<UploaderImpl>::ThreadFunc".
std::wstring QualifiedFunctionName(const char* prettyFunction);
// A port written as one to five decimal digits, at most 65535 (0 included); port is left as
// it was when the text is not one.
bool ParsePortNumber(const std::wstring& digits, uint16_t& port);

// File name without its folder ("C:\\a\\b/UploaderImpl.cpp" -> "UploaderImpl.cpp").
std::wstring SourceFileName(const char* path);
