// The edit-mask routines over tables of masks and inputs.
#include <gtest/gtest.h>

#include "mask.h"
#include "rw_test.h"

namespace {

// Offsets count from zero, and a backslash is a directive of its own while the character after it
// is a literal. In "\L9" offset 0 is the directive, offset 1 a literal even though a bare L would
// be a mask character, and offset 2 an optional position. Offset 99, and offset 0 of an empty
// mask, give mcNone rather than an error.
TEST(MaskGrammar, CharacterTypesFollowEscapesAndFields) {
  struct {
    const wchar_t* Mask;
    int Offset;
    TMaskCharType Type;
  } const cases[] = {
      {L"!00:00;1;_", 0, mcDirective},  {L"!00:00;1;_", 1, mcMask},        {L"!00:00;1;_", 3, mcIntlLiteral},
      {L"!00:00;1;_", 6, mcFieldSeparator}, {L"!00:00;1;_", 7, mcField},  {L"!00:00;1;_", 99, mcNone},
      {L"\\L9", 0, mcDirective},        {L"\\L9", 1, mcLiteral},          {L"\\L9", 2, mcMaskOpt},
      {L"\\\\0", 1, mcLiteral},         {L"\\\\0", 2, mcMask},            {L"\\;0;0", 1, mcLiteral},
      {L"\\;0;0", 3, mcFieldSeparator}, {L"a-c#", 1, mcLiteral},          {L"a-c#", 2, mcMaskOpt},
      {L"a-c#", 3, mcMaskOpt},          {L"LlAaCc09#", 0, mcMask},        {L"LlAaCc09#", 5, mcMaskOpt},
      {L"><!x/", 2, mcDirective},       {L"><!x/", 4, mcIntlLiteral},     {L"", 0, mcNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaskGetCharType(c.Mask, c.Offset), c.Type) << testing::PrintToString(std::wstring(c.Mask)) << " at " << c.Offset;
}

// The separator is the index of the first ';' that no backslash escapes, or -1. In "\;0;0; " the
// ';' at 1 is escaped, so the separator is at 3, the save field is the '0' at 4 and the blank is
// the space at 6. Only a '0' in the save field turns saving off. An absent or empty field falls
// back to saving and '_'.
TEST(MaskGrammar, FieldsGiveSaveAndBlank) {
  struct {
    const wchar_t* Mask;
    int Separator;
    bool Save;
    wchar_t Blank;
  } const cases[] = {
      {L"00:00", -1, true, L'_'},   {L"00:00;0", 5, false, L'_'}, {L"00:00;1;*", 5, true, L'*'},
      {L"00;0;0", 2, false, L'0'},  {L"00;", 2, true, L'_'},      {L"00;1;", 2, true, L'_'},
      {L"\\;0;0; ", 3, false, L' '}, {L"!00:00:00;1;0", 9, true, L'0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskGetFldSeparator(c.Mask), c.Separator) << testing::PrintToString(std::wstring(c.Mask));
    EXPECT_EQ(MaskGetMaskSave(c.Mask), c.Save) << testing::PrintToString(std::wstring(c.Mask));
    EXPECT_EQ(MaskGetMaskBlank(c.Mask), c.Blank) << testing::PrintToString(std::wstring(c.Mask));
  }
}

TEST(MaskGrammar, DirectivesInForceAtAnOffset) {
  // The offsets used below are those of '>' 0, L 1, '<' 2, l 3, "<>" 4 and 5, L 6, the backslash 7
  // and the escaped '!' 8.
  const wchar_t* m = L">L<l<>L\\!x";
  EXPECT_TRUE(MaskGetCurrentDirectives(m, 1).Contains(mdUpperCase));
  EXPECT_FALSE(MaskGetCurrentDirectives(m, 1).Contains(mdLowerCase));
  EXPECT_TRUE(MaskGetCurrentDirectives(m, 3).Contains(mdLowerCase));
  EXPECT_FALSE(MaskGetCurrentDirectives(m, 3).Contains(mdUpperCase));
  // "<>" turns case conversion off.
  EXPECT_FALSE(MaskGetCurrentDirectives(m, 6).Contains(mdUpperCase));
  EXPECT_FALSE(MaskGetCurrentDirectives(m, 6).Contains(mdLowerCase));
  // An escaped '!' is a literal, not the reverse directive.
  EXPECT_FALSE(MaskGetCurrentDirectives(m, 0).Contains(mdReverseDir));
  EXPECT_TRUE(MaskGetCurrentDirectives(m, 8).Contains(mdLiteralChar));
  // The '!' stands at offset 2 and still holds at offset 0, so reversal belongs to the whole mask,
  // whereas a case directive affects only what follows it.
  EXPECT_TRUE(MaskGetCurrentDirectives(L"00!", 0).Contains(mdReverseDir));
}

TEST(MaskGrammar, OffsetsBetweenTextAndMask) {
  // Directives, backslashes and fields take no room in the text. The two Ls at 2 and 3, the '-' at
  // 5 and the zeros at 6 and 7 remain, which makes five text positions.
  const wchar_t* m = L"!>LL\\-00;0;_";
  EXPECT_EQ(MaskTextLength(m), 5);
  struct {
    int MaskOffset, Offset;
  } const pairs[] = {{2, 0}, {3, 1}, {5, 2}, {6, 3}, {7, 4}};
  // Both functions run over one table, so each must be the exact inverse of the other wherever a
  // text position exists.
  for (const auto& p : pairs) {
    EXPECT_EQ(MaskOffsetToOffset(m, p.MaskOffset), p.Offset);
    EXPECT_EQ(OffsetToMaskOffset(m, p.Offset), p.MaskOffset);
  }
  EXPECT_EQ(MaskOffsetToOffset(m, 0), -1);  // a directive has no text position
  EXPECT_EQ(MaskOffsetToOffset(m, 4), -1);
  EXPECT_EQ(MaskOffsetToOffset(m, 9), -1);  // the fields neither
  // The text has offsets 0 to 4, so 5 is the first one past the end and gives -1.
  EXPECT_EQ(OffsetToMaskOffset(m, 5), -1);
  // The argument is a text offset, not a mask offset: 2 is the '-', which sits at 5 in the mask.
  EXPECT_TRUE(IsLiteralOffset(m, 2));
  EXPECT_FALSE(IsLiteralOffset(m, 3));
}

// Required and optional forms of a class share its character set; being optional does not let a
// blank through, as '9' with a space shows. The letter classes take 0xE9 too, so they reach beyond
// ASCII. A character that is no mask class, such as '-', accepts nothing, not even itself.
TEST(MaskGrammar, CharacterClasses) {
  struct {
    wchar_t MaskChar;
    wchar_t In;
    bool Accepted;
  } const cases[] = {
      {L'0', L'5', true},  {L'0', L'a', false}, {L'9', L' ', false}, {L'#', L'+', true}, {L'#', L'-', true},
      {L'#', L' ', true},  {L'#', L'x', false}, {L'L', L'q', true},  {L'L', L'7', false}, {L'l', 0xE9, true},
      {L'A', L'7', true},  {L'a', L'_', false}, {L'C', L'%', true},  {L'c', L' ', true},  {L'-', L'-', false},
  };
  for (const auto& c : cases) {
    // MaskCharAccepts may rewrite its last argument when a case directive applies, so it gets a
    // copy and the table stays const.
    wchar_t ch = c.In;
    EXPECT_EQ(MaskCharAccepts(c.MaskChar, {}, ch), c.Accepted) << char(c.MaskChar) << " with " << int(c.In);
  }
  wchar_t up = L'q';
  EXPECT_TRUE(MaskCharAccepts(L'L', {mdUpperCase}, up));
  EXPECT_EQ(up, L'Q');
  wchar_t low = L'Q';
  EXPECT_TRUE(MaskCharAccepts(L'a', {mdLowerCase}, low));
  EXPECT_EQ(low, L'q');
}

// Separators of the locale for ':' and '/', restored afterwards.
class MaskLocale : public ::testing::Test {
protected:
  // FormatSettings is global. Without the copy, separators set by one test would carry over into
  // whichever test runs next.
  void SetUp() override { FSaved = FormatSettings; }
  void TearDown() override { FormatSettings = FSaved; }
  TFormatSettings FSaved;
};

// Here the values come without their literals, which the formatter inserts. Under "000-00" the
// value "12" fills the first two positions and the blank fills the rest, giving "12_-__"; with '!'
// the same value lands in the last two positions instead. An optional 9 still takes a digit when
// there is one, so "(999) 000" uses six digits of "1234567" and drops the 7.
TEST_F(MaskLocale, FormattingValuesIntoMasks) {
  FormatSettings.TimeSeparator = L':';
  FormatSettings.DateSeparator = L'/';
  struct {
    const wchar_t* Mask;
    const wchar_t* Value;
    wchar_t Blank;
    const wchar_t* Result;
  } const cases[] = {
      {L"!00:00:00;1;0", L"", L'0', L"00:00:00"},
      {L"!00:00:00;1;0", L"123456", L'0', L"12:34:56"},
      {L"!00:00:00;1;0", L"12", L'0', L"00:00:12"},  // '!': the value is placed from the end
      {L"000-00;0;_", L"12", L'_', L"12_-__"},
      {L"(999) 000;0;_", L"1234567", L' ', L"(123) 456"},  // surplus characters are dropped
      {L"00/00", L"1224", L'_', L"12/24"},
      {L"\\A00", L"7", L'_', L"A7_"},
      {L">LL", L"ab", L'_', L"ab"},  // formatting converts nothing; typing does
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaskDoFormatText(c.Mask, c.Value, c.Blank), c.Result) << testing::PrintToString(std::wstring(c.Mask));
}

// A value may hold all, some or none of the mask's literals: "12:34" and "1234" both end as
// "12:34", so a literal already present is not doubled. With '!' the padding goes in front, and
// "3:45" becomes "_3:45".
TEST_F(MaskLocale, PaddingValuesThatHoldTheirLiterals) {
  FormatSettings.TimeSeparator = L':';
  struct {
    const wchar_t* Mask;
    const wchar_t* Value;
    const wchar_t* Result;
  } const cases[] = {
      {L"00:00", L"12:34", L"12:34"}, {L"00:00", L"1234", L"12:34"}, {L"00:00", L"1", L"1_:__"},
      {L"!00:00", L"3:45", L"_3:45"}, {L"00-00", L"12-", L"12-__"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PadInputLiterals(c.Mask, c.Value, L'_'), c.Result) << testing::PrintToString(std::wstring(c.Value));
  // Unfilled positions come out as spaces here, although the mask names '_' as its blank.
  EXPECT_EQ(FormatMaskText(L"00:00;1;_", L"12:3"), L"12:3 ");
  EXPECT_EQ(FormatMaskText(L"000-00;0;_", L"12345"), L"123-45");
}

// In a mask ':' and '/' stand for the locale's separators, and any other character maps to itself.
// The separators chosen differ from the mask characters, so a missed translation would show in the
// results.
TEST_F(MaskLocale, LocaleLiteralsTakeTheLocaleSeparators) {
  FormatSettings.TimeSeparator = L'.';
  FormatSettings.DateSeparator = L'-';
  EXPECT_EQ(MaskIntlLiteralToChar(L':'), L'.');
  EXPECT_EQ(MaskIntlLiteralToChar(L'/'), L'-');
  EXPECT_EQ(MaskIntlLiteralToChar(L'x'), L'x');
  EXPECT_EQ(MaskDoFormatText(L"!00:00:00;1;0", L"123456", L'0'), L"12.34.56");
  // An empty value still yields the full template, with the translated literal in its place.
  EXPECT_EQ(MaskDoFormatText(L"00/00", L"", L'_'), L"__-__");
}

TEST(MaskErrors, EditErrorsCarryTheirTwoTexts) {
  EXPECT_STREQ(SMaskErr, L"Invalid input value");
  EXPECT_STREQ(SMaskEditErr, L"Invalid input value.  Use escape key to abandon changes");
  ExpectRaises<EDBEditError>([] { throw EDBEditError(SMaskEditErr); }, SMaskEditErr);
  // The thrown type stays EDBEditError while the expected one is Exception, so handlers for the
  // general type must receive it as well.
  ExpectRaises<Exception>([] { throw EDBEditError(SMaskErr); }, SMaskErr);
}

}  // namespace
