/*
 * Converts integers, floats, dates, strings, paths and GUIDs to and from text on top of the
 * Windows API, and raises typed exceptions when that fails. The parsers whose names start with Try
 * hold the real rules and answer with a bool; the StrTo functions wrap them to throw EConvertError
 * or return a default. Float output runs through FloatToStrF, which rounds decimal digits first
 * and lays them out second, and Format calls it for float arguments. Shared state is the
 * FormatSettings global, the locked random series, and the exit code and finalizer pointer used by
 * Halt.
 */
#include "sysutils.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "consts.h"
#include "system.h"

namespace {

// GetLocaleInfoW counts the terminating null, so 0 is a failure and 1 is an empty value. Both give
// def, which means an empty locale entry cannot be told from a missing one.
UnicodeString LocaleText(LCID lcid, LCTYPE type, const wchar_t* def) {
  wchar_t buf[128];
  int n = GetLocaleInfoW(lcid, type, buf, 128);
  if (n <= 1) return def;
  return UnicodeString(buf, n - 1);
}

// Keeps the first character of the setting, so a separator of several characters is cut to one.
// The empty default passed down lets one test cover failure and empty text.
wchar_t LocaleChar(LCID lcid, LCTYPE type, wchar_t def) {
  UnicodeString s = LocaleText(lcid, type, L"");
  return s.empty() ? def : s[0];
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Returns -1 for anything that is not a hex digit; TryStrToInt64 uses that to reject the text.
int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Days from 1899-12-30 (day 0 of TDateTime) to the given civil date.
bool DaysFromCivil(int y, int m, int d, long& days) {
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  // Century years are leap years just when 400 divides them: 1900 is not, 2000 is.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int dim = mdays[m - 1] + (m == 2 && leap ? 1 : 0);
  if (d > dim) return false;
  // Howard Hinnant's algorithm, shifted to the 1899-12-30 epoch.
  int yy = y - (m <= 2);
  // January and February count as part of the year before, which puts the leap day at the end of
  // the counting year. With y at least 1, yy is at least 0.
  long era = (yy >= 0 ? yy : yy - 399) / 400;
  long yoe = yy - era * 400;
  // Months run from March = 0 to February = 11, and (153 * month + 2) / 5 is the number of days
  // before that month: 0 for March, 31 for April, 306 for January.
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves the count to 1970-01-01 and 25569 moves it on to 1899-12-30. For 1970-01-01 era
  // is 4 and doe is 135080, so 584388 + 135080 - 719468 + 25569 gives 25569.
  days = era * 146097 + doe - 719468 + 25569;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
Exception::Exception(UnicodeString msg) : FMessage(std::move(msg)), FWhat(StringToUtf8(FMessage)) {}

// Format runs before the object is built, so a format string it rejects raises EConvertError from
// here instead.
Exception::Exception(const UnicodeString& fmt, std::initializer_list<TVarRec> args) : Exception(Format(fmt, args)) {}

// FWhat is the UTF-8 copy of FMessage, and both must change together or the two texts would
// differ.
void Exception::SetMessage(const UnicodeString& msg) {
  FMessage = msg;
  FWhat = StringToUtf8(msg);
}

// ---------------------------------------------------------------------------------------
TFormatSettings LocaleFormatSettings(uint32_t lcid) {
  TFormatSettings fs;
  fs.DecimalSeparator = LocaleChar(lcid, LOCALE_SDECIMAL, L'.');
  fs.ThousandSeparator = LocaleChar(lcid, LOCALE_STHOUSAND, L',');
  fs.DateSeparator = LocaleChar(lcid, LOCALE_SDATE, L'/');
  fs.TimeSeparator = LocaleChar(lcid, LOCALE_STIME, L':');
  fs.ShortDateFormat = LocaleText(lcid, LOCALE_SSHORTDATE, L"M/d/yyyy");
  fs.LongTimeFormat = LocaleText(lcid, LOCALE_STIMEFORMAT, L"h:mm:ss");
  fs.TimeAMString = LocaleText(lcid, LOCALE_S1159, L"AM");
  fs.TimePMString = LocaleText(lcid, LOCALE_S2359, L"PM");
  fs.CurrencyString = LocaleText(lcid, LOCALE_SCURRENCY, L"$");
  // The locale hands out these numbers as text; text that does not parse falls back to the same
  // default as a missing entry.
  fs.CurrencyFormat = (uint8_t)StrToIntDef(LocaleText(lcid, LOCALE_ICURRENCY, L"0"), 0);
  fs.NegCurrFormat = (uint8_t)StrToIntDef(LocaleText(lcid, LOCALE_INEGCURR, L"0"), 0);
  fs.CurrencyDecimals = (uint8_t)StrToIntDef(LocaleText(lcid, LOCALE_ICURRDIGITS, L"2"), 2);
  fs.ListSeparator = LocaleChar(lcid, LOCALE_SLIST, L',');
  return fs;
}

// Filled during static initialization, so static initializers in other units must not count on its
// values. It is changed in place, so references to it see later changes.
TFormatSettings FormatSettings = LocaleFormatSettings(LOCALE_USER_DEFAULT);
// Fixed values that do not depend on the user's locale, for text that must read the same
// everywhere. They are positional and must follow the order of the members of TFormatSettings.
const TFormatSettings InvariantFormatSettings{L'.', L',', L'/', L':', L"MM/dd/yyyy", L"HH:mm:ss", L"AM", L"PM",
                                              L"\u00A4", 0, 0, 2, L','};

// Replaces the whole record, so values that code has set in FormatSettings by hand are lost.
void RefreshFormatSettings() { FormatSettings = LocaleFormatSettings(LOCALE_USER_DEFAULT); }

// ---------------------------------------------------------------------------------------
UnicodeString Utf8ToString(const std::string& s) {
  if (s.empty()) return {};
  // The first call measures and the second one fills. The length is passed explicitly, so n leaves
  // no room for a terminator and embedded nulls survive. Empty text has to return earlier, because
  // the API treats a zero length as an error.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
  UnicodeString r(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), r.data(), n);
  return r;
}

std::string StringToUtf8(const UnicodeString& s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
  std::string r(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), (int)s.size(), r.data(), n, nullptr, nullptr);
  return r;
}

// Same two passes as Utf8ToString, with the code page chosen by the caller.
UnicodeString AnsiToString(const std::string& s, unsigned cp) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(cp, 0, s.data(), (int)s.size(), nullptr, 0);
  UnicodeString r(n, L'\0');
  MultiByteToWideChar(cp, 0, s.data(), (int)s.size(), r.data(), n);
  return r;
}

// Characters that the code page cannot hold are replaced by the system with a near match or its
// default character, so a round trip through AnsiToString may lose text.
std::string StringToAnsi(const UnicodeString& s, unsigned cp) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(cp, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
  std::string r(n, '\0');
  WideCharToMultiByte(cp, 0, s.data(), (int)s.size(), r.data(), n, nullptr, nullptr);
  return r;
}

// ---------------------------------------------------------------------------------------
UnicodeString IntToStr(int64_t v) { return std::to_wstring(v); }

// digits is a minimum width and does not cut: 0x1234 with 2 digits still gives "1234".
UnicodeString IntToHex(uint64_t v, int digits) {
  wchar_t buf[32];
  swprintf(buf, 32, L"%0*llX", digits, (unsigned long long)v);
  return buf;
}

