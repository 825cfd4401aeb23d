// The binary form format ("TPF0") and its object text, without any Windows dependency:
// shared by the toolkit's filer and the host form compiler (tools/formc).
//
// Binary layout: "TPF0", then one component:
//   [0xF0|flags [child position as integer value]] class:short-string name:short-string
//   { property-name:short-string value } 0
//   { component } 0
// Values start with a TValueType byte; numbers are little-endian.
//
// Object text: object/inherited/inline Name: TClass [n] ... end; properties "Name = value"
// with dotted names; values are integers (decimal, $hex), floats (suffix s = Single,
// c = Currency, d = Date), strings ('it''s', #13#10, 'a' + 'b'), identifiers, True,
// False, nil, Null, sets [a, b], lists ( ... ), collections < item ... end item [2] ... end >,
// binary { hex } and the binary extensions { @file "path" } (the file's bytes) and
// { @picture TClassName "path" } (a picture payload: class name, 32-bit count, bytes).
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace tpf0 {

// The numeric values are the tag bytes of the stream, counted from vaNull = 0 to vaDouble = 21, so
// the order is part of the format. A new type can only go at the end; one inserted in the middle
// would change the meaning of existing binaries.
enum TValueType : uint8_t {
  vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue,
  vaBinary, vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString,
  vaInt64, vaUTF8String, vaDouble
};
// One more than the last tag, vaDouble (21); it has to grow with the enum.
constexpr int kValueTypeCount = 22;

// Bit flags kept in the low four bits of the prefix byte; the high four bits are kPrefixMark. An
// inherited component with a child position gets 0xF0 | 1 | 2 = 0xF3.
enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };
constexpr uint8_t kPrefixMark = 0xF0;
// Four bare characters without a terminating zero, so the length 4 has to be passed along wherever
// this is written or compared.
constexpr char kSignature[4] = {'T', 'P', 'F', '0'};

// Thrown for malformed text and malformed binary alike. The text converter puts file, line and
// column into the message; the binary side has no such position to give.
class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------
// 80-bit extended <-> long double, done arithmetically so that it does not depend on the
// host's long double layout (exact where long double is the x87 format).
inline void EncodeExtended(long double v, uint8_t out[10]) {
  // Zero needs no branch of its own: the cleared mantissa and exponent already stand for it, and
  // the sign bit set below keeps -0.0 distinct from 0.0.
  std::memset(out, 0, 10);
  uint16_t signExp = 0;
  uint64_t mant = 0;
  if (std::signbit(v)) signExp = 0x8000;
  long double a = std::fabs(v);
  if (std::isnan(v)) {
    signExp |= 0x7FFF;
    // The format stores the leading mantissa bit explicitly. Infinity has just that top bit set; a
    // NaN needs a further bit below it, which is how DecodeExtended tells the two apart.
    mant = 0xC000000000000000ull;
  } else if (std::isinf(v)) {
    signExp |= 0x7FFF;
    mant = 0x8000000000000000ull;
  } else if (a != 0) {
    // frexp yields a mantissa in [0.5, 1) while the format wants [1, 2), hence e - 1 before adding
    // the bias 16383. For 1.0, m = 0.5 and e = 1, so biased = 16383 and mant = 2^63; the bytes are
    // seven 00, then 80 FF 3F.
    int e = 0;
    long double m = std::frexp(a, &e);  // a = m * 2^e, 0.5 <= m < 1
    int biased = e - 1 + 16383;
    // Too small for a normal exponent. The value is scaled by the fixed power 2^16445, so the
    // smallest denormal, 2^-16445, becomes mantissa 1, and the stored exponent is 0.
    if (biased <= 0) {  // denormal
      mant = static_cast<uint64_t>(std::ldexp(a, 16382 + 63));
      biased = 0;
    } else {
      mant = static_cast<uint64_t>(std::ldexp(m, 64));
    }
    signExp |= static_cast<uint16_t>(biased);
  }
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mant >> (8 * i));
  out[8] = static_cast<uint8_t>(signExp);
  out[9] = static_cast<uint8_t>(signExp >> 8);
}

inline long double DecodeExtended(const uint8_t in[10]) {
  uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= static_cast<uint64_t>(in[i]) << (8 * i);
  uint16_t signExp = static_cast<uint16_t>(in[8] | (in[9] << 8));
  bool neg = (signExp & 0x8000) != 0;
  int exp = signExp & 0x7FFF;
  long double v;
  if (exp == 0x7FFF) {
    // The shift drops the explicit leading bit; anything left over marks a NaN, nothing left over
    // means infinity.
    v = (mant << 1) ? std::numeric_limits<long double>::quiet_NaN() : std::numeric_limits<long double>::infinity();
  } else if (exp == 0 && mant == 0) {
    v = 0;
  } else {
    // The mantissa is taken as a 64-bit integer, so 63 is subtracted along with the bias: for 1.0
    // it is 2^63 * 2^(16383 - 16383 - 63) = 1. A stored exponent of 0 scales like exponent 1,
    // which matches the denormal branch of EncodeExtended.
    v = std::ldexp(static_cast<long double>(mant), (exp == 0 ? 1 : exp) - 16383 - 63);
  }
  return neg ? -v : v;
}

