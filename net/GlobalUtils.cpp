/*
 * Cuts and compares text, and turns Internet dates into day-count values and back. ParseHttpDate
 * works on a copy of its text: ParseHttpDateRaw eats date and time from the front with TakeToken
 * and leaves the zone, ParseZoneOffset reads that rest, and LocalZoneOffset shifts the universal
 * result to local time. FormatHttpDate goes the opposite way through FormatHttpDateGMT. Zero
 * stands for a failed parse along the whole chain.
 */
#include "GlobalUtils.h"

#include <windows.h>

#include <cmath>
#include <cwchar>

namespace {

// The same upper-case table serves parsing and writing of day names.
const wchar_t* const kDayNames[7] = {L"SUN", L"MON", L"TUE", L"WED", L"THU", L"FRI", L"SAT"};
const wchar_t* const kMonthParse[12] = {L"JAN", L"FEB", L"MAR", L"APR", L"MAY", L"JUN",
                                        L"JUL", L"AUG", L"SEP", L"OCT", L"NOV", L"DEC"};
const wchar_t* const kMonthWrite[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                        L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};

UnicodeString TrimLeftBlanks(const UnicodeString& s) {
  size_t i = 0;
  while (i < s.size() && s[i] <= L' ') ++i;
  return s.substr(i);
}

// 1 = Sunday .. 7 = Saturday; day 0 (30 Dec 1899) was a Saturday.
int DayOfWeekOf(TDateTime d) {
  // floor keeps times before day 0 on their own day. Day 1 gives (1 + 6) % 7 = 0, so 1, Sunday;
  // for day -7 the remainder is -1, lifted to 6, so 7, Saturday.
  long long days = static_cast<long long>(std::floor(d));
  long long r = (days + 6) % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

}  // namespace

UnicodeString TakeToken(UnicodeString& Text, const UnicodeString& Delimiter, bool Delete,
                        bool CaseSensitive) {
  size_t at;
  // The position found in the upper-case copies is applied to the original text, so UpperCase must
  // not change the length.
  if (CaseSensitive || Delimiter == L" ")
    at = Text.find(Delimiter);
  else
    at = UpperCase(Text).find(UpperCase(Delimiter));
  UnicodeString token;
  if (at == UnicodeString::npos) {
    token = Text;
    if (Delete) Text.clear();
  } else {
    token = Text.substr(0, at);
    if (Delete) Text.erase(0, at + Delimiter.size());
  }
  return token;
}

int IndexOfText(const UnicodeString& Text, const std::vector<UnicodeString>& List,
                bool CaseSensitive) {
  for (size_t i = 0; i < List.size(); ++i) {
    if (CaseSensitive ? List[i] == Text : SameText(List[i], Text)) return static_cast<int>(i);
  }
  return -1;
}

int MonthFromName(const UnicodeString& Text) {
  UnicodeString u = UpperCase(Text);
  for (int i = 0; i < 12; ++i)
    if (u == kMonthParse[i]) return i + 1;
  return 0;
}

int DayFromName(const UnicodeString& Text) {
  UnicodeString u = UpperCase(Text);
  for (int i = 0; i < 7; ++i)
    if (u == kDayNames[i]) return i + 1;
  return 0;
}

TDateTime ParseHttpDateRaw(UnicodeString& Text) {
  UnicodeString s = Trim(Text);
  if (s.empty()) {
    Text = s;
    return 0;
  }
  if (DayFromName(s.substr(0, 3)) > 0) {
    // "Sun,06 Nov" gets a blank after the comma, so that cutting at the first blank removes the
    // weekday alone.
    if (s.size() > 4 && s[3] == L',' && s[4] != L' ') s.insert(4, L" ");
    TakeToken(s, L" ", true, true);
    s = TrimLeftBlanks(s);
  }
  // RFC 850 dates separate day, month and year with "-".
  UnicodeString sep = L" ";
  // Only a dash ahead of the first blank counts: "06-Nov-94 08:49:37" splits at "-", while the
  // dash of a trailing "-0500" leaves the blank as separator.
  size_t dash = s.find(L'-', 1);
  size_t blank = s.find(L' ');
  if (dash != UnicodeString::npos && (blank == UnicodeString::npos || dash < blank)) sep = L"-";

  int day = 1, month = 0;
  // Only a look, nothing is cut yet: a month name in front means the asctime order, month before
  // day.
  UnicodeString first = TakeToken(s, sep, false, true);
  if (MonthFromName(first) < 1) {
    day = StrToIntDef(TakeToken(s, sep, true, true), 1);
    s = TrimLeftBlanks(s);
    month = MonthFromName(TakeToken(s, sep, true, true));
    s = TrimLeftBlanks(s);
  } else {
    month = MonthFromName(TakeToken(s, sep, true, true));
    s = TrimLeftBlanks(s);
    day = StrToIntDef(TakeToken(s, sep, true, true), 1);
    s = TrimLeftBlanks(s);
  }
  UnicodeString word = TakeToken(s, L" ", true, true);
  // 1900 doubles as the mark for "not a number". In "Nov 6 08:49:37 1994" this word is the time,
  // so the year is read from the rest and the time goes back into s.
  int year = StrToIntDef(word, 1900);
  if (year == 1900) {
    // asctime: the time comes before the year.
    year = StrToIntDef(Trim(s), 1900);
    s = word;
  }
  // Two-digit years pivot at 80: 79 becomes 2079, 80 becomes 1980.
  if (year < 80)
    year += 2000;
  else if (year < 100)
    year += 1900;

  TDateTime result = 0;
  // An unknown month name arrives here as month 0 and is turned down like any impossible date.
  if (!TryEncodeDate(year, month, day, result)) {
    Text = s;
    return 0;
  }
  int marker = 0;  // 1 AM, 2 PM
  UnicodeString up = UpperCase(s);
  size_t am = up.find(L"AM"), pm = up.find(L"PM");
  if (am != UnicodeString::npos) {
    marker = 1;
    s = s.substr(0, am);
  } else if (pm != UnicodeString::npos) {
    marker = 2;
    s = s.substr(0, pm);
  }
  if (s.find(L':') != UnicodeString::npos) {
    s = TrimLeftBlanks(s);
    UnicodeString t = TakeToken(s, L" ", true, true);
    s = TrimLeftBlanks(s);
    int h = StrToIntDef(TakeToken(t, L":", true, true), 0);
    int n = StrToIntDef(TakeToken(t, L":", true, true), 0);
    int sec = StrToIntDef(t, 0);
    // 12 AM is hour 0, 12 PM stays 12 and 1 PM becomes 13.
    if (marker == 1 && h == 12) h = 0;
    if (marker == 2 && h < 12) h += 12;
    TDateTime tm = 0;
    if (!TryEncodeTime(h, n, sec, 0, tm)) {
      Text = s;
      return 0;
    }
    result += tm;
  }
  Text = TrimLeftBlanks(s);
  return result;
}

TDateTime ParseZoneOffset(const UnicodeString& Text) {
  // Only the first five characters count: "+0130" gives 1.5 / 24 = 0.0625, "-0130" the same below
  // zero.
  UnicodeString z = Trim(Text).substr(0, 5);
  if (z.size() < 5 || (z[0] != L'-' && z[0] != L'+')) return 0;
  int h = 0, m = 0;
  if (!TryStrToInt(z.substr(1, 2), h) || !TryStrToInt(z.substr(3, 2), m)) return 0;
  TDateTime off = 0;
  if (!TryEncodeTime(h, m, 0, 0, off)) return 0;
  return z[0] == L'-' ? -off : off;
}

TDateTime LocalZoneOffset() {
  TIME_ZONE_INFORMATION tz{};
  long bias;
  // The seasonal bias adds to the base one: -60 and -60 make -120 minutes, returned as +120 /
  // 1440, two hours ahead of universal time. A failed call counts as no offset.
  switch (GetTimeZoneInformation(&tz)) {
    case TIME_ZONE_ID_STANDARD:
      bias = tz.Bias + tz.StandardBias;
      break;
    case TIME_ZONE_ID_DAYLIGHT:
      bias = tz.Bias + tz.DaylightBias;
      break;
    case TIME_ZONE_ID_UNKNOWN:
      bias = tz.Bias;
      break;
    default:
      return 0;
  }
  // The bias is universal minus local, in minutes.
  return -static_cast<TDateTime>(bias) / (24.0 * 60.0);
}

TDateTime ParseHttpDate(const UnicodeString& Text) {
  UnicodeString rest = Text;
  TDateTime raw = ParseHttpDateRaw(rest);
  // Tested before any offset is applied, since afterwards a failure would look like a time near
  // day 0.
  if (raw == 0) return 0;
  // Written time minus its offset is universal time: 08:00 with "-0500" becomes 13:00.
  if (Trim(rest).size() > 4) raw -= ParseZoneOffset(rest);
  return raw + LocalZoneOffset();
}

UnicodeString FormatHttpDateGMT(TDateTime UniversalTime) {
  // Round to the second first, so 08:49:36.9999 does not print as 08:49:36.
  TDateTime t = std::floor(UniversalTime * 86400.0 + 0.5) / 86400.0;
  int y, mo, d, h, mi, s, ms;
  DecodeDate(t, y, mo, d);
  DecodeTime(t, h, mi, s, ms);
  wchar_t buf[64];
  swprintf(buf, 64, L"%ls, %.2d %ls %.4d %.2d:%.2d:%.2d GMT", kDayNames[DayOfWeekOf(t) - 1], d,
           kMonthWrite[(mo >= 1 && mo <= 12 ? mo : 1) - 1], y, h, mi, s);
  return buf;
}

UnicodeString FormatHttpDate(TDateTime LocalTime) {
  return FormatHttpDateGMT(LocalTime - LocalZoneOffset());
}