// Reads an optional sign, an optional "$" or "0x" prefix, then digits up to the end of the text.
// Blanks are not trimmed and make it fail, and out is left alone on failure.
bool TryStrToInt64(const UnicodeString& s, int64_t& out) {
  size_t i = 0, n = s.size();
  bool neg = false;
  if (i < n && (s[i] == L'-' || s[i] == L'+')) neg = s[i++] == L'-';
  bool hex = false;
  if (i < n && s[i] == L'$') { hex = true; ++i; }
  else if (i + 1 < n && s[i] == L'0' && (s[i + 1] == L'x' || s[i + 1] == L'X')) { hex = true; i += 2; }
  if (i >= n) return false;
  uint64_t acc = 0;
  for (; i < n; ++i) {
    int d = hex ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - L'0' : -1);
    if (d < 0) return false;
    uint64_t next = acc * (hex ? 16 : 10) + (uint64_t)d;
    // For hex, a used top nibble means the next digit would push bits out. For decimal, the first
    // test catches the multiplication and next < acc catches a wrapped addition:
    // 18446744073709551616 passes the first test but wraps to 0 and is refused.
    if ((hex ? acc >> 60 : acc > UINT64_MAX / 10) || next < acc) return false;
    acc = next;
  }
  if (hex) {  // hexadecimal text may use the full bit width
    // "$FFFFFFFFFFFFFFFF" therefore gives -1.
    out = neg ? -(int64_t)acc : (int64_t)acc;
    return true;
  }
  // The negative side reaches one further, so -9223372036854775808 is accepted while the same
  // digits without the sign are not.
  if (neg ? acc > (uint64_t)INT64_MAX + 1 : acc > (uint64_t)INT64_MAX) return false;
  // Subtracting as unsigned avoids negating a magnitude of 2^63, which int64_t cannot hold.
  out = neg ? (int64_t)(0 - acc) : (int64_t)acc;
  return true;
}

bool TryStrToInt(const UnicodeString& s, int& out) {
  int64_t v;
  if (!TryStrToInt64(s, v)) return false;
  // The text has already parsed, so a "$" or "x" in it can only be the prefix.
  bool hex = s.find_first_of(L"$xX") != UnicodeString::npos;
  if (hex && v >= 0 && v <= 0xFFFFFFFFLL) {  // "$FFFFFFFF" is -1, as the platform reads it
    out = (int)(uint32_t)v;
    return true;
  }
  // Decimal text lands here, and so does hex text with a negative value, such as "-$1", or one
  // wider than 32 bits.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = (int)v;
  return true;
}

int StrToInt(const UnicodeString& s) {
  int v;
  if (!TryStrToInt(s, v)) throw EConvertError(SInvalidInteger, {s});
  return v;
}

// def stands in for malformed text as well as for numbers outside the 32-bit range.
int StrToIntDef(const UnicodeString& s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}

// ---------------------------------------------------------------------------------------
UnicodeString FloatToStr(Extended v, const TFormatSettings& fs) { return FloatToStrF(v, ffGeneral, 15, 0, fs); }

// Checks the grammar here and rebuilds the number as plain ASCII with "." for strtold. That keeps
// out forms strtold would take by itself, such as "inf", "nan" or hex floats. Surrounding blanks
// are allowed.
bool TryStrToFloat(const UnicodeString& s0, Extended& out, const TFormatSettings& fs) {
  UnicodeString s = Trim(s0);
  if (s.empty()) return false;
  std::string a;
  size_t i = 0;
  if (s[i] == L'+' || s[i] == L'-') a += (char)s[i++];
  bool digits = false, dot = false;
  // A second decimal separator ends the loop, and the check for leftover text further down then
  // rejects input such as "1.2.3".
  for (; i < s.size() && (IsDigit(s[i]) || (s[i] == fs.DecimalSeparator && !dot)); ++i) {
    if (s[i] == fs.DecimalSeparator) { dot = true; a += '.'; }
    else { digits = true; a += (char)s[i]; }
  }
  // At least one digit is needed on either side of the separator: ".5" and "5." pass, "." does
  // not.
  if (!digits) return false;
  if (i < s.size() && (s[i] == L'e' || s[i] == L'E')) {
    a += 'e';
    ++i;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) a += (char)s[i++];
    bool ed = false;
    for (; i < s.size() && IsDigit(s[i]); ++i) { a += (char)s[i]; ed = true; }
    // An "e" without digits after it, as in "1e" or "1e+", is an error rather than an exponent of
    // zero.
    if (!ed) return false;
  }
  if (i != s.size()) return false;
  char* end = nullptr;
  Extended v = strtold(a.c_str(), &end);
  // strtold expects the decimal point of the C locale. If the program has switched that to a
  // comma, it stops at the "." and the leftover text is caught here.
  if (!end || *end) return false;
  out = v;
  return true;
}

// Parses at Extended precision and narrows afterwards, so the accepted texts are the same as for
// the Extended overload.
bool TryStrToFloat(const UnicodeString& s, double& out, const TFormatSettings& fs) {
  Extended v;
  if (!TryStrToFloat(s, v, fs)) return false;
  out = (double)v;
  return true;
}

Extended StrToFloat(const UnicodeString& s, const TFormatSettings& fs) {
  Extended v;
  if (!TryStrToFloat(s, v, fs)) throw EConvertError(SInvalidFloat, {s});
  return v;
}

// ---------------------------------------------------------------------------------------
bool TryEncodeDate(int y, int m, int d, TDateTime& out) {
  long days;
  if (!DaysFromCivil(y, m, d, days)) return false;
  out = (TDateTime)days;
  return true;
}

TDateTime EncodeDate(int y, int m, int d) {
  TDateTime r;
  if (!TryEncodeDate(y, m, d, r)) throw EConvertError(SDateEncodeError);
  return r;
}