// ---------------------------------------------------------------------------------------
// UTF-8 <-> UTF-16; invalid UTF-8 bytes become U+FFFD.
inline std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    // The lead byte gives the length n and the first payload bits; each continuation byte then
    // adds six. C3 A9 starts with cp = 3 and n = 2 and ends as (3 << 6) | 0x29 = 0xE9. A byte that
    // cannot lead a sequence is replaced alone and decoding goes on with the next one.
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    int n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
    else { r += u'\uFFFD'; ++i; continue; }
    // A sequence that would run past the end gives one U+FFFD for the whole remaining tail and
    // stops the loop. The test also keeps the s[i + k] reads below inside the string.
    if (i + n > s.size()) { r += u'\uFFFD'; break; }
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Just the lead byte is skipped, not n bytes, so the byte that broke the sequence is decoded
    // afresh and an ASCII character after a bad lead byte is kept.
    if (!ok) { r += u'\uFFFD'; ++i; continue; }
    i += n;
    // Beyond 16 bits a surrogate pair is needed. U+1F600 leaves 0xF600 after the subtraction; its
    // upper bits give D83D and its lower ten bits DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      r += static_cast<char16_t>(0xD800 + (cp >> 10));
      r += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      r += static_cast<char16_t>(cp);
    }
  }
  return r;
}

