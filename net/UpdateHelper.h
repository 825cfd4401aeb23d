// Where the live update finds its address pattern, how it reads the version texts of an
// update answer, and its message boxes.
#pragma once

#include <windows.h>

#include <array>

#include "sysutils.h"

// The update address pattern: [Http] UpdateUrl of the program settings when the key exists
// there (even empty), else [System] UpdateUrl of "LiveUpdate.ini" beside the program, else
// empty. The pattern is not validated here.
UnicodeString GetUpdateUrl();
// The program file's folder (up to its last "\" or ":") followed by "LiveUpdate.ini".
UnicodeString LiveUpdateIniName();

// A version text of one to four dotted decimal numbers ("2", "2.1", "2.1.0.17"), each at
// most 65535, nothing else around them; missing parts are 0. False for anything else.
bool ParseVersionText(const UnicodeString& Text, std::array<int, 4>& Parts);
// Compares two versions number by number ("1.10" is above "1.9"): -1, 0 or 1. False when
// either does not parse (Result is then 0).
bool CompareVersionTexts(const UnicodeString& A, const UnicodeString& B, int& Result);

// The system message box owned by Owner (may be null), captioned by the icon in Flags with
// the toolkit's translatable dialog captions ("Warning", "Error", "Confirm", otherwise
// "Information"). Answers the button pressed.
int UpdateMessageBox(HWND Owner, const UnicodeString& Text, UINT Flags);
// The same, owned by the application's active form (or the application window): the other
// windows of the application are disabled while it is open and the focus comes back after
// it; right-to-left reading when the active form reads so.
int UpdateAppMessageBox(const UnicodeString& Text, UINT Flags);