// The result is a fraction of a day: 18:30 is 66600000 ms of 86400000, about 0.7708. Hour 24 and
// second 60 are refused, so the value stays below 1 and can be added to a date.
bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& out) {
  if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
  out = (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / 86400000.0;
  return true;
}

TDateTime EncodeTime(int h, int n, int s, int ms) {
  TDateTime r;
  if (!TryEncodeTime(h, n, s, ms, r)) throw EConvertError(STimeEncodeError);
  return r;
}

// Undoes DaysFromCivil with the same March-based years and 400-year eras. Day 45000 gives z =
// 738899, era 5, doe 8414, yoe 23 and doy 14, which is 2023-03-15.
void DecodeDate(TDateTime v, int& y, int& m, int& d) {
  long z = (long)std::floor(v) - 25569 + 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  // Takes out the leap days that have built up within the era before dividing by 365; without that
  // the last days of a leap cycle would fall into the next year.
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  d = (int)(doy - (153 * mp + 2) / 5 + 1);
  m = (int)(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the year before, so they get their year back here.
  y = (int)(yoe + era * 400 + (m <= 2));
}

void DecodeTime(TDateTime v, int& h, int& n, int& s, int& ms) {
  double frac = std::fabs(v - std::floor(v));
  // A time such as 0.1 s has no exact binary fraction, so the value is rounded to the nearest
  // millisecond; cutting it could show one millisecond less.
  long long t = std::llround(frac * 86400000.0);
  // Rounding can reach a full day. DecodeDate works separately and would not move on to the next
  // date, so the time stays at 23:59:59.999 instead of becoming 24:00.
  if (t >= 86400000) t = 86399999;
  h = (int)(t / 3600000);
  n = (int)(t / 60000 % 60);
  s = (int)(t / 1000 % 60);
  ms = (int)(t % 1000);
}

// Date and time come from a single clock reading, so a call at midnight cannot pair the old date
// with the new time.
TDateTime Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

namespace {

// Formats with a date or time picture of d/M/y or h/H/m/s letters; other characters
// (and quoted runs) are copied, "/" and ":" become the settings' separators.
UnicodeString FormatPicture(const UnicodeString& pic, TDateTime v, const TFormatSettings& fs) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(v, y, mo, d);
  DecodeTime(v, h, mi, s, ms);
  // A "t" in the picture switches "h" to the 12-hour clock, wherever it stands. It has to be known
  // before the loop, since the "h" usually comes first.
  bool ampm = pic.find(L't') != UnicodeString::npos;
  UnicodeString r;
  for (size_t i = 0; i < pic.size();) {
    wchar_t c = pic[i];
    size_t j = i;
    while (j < pic.size() && pic[j] == c) ++j;
    // A run of the same letter is one field, and its length selects the form: "d" gives 5, "dd"
    // gives 05.
    size_t cnt = j - i;
    auto num = [&](int value, size_t width) {
      wchar_t b[16];
      swprintf(b, 16, L"%0*d", (int)width, value);
      r += b;
    };
    // Case matters here: "M" is the month and "m" the minutes. Day and month runs longer than two
    // letters still print numbers, not names.
    switch (c) {
      case L'd': num(d, cnt >= 2 ? 2 : 1); break;
      case L'M': num(mo, cnt >= 2 ? 2 : 1); break;
      case L'y': if (cnt <= 2) num(y % 100, 2); else num(y, 4); break;
      // On the 12-hour clock both hour 0 and hour 12 show as 12, and 13 shows as 1.
      case L'h': num(ampm ? (h % 12 == 0 ? 12 : h % 12) : h, cnt >= 2 ? 2 : 1); break;
      case L'H': num(h, cnt >= 2 ? 2 : 1); break;
      case L'm': num(mi, cnt >= 2 ? 2 : 1); break;
      case L's': num(s, cnt >= 2 ? 2 : 1); break;
      case L't': r += h < 12 ? fs.TimeAMString : fs.TimePMString; break;
      case L'/': r.append(cnt, fs.DateSeparator); break;
      case L':': r.append(cnt, fs.TimeSeparator); break;
      // j covers just the run of quote characters so far, so it is moved past the closing quote.
      // Without a closing quote the rest of the picture is copied, and j ends one past the size,
      // which stops the loop.
      case L'\'': {
        size_t k = pic.find(L'\'', i + 1);
        if (k == UnicodeString::npos) k = pic.size();
        r += pic.substr(i + 1, k - i - 1);
        j = k + 1;
        break;
      }
      default: r.append(cnt, c); break;
    }
    i = j;
  }
  return r;
}

}  // namespace

UnicodeString DateTimeToStr(TDateTime v, const TFormatSettings& fs) {
  UnicodeString r = FormatPicture(fs.ShortDateFormat, v, fs);
  int h, n, s, ms;
  DecodeTime(v, h, n, s, ms);
  // The time is left out at exactly midnight. Milliseconds are not tested, so 00:00:00.500 also
  // prints as a bare date.
  if (h || n || s) r += L" " + FormatPicture(fs.LongTimeFormat, v, fs);
  return r;
}

// Accepts numeric dates with an optional time, for example "3/15/2023 6:30 PM". The locale
// supplies the field order and separators. out is written only once all parts have passed.
bool TryStrToDateTime(const UnicodeString& text, TDateTime& out, const TFormatSettings& fs) {
  // Date fields come in the order of the short date picture; the time part follows.
  UnicodeString s = Trim(text);
  if (s.empty()) return false;
  wchar_t order[3];
  int k = 0;
  for (wchar_t c : fs.ShortDateFormat) {
    wchar_t l = c == L'M' ? L'm' : (wchar_t)towlower(c);
    // Repeated letters collapse into one field, so "dd.MM.yyyy" gives d, m, y. Separators and
    // other characters are ignored.
    if ((l == L'd' || l == L'm' || l == L'y') && (k == 0 || order[k - 1] != l) && k < 3) order[k++] = l;
  }
  // A picture that does not yield three fields falls back to month, day, year.
  if (k != 3) { order[0] = L'm'; order[1] = L'd'; order[2] = L'y'; }
  size_t i = 0;
  // Stops after five digits, so v stays below 100000 and cannot overflow. The digit count is kept
  // because the year needs it.
  auto readNum = [&](int& v, int& digits) {
    digits = 0;
    v = 0;
    while (i < s.size() && IsDigit(s[i]) && digits < 5) { v = v * 10 + (s[i] - L'0'); ++i; ++digits; }
    return digits > 0;
  };
  int vals[3] = {0, 0, 0}, digs[3] = {0, 0, 0};
  for (int f = 0; f < 3; ++f) {
    if (!readNum(vals[f], digs[f])) return false;
    if (f < 2) {
      // Slash, dash and dot are accepted beside the locale's own separator.
      if (i >= s.size() || (s[i] != fs.DateSeparator && s[i] != L'/' && s[i] != L'-' && s[i] != L'.')) return false;
      ++i;
    }
  }
  int y = 0, m = 0, d = 0;
  for (int f = 0; f < 3; ++f) {
    // The number of digits typed decides the century, not the value: "24" becomes 2024 and "75"
    // becomes 1975, but "0024" stays year 24.
    if (order[f] == L'y') { y = vals[f]; if (digs[f] <= 2) y += y < 50 ? 2000 : 1900; }
    else if (order[f] == L'm') m = vals[f];
    else d = vals[f];
  }
  TDateTime date;
  if (!TryEncodeDate(y, m, d, date)) return false;
  while (i < s.size() && s[i] == L' ') ++i;
  int h = 0, n = 0, sec = 0, dg;
  // Minutes and seconds may be missing, so "5 PM" is a valid time and gives 17:00.
  if (i < s.size()) {
    if (!readNum(h, dg)) return false;
    if (i < s.size() && s[i] == fs.TimeSeparator) { ++i; if (!readNum(n, dg)) return false; }
    if (i < s.size() && s[i] == fs.TimeSeparator) { ++i; if (!readNum(sec, dg)) return false; }
    while (i < s.size() && s[i] == L' ') ++i;
    if (i < s.size()) {
      UnicodeString rest = s.substr(i);
      // 12 PM is noon and stays 12. The English markers work beside the locale's own.
      if (SameText(rest, fs.TimePMString) || SameText(rest, L"PM")) { if (h < 12) h += 12; }
      else if (SameText(rest, fs.TimeAMString) || SameText(rest, L"AM")) { if (h == 12) h = 0; }
      else return false;
    }
  }
  TDateTime t;
  if (!TryEncodeTime(h, n, sec, 0, t)) return false;
  out = date + (date < 0 ? -t : t);
  return true;
}

TDateTime StrToDateTime(const UnicodeString& s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(s, v, fs)) throw EConvertError(SInvalidDateTime, {s});
  return v;
}

// ---------------------------------------------------------------------------------------
UnicodeString Trim(const UnicodeString& s) {
  // Everything up to the space character counts as blank, which takes in tabs, line breaks and
  // other control characters but not the no-break space.
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= L' ') ++b;
  while (e > b && s[e - 1] <= L' ') --e;
  return s.substr(b, e - b);
}

// Changes a to z only, whatever the locale; accented letters stay as they are. AnsiUpperCase
// covers those.
UnicodeString UpperCase(const UnicodeString& s) {
  UnicodeString r = s;
  for (auto& c : r)
    if (c >= L'a' && c <= L'z') c -= 32;
  return r;
}

UnicodeString LowerCase(const UnicodeString& s) {
  UnicodeString r = s;
  for (auto& c : r)
    if (c >= L'A' && c <= L'Z') c += 32;
  return r;
}

// Ignores case for A to Z only, so accented letters must match exactly. That keeps the answer
// independent of the user's locale.
bool SameText(const UnicodeString& a, const UnicodeString& b) { return UpperCase(a) == UpperCase(b); }

// Returns the system's text without its final period and line break so it can be placed inside
// another message, or empty text for a code the system does not know. Inserts are ignored because
// there are no arguments to fill markers such as %1.
UnicodeString SysErrorMessage(uint32_t code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                               FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, code, 0, (LPWSTR)&buf, 0, nullptr);
  UnicodeString r;
  if (n && buf) {
    r.assign(buf, n);
    while (!r.empty() && (r.back() == L'\n' || r.back() == L'\r' || r.back() == L' ' || r.back() == L'.')) r.pop_back();
  }
  // The system allocated this buffer because of FORMAT_MESSAGE_ALLOCATE_BUFFER, and the caller has
  // to release it with LocalFree.
  if (buf) LocalFree(buf);
  return r;
}

// Must come directly after the failed call, since another API call in between may overwrite the
// thread's last error.
void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }

// Throws in both cases. Code 0 means no error was recorded, so a general text is used in place of
// a system message.
void RaiseLastOSError(uint32_t code) {
  if (code != 0) throw EOSError(Format(SOSError, {(int)code, SysErrorMessage(code)}), code);
  throw EOSError(SUnkOSError, 0);
}

// ok should be the result of the latest API call, because the error code is read here, after the
// argument has been evaluated.
void Win32Check(bool ok) {
  if (!ok) RaiseLastOSError();
}

