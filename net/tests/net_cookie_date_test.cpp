// Internet dates, the cookie store and Base64: no network needed.
#include <gtest/gtest.h>

#include <cmath>

#include "Base64.h"
#include "CookieMgr.h"
#include "GlobalUtils.h"

namespace {

TDateTime Gmt(int y, int mo, int d, int h, int mi, int s) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0);
}

// Dates count in days, so the difference times 86400 is seconds. Half a second absorbs the
// rounding of the floating-point sums.
bool SameSecond(TDateTime a, TDateTime b) { return std::fabs(a - b) * 86400.0 < 0.5; }

}  // namespace

TEST(HttpDate, ThreeFormatsGiveTheSameLocalTime) {
  // The texts state GMT while ParseHttpDate answers local time, so the zone offset is added to the
  // expected value.
  TDateTime want = Gmt(1994, 11, 6, 8, 49, 37) + LocalZoneOffset();
  for (const wchar_t* text : {L"Sun, 06 Nov 1994 08:49:37 GMT", L"Sunday, 06-Nov-94 08:49:37 GMT",
                              L"Sun Nov  6 08:49:37 1994", L"Sun,06 Nov 1994 08:49:37 GMT",
                              L"  Sun, 06 Nov 1994 08:49:37 GMT  "}) {
    EXPECT_TRUE(SameSecond(ParseHttpDate(text), want)) << text;
  }
}

// The raw parser reads the date fields as written and leaves the zone marker in its argument
// without applying it: "23:01:02 +0130" stays 23:01:02. Two-digit years turn at 80, so 79 means
// 2079 and 80 means 1980. With the 12-hour markers, 12:30 PM stays 12:30, 12:30 AM becomes 0:30
// and 01:15 PM becomes 13:15.
TEST(HttpDate, RawFieldsYearsAndMarkers) {
  struct Case {
    const wchar_t* text;
    TDateTime want;
    const wchar_t* zone;
  } cases[] = {
      {L"Sunday, 06-Nov-79 08:49:37 GMT", Gmt(2079, 11, 6, 8, 49, 37), L"GMT"},
      {L"Thursday, 06-Nov-80 08:49:37 GMT", Gmt(1980, 11, 6, 8, 49, 37), L"GMT"},
      {L"06 Nov 1994 12:30:00 PM", Gmt(1994, 11, 6, 12, 30, 0), L""},
      {L"06 Nov 1994 12:30:00 AM", Gmt(1994, 11, 6, 0, 30, 0), L""},
      {L"06 Nov 1994 01:15:00 PM", Gmt(1994, 11, 6, 13, 15, 0), L""},
      {L"Mon, 07 Nov 1994 23:01:02 +0130", Gmt(1994, 11, 7, 23, 1, 2), L"+0130"},
      {L"06 Nov 1994", Gmt(1994, 11, 6, 0, 0, 0), L""},
  };
  for (auto& c : cases) {
    UnicodeString t = c.text;
    EXPECT_TRUE(SameSecond(ParseHttpDateRaw(t), c.want)) << c.text;
    EXPECT_EQ(t, c.zone) << c.text;
  }
}

TEST(HttpDate, ZoneOffsetsAndBadTexts) {
  // The offset is subtracted to reach GMT: 10:19:37 less 1:30 is 08:49:37, and 03:49:37 with -0500
  // gains five hours to the same time.
  EXPECT_TRUE(SameSecond(ParseHttpDate(L"Sun, 06 Nov 1994 10:19:37 +0130"),
                         Gmt(1994, 11, 6, 8, 49, 37) + LocalZoneOffset()));
  EXPECT_TRUE(SameSecond(ParseHttpDate(L"Sun, 06 Nov 1994 03:49:37 -0500"),
                         Gmt(1994, 11, 6, 8, 49, 37) + LocalZoneOffset()));
  EXPECT_DOUBLE_EQ(ParseZoneOffset(L"GMT"), 0.0);
  // A malformed offset counts as none instead of being read in part.
  EXPECT_DOUBLE_EQ(ParseZoneOffset(L"+01x0"), 0.0);
  EXPECT_TRUE(SameSecond(ParseZoneOffset(L"-0230"), -EncodeTime(2, 30, 0, 0)));
  // Empty, blank, out-of-range and unreadable texts answer exactly 0, the value callers can test
  // for.
  for (const wchar_t* bad : {L"", L"   ", L"Sun, 32 Nov 1994 08:49:37 GMT",
                             L"Sun, 06 Foo 1994 08:49:37 GMT", L"Sun, 06 Nov 1994 25:49:37 GMT",
                             L"not a date"})
    EXPECT_EQ(ParseHttpDate(bad), 0.0) << bad;
}

