// Character classes, tables, references, escaping and the small string routines.
#include <gtest/gtest.h>

#include "QzXMLDOM.h"
#include "rw_test.h"
#include "xml_appendix_b.h"

namespace {

template <size_t N>
bool In(const TRange (&r)[N], unsigned c) {
  // Both ends of a range belong to it.
  for (const TRange& x : r)
    if (c >= x.First && c <= x.Last) return true;
  return false;
}

// Reads one reference from text that follows "&"; returns the text or the error row.
struct TRefResult {
  UnicodeString text;
  // Index of the error table row, or -1 when nothing was thrown; code stays -1 in the same case.
  int row = -1;
  int code = -1;
};

// Hands the string to the stream as raw bytes, two per code unit. The text must begin after the
// "&", because ReadCharRef expects that character to be consumed already. Only EXMLException is
// turned into a result; any other exception fails the test.
TRefResult ReadRef(const UnicodeString& afterAmp) {
  std::string bytes(reinterpret_cast<const char*>(afterAmp.data()), afterAmp.size() * 2);
  TTextMemoryIO io(bytes.data(), bytes.size());
  TXMLTextStream ts(io, 0, 1200);
  ts.AddRef();
  TRefResult r;
  try {
    ReadCharRef(ts, r.text);
  } catch (const EXMLException& e) {
    r.row = e.ErrorIndex;
    r.code = e.Code;
  }
  return r;
}

}  // namespace

