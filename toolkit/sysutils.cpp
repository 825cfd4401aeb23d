#include "sysutils.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cwchar>

namespace {

UnicodeString LocaleText(LCID lcid, LCTYPE type, const wchar_t* def) {
  wchar_t buf[128];
  int n = GetLocaleInfoW(lcid, type, buf, 128);
  if (n <= 1) return def;
  return UnicodeString(buf, n - 1);
}

wchar_t LocaleChar(LCID lcid, LCTYPE type, wchar_t def) {
  UnicodeString s = LocaleText(lcid, type, L"");
  return s.empty() ? def : s[0];
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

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
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int dim = mdays[m - 1] + (m == 2 && leap ? 1 : 0);
  if (d > dim) return false;
  // Howard Hinnant's algorithm, shifted to the 1899-12-30 epoch.
  int yy = y - (m <= 2);
  long era = (yy >= 0 ? yy : yy - 399) / 400;
  long yoe = yy - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  days = era * 146097 + doe - 719468 + 25569;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
Exception::Exception(UnicodeString msg) : FMessage(std::move(msg)), FWhat(StringToUtf8(FMessage)) {}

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
  return fs;
}

TFormatSettings FormatSettings = LocaleFormatSettings(LOCALE_USER_DEFAULT);
const TFormatSettings InvariantFormatSettings{L'.', L',', L'/', L':', L"MM/dd/yyyy", L"HH:mm:ss", L"AM", L"PM"};

void RefreshFormatSettings() { FormatSettings = LocaleFormatSettings(LOCALE_USER_DEFAULT); }

// ---------------------------------------------------------------------------------------
UnicodeString Utf8ToString(const std::string& s) {
  if (s.empty()) return {};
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

UnicodeString AnsiToString(const std::string& s, unsigned cp) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(cp, 0, s.data(), (int)s.size(), nullptr, 0);
  UnicodeString r(n, L'\0');
  MultiByteToWideChar(cp, 0, s.data(), (int)s.size(), r.data(), n);
  return r;
}

std::string StringToAnsi(const UnicodeString& s, unsigned cp) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(cp, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
  std::string r(n, '\0');
  WideCharToMultiByte(cp, 0, s.data(), (int)s.size(), r.data(), n, nullptr, nullptr);
  return r;
}

// ---------------------------------------------------------------------------------------
UnicodeString IntToStr(int64_t v) { return std::to_wstring(v); }

UnicodeString IntToHex(uint64_t v, int digits) {
  wchar_t buf[32];
  swprintf(buf, 32, L"%0*llX", digits, (unsigned long long)v);
  return buf;
}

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
    if ((hex ? acc >> 60 : acc > UINT64_MAX / 10) || next < acc) return false;
    acc = next;
  }
  if (hex) {  // hexadecimal text may use the full bit width
    out = neg ? -(int64_t)acc : (int64_t)acc;
    return true;
  }
  if (neg ? acc > (uint64_t)INT64_MAX + 1 : acc > (uint64_t)INT64_MAX) return false;
  out = neg ? (int64_t)(0 - acc) : (int64_t)acc;
  return true;
}

bool TryStrToInt(const UnicodeString& s, int& out) {
  int64_t v;
  if (!TryStrToInt64(s, v)) return false;
  bool hex = s.find_first_of(L"$xX") != UnicodeString::npos;
  if (hex && v >= 0 && v <= 0xFFFFFFFFLL) {  // "$FFFFFFFF" is -1, as the platform reads it
    out = (int)(uint32_t)v;
    return true;
  }
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = (int)v;
  return true;
}

int StrToInt(const UnicodeString& s) {
  int v;
  if (!TryStrToInt(s, v)) throw EConvertError(L"'" + s + L"' is not a valid integer value");
  return v;
}

int StrToIntDef(const UnicodeString& s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}