TEST(HttpDate, WritesRfc1123AndRoundTrips) {
  // The writer puts the day name in capitals but keeps the month in mixed case, and the comparison
  // is exact.
  EXPECT_EQ(FormatHttpDateGMT(Gmt(1994, 11, 6, 8, 49, 37)), L"SUN, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(FormatHttpDateGMT(Gmt(2024, 2, 29, 23, 59, 59)), L"THU, 29 Feb 2024 23:59:59 GMT");
  for (TDateTime local : {Gmt(2001, 1, 2, 3, 4, 5), Gmt(2030, 7, 15, 12, 0, 1), Now()}) {
    EXPECT_TRUE(SameSecond(ParseHttpDate(FormatHttpDate(local)), local));
  }
}

TEST(HttpDate, TokensAndNames) {
  UnicodeString t = L"abcXYZdef";
  // With the third argument false the source text is left whole; with true, the token and its
  // separator are cut from it.
  EXPECT_EQ(TakeToken(t, L"xyz", false, false), L"abc");
  EXPECT_EQ(t, L"abcXYZdef");
  // When the separator is not found, the whole text is the token and the source ends up empty.
  EXPECT_EQ(TakeToken(t, L"xyz", true, true), L"abcXYZdef");  // case-sensitive: not found
  EXPECT_EQ(t, L"");
  t = L"abcXYZdef";
  EXPECT_EQ(TakeToken(t, L"xyz", true, false), L"abc");
  EXPECT_EQ(t, L"def");
  EXPECT_EQ(IndexOfText(L"b", {L"a", L"B"}, false), 1);
  EXPECT_EQ(IndexOfText(L"b", {L"a", L"B"}, true), -1);
  EXPECT_EQ(MonthFromName(L"dec"), 12);
  // Only the three-letter form matches, in either case. Months and days count from 1, so 0 is free
  // to mean no match.
  EXPECT_EQ(MonthFromName(L"December"), 0);
  EXPECT_EQ(DayFromName(L"sat"), 7);
  EXPECT_EQ(DayFromName(L"xyz"), 0);
}

// The second argument strips the padding: "f" gives "Zg==" or "Zg", while a length divisible by
// three, such as "foo", reads the same both ways.
TEST(Base64, StandardVectorsWithAndWithoutPadding) {
  struct Case {
    const wchar_t *in, *padded, *stripped;
  } cases[] = {{L"", L"", L""},           {L"f", L"Zg==", L"Zg"},
               {L"fo", L"Zm8=", L"Zm8"},  {L"foo", L"Zm9v", L"Zm9v"},
               {L"foob", L"Zm9vYg==", L"Zm9vYg"}, {L"fooba", L"Zm9vYmE=", L"Zm9vYmE"},
               {L"foobar", L"Zm9vYmFy", L"Zm9vYmFy"},
               {L"proxyuser:s3cret:pass", L"cHJveHl1c2VyOnMzY3JldDpwYXNz", L"cHJveHl1c2VyOnMzY3JldDpwYXNz"}};
  for (auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.in, false), c.padded) << c.in;
    EXPECT_EQ(Base64Encode(c.in, true), c.stripped) << c.in;
  }
  // The explicit length keeps the zero byte in the middle; a plain literal would end the string
  // after the first byte.
  EXPECT_EQ(Base64EncodeBytes(std::string("\xff\x00\x80", 3), false), "/wCA");
}

TEST(Cookies, SecureCookieOnlyOverTls) {
  TCookieManager m;
  m.AddFromHeader(L"shop.test:8080", L"id=42; path=/; secure");
  // The cookie is stored under the host without its port, and its name is found regardless of
  // case.
  TCookie* c = m.FindDomain(L"shop.test")->Find(L"ID");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Value, L"42");
  EXPECT_EQ(c->Path, L"/");
  EXPECT_TRUE(c->Secure);
  EXPECT_EQ(m.GetCookieHeader(L"shop.test", L"/", false), L"");
  EXPECT_EQ(m.GetCookieHeader(L"shop.test:443", L"/", true), L"id=42");
}