void OSCheck(bool ok) { Win32Check(ok); }

// ---------------------------------------------------------------------------------------
// Float text. The value is first taken to 18 significant decimal digits (correctly rounded
// from the binary value), then rounded half away from zero to the digits asked for, as the
// platform's decimal conversion does.
namespace {

// Digits holds characters, not numbers: 123.45 is "12345" with Exponent 3. Zero has Count 0 and
// Exponent 0. The last two of the 20 bytes leave room beyond the 18 digits that can occur.
struct TFloatRec {
  int Exponent = 0;  // value = 0.d1d2d3... * 10^Exponent
  bool Negative = false;
  int Count = 0;     // significant digits, no trailing zeros; 0 for zero
  char Digits[20] = {};
};

// precision limits the significant digits and decimals the digits after the point; whichever
// leaves fewer wins. A result that rounds to zero loses its sign.
void FloatToDecimal(TFloatRec& r, Extended v, int precision, int decimals) {
  r = TFloatRec();
  r.Negative = std::signbit(v);
  v = std::fabs(v);
  if (v == 0) {
    r.Negative = false;
    return;
  }
  char buf[64];
  // The MinGW variant is called because it understands long double with the L modifier. The text
  // has the form d.ddd with 17 decimals, so the 18 digits are buf[0] and the 17 characters after
  // the point.
  __mingw_snprintf(buf, sizeof buf, "%.17Le", v);
  char d[19];
  d[0] = buf[0];
  std::memcpy(d + 1, buf + 2, 17);
  d[18] = 0;
  const char* e = std::strchr(buf, 'e');
  int exp10 = e ? std::atoi(e + 1) : 0;
  // The text puts the point after the first digit and the record puts it before, hence the extra
  // one: 1.2345e+02 has Exponent 3.
  r.Exponent = exp10 + 1;
  if (precision > 18) precision = 18;
  long n = precision;
  // n is how many digits survive. For 123.456 with 2 decimals it is 3 + 2 = 5; the next digit is
  // 6, so 12345 becomes 12346.
  if ((long)r.Exponent + decimals < n) n = (long)r.Exponent + decimals;
  // Below zero the first digit lies more than one place past the last decimal wanted, so it cannot
  // round up: 0.001 with 1 decimal gives n = -1. At n = 0 rounding still matters, since 0.007 with
  // 2 decimals becomes 0.01.
  if (n < 0) {
    r = TFloatRec();
    return;
  }
  if (n < 18) {
    bool up = d[n] >= '5';
    d[n] = 0;
    if (up) {
      // Nines turn into zeros until a digit can take the carry. For 9.99 with 1 decimal both kept
      // digits overflow, so the digits become 100 and Exponent goes from 1 to 2, which reads as
      // 10.0.
      long i = n - 1;
      while (i >= 0 && d[i] == '9') d[i--] = '0';
      if (i >= 0) {
        d[i]++;
      } else {  // carry out of the first digit: 999.. became 1000..
        std::memmove(d + 1, d, (size_t)n);
        d[0] = '1';
        d[n + 1 > 18 ? 18 : n + 1] = 0;
        if (n == 0) d[1] = 0;
        r.Exponent++;
      }
    }
  }
  // Trailing zeros are dropped so that Count shows the real digits; DigitsOf puts zeros back where
  // a layout needs them.
  int count = (int)std::strlen(d);
  while (count > 0 && d[count - 1] == '0') --count;
  if (count == 0) {
    r = TFloatRec();
    return;
  }
  std::memcpy(r.Digits, d, (size_t)count);
  r.Count = count;
}

// Negative positions also give zeros, which supplies the zeros after the point: 0.05 has Exponent
// -1, so digits -1 to 1 read "05".
UnicodeString DigitsOf(const TFloatRec& r, int from, int to) {  // digits [from, to), zeros past Count
  UnicodeString s;
  for (int i = from; i < to; ++i) s += (i >= 0 && i < r.Count) ? (wchar_t)r.Digits[i] : L'0';
  return s;
}

// Pads with zeros to at least minDigits and does not cut: 5 with 3 digits and plus set gives
// "+005".
UnicodeString ExponentText(int value, int minDigits, bool plus) {
  UnicodeString s = value < 0 ? L"-" : (plus ? L"+" : L"");
  UnicodeString digits = std::to_wstring(value < 0 ? -value : value);
  if ((int)digits.size() < minDigits) digits.insert(0, (size_t)(minDigits - (int)digits.size()), L'0');
  return s + digits;
}

// Picks plain or scientific notation by the size of the value and prints no trailing zeros after
// the point. digits is the minimum length of the exponent and matters only in the scientific form.
UnicodeString FloatGeneral(Extended v, int precision, int digits, const TFormatSettings& fs) {
  if (precision < 1) precision = 1;
  if (digits < 0) digits = 0;
  if (digits > 4) digits = 4;
  TFloatRec r;
  // 9999 decimals is more than any Extended exponent can use up, so precision alone sets the
  // rounding.
  FloatToDecimal(r, v, precision, 9999);
  if (r.Count == 0) return L"0";
  UnicodeString s = r.Negative ? L"-" : L"";
  int e = r.Exponent;
  // More integer digits than precision would have to be filled with invented zeros, and very small
  // values get too many leading ones. 0.00012 has Exponent -3 and stays plain; 0.000012 has -4 and
  // becomes 1.2E-5.
  if (e > precision || e < -3) {
    s += (wchar_t)r.Digits[0];
    if (r.Count > 1) s += fs.DecimalSeparator + DigitsOf(r, 1, r.Count);
    s += L"E" + ExponentText(e - 1, digits, false);
  } else if (e <= 0) {
    s += L"0";
    s += fs.DecimalSeparator;
    s.append((size_t)-e, L'0');
    s += DigitsOf(r, 0, r.Count);
  } else {
    // DigitsOf fills up with zeros when there are fewer digits than integer places: "12" with
    // Exponent 4 prints 1200.
    s += DigitsOf(r, 0, e);
    if (r.Count > e) s += fs.DecimalSeparator + DigitsOf(r, e, r.Count);
  }
  return s;
}

// Unlike the general form this keeps trailing zeros, so the width is steady: 1.5 with precision 3
// and 3 exponent digits gives 1.50E+000.
UnicodeString FloatExponent(Extended v, int precision, int digits, const TFormatSettings& fs) {
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  if (digits < 0) digits = 0;
  if (digits > 4) digits = 4;
  TFloatRec r;
  FloatToDecimal(r, v, precision, 9999);
  UnicodeString s = r.Negative ? L"-" : L"";
  s += r.Count ? (wchar_t)r.Digits[0] : L'0';
  if (precision > 1) s += fs.DecimalSeparator + DigitsOf(r, 1, precision);
  s += L"E" + ExponentText(r.Count ? r.Exponent - 1 : 0, digits, true);
  return s;
}

// Fixed and number formats; answers false when the integer part has more digits than the
// precision (the caller then uses the general form).
bool FloatFixed(Extended v, int precision, int decimals, bool thousands, const TFormatSettings& fs,
                UnicodeString& out, bool& negative) {
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  TFloatRec r;
  FloatToDecimal(r, v, precision, decimals);
  if (r.Count && r.Exponent > precision) return false;
  // The sign is returned apart from the text because the currency layouts place it in different
  // spots.
  negative = r.Negative && r.Count > 0;
  UnicodeString intPart = r.Exponent > 0 && r.Count ? DigitsOf(r, 0, r.Exponent) : L"0";
  if (thousands && fs.ThousandSeparator) {
    UnicodeString g;
    int n = (int)intPart.size();
    for (int i = 0; i < n; ++i) {
      // Groups are counted from the right: with 7 digits a separator goes before positions 1 and
      // 4, giving 1,234,567.
      if (i > 0 && (n - i) % 3 == 0) g += fs.ThousandSeparator;
      g += intPart[i];
    }
    intPart = g;
  }
  out = intPart;
  if (decimals > 0) {
    // The fraction starts at digit number Exponent: 12.5 has Exponent 2, so two decimals read
    // digits 2 and 3, "50".
    int first = r.Count ? r.Exponent : 0;
    out += fs.DecimalSeparator;
    out += r.Count ? DigitsOf(r, first, first + decimals) : UnicodeString((size_t)decimals, L'0');
  }
  return true;
}

// Builds the unsigned number first and then arranges sign, symbol and blanks by the Windows
// currency pattern numbers held in the settings. Numbers too long for 18 digits fall back to the
// general form without a symbol.
UnicodeString FloatCurrency(Extended v, int decimals, const TFormatSettings& fs) {
  UnicodeString n;
  bool neg = false;
  if (!FloatFixed(v, 18, decimals, true, fs, n, neg)) return FloatGeneral(v, 18, 0, fs);
  const UnicodeString& c = fs.CurrencyString;
  if (!neg) {
    switch (fs.CurrencyFormat) {
      case 1: return n + c;
      case 2: return c + L" " + n;
      case 3: return n + L" " + c;
      default: return c + n;
    }
  }
  // Pattern 0 falls to the default, which uses parentheses. With pattern 8 a negative 1.50 comes
  // out as the minus, the number, a blank and the symbol.
  switch (fs.NegCurrFormat) {
    case 1: return L"-" + c + n;
    case 2: return c + L"-" + n;
    case 3: return c + n + L"-";
    case 4: return L"(" + n + c + L")";
    case 5: return L"-" + n + c;
    case 6: return n + L"-" + c;
    case 7: return n + c + L"-";
    case 8: return L"-" + n + L" " + c;
    case 9: return L"-" + c + L" " + n;
    case 10: return n + L" " + c + L"-";
    case 11: return c + L" " + n + L"-";
    case 12: return c + L" -" + n;
    case 13: return n + L"- " + c;
    case 14: return L"(" + c + L" " + n + L")";
    case 15: return L"(" + n + L" " + c + L")";
    default: return L"(" + c + n + L")";
  }
}

}  // namespace