// Appends cp in one to four bytes by its size, for example U+20AC as E2 82 AC. Values are not
// checked, so a lone surrogate handed in by Utf16ToUtf8 comes out as a three-byte sequence.
inline void AppendUtf8(std::string& r, uint32_t cp) {
  if (cp < 0x80) r += static_cast<char>(cp);
  else if (cp < 0x800) { r += static_cast<char>(0xC0 | (cp >> 6)); r += static_cast<char>(0x80 | (cp & 0x3F)); }
  else if (cp < 0x10000) {
    r += static_cast<char>(0xE0 | (cp >> 12));
    r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    r += static_cast<char>(0xF0 | (cp >> 18));
    r += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

inline std::string Utf16ToUtf8(const std::u16string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A high surrogate is joined with its successor only if that one is a low surrogate; the extra
    // ++i then steps over the second half. An unpaired surrogate falls through and is encoded by
    // itself.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(r, c);
  }
  return r;
}

// ---------------------------------------------------------------------------------------
// Little-endian output.
class ByteWriter {
public:
  // Keeps a reference and appends to it, so the string must outlive the writer and may already
  // hold data. ConvertBinary uses a second writer on a local string to build a picture payload.
  explicit ByteWriter(std::string& out) : FOut(out) {}
  void U8(uint8_t v) { FOut += static_cast<char>(v); }
  void Raw(const void* p, size_t n) { FOut.append(static_cast<const char*>(p), n); }
  // Writes the low bytes of v, lowest first. Negative numbers come through because their two's
  // complement form is cut to the width: -300 in two bytes is D4 FE.
  void LE(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Value(TValueType t) { U8(t); }
  void ShortStr(const std::string& s) {
    // The length is a single byte, so longer names are refused rather than cut. An empty string
    // becomes one zero byte, the same byte that ends property lists and sets; this is why a
    // property or set element name must not be empty.
    if (s.size() > 255) throw Error("name longer than 255 bytes: " + s.substr(0, 40) + "...");
    U8(static_cast<uint8_t>(s.size()));
    Raw(s.data(), s.size());
  }
  // The smallest integer type that holds v.
  void Integer(int64_t v) {
    // Ranges are tried from narrow to wide: 127 takes vaInt8 with one byte, 128 already takes
    // vaInt16 with two. The tag does not tell how the number was written in the text, so $FF
    // becomes a vaInt16 of 255.
    if (v >= -128 && v <= 127) { Value(vaInt8); LE(static_cast<uint64_t>(v), 1); }
    else if (v >= -32768 && v <= 32767) { Value(vaInt16); LE(static_cast<uint64_t>(v), 2); }
    else if (v >= INT32_MIN && v <= INT32_MAX) { Value(vaInt32); LE(static_cast<uint64_t>(v), 4); }
    else { Value(vaInt64); LE(static_cast<uint64_t>(v), 8); }
  }
  void Extended(long double v) {
    uint8_t b[10];
    EncodeExtended(v, b);
    Value(vaExtended);
    Raw(b, 10);
  }
  void Single(float f) {
    // The bits are copied with memcpy and then written through LE, which makes the byte order
    // independent of the host.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Value(vaSingle);
    LE(u, 4);
  }
  // The eight-byte double layout is shared by several tags, so the caller passes the tag; the text
  // converter uses it for vaDate.
  void DoubleOf(TValueType t, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    Value(t);
    LE(u, 8);
  }
  // The value is already multiplied by 10000: 1.5 is passed as 15000.
  void Currency(int64_t scaled) { Value(vaCurrency); LE(static_cast<uint64_t>(scaled), 8); }
  // ASCII up to 255 characters: String; longer ASCII: LString; anything else: WString.
  void Text(const std::u16string& s) {
    // In ASCII one character is one byte, so the length written for the two narrow forms counts
    // both. A single character above 127 sends the whole string to WString.
    bool ascii = true;
    for (char16_t c : s) if (c > 127) { ascii = false; break; }
    if (ascii && s.size() <= 255) {
      Value(vaString);
      U8(static_cast<uint8_t>(s.size()));
      for (char16_t c : s) U8(static_cast<uint8_t>(c));
    } else if (ascii) {
      Value(vaLString);
      LE(s.size(), 4);
      for (char16_t c : s) U8(static_cast<uint8_t>(c));
    } else {
      WString(s);
    }
  }
  void WString(const std::u16string& s) {
    Value(vaWString);
    // The count is in UTF-16 units, not bytes or characters: a character outside the 16-bit range
    // counts as two.
    LE(s.size(), 4);
    for (char16_t c : s) LE(c, 2);
  }
  void Binary(const std::string& bytes) {
    Value(vaBinary);
    LE(bytes.size(), 4);
    Raw(bytes.data(), bytes.size());
  }

private:
  std::string& FOut;
};

// Bounds-checked little-endian input. Running short calls OnShort, which must throw (the
// default throws Error; the program's readers throw their own read error).
class ByteReader {
public:
  using TShortHandler = void (*)();
  // Keeps a reference to the data, so the string must outlive the reader; a temporary would leave
  // it dangling.
  ByteReader(const std::string& data, TShortHandler onShort = nullptr) : FData(data), FOnShort(onShort) {}
  size_t Pos() const { return FPos; }
  // Back to an earlier position (a second pass over the same values).
  void Seek(size_t pos) { FPos = pos; }
  bool AtEnd() const { return FPos >= FData.size(); }
  uint8_t Peek() const {
    Need(1);
    return static_cast<uint8_t>(FData[FPos]);
  }
  uint8_t U8() {
    Need(1);
    return static_cast<uint8_t>(FData[FPos++]);
  }
  uint64_t LE(int bytes) {
    // The length is checked before any byte is read, so a failed call leaves the position
    // unchanged. Raw does the same, which means an oversized length field raises the error before
    // a string is allocated for it.
    Need(static_cast<size_t>(bytes));
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(FData[FPos + i])) << (8 * i);
    FPos += static_cast<size_t>(bytes);
    return v;
  }
  std::string Raw(size_t n) {
    Need(n);
    std::string r = FData.substr(FPos, n);
    FPos += n;
    return r;
  }
  std::string ShortStr() { return Raw(U8()); }
  // Checks that n more bytes are there.
  void Need(size_t n) const {
    // Comparing the remaining bytes with n avoids the overflow that FPos + n could have. If Seek
    // went past the end, the subtraction wraps to a huge number and the first test passes, so the
    // second one catches it. Should a handler return, the Error below is still thrown.
    if (FData.size() - FPos < n || FPos > FData.size()) {
      if (FOnShort) FOnShort();
      throw Error("unexpected end of the form data");
    }
  }

private:
  const std::string& FData;
  TShortHandler FOnShort = nullptr;
  size_t FPos = 0;
};

// ---------------------------------------------------------------------------------------
// Object text -> binary.
class TextToBinaryConverter {
public:
  // readFile loads the bytes of a file named by a binary extension (path relative to the
  // form file); it throws Error when the file cannot be read.
  using FileReader = std::function<std::string(const std::string& path)>;

  // The text is held by reference and must outlive the converter. The reading position is not
  // reset, so an object serves for one Convert call.
  TextToBinaryConverter(const std::string& text, std::string fileName, FileReader readFile)
      : FText(text), FFile(std::move(fileName)), FRead(std::move(readFile)) {}

  std::string Convert() {
    std::string out;
    ByteWriter w(out);
    w.Raw(kSignature, 4);
    // Skips a UTF-8 byte order mark by moving the position directly, so the column of the first
    // token stays 1.
    if (FText.size() >= 3 && FText.compare(0, 3, "\xEF\xBB\xBF") == 0) FPos = 3;
    // Loads the first token. From here on the parsing methods expect the token they start with in
    // FTok and leave the one after their construct there, which is what the end check below relies
    // on.
    Next();
    ConvertObject(w);
    if (FTok.kind != TokEnd) Fail("text after the end of the root object");
    return out;
  }

  std::string RootClassName() const { return FRootClass; }

private:
  enum TokKind { TokEnd, TokIdent, TokInt, TokFloat, TokString, TokSymbol };
  // One token with its start position, used for error messages. Which fields count depends on
  // kind: ival for TokInt, fval and suffix for TokFloat, str for TokString, text for identifiers
  // and symbols.
  struct Token {
    TokKind kind = TokEnd;
    std::string text;      // identifier, number text, or the symbol
    std::u16string str;    // string value
    int64_t ival = 0;
    long double fval = 0;
    char suffix = 0;       // float suffix: s, c, d or 0
    int line = 1, col = 1;
  };

  [[noreturn]] void Fail(const std::string& msg) const { FailAt(FTok.line, FTok.col, msg); }
  [[noreturn]] void FailAt(int line, int col, const std::string& msg) const {
    throw Error(FFile + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + msg);
  }

  // Answers '\0' at the end, so loops can test characters without a bounds check. A zero byte
  // inside the text therefore reads as the end too.
  char Cur() const { return FPos < FText.size() ? FText[FPos] : '\0'; }
  // Moves by one byte and keeps line and column in step; columns count bytes, so a multi-byte
  // character advances the column by more than one.
  void Adv() {
    if (FPos >= FText.size()) return;
    if (FText[FPos] == '\n') { ++FLine; FCol = 1; }
    else ++FCol;
    ++FPos;
  }
  void SkipBlank() {
    for (;;) {
      char c = Cur();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') Adv();
      else if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
        while (Cur() && Cur() != '\n') Adv();
      } else break;
    }
  }
  static bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  static int HexVal(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
  }

  // Reads one token into FTok and leaves FPos directly behind it, with following blanks untouched.
  // Dots belong to identifiers, so Font.Name is a single token. A '-' starts a number only before
  // a digit or '$'; otherwise it is a symbol.
  void Next() {
    SkipBlank();
    Token t;
    t.line = FLine;
    t.col = FCol;
    char c = Cur();
    if (!c) {
      t.kind = TokEnd;
    } else if (IsAlpha(c)) {
      t.kind = TokIdent;
      while (IsAlpha(Cur()) || IsDigit(Cur()) || Cur() == '.') { t.text += Cur(); Adv(); }
    } else if (IsDigit(c) || c == '$' || (c == '-' && FPos + 1 < FText.size() &&
                                          (IsDigit(FText[FPos + 1]) || FText[FPos + 1] == '$'))) {
      LexNumber(t);
    } else if (c == '\'' || c == '#') {
      t.kind = TokString;
      LexString(t);
    } else {
      t.kind = TokSymbol;
      t.text = c;
      Adv();
    }
    FTok = t;
  }

  void LexNumber(Token& t) {
    bool neg = false;
    if (Cur() == '-') { neg = true; Adv(); }
    if (Cur() == '$') {
      Adv();
      uint64_t v = 0;
      int digits = 0;
      while (IsHex(Cur())) {
        // Sixteen digits fill the 64 bits, and a further one would shift the top digit out. The
        // bits are taken as a signed number, so $FFFFFFFFFFFFFFFF is -1 while $FFFFFFFF is
        // 4294967295.
        if (++digits > 16) FailAt(t.line, t.col, "hexadecimal number too large");
        v = (v << 4) | static_cast<uint64_t>(HexVal(Cur()));
        Adv();
      }
      if (!digits) FailAt(t.line, t.col, "hexadecimal digits expected");
      t.kind = TokInt;
      t.ival = static_cast<int64_t>(v);
      if (neg) t.ival = -t.ival;
      return;
    }
    std::string s;
    bool isFloat = false;
    while (IsDigit(Cur())) { s += Cur(); Adv(); }
    // A dot belongs to the number only when a digit follows it.
    if (Cur() == '.' && FPos + 1 < FText.size() && IsDigit(FText[FPos + 1])) {
      isFloat = true;
      s += Cur(); Adv();
      while (IsDigit(Cur())) { s += Cur(); Adv(); }
    }
    if (Cur() == 'e' || Cur() == 'E') {
      // An 'e' without digits after it is no exponent. Position, line and column go back to the
      // 'e' together, so the letter check below meets it and rejects the number.
      size_t save = FPos;
      int saveLine = FLine, saveCol = FCol;
      std::string e(1, Cur());
      Adv();
      if (Cur() == '+' || Cur() == '-') { e += Cur(); Adv(); }
      if (IsDigit(Cur())) {
        isFloat = true;
        while (IsDigit(Cur())) { e += Cur(); Adv(); }
        s += e;
      } else {
        FPos = save; FLine = saveLine; FCol = saveCol;
      }
    }
    char sfx = static_cast<char>(Cur() | 0x20);
    // Setting bit 0x20 folds the letter to lower case. The letter counts as a suffix only when no
    // further letter follows, so 12d is a date value but 12days is an invalid number. A suffix
    // makes even whole digits a float.
    if ((sfx == 's' || sfx == 'c' || sfx == 'd') && !IsAlpha(FPos + 1 < FText.size() ? FText[FPos + 1] : ' ')) {
      t.suffix = sfx;
      isFloat = true;
      Adv();
    }
    if (IsAlpha(Cur())) FailAt(t.line, t.col, "invalid number");
    if (isFloat) {
      t.kind = TokFloat;
      t.fval = std::strtold(s.c_str(), nullptr);
      if (neg) t.fval = -t.fval;
    } else {
      t.kind = TokInt;
      errno = 0;
      unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
      // A negative number may reach one further than a positive one: -9223372036854775808 is
      // accepted, the same digits without the sign are not. Negating in unsigned arithmetic below
      // gives that minimum without signed overflow.
      if (errno || v > static_cast<unsigned long long>(INT64_MAX) + (neg ? 1 : 0))
        FailAt(t.line, t.col, "integer out of range");
      t.ival = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    }
    t.text = s;
  }

  // 'quoted' and #nnn parts, adjacent; the caller joins '+' continuations.
  void LexString(Token& t) {
    // Quoted bytes are collected and decoded together because one character may span several of
    // them. They are flushed before a '#' code so the order stays as written: 'it''s'#13#10 gives
    // it's, CR, LF.
    std::string utf8run;
    auto flush = [&] {
      t.str += Utf8ToUtf16(utf8run);
      utf8run.clear();
    };
    for (;;) {
      if (Cur() == '\'') {
        Adv();
        for (;;) {
          char c = Cur();
          if (!c || c == '\n' || c == '\r') FailAt(t.line, t.col, "unterminated string");
          if (c == '\'') {
            Adv();
            // A quote directly after a quote stands for one quote character; any other character
            // means the literal has closed.
            if (Cur() == '\'') { utf8run += '\''; Adv(); continue; }
            break;
          }
          utf8run += c;
          Adv();
        }
      } else if (Cur() == '#') {
        flush();
        Adv();
        uint32_t v = 0;
        int digits = 0;
        if (Cur() == '$') {
          Adv();
          // Leaving as soon as the value passes 0xFFFF keeps long digit runs from wrapping around
          // into the valid range. A code is one UTF-16 unit, so U+1F600 takes two codes,
          // #55357#56832.
          while (IsHex(Cur())) { v = v * 16 + static_cast<uint32_t>(HexVal(Cur())); ++digits; Adv(); if (v > 0xFFFF) break; }
        } else {
          while (IsDigit(Cur())) { v = v * 10 + static_cast<uint32_t>(Cur() - '0'); ++digits; Adv(); if (v > 0xFFFF) break; }
        }
        if (!digits || v > 0xFFFF) FailAt(t.line, t.col, "invalid character code");
        t.str += static_cast<char16_t>(v);
      } else {
        break;
      }
    }
    flush();
  }

  bool IsSym(char c) const { return FTok.kind == TokSymbol && FTok.text[0] == c; }
  // Compares without regard to case by folding with 0x20, so END and end are the same word. Only
  // identifier tokens match, which keeps a string 'end' from closing an object.
  bool IsWord(const char* w) const {
    if (FTok.kind != TokIdent || FTok.text.size() != std::strlen(w)) return false;
    for (size_t i = 0; i < FTok.text.size(); ++i)
      if ((FTok.text[i] | 0x20) != (w[i] | 0x20)) return false;
    return true;
  }
  void ExpectSym(char c) {
    if (!IsSym(c)) Fail(std::string("'") + c + "' expected");
    Next();
  }
  std::string ExpectIdent(const char* what) {
    if (FTok.kind != TokIdent) Fail(std::string(what) + " expected");
    std::string s = FTok.text;
    Next();
    return s;
  }

  static std::string Upper(const std::string& s) {
    std::string r = s;
    for (char& c : r) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
  }

  void ConvertObject(ByteWriter& w) {
    uint8_t flags = 0;
    if (IsWord("inherited")) flags |= ffInherited;
    else if (IsWord("inline")) flags |= ffInline;
    else if (!IsWord("object")) Fail("'object', 'inherited' or 'inline' expected");
    Next();
    // The first identifier is taken as the class until a ':' shows that it was the name. In
    // "object TButton" the name stays empty. Both are read before anything is written because the
    // stream puts the prefix and the class ahead of the name.
    std::string name, cls = ExpectIdent("component name");
    if (IsSym(':')) {
      Next();
      name = cls;
      cls = ExpectIdent("class name");
    }
    if (name.find('.') != std::string::npos || cls.find('.') != std::string::npos)
      Fail("invalid component or class name");
    int64_t childPos = 0;
    if (IsSym('[')) {
      Next();
      if (FTok.kind != TokInt) Fail("child position expected");
      childPos = FTok.ival;
      Next();
      ExpectSym(']');
      flags |= ffChildPos;
    }
    // The root header is read before those of nested objects, so the first class to arrive is the
    // root's and later ones leave it alone.
    if (FRootClass.empty()) FRootClass = cls;
    if (flags) {
      w.U8(static_cast<uint8_t>(kPrefixMark | flags));
      if (flags & ffChildPos) w.Integer(childPos);
    }
    w.ShortStr(cls);
    w.ShortStr(name);
    // Properties, then children.
    while (!IsWord("end") && !IsWord("object") && !IsWord("inherited") && !IsWord("inline")) {
      if (FTok.kind == TokEnd) Fail("'end' expected");
      ConvertProperty(w);
    }
    // Ends the properties. From here only objects are accepted: a property after a child reaches
    // ConvertObject and fails there.
    w.U8(0);
    std::vector<std::string> names;
    while (!IsWord("end")) {
      if (FTok.kind == TokEnd) Fail("'end' expected");
      int line = FTok.line, col = FTok.col;
      // The name is looked up before the child is converted, so a duplicate is reported at the
      // child's own header. Names are compared without case and only among direct children of the
      // same parent; unnamed children are not compared.
      std::string childName = PeekChildName();
      if (!childName.empty()) {
        for (const std::string& n : names)
          if (Upper(n) == Upper(childName)) FailAt(line, col, "duplicate component name '" + childName + "'");
        names.push_back(childName);
      }
      ConvertObject(w);
    }
    w.U8(0);
    Next();
  }

  // The name of the object whose header starts at the current token ("" when unnamed).
  std::string PeekChildName() {
    // Reading ahead changes the position, the line and column counters and the current token, so
    // all of them are saved and put back. ConvertObject then reads the same header again from its
    // first word.
    size_t save = FPos;
    int line = FLine, col = FCol;
    Token saveTok = FTok;
    std::string result;
    Next();
    if (FTok.kind == TokIdent) {
      std::string first = FTok.text;
      Next();
      if (IsSym(':')) result = first;
    }
    FPos = save; FLine = line; FCol = col; FTok = saveTok;
    return result;
  }

  void ConvertProperty(ByteWriter& w) {
    std::string name = ExpectIdent("property name");
    w.ShortStr(name);
    ExpectSym('=');
    ConvertValue(w);
  }

  void ConvertValue(ByteWriter& w) {
    switch (FTok.kind) {
      case TokInt:
        w.Integer(FTok.ival);
        Next();
        return;
      case TokFloat:
        switch (FTok.suffix) {
          case 's': w.Single(static_cast<float>(FTok.fval)); break;
          // Scaled to ten-thousandths and rounded to the nearest: 1.23456c gives 12346.
          case 'c': w.Currency(static_cast<int64_t>(std::llround(FTok.fval * 10000.0L))); break;
          case 'd': w.DoubleOf(vaDate, static_cast<double>(FTok.fval)); break;
          default: w.Extended(FTok.fval); break;
        }
        Next();
        return;
      case TokString: {
        std::u16string s = FTok.str;
        Next();
        // The parts are joined before the type is chosen, so the length of the whole counts: 200
        // and 100 ASCII characters joined by '+' are written as one vaLString of 300.
        while (IsSym('+')) {
          Next();
          if (FTok.kind != TokString) Fail("string expected after '+'");
          s += FTok.str;
          Next();
        }
        w.Text(s);
        return;
      }
      case TokIdent: {
        if (IsWord("True")) w.Value(vaTrue);
        else if (IsWord("False")) w.Value(vaFalse);
        else if (IsWord("nil")) w.Value(vaNil);
        else if (IsWord("Null")) w.Value(vaNull);
        else {
          w.Value(vaIdent);
          w.ShortStr(FTok.text);
        }
        Next();
        return;
      }
      case TokSymbol:
        break;
      case TokEnd:
        Fail("value expected");
    }
    char c = FTok.text[0];
    if (c == '[') {
      Next();
      w.Value(vaSet);
      std::vector<std::string> seen;
      while (!IsSym(']')) {
        std::string e = ExpectIdent("set element");
        w.ShortStr(e);
        // The comma may also stand before the closing bracket, because the loop tests for ']'
        // again after it. The zero byte below is an empty name and ends the set.
        if (IsSym(',')) Next();
        else if (!IsSym(']')) Fail("',' or ']' expected");
      }
      w.U8(0);
      Next();
    } else if (c == '(') {
      Next();
      w.Value(vaList);
      // List elements follow each other without commas and may themselves be lists. (1 2) becomes
      // 01, then 02 01 and 02 02 for the two numbers, then 00.
      while (!IsSym(')')) {
        if (FTok.kind == TokEnd) Fail("')' expected");
        ConvertValue(w);
      }
      w.U8(0);
      Next();
    } else if (c == '<') {
      Next();
      w.Value(vaCollection);
      while (!IsSym('>')) {
        if (!IsWord("item")) Fail("'item' expected");
        Next();
        // The index is written ahead of the item's vaList byte and only when given; the reader
        // recognises it by finding a tag other than vaList there. An item's zero byte ends its
        // properties, a further one ends the collection.
        if (IsSym('[')) {
          Next();
          if (FTok.kind != TokInt) Fail("item index expected");
          w.Integer(FTok.ival);
          Next();
          ExpectSym(']');
        }
        w.Value(vaList);
        while (!IsWord("end")) {
          if (FTok.kind == TokEnd) Fail("'end' expected");
          ConvertProperty(w);
        }
        w.U8(0);
        Next();
      }
      w.U8(0);
      Next();
    } else if (c == '{') {
      // Next is not called first: the content has to be read as raw characters from right behind
      // the brace. As tokens, hex digits such as 1E5 would turn into a float.
      ConvertBinary(w);
    } else {
      Fail("value expected");
    }
  }

  // Right after '{': hexadecimal digits up to '}', or an extension.
  void ConvertBinary(ByteWriter& w) {
    int line = FTok.line, col = FTok.col;
    SkipBlank();
    std::string bytes;
    if (Cur() == '@') {
      Adv();
      std::string kind;
      while (IsAlpha(Cur())) { kind += Cur(); Adv(); }
      SkipBlank();
      std::string cls;
      if (kind == "picture") {
        while (IsAlpha(Cur()) || IsDigit(Cur())) { cls += Cur(); Adv(); }
        if (cls.empty() || cls.size() > 255) FailAt(FLine, FCol, "picture class name expected");
        SkipBlank();
      } else if (kind != "file") {
        FailAt(line, col, "unknown binary extension '@" + kind + "'");
      }
      if (Cur() != '"') FailAt(FLine, FCol, "quoted file name expected");
      Adv();
      std::string path;
      // The path is taken literally, with no escape characters, and must close on the same line.
      while (Cur() && Cur() != '"' && Cur() != '\n') { path += Cur(); Adv(); }
      if (Cur() != '"') FailAt(FLine, FCol, "unterminated file name");
      Adv();
      std::string data;
      try {
        data = FRead(path);
      } catch (const Error& e) {
        // A failed read is raised again with the form's position, that of the opening brace.
        // Exceptions of other types pass through unchanged.
        FailAt(line, col, e.what());
      }
      if (kind == "picture") {
        // A class TBitmap with 100 bytes of data gives 1 + 7 + 4 + 100 = 112 bytes, and this whole
        // payload is what the vaBinary length counts.
        std::string payload;
        ByteWriter pw(payload);
        pw.ShortStr(cls);
        pw.LE(data.size(), 4);
        pw.Raw(data.data(), data.size());
        bytes = payload;
      } else {
        bytes = data;
      }
      SkipBlank();
      if (Cur() != '}') FailAt(FLine, FCol, "'}' expected");
      Adv();
    } else {
      // Holds the first digit of a pair, -1 when none is pending. Blanks and line breaks are
      // skipped even inside a pair; a digit still pending at the brace is an error.
      int hi = -1;
      for (;;) {
        char c = Cur();
        if (!c) FailAt(line, col, "unterminated binary value");
        if (c == '}') { Adv(); break; }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') { Adv(); continue; }
        if (!IsHex(c)) FailAt(FLine, FCol, "hexadecimal digit expected");
        if (hi < 0) hi = HexVal(c);
        else { bytes += static_cast<char>((hi << 4) | HexVal(c)); hi = -1; }
        Adv();
      }
      if (hi >= 0) FailAt(line, col, "odd number of hexadecimal digits");
    }
    w.Binary(bytes);
    // The characters up to '}' were consumed directly, so the token that follows is loaded only
    // now.
    Next();
  }

  const std::string& FText;
  std::string FFile;
  FileReader FRead;
  size_t FPos = 0;
  int FLine = 1, FCol = 1;
  Token FTok;
  std::string FRootClass;
};

