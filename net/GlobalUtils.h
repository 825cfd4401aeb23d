// Text helpers and the Internet date formats of HTTP: Last-Modified and cookie expiry
// dates are read into local date-times, If-Modified-Since dates are written in GMT.
#pragma once

#include <string>
#include <vector>

#include "sysutils.h"

// The part of Text before the first Delimiter (the whole text when there is none). With
// Delete, Text is cut to what follows the delimiter (emptied when there is none).
UnicodeString TakeToken(UnicodeString& Text, const UnicodeString& Delimiter, bool Delete,
                        bool CaseSensitive);
// Index of the first entry equal to Text, -1 when none.
int IndexOfText(const UnicodeString& Text, const std::vector<UnicodeString>& List,
                bool CaseSensitive);
// 1..12 for "JAN".."DEC", 0 otherwise (without case).
int MonthFromName(const UnicodeString& Text);
// 1 (Sunday)..7 (Saturday) for "SUN".."SAT", 0 otherwise (without case).
int DayFromName(const UnicodeString& Text);

// The date-time as written, no zone applied; Text keeps what follows the time (the zone).
// Any impossible date or time gives 0.
TDateTime ParseHttpDateRaw(UnicodeString& Text);
// "+hhmm" / "-hhmm" as a day fraction; anything else (such as "GMT") is 0.
TDateTime ParseZoneOffset(const UnicodeString& Text);
// Local time minus universal time, as a day fraction.
TDateTime LocalZoneOffset();
// RFC 1123, RFC 850 and asctime dates into local time; 0 for an empty or bad text.
TDateTime ParseHttpDate(const UnicodeString& Text);
// "SUN, 06 Nov 1994 08:49:37 GMT" from a universal date-time.
UnicodeString FormatHttpDateGMT(TDateTime UniversalTime);
// The same from a local date-time.
UnicodeString FormatHttpDate(TDateTime LocalTime);