UnicodeString FloatToStrF(Extended v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  // These must be handled before the layouts, because FloatToDecimal cuts digits out of printed
  // text and these values print none.
  if (std::isnan(v)) return L"NAN";
  if (std::isinf(v)) return v > 0 ? L"INF" : L"-INF";
  if (precision > 18) precision = 18;
  switch (format) {
    case ffExponent: return FloatExponent(v, precision, digits, fs);
    case ffFixed:
    case ffNumber: {
      UnicodeString s;
      bool neg = false;
      // More integer digits than precision cannot be shown honestly in fixed form, so the general
      // form takes over, usually with an exponent.
      if (!FloatFixed(v, precision, digits, format == ffNumber, fs, s, neg)) return FloatGeneral(v, precision, 0, fs);
      return neg ? L"-" + s : s;
    }
    case ffCurrency: return FloatCurrency(v, digits, fs);
    default: return FloatGeneral(v, precision, digits, fs);
  }
}

// ---------------------------------------------------------------------------------------
// Format.
namespace {

// Width and precision beyond this are cut: a format string from a settings or language file
// must not be able to ask for gigabytes of padding.
constexpr int kMaxFormatWidth = 65535;

// Walks one format string from left to right. It keeps references and a raw argument pointer, so
// the caller's string, arguments and settings must outlive it. FNext moves on with use, so each
// object serves one Run.
class TFormatter {
public:
  TFormatter(const UnicodeString& fmt, const TVarRec* args, size_t count, const TFormatSettings& fs)
      : FFmt(fmt), FArgs(args), FCount(count), FFs(fs) {}

  // Copies literal text in whole runs, turns "%%" into one percent sign and hands everything else
  // after a "%" to Spec, which moves i past what it read.
  UnicodeString Run() {
    UnicodeString out;
    size_t i = 0, n = FFmt.size();
    while (i < n) {
      wchar_t c = FFmt[i];
      if (c != L'%') {
        size_t j = FFmt.find(L'%', i);
        if (j == UnicodeString::npos) j = n;
        out.append(FFmt, i, j - i);
        i = j;
        continue;
      }
      ++i;
      if (i < n && FFmt[i] == L'%') {
        out += L'%';
        ++i;
        continue;
      }
      out += Spec(i);
    }
    return out;
  }

private:
  // The message quotes only the first 31 characters of the format string. The noreturn mark lets
  // callers leave out a return after it.
  [[noreturn]] void Fail(const wchar_t* text) const {
    throw EConvertError(text, {FFmt.substr(0, 31)});
  }

  // Takes the next argument and moves on. Running out throws; arguments left over at the end are
  // not an error.
  const TVarRec& Arg() {
    if (FNext >= FCount) Fail(SArgumentMissing);
    return FArgs[FNext++];
  }

  // A number or "*" at i; -1 when neither is there.
  int Number(size_t& i) {
    size_t n = FFmt.size();
    // A "*" uses up an argument of its own, ahead of the value to be printed, and it must be a
    // 32-bit integer. A negative one counts as not given.
    if (i < n && FFmt[i] == L'*') {
      ++i;
      const TVarRec& a = Arg();
      if (a.VType != TVarRec::vtInteger) Fail(SInvalidFormat);
      return a.VInteger < 0 ? -1 : (a.VInteger > kMaxFormatWidth ? kMaxFormatWidth : a.VInteger);
    }
    if (i >= n || !IsDigit(FFmt[i])) return -1;
    long v = 0;
    while (i < n && IsDigit(FFmt[i])) {
      v = v * 10 + (FFmt[i] - L'0');
      // Holding the value just above the limit keeps a long run of digits from overflowing while
      // the loop still consumes all of them.
      if (v > kMaxFormatWidth) v = kMaxFormatWidth + 1;
      ++i;
    }
    return v > kMaxFormatWidth ? kMaxFormatWidth : (int)v;
  }

  // After the "%": [index ":"] ["-"] [width] ["." precision] type.
  UnicodeString Spec(size_t& i) {
    size_t n = FFmt.size();
    // A leading number can be an argument index or a width, and only the character after it tells:
    // "%2:d" picks argument 2, "%8d" is 8 wide.
    if (i < n && (FFmt[i] == L'*' || IsDigit(FFmt[i]))) {
      int v = Number(i);
      if (i < n && FFmt[i] == L':') {
        // The index counts from 0 and also moves the sequence, so "%1:s %s" prints arguments 1 and
        // 2.
        FNext = v < 0 ? 0 : (size_t)v;
        ++i;
      } else {
        return Finish(i, false, v);  // that number was the width
      }
    }
    bool left = false;
    if (i < n && FFmt[i] == L'-') {
      left = true;
      ++i;
    }
    int width = Number(i);
    return Finish(i, left, width);
  }

  // Reads the optional precision and the type letter, then builds and pads the text. Arguments are
  // taken in the order width, precision, value, which matters when "*" is used.
  UnicodeString Finish(size_t& i, bool left, int width) {
    size_t n = FFmt.size();
    int prec = -1;
    if (i < n && FFmt[i] == L'.') {
      ++i;
      prec = Number(i);
      if (prec < 0) prec = 0;  // "%.f": an empty precision counts as zero
    }
    if (i >= n) Fail(SInvalidFormat);
    wchar_t type = FFmt[i++];
    // Type letters work in either case, and "x" prints upper-case hex digits just as "X" does.
    if (type >= L'a' && type <= L'z') type = (wchar_t)(type - 32);
    UnicodeString body;
    switch (type) {
      case L'D': body = IntText(Arg(), prec, 'd'); break;
      case L'U': body = IntText(Arg(), prec, 'u'); break;
      case L'X': body = IntText(Arg(), prec, 'x'); break;
      case L'E': body = FloatToStrF(FloatArg(), ffExponent, prec < 0 ? 15 : prec, 3, FFs); break;
      case L'F': body = FloatToStrF(FloatArg(), ffFixed, 18, prec < 0 ? 2 : prec, FFs); break;
      case L'G': body = FloatToStrF(FloatArg(), ffGeneral, prec < 0 ? 15 : prec, 3, FFs); break;
      case L'N': body = FloatToStrF(FloatArg(), ffNumber, 18, prec < 0 ? 2 : prec, FFs); break;
      case L'M': body = FloatToStrF(FloatArg(), ffCurrency, 18, prec < 0 ? FFs.CurrencyDecimals : prec, FFs); break;
      case L'P': {
        const TVarRec& a = Arg();
        const void* p;
        if (a.VType == TVarRec::vtPointer) p = a.VPointer;
        else if (a.VType == TVarRec::vtObject) p = a.VObject;
        else Fail(SInvalidFormat);
        wchar_t b[16];
        swprintf(b, 16, L"%08X", (unsigned)(uintptr_t)p);
        body = b;
        break;
      }
      case L'S': {
        body = StrText(Arg());
        // For strings precision is a maximum length: "%.3s" with "abcdef" gives "abc".
        if (prec >= 0 && (size_t)prec < body.size()) body.resize((size_t)prec);
        break;
      }
      default: Fail(SInvalidFormat);
    }
    // Width only pads; text that is already longer is kept whole.
    if (width > 0 && (size_t)width > body.size()) {
      size_t pad = (size_t)width - body.size();
      if (left) body.append(pad, L' ');
      else body.insert(0, pad, L' ');
    }
    return body;
  }