TEST(Cookies, DomainMatchingAndForeignDomainsRefused) {
  TCookieManager m;
  m.AddFromHeader(L"www.example.test", L"a=1; domain=.example.test; path=/");
  m.AddFromHeader(L"evil.test", L"b=2; domain=example.test; path=/");  // not its domain
  m.AddFromHeader(L"example.test", L"c=3; domain=test; path=/");       // a bare suffix
  m.AddFromHeader(L"example.test", L"d=4; path=/");
  // The cookies refused above must appear in no row. A match needs a dot boundary, so
  // "badexample.test" gets nothing although it ends in the domain's text. Cookie d, set without a
  // domain, reaches the subdomain as well.
  struct Case {
    const wchar_t *host, *want;
  } cases[] = {{L"example.test", L"a=1; d=4"},
               {L"api.example.test", L"a=1; d=4"},
               {L"badexample.test", L""},
               {L"example.test.evil", L""},
               {L"evil.test", L""},
               {L"other.test", L""}};
  for (auto& c : cases) EXPECT_EQ(m.GetCookieHeader(c.host, L"/x", false), c.want) << c.host;
}

TEST(Cookies, OverwriteExpiryPathAndEncoding) {
  TCookieManager m;
  m.AddFromHeader(L"h.test", L"s=first; path=/");
  // Names match regardless of case: the second header replaces the value in place and the first
  // spelling stays, so one cookie remains.
  m.AddFromHeader(L"h.test", L"S=second; path=/");
  EXPECT_EQ(m.GetCookieHeader(L"h.test", L"/", false), L"s=second");
  EXPECT_EQ(m.FindDomain(L"h.test")->Count(), 1);

  m.AddFromHeader(L"h.test", L"old=1; path=/; expires=Sun, 06 Nov 1994 08:49:37 GMT");
  // A cookie whose expiry cannot be read is not sent, just like the one already expired; only the
  // date in 2100 gets through.
  m.AddFromHeader(L"h.test", L"bad=1; path=/; expires=whenever");
  m.AddFromHeader(L"h.test", L"new=1; path=/; expires=Fri, 01 Jan 2100 00:00:00 GMT");
  EXPECT_EQ(m.GetCookieHeader(L"h.test", L"/", false), L"s=second; new=1");
  EXPECT_EQ(m.FindDomain(L"h.test")->Find(L"old"), nullptr);

  // Cookie paths are compared without regard to case and as a prefix, so /Docs covers /docs/a but
  // not /other.
  m.AddFromHeader(L"p.test", L"docs=1; path=/Docs");
  m.AddFromHeader(L"p.test", L"site=1");  // no path: the whole site
  EXPECT_EQ(m.GetCookieHeader(L"p.test", L"/docs/a", false), L"docs=1; site=1");
  EXPECT_EQ(m.GetCookieHeader(L"p.test", L"/other", false), L"site=1");

  // The text splits at the first "=", and later ones belong to the value. On sending, a space
  // becomes "+", and "=", "&" and the accented letter become lower-case hex escapes.
  m.AddFromHeader(L"e.test", L"a b=x=y&z\xe9; path=/");
  EXPECT_EQ(m.GetCookieHeader(L"e.test", L"/", false), L"a+b=x%3dy%26z%e9");
}

TEST(Cookies, IgnoredValues) {
  TCookieManager m;
  m.AddFromHeader(L"i.test", L"");
  m.AddFromHeader(L"i.test", L"novalue; path=/");
  m.AddFromHeader(L"i.test", L"big=" + UnicodeString(TCookieManager::MaxValueLength + 1, L'x') + L"; path=/");
  // A value of exactly the maximum length is kept, and one character more is dropped. Attributes
  // the store does not use, here HttpOnly and Max-Age=0, do not stop the cookie from being stored.
  m.AddFromHeader(L"i.test", L"ok=" + UnicodeString(TCookieManager::MaxValueLength, L'y') +
                                 L"; path=/; HttpOnly; Max-Age=0");
  TCookieCollection* col = m.FindDomain(L"i.test");
  ASSERT_TRUE(col);
  EXPECT_EQ(col->Count(), 1);
  EXPECT_EQ(col->Items(0)->Name, L"ok");
  m.Clear();
  EXPECT_EQ(m.FindDomain(L"i.test"), nullptr);
}
