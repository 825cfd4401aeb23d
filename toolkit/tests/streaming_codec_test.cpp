// The form text <-> binary codec shared with the form compiler.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tpf0_codec.hpp"

namespace {

// Stands in for the file reader. Texts without a file reference are unaffected by it, and the
// error table below relies on its exact wording.
std::string NoFiles(const std::string& p) { throw tpf0::Error("cannot read " + p); }

std::string Bin(const std::string& text) { return tpf0::TextToBinary(text, "f.frm", &NoFiles); }

// The bytes of one property value: "object A: T\n P = <value>\nend".
std::string ValueBytes(const std::string& value) {
  // T, A and P are one letter each so that every length-prefixed name takes two bytes and the
  // value starts at a fixed offset, 10. The two zeros cut from the end close the property list and
  // the child list.
  std::string b = Bin("object A: T\n  P = " + value + "\nend\n");
  // "TPF0" 01 'T' 01 'A' 01 'P' <value> 00 00
  const size_t start = 4 + 2 + 2 + 2;
  return b.substr(start, b.size() - start - 2);
}

// Builds the string byte by byte, so zeros and values above 0x7F are kept; a plain literal would
// end at its first zero.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

}  // namespace

TEST(FormCodec, ValuesTakeTheirBinaryTypes) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  // Each expectation starts with the type byte. Integers take the narrowest signed form: 127 fits
  // one byte (type 2), 128 needs two (3), and $80000000 exceeds the signed 32-bit range and goes
  // to eight (19). The currency 1.5c is scaled by 10000 to 15000, or 0x3A98, stored low byte
  // first. Text outside ASCII becomes type 18, a count of UTF-16 units followed by the units. In
  // the collection case the bytes 2, 3 after the first item's closing zero are the index [3] as an
  // integer.
  const Case cases[] = {
      {"0", B({2, 0})},
      {"-128", B({2, 0x80})},
      {"127", B({2, 0x7F})},
      {"128", B({3, 0x80, 0})},
      {"-32769", B({4, 0xFF, 0x7F, 0xFF, 0xFF})},
      {"$7FFFFFFF", B({4, 0xFF, 0xFF, 0xFF, 0x7F})},
      {"$80000000", B({19, 0, 0, 0, 0x80, 0, 0, 0, 0})},
      {"-$10", B({2, 0xF0})},
      {"1.5", B({5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F})},
      {"-2.0", B({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0})},
      {"2.5s", B({15, 0, 0, 0x20, 0x40})},
      {"1.5c", B({16, 0x98, 0x3A, 0, 0, 0, 0, 0, 0})},
      {"2.0d", B({17, 0, 0, 0, 0, 0, 0, 0, 0x40})},
      {"'ab'", B({6, 2, 'a', 'b'})},
      {"''", B({6, 0})},
      {"'it''s'", B({6, 4, 'i', 't', '\'', 's'})},
      {"'a'#13#10'b'", B({6, 4, 'a', 13, 10, 'b'})},
      {"'a' +\n    'b'", B({6, 2, 'a', 'b'})},
      {"#$41", B({6, 1, 'A'})},
      {"'\xC3\xBC'", B({18, 1, 0, 0, 0, 0xFC, 0})},
      {"#8364", B({18, 1, 0, 0, 0, 0xAC, 0x20})},
      {"Button1", B({7, 7, 'B', 'u', 't', 't', 'o', 'n', '1'})},
      {"Form2.Button1", std::string("\x07\x0D") + "Form2.Button1"},
      {"False", B({8})},
      {"true", B({9})},
      {"nil", B({13})},
      {"Null", B({0})},
      {"[]", B({11, 0})},
      {"[fsBold, fsItalic]", std::string("\x0B\x06") + "fsBold" + "\x08" + "fsItalic" + std::string(1, '\0')},
      {"( 1 'x' )", B({1, 2, 1, 6, 1, 'x', 0})},
      {"()", B({1, 0})},
      {"<>", B({14, 0})},
      {"<\n item\n  W = 1\n end\n item [3]\n end>", std::string("\x0E\x01\x01W\x02\x01", 6) + B({0, 2, 3, 1, 0, 0})},
      {"{ 00 ff\n 1A }", B({10, 3, 0, 0, 0, 0, 0xFF, 0x1A})},
      {"{}", B({10, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueBytes(c.text), c.bytes) << c.text;

  // Long ASCII text becomes a long string.
  std::string lng = ValueBytes("'" + std::string(256, 'z') + "'");
  // The length 256 no longer fits in one byte, so type 12 carries a four-byte count, low byte
  // first: 0, 1, 0, 0.
  EXPECT_EQ(lng.substr(0, 5), B({12, 0, 1, 0, 0}));
  EXPECT_EQ(lng.size(), 5u + 256u);
  // 255 is the longest text that keeps the short form with its one-byte length.
  EXPECT_EQ(ValueBytes("'" + std::string(255, 'z') + "'").substr(0, 2), B({6, 255}));
}

TEST(FormCodec, ObjectHeadersFlagsAndNesting) {
  // The flag byte is 0xF0 plus bits: 1 for inherited and 2 for a position give 0xF3, which the
  // position follows as the integer 2, 2. Inline is bit 4, hence 0xF4. An object without a name
  // stores an empty one, so TNoName is followed by three zeros: the name length, the end of its
  // properties and the end of its children.
  std::string b = Bin("inherited F: TF [2]\n object TNoName\n end\n inline Fr: TFrame\n end\nend\n");
  std::string want = std::string("TPF0") + B({0xF3, 2, 2}) + "\x02TF\x01" "F" + std::string(1, '\0') +
                     std::string("\x07TNoName\x00\x00\x00", 11) + B({0xF4}) + "\x06TFrame\x02" "Fr" +
                     std::string(2, '\0') + std::string(1, '\0');
  EXPECT_EQ(b, want);
  // And back to text, which reads to the same bytes.
  std::string text = tpf0::BinaryToText(b);
  EXPECT_NE(text.find("inherited F: TF [2]"), std::string::npos);
  EXPECT_NE(text.find("  inline Fr: TFrame"), std::string::npos);
  // The text need not match the source in layout; what counts is that it compiles to the same
  // bytes.
  EXPECT_EQ(Bin(text), b);
}

TEST(FormCodec, TextRoundTripIsExactForEveryKind) {
  const std::string text =
      "object Form1: TForm1\n"
      "  A = 1\n"
      "  B = -100000\n"
      "  C = 123456789012\n"
      "  D = 0.1\n"
      "  E = 1.5s\n"
      "  F = 12.3456c\n"
      "  G = 45000.5d\n"
      "  H = 'x''y'#9'z'\n"
      "  I = 'Gr\xC3\xBC\xC3\x9F" "e'\n"
      "  J = Ident\n"
      "  K = True\n"
      "  L = nil\n"
      "  M = [a, b]\n"
      "  N = (\n    1\n    'two')\n"
      "  O = <\n    item\n      X = 1\n    end\n    item [1]\n    end>\n"
      "  P = {\n    0102}\n"
      "  Q = Null\n"
      "  object Child: TChild\n"
      "  end\n"
      "end\n";
  std::string b = Bin(text);
  std::string back = tpf0::BinaryToText(b);
  // Bytes are compared with bytes and generated text with generated text. The hand-written source
  // is never compared as a whole, since the writer is free to lay it out differently.
  EXPECT_EQ(Bin(back), b);
  EXPECT_EQ(tpf0::BinaryToText(Bin(back)), back);  // deterministic
  EXPECT_NE(back.find("H = 'x''y'#9'z'"), std::string::npos);
  // The suffix has to survive, because without it 1.5 would be read back as an extended value of
  // another binary type.
  EXPECT_NE(back.find("E = 1.5s"), std::string::npos);
}

TEST(FormCodec, ErrorsNameFileLineAndColumn) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Lines and columns count from 1, and the column is where the offending item begins: an
  // unterminated string is reported at its opening quote, a bad binary value at its '{'. A missing
  // 'end' is placed just past the text, at 3:1. Component names clash regardless of case, so 'b'
  // repeats 'B'. The reader's own message "cannot read x.bin" arrives with the position put in
  // front.
  const Case cases[] = {
      {"object A: T\n  P = 'open\nend\n", "f.frm:2:7: unterminated string"},
      {"object A: T\n  P = )\nend\n", "f.frm:2:7: value expected"},
      {"object A: T\n  P 1\nend\n", "f.frm:2:5: '=' expected"},
      {"object A: T\n  P = 1\n", "f.frm:3:1: 'end' expected"},
      {"thing A: T\nend\n", "f.frm:1:1: 'object', 'inherited' or 'inline' expected"},
      {"object A: T\n object B: T\n end\n object b: T\n end\nend\n", "f.frm:4:2: duplicate component name 'b'"},
      {"object A: T\n P = { 0 }\nend\n", "f.frm:2:6: odd number of hexadecimal digits"},
      {"object A: T\n P = { @file \"x.bin\" }\nend\n", "f.frm:2:6: cannot read x.bin"},
      {"object A: T\n P = { @font \"x\" }\nend\n", "f.frm:2:6: unknown binary extension '@font'"},
      {"object A: T\n P = 99999999999999999999\nend\n", "f.frm:2:6: integer out of range"},
      {"object A: T\n P = [a b]\nend\n", "f.frm:2:9: ',' or ']' expected"},
      {"object A: T\nend\nend\n", "f.frm:3:1: text after the end of the root object"},
  };
  for (const Case& c : cases) {
    try {
      Bin(c.text);
      // Reached only when the text compiled, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no error: " << c.text;
    } catch (const tpf0::Error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
  EXPECT_THROW(tpf0::BinaryToText("TPF1"), tpf0::Error);
  // The six bytes hold the signature and the class name but stop before the object name.
  EXPECT_THROW(tpf0::BinaryToText(std::string("TPF0\x01T", 6)), tpf0::Error);  // truncated
}

TEST(FormCodec, BinaryExtensionsEmbedFilesAndPictures) {
  auto files = [](const std::string& p) -> std::string {
    // The explicit length 5 keeps the trailing zero, so the test also shows that file contents are
    // carried by length and not cut at a zero.
    if (p == "img.png") return std::string("\x89PNG\x00", 5);
    throw tpf0::Error("cannot read " + p);
  };
  std::string raw = tpf0::TextToBinary("object A: T\n P = { @file \"img.png\" }\nend\n", "f", files);
  // A file is embedded as a plain binary value: type 10, a four-byte length, then the bytes
  // unchanged.
  EXPECT_NE(raw.find(B({10, 5, 0, 0, 0}) + std::string("\x89PNG\x00", 5)), std::string::npos);
  std::string pic = tpf0::TextToBinary("object A: T\n P = {\n  @picture TPNGImage \"img.png\"\n }\nend\n", "f", files);
  // A picture wraps the file once more: class name with its length byte (10 bytes), four-byte data
  // length, then 5 bytes of data. The outer length is therefore 19, small enough for the single
  // size byte written below.
  std::string payload = std::string("\x09TPNGImage") + B({5, 0, 0, 0}) + std::string("\x89PNG\x00", 5);
  EXPECT_NE(pic.find(B({10, static_cast<int>(payload.size()), 0, 0, 0}) + payload), std::string::npos);
}

TEST(FormCodec, ExtendedEncodingIsExact) {
  const long double values[] = {0.0L, -0.0L, 1.0L, -1.5L, 1.0L / 3.0L, 1e4000L, 1e-4940L,
                                std::numeric_limits<long double>::max(),
                                std::numeric_limits<long double>::denorm_min(),
                                std::numeric_limits<long double>::infinity()};
  for (long double v : values) {
    uint8_t buf[10];
    tpf0::EncodeExtended(v, buf);
    long double back = tpf0::DecodeExtended(buf);
    // The sign is checked apart from the value because -0.0 == 0.0 holds, so a lost sign on zero
    // would slip through equality.
    EXPECT_TRUE(back == v && std::signbit(back) == std::signbit(v)) << static_cast<double>(v);
    // The raw comparison makes sense only where long double has the 64-bit mantissa of the x87
    // format. Ten bytes are compared because the type may be padded beyond them.
    if (sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64) {
      EXPECT_EQ(std::memcmp(buf, &v, 10), 0);  // the x87 layout itself
    }
  }
  uint8_t nanBuf[10];
  tpf0::EncodeExtended(std::numeric_limits<long double>::quiet_NaN(), nanBuf);
  // A NaN is unequal even to itself, so it cannot go through the loop above.
  EXPECT_TRUE(std::isnan(tpf0::DecodeExtended(nanBuf)));
  // The middle character lies beyond U+FFFF: four bytes in UTF-8 and a surrogate pair in UTF-16,
  // which must be joined again on the way back.
  EXPECT_EQ(tpf0::Utf16ToUtf8(tpf0::Utf8ToUtf16("a\xF0\x9F\x98\x80z")), "a\xF0\x9F\x98\x80z");
}
