// Run-time basics in the platform's names: string types, exceptions, conversions and
// locale settings. Every conversion takes an optional TFormatSettings; invariant output
// passes InvariantFormatSettings and never touches the global FormatSettings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

using UnicodeString = std::wstring;
using WideString = std::wstring;
using AnsiString = std::string;
using RawByteString = std::string;
using UTF8String = std::string;
using TDateTime = double;
using Extended = long double;

class TObject;
struct TVarRec;
struct _GUID;

// Base of every exception the program raises; thrown by value.
class Exception : public std::exception {
public:
  Exception() = default;
  explicit Exception(UnicodeString msg);
  // The platform's CreateFmt: the message is Format(fmt, args).
  Exception(const UnicodeString& fmt, std::initializer_list<TVarRec> args);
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
RW_EXCEPTION(EOutOfMemory, Exception);
RW_EXCEPTION(EInvalidPointer, Exception);
RW_EXCEPTION(EInvalidCast, Exception);
RW_EXCEPTION(EIntError, Exception);
RW_EXCEPTION(ERangeError, EIntError);
RW_EXCEPTION(EMathError, Exception);
RW_EXCEPTION(EInvalidOp, EMathError);
RW_EXCEPTION(EZeroDivide, EMathError);
RW_EXCEPTION(EOverflow, EMathError);
RW_EXCEPTION(EExternal, Exception);
RW_EXCEPTION(EAccessViolation, EExternal);
RW_EXCEPTION(ENotSupportedException, Exception);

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
  // Money (%m) and lists.
  UnicodeString CurrencyString = L"$";
  uint8_t CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  uint8_t NegCurrFormat = 0;   // 0..15, the system's negative currency patterns
  uint8_t CurrencyDecimals = 2;
  wchar_t ListSeparator = L',';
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

// ---------------------------------------------------------------------------------------
// Arguments of Format: one typed value each, made implicitly from the C++ argument. A
// string argument refers to the caller's object, which lives until the end of the full
// expression that calls Format.
struct TVarRec {
  enum TKind : uint8_t {
    vtInteger, vtBoolean, vtChar, vtExtended, vtPChar, vtPointer, vtWideChar, vtPWideChar,
    vtAnsiString, vtUnicodeString, vtInt64, vtObject
  };
  TKind VType = vtPointer;
  union {
    int32_t VInteger;
    bool VBoolean;
    char VChar;
    wchar_t VWideChar;
    Extended VExtended;
    const char* VPChar;
    const wchar_t* VPWideChar;
    const void* VPointer;
    const std::string* VAnsiString;
    const UnicodeString* VUnicodeString;
    int64_t VInt64;
    TObject* VObject;
  };