inline std::string TextToBinary(const std::string& text, const std::string& fileName,
                                TextToBinaryConverter::FileReader readFile, std::string* rootClass = nullptr) {
  // Any error leaves as an exception before rootClass is assigned, so the caller's string changes
  // only on success. Null means the class is not wanted.
  TextToBinaryConverter c(text, fileName, std::move(readFile));
  std::string r = c.Convert();
  if (rootClass) *rootClass = c.RootClassName();
  return r;
}

// ---------------------------------------------------------------------------------------
// Binary -> object text (for goldens and debugging).
class BinaryToTextConverter {
public:
  // The reader refers to bin, so it must stay alive until Convert has finished.
  explicit BinaryToTextConverter(const std::string& bin) : FIn(bin) {}

  std::string Convert() {
    // The signature is compared by length, and data shorter than four bytes already fails in Raw.
    // Bytes after the root component are not looked at.
    if (FIn.Raw(4) != std::string(kSignature, 4)) throw Error("not a form stream (no TPF0 signature)");
    ConvertObject(0);
    return FOut;
  }

  // Float text that reads back to the same value, always with a '.' or exponent.
  static std::string FloatText(long double v, int minDigits = 15) {
    // Handled first because a NaN is unequal even to itself and would never pass the comparison in
    // the loop.
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    char buf[64];
    // Tries more digits until the text reads back as the same long double: 1.5 starting from one
    // digit gives 2, which differs, then 1.5. If no length matches, the text with 21 digits stays.
    for (int digits = minDigits; digits <= 21; ++digits) {
      std::snprintf(buf, sizeof buf, "%.*Lg", digits, v);
      if (std::strtold(buf, nullptr) == v) break;
    }
    std::string s = buf;
    // A plain 2 would be read back as an integer, so it becomes 2.0.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
  }

private:
  void Indent(int level) { FOut.append(static_cast<size_t>(level) * 2, ' '); }

