#pragma once

#include "sysutils.h"

// Standard Base64 of the text's 8-bit form; with StripPadding the trailing "=" are left off.
UnicodeString Base64Encode(const UnicodeString& Text, bool StripPadding);
// The same over raw bytes.
std::string Base64EncodeBytes(const std::string& Bytes, bool StripPadding);
