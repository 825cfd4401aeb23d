// Run-time basics in the platform's names: string types, exceptions, conversions and
// locale settings. Every conversion takes an optional TFormatSettings; invariant output
// passes InvariantFormatSettings and never touches the global FormatSettings.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

using UnicodeString = std::wstring;
using WideString = std::wstring;
using AnsiString = std::string;
using RawByteString = std::string;
using UTF8String = std::string;
using TDateTime = double;
using Extended = long double;

// Base of every exception the program raises; thrown by value.
class Exception : public std::exception {
public:
  Exception() = default;
  explicit Exception(UnicodeString msg);
  virtual ~Exception() = default;

  const UnicodeString& Message() const { return FMessage; }
  void SetMessage(const UnicodeString& msg);
  // Narrow form of the message, for std::exception consumers (UTF-8).
  const char* what() const noexcept override { return FWhat.c_str(); }

private:
  UnicodeString FMessage;
  std::string FWhat;
};

#define RW_EXCEPTION(Name, Base)        \
  class Name : public Base {            \
  public:                               \
    using Base::Base;                   \
  }

RW_EXCEPTION(EAbort, Exception);
RW_EXCEPTION(EConvertError, Exception);
RW_EXCEPTION(EAssertionFailed, Exception);
RW_EXCEPTION(EInvalidOperation, Exception);
RW_EXCEPTION(EOutOfResources, Exception);

// Input-output failure with the system or run-time error code.
class EInOutError : public Exception {
public:
  EInOutError(UnicodeString msg, int code) : Exception(std::move(msg)), ErrorCode(code) {}
  int ErrorCode = 0;
};

// Failure of an operating-system call, with its last-error code.
class EOSError : public Exception {
public:
  EOSError(UnicodeString msg, uint32_t code) : Exception(std::move(msg)), ErrorCode(code) {}
  uint32_t ErrorCode = 0;
};

struct TFormatSettings {
  wchar_t DecimalSeparator = L'.';
  wchar_t ThousandSeparator = L',';
  wchar_t DateSeparator = L'/';
  wchar_t TimeSeparator = L':';
  UnicodeString ShortDateFormat = L"M/d/yyyy";
  UnicodeString LongTimeFormat = L"h:mm:ss";
  UnicodeString TimeAMString = L"AM";
  UnicodeString TimePMString = L"PM";
};

// The user's locale, read once at start-up; RefreshFormatSettings re-reads it.
extern TFormatSettings FormatSettings;
extern const TFormatSettings InvariantFormatSettings;
void RefreshFormatSettings();
TFormatSettings LocaleFormatSettings(uint32_t lcid);

// Text conversion at the edges.
UnicodeString Utf8ToString(const std::string& s);
std::string StringToUtf8(const UnicodeString& s);
UnicodeString AnsiToString(const std::string& s, unsigned codePage = 0 /* CP_ACP */);
std::string StringToAnsi(const UnicodeString& s, unsigned codePage = 0 /* CP_ACP */);

// Integers follow the platform's rules: optional sign, decimal or "$"/"0x" hexadecimal,
// no blanks, 32-bit overflow fails.
UnicodeString IntToStr(int64_t v);
UnicodeString IntToHex(uint64_t v, int digits);
bool TryStrToInt(const UnicodeString& s, int& out);
bool TryStrToInt64(const UnicodeString& s, int64_t& out);
int StrToInt(const UnicodeString& s);  // EConvertError on failure
int StrToIntDef(const UnicodeString& s, int def);

// Floats: general format, 15 significant digits, the settings' decimal separator.
UnicodeString FloatToStr(Extended v, const TFormatSettings& fs = FormatSettings);
bool TryStrToFloat(const UnicodeString& s, Extended& out, const TFormatSettings& fs = FormatSettings);
bool TryStrToFloat(const UnicodeString& s, double& out, const TFormatSettings& fs = FormatSettings);
Extended StrToFloat(const UnicodeString& s, const TFormatSettings& fs = FormatSettings);

// Date-times: the default text is the short date, then the long time when not midnight.
UnicodeString DateTimeToStr(TDateTime v, const TFormatSettings& fs = FormatSettings);
bool TryStrToDateTime(const UnicodeString& s, TDateTime& out, const TFormatSettings& fs = FormatSettings);
TDateTime StrToDateTime(const UnicodeString& s, const TFormatSettings& fs = FormatSettings);
TDateTime EncodeDate(int y, int m, int d);
TDateTime EncodeTime(int h, int n, int s, int ms);
bool TryEncodeDate(int y, int m, int d, TDateTime& out);
bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& out);
void DecodeDate(TDateTime v, int& y, int& m, int& d);
void DecodeTime(TDateTime v, int& h, int& n, int& s, int& ms);
TDateTime Now();

// Strings.
UnicodeString Trim(const UnicodeString& s);
UnicodeString UpperCase(const UnicodeString& s);  // ASCII only
UnicodeString LowerCase(const UnicodeString& s);  // ASCII only
bool SameText(const UnicodeString& a, const UnicodeString& b);  // ASCII case-insensitive

// The system's text for an error code.
UnicodeString SysErrorMessage(uint32_t code);
[[noreturn]] void RaiseLastOSError();
