// Where the live update finds its address pattern, and how it reads the version texts of
// an update answer.
#pragma once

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