  // "d" prints the signed value; "u" and "x" show the same bits as unsigned. Only the two integer
  // argument types are accepted.
  UnicodeString IntText(const TVarRec& a, int prec, char kind) {
    uint64_t mag;
    bool neg = false;
    if (a.VType == TVarRec::vtInteger) {
      if (kind == 'd') {
        neg = a.VInteger < 0;
        // Widening to 64 bits before the sign change keeps the smallest 32-bit integer in range.
        mag = neg ? (uint64_t)(-(int64_t)a.VInteger) : (uint64_t)a.VInteger;
      } else {
        // The cast to 32 bits comes first so that the sign is not extended: -1 prints as FFFFFFFF,
        // not as sixteen F digits.
        mag = (uint32_t)a.VInteger;
      }
    } else if (a.VType == TVarRec::vtInt64) {
      if (kind == 'd') {
        neg = a.VInt64 < 0;
        mag = neg ? 0 - (uint64_t)a.VInt64 : (uint64_t)a.VInt64;
      } else {
        mag = (uint64_t)a.VInt64;
      }
    } else {
      Fail(SInvalidFormat);
    }
    wchar_t b[32];
    swprintf(b, 32, kind == 'x' ? L"%llX" : L"%llu", (unsigned long long)mag);
    UnicodeString digits = b;
    // Precision is a minimum number of digits and the sign comes on top of it: "%.3d" with -7
    // gives "-007".
    if (prec > 0 && (size_t)prec > digits.size()) digits.insert(0, (size_t)prec - digits.size(), L'0');
    return neg ? L"-" + digits : digits;
  }

  // Integers are not converted, so passing one to "%f" throws instead of printing a number.
  Extended FloatArg() {
    const TVarRec& a = Arg();
    if (a.VType != TVarRec::vtExtended) Fail(SInvalidFormat);
    return a.VExtended;
  }

  // Null character pointers print as empty text. Numbers are refused, so "%s" with an integer
  // throws.
  UnicodeString StrText(const TVarRec& a) {
    switch (a.VType) {
      case TVarRec::vtChar: return AnsiToString(std::string(1, a.VChar));
      case TVarRec::vtWideChar: return UnicodeString(1, a.VWideChar);
      case TVarRec::vtPChar: return a.VPChar ? AnsiToString(a.VPChar) : UnicodeString();
      case TVarRec::vtPWideChar: return a.VPWideChar ? UnicodeString(a.VPWideChar) : UnicodeString();
      case TVarRec::vtAnsiString: return AnsiToString(*a.VAnsiString);
      case TVarRec::vtUnicodeString: return *a.VUnicodeString;
      default: Fail(SInvalidFormat);
    }
  }

  const UnicodeString& FFmt;
  const TVarRec* FArgs;
  size_t FCount;
  const TFormatSettings& FFs;
  // Index of the next argument; Arg moves it by one and an "n:" prefix sets it.
  size_t FNext = 0;
};

}  // namespace

UnicodeString Format(const UnicodeString& fmt, const TVarRec* args, size_t count, const TFormatSettings& fs) {
  return TFormatter(fmt, args, count, fs).Run();
}

UnicodeString Format(const UnicodeString& fmt, std::initializer_list<TVarRec> args, const TFormatSettings& fs) {
  return Format(fmt, args.begin(), args.size(), fs);
}

UnicodeString Format(const UnicodeString& fmt, const std::vector<TVarRec>& args, const TFormatSettings& fs) {
  return Format(fmt, args.data(), args.size(), fs);
}

UnicodeString WideFormat(const UnicodeString& fmt, std::initializer_list<TVarRec> args, const TFormatSettings& fs) {
  return Format(fmt, args.begin(), args.size(), fs);
}

// ---------------------------------------------------------------------------------------
int64_t Round(Extended v) { return llrintl(v); }
// Cuts toward zero, so -2.7 gives -2. Round above follows the current rounding mode instead, by
// default halves to even, so 2.5 gives 2.
int64_t Trunc(Extended v) { return (int64_t)v; }
// Keeps the sign of the value: -2.75 gives -0.75.
Extended Frac(Extended v) { return v - truncl(v); }
Extended Int(Extended v) { return truncl(v); }
// Goes down rather than toward zero, so -2.1 gives -3 where Trunc gives -2.
int Floor(Extended v) { return (int)floorl(v); }
int Ceil(Extended v) { return (int)ceill(v); }

// Sets both precision control bits of the x87 control word, which selects the full 64-bit
// mantissa. The rounding mode and exception masks are written back as read. The setting belongs to
// the calling thread.
void SetExtendedPrecision() {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  cw = (uint16_t)((cw & ~0x0300) | 0x0300);
  __asm__ __volatile__("fldcw %0" : : "m"(cw));
}

uint16_t Get8087CW() {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}

int64_t StrToInt64(const UnicodeString& s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) throw EConvertError(SInvalidInteger, {s});
  return v;
}