TEST(XmlChars, EveryCodeUnitHasTheClassesOfTheStandard) {
  int mismatches = 0;
  // The counter is wider than 16 bits on purpose: a 16-bit wchar_t would wrap from 0xFFFF to 0 and
  // the loop would not end.
  for (unsigned c = 0; c < 65536; ++c) {
    // The expected bits are built from the range lists and not from the table under test, so an
    // error in the table can not hide itself.
    bool base = In(kBaseChar, c), ideo = In(kIdeographic, c), comb = In(kCombiningChar, c),
         digit = In(kDigit, c), ext = In(kExtender, c);
    bool letter = base || ideo;
    // Leaves out the surrogates 0xD800 to 0xDFFF as well as 0xFFFE and 0xFFFF.
    bool isChar = c == 9 || c == 10 || c == 13 || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
    bool nameChar = letter || digit || c == '.' || c == '-' || c == '_' || c == ':' || comb || ext;
    uint8_t expect = (base ? xccBaseChar : 0) | (comb ? xccCombiningChar : 0) | (digit ? xccDigit : 0) |
                     (ideo ? xccIdeographic : 0) | (letter ? xccLetter : 0) | (ext ? xccExtender : 0) |
                     (isChar ? xccChar : 0) | (nameChar ? xccNameChar : 0);
    wchar_t w = static_cast<wchar_t>(c);
    // The second argument of IsXMLNameStart selects the rule: true accepts a letter, "_" or ":",
    // while false accepts whatever may stand inside a name.
    if (XMLCharClasses[c] != expect || IsXMLLetter(w) != letter || IsXMLChar(w) != isChar ||
        IsXMLNameChar(w) != nameChar || IsXMLNameStart(w, true) != (letter || c == '_' || c == ':') ||
        IsXMLNameStart(w, false) != nameChar) {
      // At most nine units are printed, so a shifted table does not flood the log; the total is
      // still checked after the loop.
      if (++mismatches < 10) ADD_FAILURE() << "code unit " << std::hex << c;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(XmlChars, EdgeClasses) {
  EXPECT_FALSE(IsXMLNameChar(0xFFFE));
  EXPECT_FALSE(IsXMLNameChar(0xFFFF));
  EXPECT_FALSE(IsXMLChar(0xFFFE));
  EXPECT_FALSE(IsXMLChar(0xD800));
  EXPECT_TRUE(IsXMLNameChar(L'.'));
  EXPECT_TRUE(IsXMLNameChar(L'-'));
  EXPECT_FALSE(IsXMLNameStart(L'5', true));
  EXPECT_TRUE(IsXMLNameStart(L'5', false));
  for (wchar_t c = 0; c < 128; ++c)
    EXPECT_EQ(IsXMLWhiteSpace(c), c == 9 || c == 10 || c == 13 || c == 32) << int(c);
  // The no-break space is not XML white space.
  EXPECT_FALSE(IsXMLWhiteSpace(0xA0));
  EXPECT_TRUE(IsXMLQuote(L'"'));
  EXPECT_TRUE(IsXMLQuote(L'\''));
  EXPECT_FALSE(IsXMLQuote(L'`'));
}

namespace {

// Each name finds its value; a name not in the table fails and leaves the output as it was.
template <class T>
void ExpectNameLookups(bool (*find)(const UnicodeString&, T&),
                       std::initializer_list<std::pair<const wchar_t*, int>> found, const wchar_t* missing,
                       T untouched) {
  for (const auto& [name, value] : found) {
    // Values are compared as int so that one helper serves both int and wchar_t results.
    T got{};
    EXPECT_TRUE(find(name, got)) << name;
    EXPECT_EQ(int(got), value) << name;
  }
  // Starts from a nonzero marker value, which shows a lookup that clears its output on failure.
  T got = untouched;
  EXPECT_FALSE(find(missing, got)) << missing;
  EXPECT_EQ(got, untouched) << missing;
}

}  // namespace

TEST(XmlChars, Tables) {
  ExpectNameLookups<int>(FindCodePageByName,
                         {{L"UTF-8", 65001}, {L"Windows-1251", 1251}, {L"ISO-2022-JP", 50220}}, L"koi8-r", 7);
  // The first and last rows pin both ends of the 23-row table.
  EXPECT_EQ(XMLCodePages[0].CodePage, 932);
  EXPECT_EQ(XMLCodePages[22].CodePage, 65001);

  // The five predefined entities, then 160..255 in code order.
  const wchar_t* predefined[] = {L"quot", L"amp", L"apos", L"lt", L"gt"};
  const int codes[] = {34, 38, 39, 60, 62};
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(XMLCharRefs[i].Name, predefined[i]);
    EXPECT_EQ(XMLCharRefs[i].Code, codes[i]);
  }
  // Five predefined rows plus the 96 codes from 160 to 255 make up the 101 rows; the last, i =
  // 100, has code 255.
  for (int i = 5; i < XMLCharRefCount; ++i) EXPECT_EQ(XMLCharRefs[i].Code, 160 + i - 5);
  // The type is named explicitly because the literal 1 would otherwise deduce int against wchar_t.
  // "Agrave" and "agrave" differ, and "AMP" is not found, so names are matched by exact case.
  ExpectNameLookups<wchar_t>(FindCharRefByName,
                             {{L"Agrave", 192}, {L"agrave", 224}, {L"nbsp", 160}, {L"yuml", 255}}, L"AMP", 1);

  // Row number and code agree here, which lets the other tests refer to an error by its row.
  EXPECT_EQ(XMLErrorInfos[67].Code, 67);
  EXPECT_STREQ(XMLErrorInfos[67].Text, L"End tag %s does not match the start tag %s.");
  EXPECT_STREQ(XMLErrorInfos[130].Text, L"Unable to save character to %s encoding.");
  EXPECT_STREQ(XMLErrorInfos[11].Text, L"The character \"<\" cannot be used in an attribute value.");
  EXPECT_STREQ(XMLNodeTypeNames[1], L"ELEMENT");
  EXPECT_STREQ(XMLNodeTypeNames[12], L"NOTATION");
}

// Sends every table name through the stream reader, so the lookup and the parsing of the name are
// tested together.
TEST(XmlChars, EveryNamedReference) {
  for (const TCharRef& r : XMLCharRefs) {
    TRefResult got = ReadRef(UnicodeString(r.Name) + L";");
    EXPECT_EQ(got.row, -1) << r.Name;
    EXPECT_EQ(got.text, UnicodeString(1, wchar_t(r.Code))) << r.Name;
  }
}

// The row tells which rule was broken, while the code is 5 for each failing case. Decimal 65601 is
// 0x10041: cut to 16 bits it would be 0x41, "A", so the expected text is a surrogate pair.
// 0x110000 is the first value past the last code point, 0x10FFFF.
TEST(XmlChars, NumericAndInvalidReferences) {
  struct Case {
    const wchar_t* in;
    const wchar_t* text;  // nullptr when an error is expected
    int row;
  } cases[] = {
      {L"#65;", L"A", -1},
      {L"#x41;", L"A", -1},
      {L"#xe9;", L"\u00e9", -1},
      {L"#xE9;", L"\u00e9", -1},
      {L"#X41;", nullptr, 19},
      {L"#a;", nullptr, 19},
      {L"#x110000;", nullptr, 36},
      {L"#xFFFE;", nullptr, 36},
      {L"#xD800;", nullptr, 36},
      {L"#1114112;", nullptr, 36},   // 0x110000 in decimal
      {L"#0;", nullptr, 36},         // not a Char, like its hexadecimal form
      {L"#65601;", L"\U00010041", -1},   // above 0xFFFF: a surrogate pair, never "A"
      {L"#x1F600;", L"\U0001F600", -1},
      {L"#99999999999;", nullptr, 36},  // stops before it could overflow
      {L"#6a;", nullptr, 34},
      {L"#x4g;", nullptr, 35},
      {L"#x;", nullptr, 36},
      {L"eacute;", L"\u00e9", -1},
      {L"Eacute;", L"\u00c9", -1},
      {L"AMP;", nullptr, 91},
      {L" amp;", nullptr, 24},
      {L"am p;", nullptr, 18},
      {L"# 65;", nullptr, 24},
      {L"#6 5;", nullptr, 24},
      {L"1abc;", nullptr, 9},
      {L"a*b;", nullptr, 18},
      {L"amp", L" ", -1},  // input ends first: a space
      {L"#x4", L" ", -1},
      {L"", L" ", -1},
  };
  for (const Case& c : cases) {
    TRefResult got = ReadRef(c.in);
    if (c.text) {
      EXPECT_EQ(got.row, -1) << c.in;
      EXPECT_EQ(got.text, c.text) << c.in;
    } else {
      EXPECT_EQ(got.row, c.row) << c.in;
      EXPECT_EQ(got.code, 5) << c.in;
    }
  }
  // The undefined entity names itself in the message.
  ExpectRaises<EXMLException>(
      [] {
        // The explicit length is needed because the zero bytes would end the literal after "A".
        // The stream is built here and not through ReadRef, which keeps the row and code but drops
        // the message.
        std::string b("A\0M\0P\0;\0", 8);
        TTextMemoryIO io(b.data(), b.size());
        TXMLTextStream ts(io, 0, 1200);
        ts.AddRef();
        UnicodeString out;
        ReadCharRef(ts, out);
      },
      L"Reference to undefined entity AMP.");
}

TEST(XmlChars, Escaping) {
  // A CR and LF next to each other, in either order, count as one break; two equal characters
  // count as two. The apos flag affects the apostrophe only.
  struct Case {
    const wchar_t* in;
    bool apos;
    const wchar_t* out;
  } cases[] = {
      {L"a\r\nb", true, L"a&#10;b"},
      {L"a\n\rb", true, L"a&#10;b"},
      {L"a\nb", true, L"a&#10;b"},
      {L"a\rb", true, L"a&#10;b"},
      {L"a\n\nb", true, L"a&#10;&#10;b"},  // a blank line stays a blank line
      {L"a\r\rb", true, L"a&#10;&#10;b"},
      {L"a\r\n\r\nb", true, L"a&#10;&#10;b"},
      {L"it's", false, L"it's"},
      {L"it's", true, L"it&apos;s"},
      {L"\"&<>", true, L"&quot;&amp;&lt;&gt;"},
      {L"", true, L""},
      {L"plain", true, L"plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeXMLText(c.in, c.apos), c.out) << c.in;
  // Each "&" becomes the five characters of "&amp;", hence 500000 from 100000.
  UnicodeString big(100000, L'&');
  EXPECT_EQ(EscapeXMLText(big, true).size(), 500000u);
}

TEST(XmlChars, StringRoutines) {
  EXPECT_TRUE(SameXMLName(L"Item", L"iTEM"));
  EXPECT_FALSE(SameXMLName(L"Item", L"Items"));
  EXPECT_FALSE(SameXMLName(L"\u00e9", L"\u00c9"));  // ASCII letters only
  EXPECT_EQ(TrimXMLWhiteSpace(L" \t\r\nx y\n "), L"x y");
  EXPECT_EQ(TrimXMLWhiteSpace(L" \t "), L"");
  EXPECT_EQ(TrimXMLWhiteSpace(L"\u00a0x"), L"\u00a0x");
  EXPECT_EQ(NormalizeLineBreaks(L"a\r\nb\rc\nd"), L"a\nb\nc\nd");
  EXPECT_EQ(NormalizeLineBreaks(L"a\nb"), L"a\nb");
  // Every LF gains a CR, even one that already follows a CR, so "\r\n" turns into "\r\r\n"; a CR
  // by itself stays. This is no exact inverse of NormalizeLineBreaks.
  EXPECT_EQ(ExpandLineBreaks(L"a\nb\r\nc"), L"a\r\nb\r\r\nc");
  EXPECT_EQ(ExpandLineBreaks(L"a\rb"), L"a\rb");

  const UnicodeString data = L"version=\"1.0\" encoding='UTF-8' standalone=\"yes\"";
  EXPECT_EQ(GetDeclarationValue(L"version", data, L"d"), L"1.0");
  EXPECT_EQ(GetDeclarationValue(L"encoding", data, L"d"), L"UTF-8");
  // Names are matched by case, and the default is returned when the name is not there.
  EXPECT_EQ(GetDeclarationValue(L"Encoding", data, L"d"), L"d");
  // Here the name is present but its value has no quotes: the result is empty and not the default.
  EXPECT_EQ(GetDeclarationValue(L"x", L"x=1", L"d"), L"");
  UnicodeString t;
  AppendDeclarationAttr(t, L"version", L"1.0");
  // An empty value appends nothing, not even a separating space.
  AppendDeclarationAttr(t, L"encoding", L"");
  AppendDeclarationAttr(t, L"standalone", L"no");
  EXPECT_EQ(t, L"version=\"1.0\" standalone=\"no\"");

  EXPECT_EQ(FormatXMLMessage(L"End tag %s does not match the start tag %s.", {L"a", L"b"}),
            L"End tag a does not match the start tag b.");
  // A placeholder without an argument is replaced by nothing.
  EXPECT_EQ(FormatXMLMessage(L"%s", {}), L"");
  try {
    RaiseXMLError(L"Node \"%s\" not found", {L"x"});
  } catch (const EXMLException& e) {
    EXPECT_EQ(e.Code, 0);
    EXPECT_EQ(e.ErrorIndex, 0);
    EXPECT_EQ(e.Message(), L"Node \"x\" not found");
  }
  // The code is stored as passed and is independent of the row, which only selects the message
  // text. The arguments fill the placeholders in order.
  EXMLException e(3, std::vector<UnicodeString>{L"b", L"a"}, 67);
  EXPECT_EQ(e.Code, 3);
  EXPECT_EQ(e.ErrorIndex, 67);
  EXPECT_EQ(e.Message(), L"End tag b does not match the start tag a.");
}