// ---------------------------------------------------------------------------------------
UnicodeString FloatToStr(Extended v, const TFormatSettings& fs) {
  if (std::isnan(v)) return L"NAN";
  if (std::isinf(v)) return v > 0 ? L"INF" : L"-INF";
  char buf[64];
  // 15 significant digits, general format: fixed unless the exponent is out of range.
  snprintf(buf, sizeof buf, "%.15Lg", v);
  std::string s = buf;
  size_t e = s.find('e');
  if (e != std::string::npos) {  // platform form: mantissa "E" sign digits, no leading zeros
    std::string mant = s.substr(0, e), ex = s.substr(e + 1);
    char sign = ex[0] == '-' ? '-' : '+';
    size_t k = 1;
    while (k + 1 < ex.size() && ex[k] == '0') ++k;
    s = mant + "E" + sign + ex.substr(k);
  }
  UnicodeString r(s.begin(), s.end());
  for (auto& c : r)
    if (c == L'.') c = fs.DecimalSeparator;
  return r;
}

bool TryStrToFloat(const UnicodeString& s0, Extended& out, const TFormatSettings& fs) {
  UnicodeString s = Trim(s0);
  if (s.empty()) return false;
  std::string a;
  size_t i = 0;
  if (s[i] == L'+' || s[i] == L'-') a += (char)s[i++];
  bool digits = false, dot = false;
  for (; i < s.size() && (IsDigit(s[i]) || (s[i] == fs.DecimalSeparator && !dot)); ++i) {
    if (s[i] == fs.DecimalSeparator) { dot = true; a += '.'; }
    else { digits = true; a += (char)s[i]; }
  }
  if (!digits) return false;
  if (i < s.size() && (s[i] == L'e' || s[i] == L'E')) {
    a += 'e';
    ++i;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) a += (char)s[i++];
    bool ed = false;
    for (; i < s.size() && IsDigit(s[i]); ++i) { a += (char)s[i]; ed = true; }
    if (!ed) return false;
  }
  if (i != s.size()) return false;
  char* end = nullptr;
  Extended v = strtold(a.c_str(), &end);
  if (!end || *end) return false;
  out = v;
  return true;
}

bool TryStrToFloat(const UnicodeString& s, double& out, const TFormatSettings& fs) {
  Extended v;
  if (!TryStrToFloat(s, v, fs)) return false;
  out = (double)v;
  return true;
}

Extended StrToFloat(const UnicodeString& s, const TFormatSettings& fs) {
  Extended v;
  if (!TryStrToFloat(s, v, fs)) throw EConvertError(L"'" + s + L"' is not a valid floating point value");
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
  if (!TryEncodeDate(y, m, d, r)) throw EConvertError(L"Invalid argument to date encode");
  return r;
}

bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& out) {
  if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
  out = (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / 86400000.0;
  return true;
}

TDateTime EncodeTime(int h, int n, int s, int ms) {
  TDateTime r;
  if (!TryEncodeTime(h, n, s, ms, r)) throw EConvertError(L"Invalid argument to time encode");
  return r;
}

void DecodeDate(TDateTime v, int& y, int& m, int& d) {
  long z = (long)std::floor(v) - 25569 + 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  d = (int)(doy - (153 * mp + 2) / 5 + 1);
  m = (int)(mp < 10 ? mp + 3 : mp - 9);
  y = (int)(yoe + era * 400 + (m <= 2));
}

void DecodeTime(TDateTime v, int& h, int& n, int& s, int& ms) {
  double frac = std::fabs(v - std::floor(v));
  long long t = std::llround(frac * 86400000.0);
  if (t >= 86400000) t = 86399999;
  h = (int)(t / 3600000);
  n = (int)(t / 60000 % 60);
  s = (int)(t / 1000 % 60);
  ms = (int)(t % 1000);
}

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
  bool ampm = pic.find(L't') != UnicodeString::npos;
  UnicodeString r;
  for (size_t i = 0; i < pic.size();) {
    wchar_t c = pic[i];
    size_t j = i;
    while (j < pic.size() && pic[j] == c) ++j;
    size_t cnt = j - i;
    auto num = [&](int value, size_t width) {
      wchar_t b[16];
      swprintf(b, 16, L"%0*d", (int)width, value);
      r += b;
    };
    switch (c) {
      case L'd': num(d, cnt >= 2 ? 2 : 1); break;
      case L'M': num(mo, cnt >= 2 ? 2 : 1); break;
      case L'y': if (cnt <= 2) num(y % 100, 2); else num(y, 4); break;
      case L'h': num(ampm ? (h % 12 == 0 ? 12 : h % 12) : h, cnt >= 2 ? 2 : 1); break;
      case L'H': num(h, cnt >= 2 ? 2 : 1); break;
      case L'm': num(mi, cnt >= 2 ? 2 : 1); break;
      case L's': num(s, cnt >= 2 ? 2 : 1); break;
      case L't': r += h < 12 ? fs.TimeAMString : fs.TimePMString; break;
      case L'/': r.append(cnt, fs.DateSeparator); break;
      case L':': r.append(cnt, fs.TimeSeparator); break;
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
  if (h || n || s) r += L" " + FormatPicture(fs.LongTimeFormat, v, fs);
  return r;
}

bool TryStrToDateTime(const UnicodeString& text, TDateTime& out, const TFormatSettings& fs) {
  // Date fields come in the order of the short date picture; the time part follows.
  UnicodeString s = Trim(text);
  if (s.empty()) return false;
  wchar_t order[3];
  int k = 0;
  for (wchar_t c : fs.ShortDateFormat) {
    wchar_t l = c == L'M' ? L'm' : (wchar_t)towlower(c);
    if ((l == L'd' || l == L'm' || l == L'y') && (k == 0 || order[k - 1] != l) && k < 3) order[k++] = l;
  }
  if (k != 3) { order[0] = L'm'; order[1] = L'd'; order[2] = L'y'; }
  size_t i = 0;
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
      if (i >= s.size() || (s[i] != fs.DateSeparator && s[i] != L'/' && s[i] != L'-' && s[i] != L'.')) return false;
      ++i;
    }
  }
  int y = 0, m = 0, d = 0;
  for (int f = 0; f < 3; ++f) {
    if (order[f] == L'y') { y = vals[f]; if (digs[f] <= 2) y += y < 50 ? 2000 : 1900; }
    else if (order[f] == L'm') m = vals[f];
    else d = vals[f];
  }
  TDateTime date;
  if (!TryEncodeDate(y, m, d, date)) return false;
  while (i < s.size() && s[i] == L' ') ++i;
  int h = 0, n = 0, sec = 0, dg;
  if (i < s.size()) {
    if (!readNum(h, dg)) return false;
    if (i < s.size() && s[i] == fs.TimeSeparator) { ++i; if (!readNum(n, dg)) return false; }
    if (i < s.size() && s[i] == fs.TimeSeparator) { ++i; if (!readNum(sec, dg)) return false; }
    while (i < s.size() && s[i] == L' ') ++i;
    if (i < s.size()) {
      UnicodeString rest = s.substr(i);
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
  if (!TryStrToDateTime(s, v, fs)) throw EConvertError(L"'" + s + L"' is not a valid date and time");
  return v;
}

// ---------------------------------------------------------------------------------------
UnicodeString Trim(const UnicodeString& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= L' ') ++b;
  while (e > b && s[e - 1] <= L' ') --e;
  return s.substr(b, e - b);
}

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

bool SameText(const UnicodeString& a, const UnicodeString& b) { return UpperCase(a) == UpperCase(b); }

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
  if (buf) LocalFree(buf);
  return r;
}

void RaiseLastOSError() {
  DWORD code = GetLastError();
  if (code != 0)
    throw EOSError(L"System Error.  Code: " + IntToStr(code) + L".\r\n" + SysErrorMessage(code), code);
  throw EOSError(L"A call to an OS function failed", 0);
}
