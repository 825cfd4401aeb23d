/*
 * Checks text conversions of integers, floats and dates, with explicit format settings for the
 * latter two so that the machine's locale plays no part.
 */
#include <gtest/gtest.h>

#include "sysutils.h"

TEST(SysUtilsIntegers, PlatformRules) {
  // 2147483648 is one past the largest 32-bit integer and is refused, while -2147483648 just fits.
  struct { const wchar_t* text; bool ok; int value; } cases[] = {
      {L"-5", true, -5}, {L"$1F", true, 31}, {L"0x1f", true, 31}, {L"12abc", false, 0},
      {L"", false, 0},   {L"2147483648", false, 0}, {L"-2147483648", true, INT32_MIN}, {L" 1", false, 0},
  };
  for (auto& c : cases) {
    int v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(SysUtilsFloats, CommaLocaleRoundTrip) {
  TFormatSettings fs;
  fs.DecimalSeparator = L',';
  EXPECT_EQ(FloatToStr(1.5, fs), L"1,5");
  EXPECT_EQ(StrToFloat(L"1,5", fs), 1.5L);
  Extended v;
  // The point is not the decimal separator in these settings.
  EXPECT_FALSE(TryStrToFloat(L"1.5", v, fs));
  EXPECT_EQ(FloatToStr(0.1L, InvariantFormatSettings), L"0.1");
}

TEST(SysUtilsDates, DefaultTextRoundTrips) {
  TDateTime d = EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0);
  TDateTime back = 0;
  ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(d, InvariantFormatSettings), back, InvariantFormatSettings));
  // Dates count in days, so 1e-9 is less than a tenth of a millisecond.
  EXPECT_NEAR(back, d, 1e-9);
  EXPECT_FALSE(TryStrToDateTime(L"31/31/2020", back, InvariantFormatSettings));
}