  void ConvertObject(int level) {
    uint8_t flags = 0;
    int64_t childPos = 0;
    // The prefix is optional, so it is peeked at and consumed only when its high bits match;
    // otherwise the byte is the length of the class name.
    if ((FIn.Peek() & 0xF0) == kPrefixMark) {
      flags = FIn.U8() & 0x0F;
      if (flags & ffChildPos) childPos = ReadInt();
    }
    std::string cls = FIn.ShortStr();
    std::string name = FIn.ShortStr();
    Indent(level);
    FOut += (flags & ffInherited) ? "inherited " : (flags & ffInline) ? "inline " : "object ";
    if (!name.empty()) FOut += name + ": ";
    FOut += cls;
    if (flags & ffChildPos) FOut += " [" + std::to_string(childPos) + "]";
    FOut += "\n";
    while (FIn.Peek() != 0) ConvertProperty(level + 1);
    // Consumes the zero that ended the properties; without it the loop for the children would stop
    // at once. The second zero below closes the component in the same way.
    FIn.U8();
    while (FIn.Peek() != 0) ConvertObject(level + 1);
    FIn.U8();
    Indent(level);
    FOut += "end\n";
  }

  int64_t ReadInt() {
    uint8_t t = FIn.U8();
    switch (t) {
      // The cast to the signed type of the same width restores the sign before widening: FE
      // becomes -2, not 254.
      case vaInt8: return static_cast<int8_t>(FIn.LE(1));
      case vaInt16: return static_cast<int16_t>(FIn.LE(2));
      case vaInt32: return static_cast<int32_t>(FIn.LE(4));
      case vaInt64: return static_cast<int64_t>(FIn.LE(8));
      default: throw Error("integer value expected");
    }
  }

