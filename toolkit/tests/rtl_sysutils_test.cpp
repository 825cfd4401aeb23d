/*
 * Checks text formatting, number conversion, rounding, one-based string helpers, file names,
 * command lines, process exit and identifiers against literal results. Most tests run a table of
 * inputs and wanted values through a single function, and failing conversions are compared by
 * their full message text. The two Halt tests belong together: the parent sets an environment
 * variable, starts this same program again for the child test alone, then judges the exit code and
 * a marker file. The string and random tests are order-bound, since later steps work on the text
 * or the seed left by earlier ones.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "rw_test.h"
#include "consts.h"
#include "sysutils.h"
#include "system.h"

namespace {
// Sets the two separators on otherwise default settings, so a comma form is available that does
// not depend on a system locale.
TFormatSettings CommaSettings() {
  TFormatSettings fs;
  fs.DecimalSeparator = L',';
  fs.ThousandSeparator = L'.';
  return fs;
}
}  // namespace

// Every row calls Format while the table is being built, so an exception from one row ends the
// test before any row is compared.
TEST(Format, PlatformRules) {
  UnicodeString abc = L"abc";
  std::string narrow = "nar";
  // Lies outside the 32-bit range, so the %d row fails if the argument is narrowed on its way in.
  int64_t big = -9000000000LL;
  struct {
    UnicodeString got, want;
  } cases[] = {
      {Format(L"%d", {5}), L"5"},
      {Format(L"[%5d]", {5}), L"[    5]"},
      {Format(L"[%-5d]", {5}), L"[5    ]"},
      {Format(L"%.3d", {7}), L"007"},
      {Format(L"[%5.3d]", {-7}), L"[ -007]"},
      {Format(L"%d", {big}), L"-9000000000"},
      {Format(L"%u", {-1}), L"4294967295"},  // 32-bit unsigned form
      {Format(L"%.2u:%.2u:%.2u", {(int64_t)1, (int64_t)2, (int64_t)30}), L"01:02:30"},
      {Format(L"%x", {255}), L"FF"},  // upper case
      {Format(L"%x", {-1}), L"FFFFFFFF"},
      {Format(L"%.4x", {10}), L"000A"},
      {Format(L"%s|%s|%s|%s", {abc, L"w", narrow, L'c'}), L"abc|w|nar|c"},
      {Format(L"%.2s", {abc}), L"ab"},
      {Format(L"[%5s][%-5s]", {abc, abc}), L"[  abc][abc  ]"},
      {Format(L"%1:s %0:s", {L"a", L"b"}), L"b a"},
      {Format(L"%1:s %s", {L"a", L"b", L"c"}), L"b c"},  // an index moves the next argument on
      {Format(L"[%*d]", {4, 7}), L"[   7]"},
      {Format(L"[%-*.*d]", {5, 3, 7}), L"[007  ]"},
      {Format(L"%.*f", {1, 2.25}), L"2.3"},
      {Format(L"100%%", {}), L"100%"},
      {Format(L"%f", {1.5}), L"1.50"},
      {Format(L"%.0f", {2.5}), L"3"},     // decimal rounding: half away from zero
      {Format(L"%.2f", {0.125}), L"0.13"},
      {Format(L"%.1f", {-0.04}), L"0.0"},  // no negative zero
      {Format(L"%.2f", {-1.005L}), L"-1.01"},
      {Format(L"%e", {1234.5}), L"1.23450000000000E+003"},
      {Format(L"%.3e", {-0.0012345}), L"-1.23E-003"},
      {Format(L"%g", {0.1}), L"0.1"},
      {Format(L"%g", {123456.0}), L"123456"},
      {Format(L"%n", {1234567.891}), L"1,234,567.89"},
      {Format(L"%.0n", {999.5}), L"1,000"},
      {Format(L"%p", {(void*)0x1234}), L"00001234"},
      {Format(L"%d%%", {50}), L"50%"},
      {Format(L"no args", {}), L"no args"},
      {Format(L"%s", {(const wchar_t*)nullptr}), L""},
      {Format(L"%d", {(short)-3}), L"-3"},
      {Format(L"%d", {(uint8_t)200}), L"200"},
      {Format(L"%d", {(unsigned)4000000000u}), L"4000000000"},
  };
  for (auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Each format must raise, and the message must tell the two causes apart. In "%d %d" with the
// single argument 1, the first specifier is served and the second finds the list used up, which is
// the "No argument" case. In "%*d" with a string first, the star takes the string as its width,
// which is the "invalid" case.
TEST(Format, BadSpecifiersRaiseAndNeverReadPastTheArguments) {
  UnicodeString s = L"x";
  struct {
    // All of these are short enough to be quoted whole in the message, so the wanted text can be
    // built from the format itself.
    const wchar_t* fmt;
    std::vector<TVarRec> args;
    bool missing;  // "No argument" rather than "invalid"
  } cases[] = {
      {L"%", {}, false},
      {L"abc %5", {5}, false},
      {L"%z", {5}, false},
      {L"%d", {s}, false},
      {L"%s", {5}, false},
      {L"%f", {5}, false},           // an integer is no float
      {L"%d", {2.0}, false},         // nor a float an integer
      {L"%d", {true}, false},
      {L"%p", {5}, false},
      {L"%*d", {s, 5}, false},
      {L"%d", {}, true},
      {L"%d %d", {1}, true},
      {L"%2:d", {1, 2}, true},
      {L"%.*f", {}, true},
      {L"%s %s %s", {s, s}, true},
  };
  for (auto& c : cases) {
    UnicodeString want = c.missing ? L"No argument for format '" : L"Format '";
    want += c.fmt;
    want += c.missing ? L"'" : L"' invalid or incompatible with argument";
    ExpectRaises<EConvertError>([&] { Format(c.fmt, c.args); }, want);
  }
  // The message quotes at most 31 characters of a long format.
  UnicodeString longFmt = UnicodeString(40, L'a') + L"%q";
  // The format has 42 characters and the bad %q stands at the end, so the quoted part holds only
  // the leading letters and not the specifier that failed.
  ExpectRaises<EConvertError>([&] { Format(longFmt, {}); },
                              L"Format '" + UnicodeString(31, L'a') + L"' invalid or incompatible with argument");
  // Huge widths from outside texts are cut, not allocated.
  EXPECT_EQ(Format(L"%999999999d", {1}).size(), 65535u);
  // CreateFmt-style exceptions.
  ExpectRaises<EConvertError>([] { throw EConvertError(SInvalidInteger, {UnicodeString(L"x1")}); },
                              L"'x1' is not a valid integer value");
}

TEST(Format, SettingsSeparatorsAndTheInvariantForm) {
  TFormatSettings de = LocaleFormatSettings(0x0407);
  EXPECT_EQ(de.DecimalSeparator, L',');
  EXPECT_EQ(de.ThousandSeparator, L'.');
  EXPECT_EQ(Format(L"%n", {1234567.891}, de), L"1.234.567,89");
  EXPECT_EQ(Format(L"%.1f", {2.25}, de), L"2,3");
  // Position 1 means that exactly one character stands before the amount. The text after the
  // amount is left open, so the check does not depend on the currency symbol.
  EXPECT_EQ(Format(L"%m", {-1234.5}, de).find(L"1.234,50"), 1u) << StringToUtf8(Format(L"%m", {-1234.5}, de));
  EXPECT_EQ(Format(L"%.1f", {2.25}, InvariantFormatSettings), L"2.3");
  // A copy, so the changes to the currency fields below stay out of the shared invariant settings.
  TFormatSettings us = InvariantFormatSettings;
  us.CurrencyString = L"$";
  // With this layout the minus sign stands before the symbol, so -3.0 becomes "-$3.00".
  us.NegCurrFormat = 1;
  EXPECT_EQ(Format(L"%m|%m", {12.5, -3.0}, us), L"$12.50|-$3.00");
}

// Text written with given settings must be read back with the same settings. The comma settings
// built by hand and the ones read from a locale go through the same loop.
TEST(Conversions, FloatTextRoundTripsUnderEachLocale) {
  TFormatSettings settings[] = {InvariantFormatSettings, CommaSettings(), LocaleFormatSettings(0x0407),
                                LocaleFormatSettings(0x0409)};
  Extended values[] = {0, 1.5L, -2.25L, 0.1L, 123456789.125L, 1e-5L, 3.14159265358979L, 1e20L, -7e-12L};
  for (auto& fs : settings) {
    for (Extended v : values) {
      UnicodeString t = FloatToStr(v, fs);
      Extended back = StrToFloat(t, fs);
      // The tolerance is relative, because the text carries about 15 digits: for 123456789.125 it
      // allows roughly 0.0000012. For 0 it is zero, so that value must come back exactly.
      EXPECT_NEAR((double)back, (double)v, std::fabs((double)v) * 1e-14) << StringToUtf8(t);
      // The point is the thousand separator in the comma settings, so its absence shows both that
      // the decimal separator was replaced and that the digits are not grouped.
      if (fs.DecimalSeparator == L',') {
        EXPECT_EQ(t.find(L'.'), UnicodeString::npos) << StringToUtf8(t);
      }
    }
  }
  // The other separator is not accepted.
  Extended v;
  // The Try form reports bad text through its result, while StrToFloat raises for the mirrored
  // case on the next line.
  EXPECT_FALSE(TryStrToFloat(L"1,5", v, InvariantFormatSettings));
  EXPECT_THROW(StrToFloat(L"1.5", CommaSettings()), EConvertError);
  ExpectRaises<EConvertError>([] { StrToFloat(L"abc"); }, L"'abc' is not a valid floating point value");
}

// The general form keeps 15 significant digits and drops trailing zeros. Plain notation reaches
// down to 0.0001 and up to 15 integer digits; 0.00001 and 1e15 lie just beyond and turn to an
// exponent. 2/3 shows that the last kept digit is rounded, not cut.
TEST(Conversions, FloatToStrGeneralForm) {
  struct {
    Extended v;
    const wchar_t* want;
  } cases[] = {
      {0, L"0"},          {1.5L, L"1.5"},        {100, L"100"},           {0.0001L, L"0.0001"},
      {0.00001L, L"1E-5"}, {1e15L, L"1E15"},     {123456789012345.0L, L"123456789012345"},
      {1.0L / 3, L"0.333333333333333"}, {-2.5e-10L, L"-2.5E-10"}, {2.0L / 3, L"0.666666666666667"},
  };
  for (auto& c : cases) EXPECT_EQ(FloatToStr(c.v, InvariantFormatSettings), c.want);
  EXPECT_EQ(FloatToStr(NAN), L"NAN");
  EXPECT_EQ(FloatToStr(-INFINITY), L"-INF");
  // Six significant digits are just enough for 1234.57, four before the separator and two after.
  // With three digits in the next call the integer part alone does not fit, so the fixed form is
  // given up.
  EXPECT_EQ(FloatToStrF(1234.5678L, ffFixed, 6, 2, InvariantFormatSettings), L"1234.57");
  EXPECT_EQ(FloatToStrF(1234.5678L, ffFixed, 3, 2, InvariantFormatSettings), L"1.23E3");  // too wide: general
  // Here 4 is the number of mantissa digits, giving 5.000, and 2 is the number of exponent digits,
  // giving -01.
  EXPECT_EQ(FloatToStrF(0.5L, ffExponent, 4, 2, InvariantFormatSettings), L"5.000E-01");
}

TEST(Conversions, IntegersBooleansAndTheirErrors) {
  // The value needs more than 32 bits, so a conversion through int would fail here.
  EXPECT_EQ(StrToInt64(L"-9000000000"), -9000000000LL);
  EXPECT_EQ(StrToInt64Def(L"x", 7), 7);
  EXPECT_EQ(IntToHex(0xBEEF, 8), L"0000BEEF");
  ExpectRaises<EConvertError>([] { StrToInt(L"12x"); }, L"'12x' is not a valid integer value");
  EXPECT_TRUE(StrToBool(L"true"));
  EXPECT_FALSE(StrToBool(L"0"));
  // BoolToStr writes true as "-1", so StrToBool has to accept that text for the pair to
  // round-trip.
  EXPECT_TRUE(StrToBool(L"-1"));
  EXPECT_THROW(StrToBool(L"yes"), EConvertError);
  EXPECT_EQ(BoolToStr(true), L"-1");
  // The second argument switches from the numeric text to the word.
  EXPECT_EQ(BoolToStr(false, true), L"False");
}

// Round sends ties to the even neighbour, so 1.5 and 2.5 both give 2 while 3.5 gives 4. Trunc cuts
// toward zero, so -7.9 gives -7 where Round gives -8. Format rounds 2.5 to 3, so the two must not
// be swapped for each other.
TEST(Rounding, HalfEvenOnExtendedAndTruncation) {
  struct {
    Extended v;
    int64_t round, trunc;
  } cases[] = {
      {0.5L, 0, 0},   {1.5L, 2, 1},   {2.5L, 2, 2},     {3.5L, 4, 3},           {-0.5L, 0, 0},
      {-1.5L, -2, -1}, {-2.5L, -2, -2}, {2.4999999L, 2, 2}, {1e12L + 0.5L, 1000000000000LL, 1000000000000LL},
      {-7.9L, -8, -7},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Round(c.v), c.round) << (double)c.v;
    EXPECT_EQ(Trunc(c.v), c.trunc) << (double)c.v;
  }
  // A tie that only exists at 64-bit precision: 2^53 + 0.5 is exact in Extended.
  volatile Extended tie = 9007199254740992.0L + 0.5L;
  EXPECT_EQ(Round(tie), 9007199254740992LL);
  EXPECT_EQ(Get8087CW() & 0x0300, 0x0300);  // the main thread computes at 64 bits
  // Floor goes down and not toward zero, which sets it apart from Trunc for negative values.
  EXPECT_EQ(Floor(-1.5L), -2);
  EXPECT_EQ(Ceil(1.2L), 2);
  // Frac keeps the sign of its argument, so the whole part -2 and the fraction -0.75 add up to the
  // value again.
  EXPECT_NEAR((double)Frac(-2.75L), -0.75, 1e-15);
}

// Positions count from 1, which leaves 0 free to mean "not found". Pos also answers 0 for an empty
// pattern and for a start outside the text, so callers cannot tell these cases apart by the
// result.
TEST(Strings, OneBasedHelpersClampAsThePlatform) {
  UnicodeString s = L"hello world";
  EXPECT_EQ(Pos(L"o", s), 5);
  EXPECT_EQ(Pos(L"o", s, 6), 8);
  EXPECT_EQ(Pos(L"z", s), 0);
  EXPECT_EQ(Pos(L"", s), 0);
  EXPECT_EQ(Pos(L"o", s, 0), 0);
  EXPECT_EQ(Pos(L"o", s, 99), 0);
  EXPECT_EQ(Copy(s, 1, 5), L"hello");
  EXPECT_EQ(Copy(s, 0, 2), L"he");  // index below 1 counts as 1
  EXPECT_EQ(Copy(s, 7, 100), L"world");
  // The text has 11 characters, so 12 is the first index past its end and yields an empty string,
  // not an error.
  EXPECT_EQ(Copy(s, 12, 1), L"");
  EXPECT_EQ(Copy(s, 3, -1), L"");
  // One string is edited step by step from here on, so each expectation depends on all the edits
  // before it.
  UnicodeString d = s;
  Delete(d, 6, 6);
  EXPECT_EQ(d, L"hello");
  // Delete ignores an index of 0, whereas Copy above treats it as 1.
  Delete(d, 0, 3);  // out of range: unchanged
  Delete(d, 9, 1);
  EXPECT_EQ(d, L"hello");
  // The start is valid, so only the count is cut: everything from the fourth character on goes.
  Delete(d, 4, 99);
  EXPECT_EQ(d, L"hel");
  Insert(L"XY", d, 2);
  EXPECT_EQ(d, L"hXYel");
  // Insert clamps at both ends: an index past the end appends, and a negative one further down
  // puts the text in front.
  Insert(L"!", d, 99);
  EXPECT_EQ(d, L"hXYel!");
  Insert(L"<", d, -3);
  EXPECT_EQ(d, L"<hXYel!");
  // The same helpers work on narrow strings, with the same counting from 1.
  std::string n = "abc";
  Delete(n, 2, 1);
  EXPECT_EQ(n, "ac");
  EXPECT_EQ(Pos(std::string("c"), n), 2);

  EXPECT_EQ(StringReplace(L"a-b-c", L"-", L"+", 0), L"a+b-c");
  EXPECT_EQ(StringReplace(L"a-b-c", L"-", L"+", rfReplaceAll), L"a+b+c");
  EXPECT_EQ(StringReplace(L"Abc aBC", L"bc", L"_", rfReplaceAll | rfIgnoreCase), L"A_ a_");
  // An empty pattern matches nowhere, so the text comes back as it was even when all matches are
  // wanted.
  EXPECT_EQ(StringReplace(L"aaa", L"", L"x", rfReplaceAll), L"aaa");
  EXPECT_EQ(QuotedStr(L"it's"), L"'it''s'");
  const wchar_t* p = L"\"a\"\"b\" rest";
  // The call advances the pointer it is given. The doubled quote inside becomes a single one, and
  // the pointer ends just behind the closing quote, where the next check picks it up.
  EXPECT_EQ(AnsiExtractQuotedStr(p, L'"'), L"a\"b");
  EXPECT_STREQ(p, L" rest");
  EXPECT_LT(CompareText(L"abc", L"ABD"), 0);
  EXPECT_EQ(CompareText(L"abc", L"ABC"), 0);
  EXPECT_EQ(CompareTextOrdinal(L"\u00E4bc", L"\u00C4BC"), 0);
  // The sharp s keeps its form and the length stays the same, because the mapping goes character
  // by character.
  EXPECT_EQ(AnsiUpperCase(L"stra\u00DFe \u00E4"), L"STRA\u00DFE \u00C4");
  EXPECT_TRUE(AnsiSameText(L"\u00E4", L"\u00C4"));
}

// ExtractFilePath keeps the trailing backslash and ExtractFileDir drops it, except at a drive
// root, where "C:" alone would mean the current directory of that drive.
TEST(Strings, FileNameHelpers) {
  EXPECT_EQ(ExtractFilePath(L"C:\\a\\b.txt"), L"C:\\a\\");
  EXPECT_EQ(ExtractFileDir(L"C:\\a\\b.txt"), L"C:\\a");
  EXPECT_EQ(ExtractFileDir(L"C:\\b.txt"), L"C:\\");
  EXPECT_EQ(ExtractFileName(L"C:\\a\\b.txt"), L"b.txt");
  // A colon ends the path part just as a backslash does.
  EXPECT_EQ(ExtractFileName(L"C:b.txt"), L"b.txt");
  EXPECT_EQ(ExtractFileExt(L"C:\\a.d\\b.tar.gz"), L".gz");
  // The dot belongs to the directory "a.d", so the name has no extension. ChangeFileExt must
  // follow the same rule and append to the name instead of cutting the directory.
  EXPECT_EQ(ExtractFileExt(L"C:\\a.d\\b"), L"");
  EXPECT_EQ(ChangeFileExt(L"C:\\a.d\\b", L".xfm"), L"C:\\a.d\\b.xfm");
  EXPECT_EQ(ChangeFileExt(L"x.txt", L""), L"x");
  EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\a"), L"C:\\a\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\a\\"), L"C:\\a\\");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(L"C:\\a\\"), L"C:\\a");
  EXPECT_TRUE(DirectoryExists(L"C:\\windows"));
  EXPECT_FALSE(FileExists(L"C:\\windows"));
  // ParamStr(0) names the running program, a file that is sure to exist during the test.
  EXPECT_TRUE(FileExists(ParamStr(0)));
  EXPECT_EQ(ExpandFileName(L"C:\\a\\..\\b"), L"C:\\b");
}

// Quotes switch the meaning of blanks and are dropped, but they do not end a word: a"b c"d is the
// single parameter "ab cd". Runs of blanks count as one gap.
TEST(Process, ParamStrSplitsAtBlanksAndDropsQuotes) {
  const wchar_t* cmd = L"prog.exe  first \"two words\" a\"b c\"d \"\" \"\"last";
  EXPECT_EQ(ParamStrOf(cmd, 0), L"prog.exe");
  EXPECT_EQ(ParamStrOf(cmd, 1), L"first");
  EXPECT_EQ(ParamStrOf(cmd, 2), L"two words");
  EXPECT_EQ(ParamStrOf(cmd, 3), L"ab cd");
  EXPECT_EQ(ParamStrOf(cmd, 4), L"last");  // empty "" pairs before a word are skipped
  // An index past the last parameter gives an empty text, so the count is what tells where the
  // list ends. That count leaves out the program name at index 0.
  EXPECT_EQ(ParamStrOf(cmd, 5), L"");
  EXPECT_EQ(ParamCountOf(cmd), 4);
  EXPECT_EQ(ParamCountOf(L"prog"), 0);
  EXPECT_GE(ParamCount(), 1);  // the test runner passes its options
  EXPECT_EQ(MainThreadID, GetCurrentThreadId());
}

TEST(Exceptions, OSErrorsCarryTheSystemText) {
  auto e = ExpectRaises<EOSError>([] { RaiseLastOSError(ERROR_FILE_NOT_FOUND); },
                                  L"System Error.  Code: 2.\r\n" + SysErrorMessage(2));
  // The result of ExpectRaises can be empty when the expected exception did not come, so it is
  // tested before use.
  if (e) {
    EXPECT_EQ(e->ErrorCode, (uint32_t)ERROR_FILE_NOT_FOUND);
  }
  // Code 0 has no system error to describe, so a fixed sentence takes the place of the code and
  // its text.
  ExpectRaises<EOSError>([] { RaiseLastOSError(0); }, L"A call to an OS function failed");
  // Messages are held as wide text, while what() gives UTF-8: each of the two non-ASCII letters
  // becomes two bytes.
  EXPECT_STREQ(EConvertError(L"gr\u00FC\u00DF").what(), "gr\xC3\xBC\xC3\x9F");
}

// Halt runs the unit finalisations, then ends the process with its code. The test starts
// itself as a child that halts.
namespace {
// The file is the only trace of the finalisation that outlives the child process. Without the
// variable the function does nothing; otherwise it creates an empty file and closes it at once.
void MarkFinalized() {
  wchar_t path[MAX_PATH];
  if (GetEnvironmentVariableW(L"RW_HALT_MARK", path, MAX_PATH)) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}
}  // namespace

TEST(Process, HaltChild) {
  // With no buffer the call returns the size needed, which is zero when the variable is not set.
  // An ordinary run therefore skips here and does not halt the whole test program.
  if (!GetEnvironmentVariableW(L"RW_HALT_MARK", nullptr, 0)) GTEST_SKIP() << "runs only as the child of HaltEnds";
  InitializeUnits({{L"HaltTest", nullptr, &MarkFinalized}});
  // 7 differs from the 0 and 1 that a test run returns, so the parent can tell that Halt ended the
  // child.
  Halt(7);
}

TEST(Process, HaltRunsFinalizationsAndEndsWithTheCode) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // The process id keeps the marker files of test runs going on at the same time apart.
  UnicodeString mark = UnicodeString(dir) + L"rw_halt_" + IntToStr(GetCurrentProcessId());
  // A file left by an earlier process with the same id would make the final check pass without any
  // finalisation.
  DeleteFileW(mark.c_str());
  // Must be set before the child is created, because the child gets a copy of this environment at
  // that moment.
  SetEnvironmentVariableW(L"RW_HALT_MARK", mark.c_str());
  UnicodeString cmd = L"\"" + ParamStr(0) + L"\" --gtest_filter=Process.HaltChild";
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi = {};
  // CreateProcessW may write into the command line, so it is given the string's own modifiable
  // buffer.
  BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  // Removed at once, since HaltChild running later in this process would otherwise halt it.
  SetEnvironmentVariableW(L"RW_HALT_MARK", nullptr);
  ASSERT_TRUE(ok);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(FileExists(mark));
  DeleteFileW(mark.c_str());
}

TEST(Identifiers, GUIDTextsAreRegistryFormAndFresh) {
  const GUID known{0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_EQ(GUIDToString(known), L"{0123ABCD-4567-89EF-0123-456789ABCDEF}");
  const UnicodeString a = NewGUIDText(), b = NewGUIDText();
  // 32 hex digits, four hyphens and two braces make 38 characters.
  EXPECT_EQ(a.size(), 38u);
  EXPECT_EQ(a.front(), L'{');
  EXPECT_EQ(a.back(), L'}');
  EXPECT_NE(a, b);
}

TEST(Identifiers, RandomStaysInRangeAndRepeatsForASeed) {
  // Ranges of zero or less answer 0 just as range 1 does, so callers need not check for an empty
  // range first.
  for (int range : {0, -7, 1}) EXPECT_EQ(Random(range), 0) << range;
  RandSeed(42);
  std::vector<int> first, seen(10, 0);
  for (int i = 0; i < 2000; ++i) {
    const int v = Random(10);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10);
    ++seen[v];
    first.push_back(v);
  }
  // About 200 hits are expected for each value in 2000 draws. The bound of 100 is loose, and the
  // fixed seed makes the outcome repeatable.
  for (int count : seen) EXPECT_GT(count, 100);
  RandSeed(42);
  // The replay matches only because the first loop drew exactly once per stored value; another
  // draw in between would shift the sequence.
  for (int v : first) ASSERT_EQ(Random(10), v);
  for (int i = 0; i < 1000; ++i) {
    const double d = Random();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }
  // The largest int is used as the range, where scaling in 32-bit arithmetic would overflow.
  const int big = 0x7FFFFFFF;
  for (int i = 0; i < 1000; ++i) ASSERT_LT(Random(big), big);
}