int64_t StrToInt64Def(const UnicodeString& s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

Extended StrToFloatDef(const UnicodeString& s, Extended def, const TFormatSettings& fs) {
  Extended v;
  return TryStrToFloat(s, v, fs) ? v : def;
}

// Tries the words first, then integers, then floats, and any nonzero number is true. The float is
// read with invariant settings, so "0.5" means the same in every locale.
bool TryStrToBool(const UnicodeString& s, bool& out) {
  if (SameText(s, L"True")) { out = true; return true; }
  if (SameText(s, L"False")) { out = false; return true; }
  int64_t v;
  if (TryStrToInt64(s, v)) { out = v != 0; return true; }
  Extended f;
  if (TryStrToFloat(s, f, InvariantFormatSettings)) { out = f != 0; return true; }
  return false;
}

bool StrToBool(const UnicodeString& s) {
  bool b;
  if (!TryStrToBool(s, b)) throw EConvertError(SInvalidBoolean, {s});
  return b;
}

// The numeric form of true is "-1", which TryStrToBool reads back as true.
UnicodeString BoolToStr(bool b, bool useBoolStrs) {
  if (useBoolStrs) return b ? L"True" : L"False";
  return b ? L"-1" : L"0";
}

// ---------------------------------------------------------------------------------------
namespace {

// The string helpers count positions from 1, and 0 means not found. An offset past the end of s
// also gives 0.
template <class S>
int PosT(const S& sub, const S& s, int offset) {
  if (sub.empty() || offset < 1 || (size_t)offset > s.size()) return 0;
  size_t k = s.find(sub, (size_t)offset - 1);
  return k == S::npos ? 0 : (int)k + 1;
}

// An index below 1 is read as 1 without shortening count, and a count past the end stops at the
// end.
template <class S>
S CopyT(const S& s, int index, int count) {
  if (index < 1) index = 1;
  if (count <= 0 || (size_t)index > s.size()) return S();
  return s.substr((size_t)index - 1, (size_t)count);
}

// Unlike CopyT, an index below 1 does nothing here instead of being moved to 1.
template <class S>
void DeleteT(S& s, int index, int count) {
  if (index < 1 || (size_t)index > s.size() || count <= 0) return;
  s.erase((size_t)index - 1, (size_t)count);
}

// The index is pulled into the range 1 to size + 1, so a position that is too large appends.
template <class S>
void InsertT(const S& sub, S& s, int index) {
  if (index < 1) index = 1;
  if ((size_t)index > s.size() + 1) index = (int)s.size() + 1;
  s.insert((size_t)index - 1, sub);
}

}  // namespace

int Pos(const UnicodeString& sub, const UnicodeString& s, int offset) { return PosT(sub, s, offset); }
UnicodeString Copy(const UnicodeString& s, int index, int count) { return CopyT(s, index, count); }
void Delete(UnicodeString& s, int index, int count) { DeleteT(s, index, count); }
void Insert(const UnicodeString& sub, UnicodeString& s, int index) { InsertT(sub, s, index); }
int Pos(const std::string& sub, const std::string& s, int offset) { return PosT(sub, s, offset); }
std::string Copy(const std::string& s, int index, int count) { return CopyT(s, index, count); }
void Delete(std::string& s, int index, int count) { DeleteT(s, index, count); }
void Insert(const std::string& sub, std::string& s, int index) { InsertT(sub, s, index); }

UnicodeString StringReplace(const UnicodeString& s, const UnicodeString& oldPattern, const UnicodeString& newPattern,
                            TReplaceFlags flags) {
  // An empty pattern would match at every position without moving on, and the loop would not end.
  if (oldPattern.empty()) return s;
  bool ic = (flags & rfIgnoreCase) != 0;
  // The search runs on an upper-case copy while the output is cut from s. This works because
  // AnsiUpperCase changes characters in place and keeps the length, so k is valid in both strings.
  UnicodeString hay = ic ? AnsiUpperCase(s) : s;
  UnicodeString pat = ic ? AnsiUpperCase(oldPattern) : oldPattern;
  UnicodeString r;
  size_t from = 0;
  while (true) {
    size_t k = hay.find(pat, from);
    if (k == UnicodeString::npos) break;
    r.append(s, from, k - from);
    r += newPattern;
    // The search goes on behind the match in the source, so inserted text is not searched again;
    // replacing "a" with "aa" ends normally.
    from = k + pat.size();
    if (!(flags & rfReplaceAll)) break;
  }
  r.append(s, from, UnicodeString::npos);
  return r;
}

UnicodeString StringOfChar(wchar_t c, int count) { return count > 0 ? UnicodeString((size_t)count, c) : UnicodeString(); }

UnicodeString TrimLeft(const UnicodeString& s) {
  size_t b = 0;
  while (b < s.size() && s[b] <= L' ') ++b;
  return s.substr(b);
}

UnicodeString TrimRight(const UnicodeString& s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] <= L' ') --e;
  return s.substr(0, e);
}

// Orders by character code, not by language rules, and a string that is a prefix of the other
// comes first. Only the sign of the result carries the order.
int CompareStr(const UnicodeString& a, const UnicodeString& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return (int)a[i] - (int)b[i];
  return (int)a.size() - (int)b.size();
}

// Folds a to z up, not down, so characters between the two letter ranges, such as "_", sort after
// the letters.
int CompareText(const UnicodeString& a, const UnicodeString& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'a' && x <= L'z') x -= 32;
    if (y >= L'a' && y <= L'z') y -= 32;
    if (x != y) return (int)x - (int)y;
  }
  return (int)a.size() - (int)b.size();
}

bool SameStr(const UnicodeString& a, const UnicodeString& b) { return a == b; }

UnicodeString AnsiUpperCase(const UnicodeString& s) {
  UnicodeString r = s;
  if (!r.empty()) CharUpperBuffW(r.data(), (DWORD)r.size());
  return r;
}

UnicodeString AnsiLowerCase(const UnicodeString& s) {
  UnicodeString r = s;
  if (!r.empty()) CharLowerBuffW(r.data(), (DWORD)r.size());
  return r;
}

// CompareStringW answers 1, 2 or 3, and taking away CSTR_EQUAL, which is 2, gives the usual -1, 0
// or 1. The order follows the user's language, so it can differ from CompareStr.
int AnsiCompareStr(const UnicodeString& a, const UnicodeString& b) {
  return CompareStringW(LOCALE_USER_DEFAULT, 0, a.data(), (int)a.size(), b.data(), (int)b.size()) - CSTR_EQUAL;
}

int AnsiCompareText(const UnicodeString& a, const UnicodeString& b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), (int)a.size(), b.data(), (int)b.size()) -
         CSTR_EQUAL;
}

bool AnsiSameText(const UnicodeString& a, const UnicodeString& b) { return AnsiCompareText(a, b) == 0; }

namespace {
// Built once on first use, by upper-casing all 65536 code units in one system call; later lookups
// cost one array read. The language guarantees that concurrent first calls build it once. It is
// not freed, so it also works during shutdown.
const wchar_t* UpperTable() {
  static wchar_t* table = [] {
    auto* t = new wchar_t[65536];
    for (unsigned i = 0; i < 65536; ++i) t[i] = (wchar_t)i;
    CharUpperBuffW(t, 65536);
    return t;
  }();
  return table;
}
}  // namespace

// ASCII is answered without touching the table, so plain text does not cause it to be built.
wchar_t UpCaseChar(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? (wchar_t)(c - 32) : c;
  return UpperTable()[(uint16_t)c];
}

// Like CompareText but with case folding beyond ASCII, and still ordered by character code rather
// than by language rules.
int CompareTextOrdinal(const UnicodeString& a, const UnicodeString& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    wchar_t x = UpCaseChar(a[i]), y = UpCaseChar(b[i]);
    if (x != y) return (int)x - (int)y;
  }
  return (int)a.size() - (int)b.size();
}

UnicodeString QuotedStr(const UnicodeString& s) { return AnsiQuotedStr(s, L'\''); }

// Quotes inside the text are doubled so that AnsiExtractQuotedStr can undo it: it's with a single
// quote becomes 'it''s'.
UnicodeString AnsiQuotedStr(const UnicodeString& s, wchar_t quote) {
  UnicodeString r(1, quote);
  for (wchar_t c : s) {
    r += c;
    if (c == quote) r += c;
  }
  r += quote;
  return r;
}

// On return p stands just behind the closing quote, so the caller can go on reading there. If the
// text does not start with the quote, p does not move. Without a closing quote the rest is
// returned and p stops at the terminator.
UnicodeString AnsiExtractQuotedStr(const wchar_t*& p, wchar_t quote) {
  UnicodeString r;
  if (!p || *p != quote) return r;
  ++p;
  while (*p) {
    if (*p == quote) {
      if (p[1] == quote) {
        r += quote;
        p += 2;
        continue;
      }
      ++p;
      return r;
    }
    r += *p++;
  }
  return r;
}

UnicodeString AnsiDequotedStr(const UnicodeString& s, wchar_t quote) {
  const wchar_t* p = s.c_str();
  UnicodeString r = AnsiExtractQuotedStr(p, quote);
  // An empty result alone is ambiguous: a quoted empty string moves p, text without quotes does
  // not.
  if (r.empty() && p == s.c_str()) return s;  // not quoted
  return r;
}

// ---------------------------------------------------------------------------------------
namespace {
// Because the result counts from 1, it is also the length of the part up to and including the
// delimiter, and the path functions pass it straight to substr.
int LastDelimiter(const UnicodeString& delims, const UnicodeString& s) {  // 1-based, 0 = none
  for (size_t i = s.size(); i > 0; --i)
    if (delims.find(s[i - 1]) != UnicodeString::npos) return (int)i;
  return 0;
}
}  // namespace