  void ConvertProperty(int level) {
    Indent(level);
    FOut += FIn.ShortStr() + " = ";
    ConvertValue(level);
    FOut += "\n";
  }

  static std::string Quote(const std::u16string& s) {
    std::string r;
    bool inQuote = false;
    for (size_t i = 0; i < s.size(); ++i) {
      char16_t c = s[i];
      bool surrogatePair = c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000;
      bool lone = !surrogatePair && c >= 0xD800 && c < 0xE000;
      // Control characters, DEL and unpaired surrogates are written as #nnn, which LexString turns
      // back into the same unit. The quote is closed before such a code and opened again when
      // needed: it's followed by CR becomes 'it''s'#13.
      if (c < 32 || lone || c == 0x7F) {
        if (inQuote) { r += '\''; inQuote = false; }
        r += '#';
        r += std::to_string(static_cast<unsigned>(c));
        continue;
      }
      if (!inQuote) { r += '\''; inQuote = true; }
      if (c == '\'') { r += "''"; continue; }
      if (surrogatePair) {
        AppendUtf8(r, 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
        ++i;
      } else {
        AppendUtf8(r, c);
      }
    }
    if (inQuote) r += '\'';
    // An empty string still needs a value in the text, so it is written as two quotes.
    if (r.empty()) r.append(2, '\'');
    return r;
  }

  static std::u16string Bytes8(const std::string& s) {
    std::u16string r;
    // Widens byte by byte. Without the step through unsigned char, a byte such as E9 could be
    // sign-extended to FFE9 where char is signed.
    for (char c : s) r += static_cast<char16_t>(static_cast<unsigned char>(c));
    return r;
  }

  void ConvertValue(int level) {
    uint8_t t = FIn.U8();
    switch (t) {
      case vaNull: FOut += "Null"; break;
      case vaList: {
        FOut += "(";
        bool any = false;
        while (FIn.Peek() != 0) {
          FOut += "\n";
          Indent(level + 1);
          ConvertValue(level + 1);
          any = true;
        }
        FIn.U8();
        (void)any;
        FOut += ")";
        break;
      }
      case vaInt8: FOut += std::to_string(static_cast<int8_t>(FIn.LE(1))); break;
      case vaInt16: FOut += std::to_string(static_cast<int16_t>(FIn.LE(2))); break;
      case vaInt32: FOut += std::to_string(static_cast<int32_t>(FIn.LE(4))); break;
      case vaInt64: FOut += std::to_string(static_cast<int64_t>(FIn.LE(8))); break;
      case vaExtended: {
        std::string b = FIn.Raw(10);
        FOut += FloatText(DecodeExtended(reinterpret_cast<const uint8_t*>(b.data())));
        break;
      }
      case vaDouble: case vaDate: {
        uint64_t u = FIn.LE(8);
        double d;
        std::memcpy(&d, &u, 8);
        // A vaDouble gets no suffix, so converting the text back yields a vaExtended; the suffix d
        // keeps a vaDate what it is.
        FOut += FloatText(d) + (t == vaDate ? "d" : "");
        break;
      }
      case vaSingle: {
        uint32_t u = static_cast<uint32_t>(FIn.LE(4));
        float f;
        std::memcpy(&f, &u, 4);
        FOut += FloatText(f, 6) + "s";
        break;
      }
      case vaCurrency: {
        int64_t sc = static_cast<int64_t>(FIn.LE(8));
        // The stored number counts ten-thousandths: 15000 is written as 1.5c. Starting at one
        // digit keeps the text short.
        FOut += FloatText(static_cast<long double>(sc) / 10000.0L, 1) + "c";
        break;
      }
      case vaString: FOut += Quote(Bytes8(FIn.ShortStr())); break;
      case vaLString: FOut += Quote(Bytes8(FIn.Raw(static_cast<size_t>(FIn.LE(4))))); break;
      case vaUTF8String: FOut += Quote(Utf8ToUtf16(FIn.Raw(static_cast<size_t>(FIn.LE(4))))); break;
      case vaWString: {
        size_t n = static_cast<size_t>(FIn.LE(4));
        std::u16string s;
        for (size_t i = 0; i < n; ++i) s += static_cast<char16_t>(FIn.LE(2));
        FOut += Quote(s);
        break;
      }
      case vaIdent: FOut += FIn.ShortStr(); break;
      case vaFalse: FOut += "False"; break;
      case vaTrue: FOut += "True"; break;
      case vaNil: FOut += "nil"; break;
      case vaSet: {
        FOut += "[";
        bool first = true;
        for (;;) {
          std::string e = FIn.ShortStr();
          // Sets have no count; the empty name, a single zero byte, ends them.
          if (e.empty()) break;
          if (!first) FOut += ", ";
          FOut += e;
          first = false;
        }
        FOut += "]";
        break;
      }
      case vaBinary: {
        std::string b = FIn.Raw(static_cast<size_t>(FIn.LE(4)));
        static const char hex[] = "0123456789ABCDEF";
        FOut += "{";
        for (size_t i = 0; i < b.size(); ++i) {
          // Starts a new line before each group of 32 bytes. Empty data never gets here and is
          // written as {}.
          if (i % 32 == 0) {
            FOut += "\n";
            Indent(level + 1);
          }
          FOut += hex[static_cast<unsigned char>(b[i]) >> 4];
          FOut += hex[static_cast<unsigned char>(b[i]) & 15];
        }
        FOut += "}";
        break;
      }
      case vaCollection: {
        FOut += "<";
        while (FIn.Peek() != 0) {
          FOut += "\n";
          Indent(level + 1);
          FOut += "item";
          // Anything but vaList at the start of an item has to be its index; ReadInt rejects tags
          // that are not integers. The list tag itself is then required.
          if (FIn.Peek() != vaList) FOut += " [" + std::to_string(ReadInt()) + "]";
          if (FIn.U8() != vaList) throw Error("collection item expected");
          FOut += "\n";
          while (FIn.Peek() != 0) ConvertProperty(level + 2);
          FIn.U8();
          Indent(level + 1);
          FOut += "end";
        }
        FIn.U8();
        FOut += ">";
        break;
      }
      default:
        // The tag has already been consumed, so one is subtracted to give its own offset.
        throw Error("unknown value type " + std::to_string(t) + " at offset " + std::to_string(FIn.Pos() - 1));
    }
  }

  ByteReader FIn;
  std::string FOut;
};

inline std::string BinaryToText(const std::string& bin) { return BinaryToTextConverter(bin).Convert(); }

}  // namespace tpf0