  TVarRec(int v) : VType(vtInteger), VInteger(v) {}
  TVarRec(long v) : VType(vtInteger), VInteger((int32_t)v) {}
  TVarRec(unsigned v) : VType(vtInt64), VInt64(v) {}
  TVarRec(unsigned long v) : VType(vtInt64), VInt64(v) {}
  TVarRec(long long v) : VType(vtInt64), VInt64(v) {}
  TVarRec(unsigned long long v) : VType(vtInt64), VInt64((int64_t)v) {}
  TVarRec(bool v) : VType(vtBoolean), VBoolean(v) {}
  TVarRec(char v) : VType(vtChar), VChar(v) {}
  TVarRec(wchar_t v) : VType(vtWideChar), VWideChar(v) {}
  TVarRec(float v) : VType(vtExtended), VExtended(v) {}
  TVarRec(double v) : VType(vtExtended), VExtended(v) {}
  TVarRec(long double v) : VType(vtExtended), VExtended(v) {}
  TVarRec(const char* v) : VType(vtPChar), VPChar(v) {}
  TVarRec(const wchar_t* v) : VType(vtPWideChar), VPWideChar(v) {}
  TVarRec(const std::string& v) : VType(vtAnsiString), VAnsiString(&v) {}
  TVarRec(const UnicodeString& v) : VType(vtUnicodeString), VUnicodeString(&v) {}
  TVarRec(std::nullptr_t) : VType(vtPointer), VPointer(nullptr) {}
  // Objects format as pointers; any other pointer is a plain pointer.
  template <class T, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char> &&
                                          !std::is_same_v<std::remove_cv_t<T>, wchar_t>,
                                      int> = 0>
  TVarRec(T* v) {
    if constexpr (std::is_base_of_v<TObject, T>) {
      VType = vtObject;
      VObject = const_cast<std::remove_cv_t<T>*>(v);
    } else {
      VType = vtPointer;
      VPointer = v;
    }
  }
  // Unscoped enumerations format as their integer value.
  template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
  TVarRec(E v) : VType(vtInteger), VInteger((int32_t)v) {}
};

// The platform's Format: "%" [index ":"] ["-"] [width] ["." precision] type, with index,
// width and precision also given as "*" (taken from the arguments), "%%" for a percent
// sign, and the types d u x (integers; x upper case; u of a negative 32-bit value is its
// unsigned form), e f g n m (floats, the settings' separators), p (pointer, 8 hex digits)
// and s (strings and characters). A specifier that is unknown, incomplete or does not
// match its argument raises EConvertError "Format '%s' invalid or incompatible with
// argument"; a missing argument raises "No argument for format '%s'". Arguments are never
// read past their count.
UnicodeString Format(const UnicodeString& fmt, std::initializer_list<TVarRec> args,
                     const TFormatSettings& fs = FormatSettings);
UnicodeString Format(const UnicodeString& fmt, const TVarRec* args, size_t count,
                     const TFormatSettings& fs = FormatSettings);
UnicodeString Format(const UnicodeString& fmt, const std::vector<TVarRec>& args,
                     const TFormatSettings& fs = FormatSettings);
UnicodeString WideFormat(const UnicodeString& fmt, std::initializer_list<TVarRec> args,
                         const TFormatSettings& fs = FormatSettings);

// Float text in the platform's formats (FloatToStrF). Precision is significant digits
// (at most 18); Digits is the exponent's minimum digits (general, exponent) or the
// decimals (fixed, number, currency). Decimal digits round half away from zero, after the
// value was first taken to 18 significant digits, as the platform does.
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
UnicodeString FloatToStrF(Extended v, TFloatFormat format, int precision, int digits,
                          const TFormatSettings& fs = FormatSettings);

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

// Rounding: Round is half-even ("banker's") on the x87 extended value; Trunc cuts towards
// zero. Both answer 64-bit values. Floor and Ceil as the Math unit has them.
int64_t Round(Extended v);
int64_t Trunc(Extended v);
Extended Frac(Extended v);
Extended Int(Extended v);
int Floor(Extended v);
int Ceil(Extended v);
// Sets the x87 precision control to 64-bit mantissa (the main thread starts so, threads made
// by CreateThread start at 53 bits); call first thing on every thread that computes with
// Extended.
void SetExtendedPrecision();
// The current x87 control word (for tests).
uint16_t Get8087CW();

// More conversions.
int64_t StrToInt64(const UnicodeString& s);  // EConvertError on failure
int64_t StrToInt64Def(const UnicodeString& s, int64_t def);
Extended StrToFloatDef(const UnicodeString& s, Extended def, const TFormatSettings& fs = FormatSettings);
// "True"/"False" ignoring case, or an integer (0 = false).
bool TryStrToBool(const UnicodeString& s, bool& out);
bool StrToBool(const UnicodeString& s);  // EConvertError "'%s' is not a valid boolean value"
UnicodeString BoolToStr(bool b, bool useBoolStrs = false);  // "-1"/"0", or "True"/"False"

// Strings, 1-based as the platform counts: Pos answers 0 when absent; Copy, Delete and
// Insert clamp out-of-range indexes and counts the platform's way.
int Pos(const UnicodeString& sub, const UnicodeString& s, int offset = 1);
UnicodeString Copy(const UnicodeString& s, int index, int count);
void Delete(UnicodeString& s, int index, int count);
void Insert(const UnicodeString& sub, UnicodeString& s, int index);
int Pos(const std::string& sub, const std::string& s, int offset = 1);
std::string Copy(const std::string& s, int index, int count);
void Delete(std::string& s, int index, int count);
void Insert(const std::string& sub, std::string& s, int index);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;  // rfReplaceAll | rfIgnoreCase
UnicodeString StringReplace(const UnicodeString& s, const UnicodeString& oldPattern,
                            const UnicodeString& newPattern, TReplaceFlags flags);
UnicodeString StringOfChar(wchar_t c, int count);

// Strings.
UnicodeString Trim(const UnicodeString& s);
UnicodeString UpperCase(const UnicodeString& s);  // ASCII only
UnicodeString LowerCase(const UnicodeString& s);  // ASCII only
bool SameText(const UnicodeString& a, const UnicodeString& b);  // ASCII case-insensitive
UnicodeString TrimLeft(const UnicodeString& s);
UnicodeString TrimRight(const UnicodeString& s);
// Ordinal comparisons: <0, 0, >0. CompareText folds ASCII letters only.
int CompareStr(const UnicodeString& a, const UnicodeString& b);
int CompareText(const UnicodeString& a, const UnicodeString& b);
bool SameStr(const UnicodeString& a, const UnicodeString& b);
// Full Unicode case mapping and the user locale's collation.
UnicodeString AnsiUpperCase(const UnicodeString& s);
UnicodeString AnsiLowerCase(const UnicodeString& s);
int AnsiCompareStr(const UnicodeString& a, const UnicodeString& b);
int AnsiCompareText(const UnicodeString& a, const UnicodeString& b);
bool AnsiSameText(const UnicodeString& a, const UnicodeString& b);
// The simple upper-case form of one UTF-16 unit (locale-independent).
wchar_t UpCaseChar(wchar_t c);
// Ordinal comparison after folding each unit with UpCaseChar.
int CompareTextOrdinal(const UnicodeString& a, const UnicodeString& b);
// Quoting: QuotedStr("it's") = "'it''s'"; AnsiExtractQuotedStr reads a quoted run starting
// at p (which must point at the quote), undoubles inner quotes and moves p past the closing
// quote (or to the end when it is missing).
UnicodeString QuotedStr(const UnicodeString& s);
UnicodeString AnsiQuotedStr(const UnicodeString& s, wchar_t quote);
UnicodeString AnsiExtractQuotedStr(const wchar_t*& p, wchar_t quote);
UnicodeString AnsiDequotedStr(const UnicodeString& s, wchar_t quote);

// File names (backslash and drive colon as the delimiters).
UnicodeString ExpandFileName(const UnicodeString& name);
UnicodeString ExtractFilePath(const UnicodeString& name);  // with the trailing "\"
UnicodeString ExtractFileDir(const UnicodeString& name);   // without it
UnicodeString ExtractFileName(const UnicodeString& name);
UnicodeString ExtractFileExt(const UnicodeString& name);   // with the dot
UnicodeString ChangeFileExt(const UnicodeString& name, const UnicodeString& ext);
UnicodeString IncludeTrailingPathDelimiter(const UnicodeString& s);
UnicodeString ExcludeTrailingPathDelimiter(const UnicodeString& s);
bool FileExists(const UnicodeString& name);
bool DirectoryExists(const UnicodeString& name);

// The process: ParamStr(0) is the program's path; parameters are split at blanks, double
// quotes group and are removed. Halt runs the unit finalisations (FinalizeUnitsProc, by
// default the unit table's FinalizeUnits) once, then ends the process with the code.
int ParamCount();
UnicodeString ParamStr(int index);
// The same scan over any command-line text (for tests); index 0 is the first word.
UnicodeString ParamStrOf(const wchar_t* cmdLine, int index);
int ParamCountOf(const wchar_t* cmdLine);
extern void (*FinalizeUnitsProc)();
extern int ExitCode;
[[noreturn]] void Halt(int exitCode = 0);
// Non-zero when a debugger was attached at start-up.
extern uint8_t DebugHook;
// Thread of the program's start-up (the GUI thread).
extern uint32_t MainThreadID;

// The system's text for an error code.
UnicodeString SysErrorMessage(uint32_t code);
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(uint32_t code);
// Raises the last OS error when ok is false.
void Win32Check(bool ok);
void OSCheck(bool ok);

// GUIDs in their registry text form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
UnicodeString GUIDToString(const _GUID& g);
// A fresh GUID's text. CoCreateGuid is tried twice, 50 ms apart; when both fail the GUID
// stays zero but for its first field, Random(99), so a file named after it is still valid.
UnicodeString NewGUIDText();

// The process's one pseudo-random series (every thread shares it under a lock). Randomize
// seeds it from the clock; RandSeed seeds it with a fixed value (tests). Random(N) answers
// 0..N-1 (0 when N <= 0), Random() a value in [0, 1).
void Randomize();
void RandSeed(uint32_t Seed);
int Random(int Range);
double Random();