UnicodeString ExpandFileName(const UnicodeString& name) {
  if (name.empty()) return name;
  // With no buffer the call returns the size including the terminator; the second call returns the
  // length without it, and the resize then drops the spare character. On failure the name comes
  // back unchanged.
  DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (!n) return name;
  UnicodeString r(n, L'\0');
  wchar_t* part = nullptr;
  n = GetFullPathNameW(name.c_str(), n, r.data(), &part);
  r.resize(n);
  return r;
}

// Keeps the delimiter: "C:\a\b.txt" gives "C:\a\" and "C:b.txt" gives "C:". A forward slash is not
// treated as a delimiter.
UnicodeString ExtractFilePath(const UnicodeString& name) {
  return name.substr(0, (size_t)LastDelimiter(L"\\:", name));
}

UnicodeString ExtractFileDir(const UnicodeString& name) {
  int i = LastDelimiter(L"\\:", name);
  // Drops the trailing backslash except where it marks a root: "C:\a\b" gives "C:\a", but "C:\b"
  // keeps "C:\" because "C:" alone means the current directory of that drive.
  if (i > 1 && name[i - 1] == L'\\' && name[i - 2] != L'\\' && name[i - 2] != L':') --i;
  return name.substr(0, (size_t)i);
}

UnicodeString ExtractFileName(const UnicodeString& name) {
  return name.substr((size_t)LastDelimiter(L"\\:", name));
}

// The backslash and colon are in the set so that a dot in a directory name does not count:
// "dir.x\file" has no extension. The dot is part of the result.
UnicodeString ExtractFileExt(const UnicodeString& name) {
  int i = LastDelimiter(L".\\:", name);
  if (i > 0 && name[i - 1] == L'.') return name.substr((size_t)i - 1);
  return UnicodeString();
}

UnicodeString ChangeFileExt(const UnicodeString& name, const UnicodeString& ext) {
  int i = LastDelimiter(L".\\:", name);
  // Without an extension, i is set one past the end so that nothing is cut and ext is simply
  // appended. ext has to bring its own dot.
  if (i == 0 || name[i - 1] != L'.') i = (int)name.size() + 1;
  return name.substr(0, (size_t)i - 1) + ext;
}

UnicodeString IncludeTrailingPathDelimiter(const UnicodeString& s) {
  if (!s.empty() && s.back() == L'\\') return s;
  return s + L"\\";
}

// Removes a single backslash, also from a root, so "C:\" becomes "C:".
UnicodeString ExcludeTrailingPathDelimiter(const UnicodeString& s) {
  if (!s.empty() && s.back() == L'\\') return s.substr(0, s.size() - 1);
  return s;
}

// Any failure to read the attributes, a refused access included, counts as not existing.
bool FileExists(const UnicodeString& name) {
  DWORD a = GetFileAttributesW(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const UnicodeString& name) {
  DWORD a = GetFileAttributesW(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// ---------------------------------------------------------------------------------------
namespace {

// One word of a command line: blanks (any character up to space) separate words, double
// quotes group and are dropped; empty "" pairs before a word are skipped.
const wchar_t* NextParam(const wchar_t* p, UnicodeString& word) {
  word.clear();
  while (true) {
    while (*p && *p <= L' ') ++p;
    if (p[0] == L'"' && p[1] == L'"') p += 2;
    else break;
  }
  // Quotes may open in the middle of a word, so a"b c"d is the one word ab cd. An unclosed quote
  // runs to the end of the line. An empty word tells the callers that the line is used up.
  while (*p > L' ') {
    if (*p == L'"') {
      ++p;
      while (*p && *p != L'"') word += *p++;
      if (*p) ++p;
    } else {
      word += *p++;
    }
  }
  return p;
}

}  // namespace

// Word 0 is the program name. Each call scans again from the start, and an index past the last
// word gives empty text.
UnicodeString ParamStrOf(const wchar_t* cmdLine, int index) {
  if (!cmdLine || index < 0) return UnicodeString();
  UnicodeString w;
  const wchar_t* p = cmdLine;
  for (int i = 0; i <= index; ++i) {
    p = NextParam(p, w);
    if (w.empty()) return w;
  }
  return w;
}

int ParamCountOf(const wchar_t* cmdLine) {
  if (!cmdLine) return 0;
  UnicodeString w;
  // The first word is the program name; it is read but not counted.
  const wchar_t* p = NextParam(cmdLine, w);
  int n = 0;
  while (true) {
    p = NextParam(p, w);
    if (w.empty()) break;
    ++n;
  }
  return n;
}

int ParamCount() { return ParamCountOf(GetCommandLineW()); }

UnicodeString ParamStr(int index) {
  // The program path comes from the system, because whoever starts the process is free to write
  // something else as the first word of the command line.
  if (index == 0) {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
    return UnicodeString(buf, n);
  }
  return ParamStrOf(GetCommandLineW(), index);
}

void (*FinalizeUnitsProc)() = [] { FinalizeUnits(); };
int ExitCode = 0;
uint8_t DebugHook = IsDebuggerPresent() ? 1 : 0;
// Taken during static initialization, which for an executable runs on the main thread.
uint32_t MainThreadID = GetCurrentThreadId();

// Does not return. The pointer is cleared before the call, so a finalizer that calls Halt again
// goes straight to ExitProcess instead of starting over.
void Halt(int exitCode) {
  ExitCode = exitCode;
  if (auto fin = FinalizeUnitsProc) {
    FinalizeUnitsProc = nullptr;
    fin();
  }
  ExitProcess((UINT)exitCode);
}

UnicodeString GUIDToString(const GUID& g) {
  wchar_t text[40] = {};
  // The text is 38 characters: 32 hex digits, 4 dashes and the braces. The first two bytes of
  // Data4 form the fourth group.
  swprintf(text, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned long)g.Data1,
           g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
           g.Data4[6], g.Data4[7]);
  return text;
}

UnicodeString NewGUIDText() {
  GUID g{};
  if (FAILED(CoCreateGuid(&g))) {
    Sleep(50);
    if (FAILED(CoCreateGuid(&g))) {
      g = GUID{};
      g.Data1 = DWORD(Random(99));
    }
  }
  return GUIDToString(g);
}

namespace {
// One series for the process, as the platform has; guarded for worker threads.
std::mutex GRandomLock;
// The start value is fixed, so a run that calls neither Randomize nor RandSeed repeats the same
// series. Read and change it only while holding GRandomLock.
uint64_t GRandomState = 0x2545F4914F6CDD1DULL;

// The lock covers the whole step, since the three shifts must act on the same state.
uint32_t NextRandom() {
  std::lock_guard<std::mutex> hold(GRandomLock);
  // xorshift64*: cheap, full period, good enough for ids and picks.
  GRandomState ^= GRandomState >> 12;
  GRandomState ^= GRandomState << 25;
  GRandomState ^= GRandomState >> 27;
  // The multiplication shapes the output and is not stored in the state; the upper half is
  // returned because its bits are better mixed.
  return uint32_t((GRandomState * 0x2545F4914F6CDD1DULL) >> 32);
}
}  // namespace

// The same seed gives the same series. The seed fills the upper half, while the lower half comes
// out as a fixed nonzero value, so no seed can produce a zero state.
void RandSeed(uint32_t Seed) {
  std::lock_guard<std::mutex> hold(GRandomLock);
  // A zero state would stay zero.
  GRandomState = (uint64_t(Seed) << 32 | 0x9E3779B9u) ^ 0x2545F4914F6CDD1DULL;
}

void Randomize() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // Folds the upper half of the counter into the lower one before the cut to 32 bits; the process
  // id helps to set apart programs started at the same moment.
  RandSeed(uint32_t(now.QuadPart ^ (now.QuadPart >> 32)) ^ GetTickCount() ^ GetCurrentProcessId());
}

// Scales by multiplying and keeping the upper 32 bits, so results run from 0 to Range - 1: a draw
// of 0x80000000 with Range 10 gives 5. A Range of 0 or less returns 0 without using up a draw.
int Random(int Range) {
  if (Range <= 0) return 0;
  return int((uint64_t(NextRandom()) * uint64_t(Range)) >> 32);
}

// The divisor is 2^32, one more than the largest draw, so the result can be 0 but stays below 1.
double Random() { return NextRandom() / 4294967296.0; }
