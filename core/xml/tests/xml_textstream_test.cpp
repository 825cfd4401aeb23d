// The XML text stream and the code-page layer under it.
#include <gtest/gtest.h>

#include "QzXMLDOM.h"

namespace {

// The bytes of the text in memory order, with no mark in front. Two bytes are taken per character,
// so this relies on a 16-bit wchar_t, and code page 1200 needs a little-endian machine.
std::string Utf16Bytes(const UnicodeString& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

// Reads until Read gives 0 or less. The code page is asked for only after the last read, because a
// byte order mark in the input can replace the one passed in.
UnicodeString DecodeAll(const std::string& bytes, int codePage, int* finalCodePage = nullptr) {
  TTextMemoryIO io(bytes.data(), bytes.size());
  TGpTextStream ts(io, tsaRead, codePage);
  UnicodeString out;
  wchar_t buf[97];  // an odd size, so batches end in the middle of sequences
  for (int n; (n = ts.Read(buf, 97)) > 0;) out.append(buf, static_cast<size_t>(n));
  if (finalCodePage) *finalCodePage = ts.CodePage();
  return out;
}

std::string EncodeAll(const UnicodeString& text, int codePage, unsigned flags = 0) {
  std::string out;
  TTextMemoryIO io(out);
  TGpTextStream ts(io, tsaWrite, codePage, flags);
  // Written in pieces of 3 units, so surrogate pairs are split between calls.
  for (size_t i = 0; i < text.size(); i += 3)
    ts.Write(text.data() + i, static_cast<int>(std::min<size_t>(3, text.size() - i)));
  // Ends the text before out is looked at. The mark comes out even when Write was never called, so
  // EncodeAll of an empty text in 1200 gives FF FE.
  ts.Finish();
  return out;
}

// An XML text stream reading the bytes in the code page; it lives on the stack, so it holds
// a reference of its own.
struct TReadStream {
  TReadStream(std::string bytes, int codePage)
      : Bytes(std::move(bytes)), IO(Bytes.data(), Bytes.size()), Stream(IO, 0, codePage) {
    Stream.AddRef();
  }
  // The order of these three fields matters: members are built in declaration order, IO points
  // into Bytes, and Stream reads through IO.
  std::string Bytes;
  TTextMemoryIO IO;
  TXMLTextStream Stream;
};

}  // namespace

TEST(XmlTextStream, PushBackReadsTheCharacterAgainOnce) {
  TReadStream in(Utf16Bytes(L"ab"), 1200);
  TXMLTextStream& ts = in.Stream;
  wchar_t c;
  ASSERT_TRUE(ts.NextChar(c));
  EXPECT_EQ(c, L'a');
  ts.PushBack();
  ASSERT_TRUE(ts.NextChar(c));
  EXPECT_EQ(c, L'a');
  // This is a second step back with no new character read in between. PushBack itself accepts it,
  // and the error comes from the next NextChar, which is why only that call is inside the try.
  ts.PushBack();
  try {
    ts.NextChar(c);
    FAIL() << "second push-back honoured";
  } catch (const EXMLException& e) {
    EXPECT_EQ(e.Code, 5);
    EXPECT_EQ(e.ErrorIndex, 23);
    EXPECT_EQ(e.Message(), L"Internal error: Only one undo level is supported");
  }
}

TEST(XmlTextStream, LinesAndColumns) {
  TReadStream in(Utf16Bytes(L"ab\nc"), 1200);
  TXMLTextStream& ts = in.Stream;
  wchar_t c;
  ts.NextChar(c);
  ts.NextChar(c);
  ts.NextChar(c);
  // Lines count from 0, and reading the line feed already moves to the next line, at column 0.
  EXPECT_EQ(ts.Line(), 1);
  EXPECT_EQ(ts.Column(), 0);
  ts.NextChar(c);
  EXPECT_EQ(ts.Line(), 1);
  EXPECT_EQ(ts.Column(), 1);
  EXPECT_EQ(ts.CurrentLineText(), L"c");
  // Four characters of two bytes each give 8. The push-back below lowers the position by 1, not by
  // the size of a character.
  EXPECT_EQ(ts.CurrentPosition(), 8);
  // A character read again after a push-back is counted again.
  ts.PushBack();
  EXPECT_EQ(ts.CurrentPosition(), 7);
  ts.NextChar(c);
  EXPECT_EQ(ts.Column(), 2);
  EXPECT_FALSE(ts.NextChar(c));
}

TEST(XmlTextStream, TokenBufferGrows) {
  TReadStream in(std::string(), 65001);
  TXMLTextStream& ts = in.Stream;
  // 300 characters in one token make the buffer grow while it is filled. The last one has index
  // 299, and 299 % 26 is 13, an 'n', so the check on t[299] shows that the order survived the
  // growth.
  for (int i = 0; i < 300; ++i) ts.TokenAdd(wchar_t(L'a' + i % 26));
  EXPECT_EQ(ts.TokenLength(), 300);
  UnicodeString t;
  ts.TakeToken(t);
  EXPECT_EQ(t.size(), 300u);
  EXPECT_EQ(t[299], wchar_t(L'a' + 299 % 26));
  EXPECT_EQ(ts.TokenLength(), 0);
  // Taking a token empties the buffer but keeps the text as the previous token.
  EXPECT_EQ(ts.PreviousToken(), t);
  ts.TokenAdd(L'x');
  ts.ClearToken();
  EXPECT_EQ(ts.TokenLength(), 0);
}

TEST(XmlTextStream, StartLineAndIndentation) {
  struct Case {
    TXMLFormatting f;
    int ins;
    bool force;
    const char* out;
  } cases[] = {
      {xfLineBreaks, 1, false, ""},       // level 0
      {xfLineBreaks, 1, true, "\r\n"},
      {xfIndented, 3, false, "\r\n    "},  // level 2
      {xfLineBreaks, 3, false, "\r\n"},
      {xfNone, 3, true, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    {
      TTextMemoryIO io(out);
      TXMLTextStream ts(io, 1, 28591);
      ts.AddRef();
      ts.SetFormatting(c.f);
      // The first IndentIn leads to level 0, so ins calls give level ins - 1. With ins = 3 that is
      // level 2, and two spaces a level make the four spaces expected for xfIndented.
      for (int i = 0; i < c.ins; ++i) ts.IndentIn();
      // At level 0 a line break is written only when forced, so that output does not begin with an
      // empty line. With xfNone even a forced one writes nothing.
      ts.StartLine(c.force);
      ts.Flush();
    }
    EXPECT_EQ(out, c.out) << int(c.f) << " " << c.ins << " " << c.force;
  }
  // Back at level 0 after something deeper: a new line without indentation.
  std::string out;
  {
    TTextMemoryIO io(out);
    TXMLTextStream ts(io, 1, 28591);
    ts.AddRef();
    ts.SetFormatting(xfIndented);
    ts.IndentIn();
    ts.IndentIn();
    ts.IndentOut();
    // Coming back to the top from a deeper level leaves a mark instead of 0. It lets
    // StartLine(false) break the line here, which it does not do at a fresh level 0.
    EXPECT_EQ(ts.Level(), TXMLTextStream::TopLevelMark);
    ts.StartLine(false);
    // From the mark, going in leads to level 1, just as from level 0.
    ts.IndentIn();
    EXPECT_EQ(ts.Level(), 1);
    EXPECT_TRUE(ts.WriteText(L""));
    ts.Flush();
  }
  EXPECT_EQ(out, "\r\n");
}

// Each input is decoded with 1252 as the given code page, so the right text and final code page
// can only come from the mark. The 12000 mark FF FE 00 00 starts with the 1200 mark FF FE, so the
// longer one has to be recognised first. Lengths are passed explicitly because the bytes contain
// zeros.
TEST(XmlTextStream, ByteOrderMarksOverrideTheCodePage) {
  struct Case {
    std::string bytes;
    int cp;
  } cases[] = {
      {std::string("\xEF\xBB\xBF" "A\xC3\xA9", 6), 65001},
      {std::string("\xFF\xFE" "A\0\xE9\0", 6), 1200},
      {std::string("\xFE\xFF\0A\0\xE9", 6), 1201},
      {std::string("\xFF\xFE\0\0" "A\0\0\0\xE9\0\0\0", 12), 12000},
      {std::string("\0\0\xFE\xFF\0\0\0A\0\0\0\xE9", 12), 12001},
  };
  for (const Case& c : cases) {
    int got = 0;
    EXPECT_EQ(DecodeAll(c.bytes, 1252, &got), L"A\u00e9") << c.cp;
    EXPECT_EQ(got, c.cp);
  }
  int got = 0;
  EXPECT_EQ(DecodeAll("A\xE9", 1252, &got), L"A\u00e9");  // no mark: the given code page
  EXPECT_EQ(got, 1252);
}

TEST(XmlTextStream, CodePagesRoundTrip) {
  struct Case {
    int cp;
    UnicodeString text;
  } cases[] = {
      {65001, L"plain \u00e9\u4e2d\U0001F600 end"},
      {1200, L"\u00e9\U0001F600"},
      {1201, L"\u00e9\U0001F600"},
      {12000, L"\u00e9\U0001F600x"},
      {12001, L"\u00e9\U0001F600x"},
      {1251, L"\u041f\u0440\u0438\u0432\u0435\u0442"},
      {1252, L"caf\u00e9 \u20ac"},
      {28597, L"\u03b1\u03b2\u03b3"},
      {932, L"\u65e5\u672c\u8a9e\u30c6\u30b9\u30c8abc"},
      {51932, L"\u65e5\u672c\u8a9e abc"},
      {50220, L"abc \u65e5\u672c\u8a9e def \uff71\uff72 ghi"},
  };
  // Bytes are produced and read with the same code page. For pages that write a mark, the
  // comparison also shows that the mark does not turn up in the decoded text.
  for (const Case& c : cases) {
    std::string bytes = EncodeAll(c.text, c.cp);
    EXPECT_EQ(DecodeAll(bytes, c.cp), c.text) << c.cp;
  }
  // Marks written for the Unicode code pages only.
  EXPECT_EQ(EncodeAll(L"", 1200), std::string("\xFF\xFE"));
  EXPECT_EQ(EncodeAll(L"", 12000), std::string("\xFF\xFE\0\0", 4));
  EXPECT_EQ(EncodeAll(L"", 65001), "");
  // UTF-8 gets its mark only when the flag asks for it.
  EXPECT_EQ(EncodeAll(L"", 65001, tscfWriteUTF8BOM), "\xEF\xBB\xBF");
  EXPECT_EQ(EncodeAll(L"a", 1252), "a");
  // ESC $ B is the ISO-2022-JP switch to two-byte characters, and it must stand before the first
  // such character.
  EXPECT_TRUE(EncodeAll(L"\u65e5", 50220).find("\x1B$B") == 0);
}

TEST(XmlTextStream, DoubleByteCharactersAcrossBatches) {
  // 40000 two-byte characters: batch edges fall inside pairs.
  UnicodeString text;
  // Every seventh character takes one byte and the other six take two, so a group is 13 bytes
  // long. The odd length shifts the pairs by one byte from group to group.
  for (int i = 0; i < 40000; ++i) text += (i % 7 == 0) ? L'a' : L'\u3042';
  for (int cp : {932, 51932}) {
    std::string bytes = EncodeAll(text, cp);
    EXPECT_EQ(DecodeAll(bytes, cp), text) << cp;
  }
  UnicodeString mixed;
  // Each group of three is one four-byte and two two-byte sequences, so batches can also end
  // inside longer sequences and between the halves of a surrogate pair.
  for (int i = 0; i < 30000; ++i) mixed += (i % 3 == 0) ? UnicodeString(L"\U0001F600") : UnicodeString(L"\u00e9");
  EXPECT_EQ(DecodeAll(EncodeAll(mixed, 65001), 65001), mixed);
}

TEST(XmlTextStream, MalformedInputBecomesReplacementCharacters) {
  // A lead byte with nothing after it becomes one replacement character at the end of the input.
  EXPECT_EQ(DecodeAll("a\xC3", 65001), L"a\ufffd");
  EXPECT_EQ(DecodeAll("a\xFF" "b", 65001), L"a\ufffd" L"b");
  // These three bytes would spell U+D800 in UTF-8. Only the absence of that surrogate is checked,
  // not how many replacement characters appear.
  EXPECT_EQ(DecodeAll("\xED\xA0\x80", 65001).find(L'\xD800'), UnicodeString::npos);  // no lone surrogates
  // The first two bytes make 'a', and the single byte left over still yields a second character.
  EXPECT_EQ(DecodeAll(std::string("a\0b", 3), 1200).size(), 2u);  // an odd byte at the end
  // A lone high surrogate is written as U+FFFD.
  EXPECT_EQ(EncodeAll(UnicodeString(1, wchar_t(0xD800)), 65001), "\xEF\xBF\xBD");
}

TEST(XmlTextStream, UnsupportedCodePageIsAnXmlError) {
  std::string b = "x";
  TTextMemoryIO io(b.data(), b.size());
  try {
    // The error is raised by the constructor, before anything is read.
    TXMLTextStream ts(io, 0, 12345);
    FAIL();
  } catch (const EXMLException& e) {
    EXPECT_EQ(e.ErrorIndex, 68);
    EXPECT_EQ(e.Code, 5);
  }
}
