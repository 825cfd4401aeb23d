// Export of the compiled-in forms as XML: a language-file skeleton holding every text of
// every form (switch MakeLangRes) or the full description of every form (MakeFormRes).
//
// The export file's document element is "LanguageResource" with one child "Forms", which
// holds one converted form per form resource of the module, in the order the system lists
// the module's data resources; it is saved as indented UTF-8.
#pragma once

#include <windows.h>

#include <functional>

#include "QzXMLDOM.h"
#include "sysutils.h"

// A data resource whose name is a string beginning with "T" and whose first four bytes are
// "TPF0"; integer-identified and unreadable resources are not form resources.
bool IsFormResource(HMODULE Module, const wchar_t* Type, const wchar_t* Name);
// Converts one form resource and puts it under the "Forms" child of Root (made when missing),
// in place of a child of the same name (case ignored). Raises EReadError naming the resource
// when the form does not convert.
bool AddFormResource(HMODULE Module, const wchar_t* Type, const wchar_t* Name, IXMLNode* Root, bool LanguageMode);
// Every form resource of Module, saved to FileName. False, and nothing saved, when the module
// has no data resources; an exception, and nothing saved, when any form does not convert.
bool ExportFormResources(HMODULE Module, bool LanguageMode, const UnicodeString& FileName);

// The switches: /MakeLangRes[:file] (default "MakeNewLang.dat") or /MakeFormRes[:file]
// (default "MakeForms.xml"), "-" or "/", case ignored; a relative name is relative to the
// current folder. True when an export file was written; FileName names it.
bool MakeLanguageResource(UnicodeString& FileName);
bool MakeLanguageResourceOf(const wchar_t* CmdLine, HMODULE Module, UnicodeString& FileName);

// Called by the program body at start-up, after the language files were read: when one of
// the switches is given, writes the file and tells the user ("Information" box on success,
// an error box naming the form that failed otherwise). True when the program must now end;
// ExitCode is then 0 after a written file and 1 after a failed export.
bool HandleResourceSwitches(int* ExitCode = nullptr);
using TResourceSwitchReport = std::function<void(const UnicodeString& Text, bool Success)>;
bool HandleResourceSwitchesOf(const wchar_t* CmdLine, HMODULE Module, const TResourceSwitchReport& Report,
                              int* ExitCode = nullptr);

inline constexpr const wchar_t* SMakeLangResDone = L"Make language resource file successfully complete.\r\n";
inline constexpr const wchar_t* SMakeLangResFailed = L"Make language resource file failed.\r\n";
