/*
 * Converts between bytes in a chosen code page and UTF-16 units, over a byte stream that can also
 * be plain memory. Read fills FBytes, DecodeBatch hands them to the decoder picked by FKind, and
 * bytes of an unfinished character stay for the next call; BytePosAfter replays the same batch to
 * turn a unit count into a byte position. Write may hold back a high surrogate or leave a JIS
 * shift open, so Finish has to be the last call of a writer. The decoders share one contract: they
 * return the units produced and set consumed to the bytes used.
 */
#include "textstream.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kBatchBytes = 65536;
constexpr wchar_t kReplacement = 0xFFFD;

// ISO-2022-JP shift states.
enum { jisAscii = 0, jisRoman = 1, jisKanji = 2, jisKana = 3 };

// Gives the page number passed to the Windows converters: 0 means the system's ANSI page, and both
// Japanese pages go through 20932. For 50220 that page converts only the two-byte characters; the
// escape sequences are handled by the codec here.
int ResolveSystemCodePage(int codePage) {
  if (codePage == 0) return static_cast<int>(GetACP());
  if (codePage == 51932 || codePage == 50220) return 20932;
  return codePage;
}

// These five are decoded and encoded by the code here, so they count as supported without asking
// Windows, whose converter functions do not take the UTF-16 and UTF-32 pages.
bool IsOwnCodec(int codePage) {
  return codePage == 65001 || codePage == 1200 || codePage == 1201 || codePage == 12000 ||
         codePage == 12001;
}

inline bool IsHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// UTF-8 decoding with U+FFFD for every byte that does not start a well-formed sequence.
int DecodeUtf8(const uint8_t* s, int len, wchar_t* d, int max, int& consumed, bool final) {
  // i counts bytes used and o units written; both move only past whole characters, so on leaving
  // the loop i is exactly what the caller may discard.
  int i = 0, o = 0;
  while (i < len && o < max) {
    uint8_t b = s[i];
    if (b < 0x80) {
      // Runs of ASCII are the common case: four bytes at a time while none has the top bit.
      int stop = std::min(len - i, max - o);
      int k = 0;
      while (k + 4 <= stop) {
        uint32_t w;
        // The copy allows any alignment of the source. On a little-endian machine the lowest byte
        // of w is the first character, which fixes the order of the four stores below.
        std::memcpy(&w, s + i + k, 4);
        if (w & 0x80808080u) break;
        d[o + k] = static_cast<wchar_t>(w & 0xFF);
        d[o + k + 1] = static_cast<wchar_t>((w >> 8) & 0xFF);
        d[o + k + 2] = static_cast<wchar_t>((w >> 16) & 0xFF);
        d[o + k + 3] = static_cast<wchar_t>(w >> 24);
        k += 4;
      }
      while (k < stop && s[i + k] < 0x80) {
        d[o + k] = s[i + k];
        ++k;
      }
      i += k;
      o += k;
      continue;
    }
    int n;
    uint32_t cp;
    // Only the second byte has a narrower range for some lead bytes. E0 and F0 raise the lower
    // bound to shut out overlong forms, ED lowers the upper bound to shut out surrogates, and F4
    // lowers it to stop at U+10FFFF. The lead bytes C0, C1 and F5 upwards match no branch and are
    // replaced at once.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) { n = 2; cp = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) {
      n = 3; cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4; cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      d[o++] = kReplacement;
      ++i;
      continue;
    }
    int avail = len - i;
    bool bad = false;
    int k = 1;
    for (; k < n && k < avail; ++k) {
      uint8_t c = s[i + k];
      if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) { bad = true; break; }
      cp = (cp << 6) | (c & 0x3F);
    }
    // With more input to come, the cut sequence is left unconsumed and is decoded again once the
    // caller has joined the next bytes to it. At the end of input nothing can complete it, so it
    // turns into a replacement.
    if (!bad && k < n) {  // sequence cut by the end of the batch
      if (!final) break;
      bad = true;
    }
    if (bad) {
      d[o++] = kReplacement;
      // k stops at the first byte that does not fit, and that byte is looked at afresh: E2 82 41
      // gives one U+FFFD for E2 82, then the letter A.
      i += k;  // the well-formed prefix counts as one bad character
      continue;
    }
    if (cp >= 0x10000) {
      // A pair is never split over two calls; if only one unit of room is left, the sequence stays
      // unconsumed. For U+1F600 the remainder is F600, giving D83D and DE00.
      if (o + 2 > max) break;
      cp -= 0x10000;
      d[o++] = static_cast<wchar_t>(0xD800 + (cp >> 10));
      d[o++] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
      d[o++] = static_cast<wchar_t>(cp);
    }
    i += n;
  }
  consumed = i;
  return o;
}

int DecodeUtf16(const uint8_t* s, int len, wchar_t* d, int max, int& consumed, bool big) {
  // An odd last byte is left unconsumed. Surrogates are passed on as they stand, paired or not.
  int n = std::min(len / 2, max);
  if (!big) {
    // A plain copy works because wchar_t on Windows is itself a little-endian 16-bit unit.
    std::memcpy(d, s, static_cast<size_t>(n) * 2);
  } else {
    for (int k = 0; k < n; ++k) d[k] = static_cast<wchar_t>((s[2 * k] << 8) | s[2 * k + 1]);
  }
  consumed = n * 2;
  return n;
}

int DecodeUtf32(const uint8_t* s, int len, wchar_t* d, int max, int& consumed, bool big) {
  int i = 0, o = 0;
  // One to three bytes left at the end stay unconsumed; Read turns them into a replacement if no
  // more input follows.
  while (i + 4 <= len && o < max) {
    uint32_t cp = big ? (uint32_t(s[i]) << 24 | uint32_t(s[i + 1]) << 16 | uint32_t(s[i + 2]) << 8 | s[i + 3])
                      : (uint32_t(s[i + 3]) << 24 | uint32_t(s[i + 2]) << 16 | uint32_t(s[i + 1]) << 8 | s[i]);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      if (o + 2 > max) break;
      cp -= 0x10000;
      d[o++] = static_cast<wchar_t>(0xD800 + (cp >> 10));
      d[o++] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      d[o++] = kReplacement;
    } else {
      d[o++] = static_cast<wchar_t>(cp);
    }
    i += 4;
  }
  consumed = i;
  return o;
}

// Bytes bytes of s holding chars characters through the system converter. When it refuses
// the span, one replacement per character keeps positions sane.
int ConvertSpan(int cp, const uint8_t* s, int bytes, int chars, wchar_t* d, int max) {
  if (bytes == 0) return 0;
  int n = MultiByteToWideChar(static_cast<UINT>(cp), 0, reinterpret_cast<const char*>(s), bytes, d, max);
  // d must have room for chars units here, which the callers ensure by stopping their count at
  // max.
  if (n <= 0) {
    for (int k = 0; k < chars; ++k) d[k] = kReplacement;
    n = chars;
  }
  return n;
}

// Double-byte code pages through the system converter, never splitting a pair.
int DecodeDbcs(int cp, const uint8_t* s, int len, wchar_t* d, int max, int& consumed, bool final) {
  int i = 0, chars = 0;
  while (i < len && chars < max) {
    // Pairs have to be found by walking from the start of the batch, because a trail byte can have
    // the same value as a lead byte or an ASCII character. A lead byte without its trail byte
    // waits for the next batch.
    if (IsDBCSLeadByteEx(static_cast<UINT>(cp), s[i])) {
      if (i + 1 >= len) {
        if (!final) break;
        i += 1;  // a lone lead byte at the end becomes one replacement
      } else {
        i += 2;
      }
    } else {
      i += 1;
    }
    ++chars;
  }
  consumed = i;
  return ConvertSpan(cp, s, i, chars, d, max);
}

int DecodeSbcs(int cp, const uint8_t* s, int len, wchar_t* d, int max, int& consumed) {
  // Each byte is one character, so the same number limits both input and output and nothing is
  // ever carried over.
  int n = std::min(len, max);
  consumed = n;
  return ConvertSpan(cp, s, n, n, d, max);
}

// ISO-2022-JP: escape sequences select ASCII, JIS-Roman, JIS X 0208 (converted as EUC-JP
// through 20932) or half-width katakana.
int DecodeIso2022Jp(const uint8_t* s, int len, wchar_t* d, int max, int& consumed, bool final,
                    int& state) {
  int i = 0, o = 0;
  while (i < len && o < max) {
    uint8_t b = s[i];
    if (b == 0x1B) {
      // An escape sequence takes three bytes. If it is cut by the end of the batch it waits; at
      // the end of input its one or two bytes become a single replacement.
      if (len - i < 3) {
        if (!final) break;
        d[o++] = kReplacement;
        i = len;
        break;
      }
      uint8_t b1 = s[i + 1], b2 = s[i + 2];
      if (b1 == '(' && (b2 == 'B')) state = jisAscii;
      else if (b1 == '(' && b2 == 'J') state = jisRoman;
      else if (b1 == '(' && b2 == 'I') state = jisKana;
      else if (b1 == '$' && (b2 == '@' || b2 == 'B')) state = jisKanji;
      else {
        // Only the escape byte itself is replaced; the bytes after it are then decoded as ordinary
        // text in the current state.
        d[o++] = kReplacement;
        i += 1;
        continue;
      }
      i += 3;
      continue;
    }
    if (b == 0x0A || b == 0x0D) {  // line ends reset to ASCII in practice
      d[o++] = b;
      ++i;
      continue;
    }
    if (state == jisKanji && b >= 0x21 && b <= 0x7E) {
      if (i + 1 >= len) {
        if (!final) break;
        d[o++] = kReplacement;
        ++i;
        continue;
      }
      // Setting the top bit of both 7-bit bytes gives the EUC-JP form of the same character: 24 22
      // becomes A4 A2, which is U+3042.
      char euc[2] = {static_cast<char>(b | 0x80), static_cast<char>(s[i + 1] | 0x80)};
      wchar_t w;
      if (MultiByteToWideChar(20932, 0, euc, 2, &w, 1) == 1) d[o++] = w;
      else d[o++] = kReplacement;
      i += 2;
      continue;
    }
    if (state == jisKana && b >= 0x21 && b <= 0x5F) {
      // The 63 codes 21 to 5F map in order to U+FF61 to U+FF9F, so 31 gives U+FF71.
      d[o++] = static_cast<wchar_t>(0xFF61 + (b - 0x21));
      ++i;
      continue;
    }
    // JIS-Roman differs from ASCII in two places: 5C is the yen sign and 7E the overline.
    if (state == jisRoman && b == 0x5C) d[o++] = 0x00A5;
    else if (state == jisRoman && b == 0x7E) d[o++] = 0x203E;
    else if (b < 0x80) d[o++] = b;
    else d[o++] = kReplacement;
    ++i;
  }
  consumed = i;
  return o;
}

}  // namespace

// ---------------------------------------------------------------------------------------

TTextMemoryIO::TTextMemoryIO(const void* data, size_t size)
    : FData(static_cast<const uint8_t*>(data)), FSize(size) {}

// Works directly on the caller's string, which has to outlive this object. The other constructor
// also keeps only a pointer to its data, and Write refuses that form.
TTextMemoryIO::TTextMemoryIO(std::string& sink) : FSink(&sink) {}

int TTextMemoryIO::Read(void* buf, int count) {
  // The size is taken anew on each call, since writes through this object can have made the string
  // longer.
  size_t size = FSink ? FSink->size() : FSize;
  const uint8_t* data = FSink ? reinterpret_cast<const uint8_t*>(FSink->data()) : FData;
  if (count <= 0 || FPos >= size) return 0;
  size_t n = std::min(static_cast<size_t>(count), size - FPos);
  std::memcpy(buf, data + FPos, n);
  FPos += n;
  return static_cast<int>(n);
}

int TTextMemoryIO::Write(const void* buf, int count) {
  if (!FSink || count <= 0) return 0;
  // After a seek beyond the end the gap is filled with zero bytes: with 3 bytes held and the
  // position at 5, two zeros come first.
  if (FPos > FSink->size()) FSink->resize(FPos);
  size_t n = static_cast<size_t>(count);
  if (FPos == FSink->size()) FSink->append(static_cast<const char*>(buf), n);
  else {
    // An overwrite may run past the end. With 5 bytes held, writing 4 at position 3 grows the
    // string to 7 before the copy.
    if (FPos + n > FSink->size()) FSink->resize(FPos + n);
    std::memcpy(&(*FSink)[FPos], buf, n);
  }
  FPos += n;
  return count;
}

int64_t TTextMemoryIO::Seek(int64_t offset, int origin) {
  int64_t size = static_cast<int64_t>(FSink ? FSink->size() : FSize);
  int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(FPos) : size;
  int64_t p = base + offset;
  // Positions before the start become 0. Positions beyond the end are kept: Read then returns 0
  // and Write fills the gap.
  if (p < 0) p = 0;
  FPos = static_cast<size_t>(p);
  return p;
}

// ---------------------------------------------------------------------------------------

namespace {

// One table row. Name has to be in lower case, because SameAsciiName lowers only the letters of
// the name being looked up.
struct TCharsetName {
  const char* Name;
  int CodePage;
};

// Registered names and their usual aliases, with the Windows code page that decodes them.
const TCharsetName kCharsetNames[] = {
    {"utf-8", 65001}, {"utf8", 65001},
    {"utf-16le", 1200}, {"utf-16be", 1201}, {"utf-32", 12000}, {"utf-32le", 12000}, {"utf-32be", 12001},
    {"us-ascii", 20127}, {"ascii", 20127}, {"ansi_x3.4-1968", 20127}, {"iso646-us", 20127},
    {"iso-8859-1", 28591}, {"iso_8859-1", 28591}, {"iso8859-1", 28591}, {"latin1", 28591},
    {"l1", 28591}, {"cp819", 28591}, {"ibm819", 28591},
    {"iso-8859-2", 28592}, {"iso_8859-2", 28592}, {"iso8859-2", 28592}, {"latin2", 28592}, {"l2", 28592},
    {"iso-8859-3", 28593}, {"iso_8859-3", 28593}, {"iso8859-3", 28593}, {"latin3", 28593}, {"l3", 28593},
    {"iso-8859-4", 28594}, {"iso_8859-4", 28594}, {"iso8859-4", 28594}, {"latin4", 28594}, {"l4", 28594},
    {"iso-8859-5", 28595}, {"iso_8859-5", 28595}, {"iso8859-5", 28595}, {"cyrillic", 28595},
    {"iso-8859-6", 28596}, {"iso_8859-6", 28596}, {"iso8859-6", 28596}, {"arabic", 28596},
    {"iso-8859-7", 28597}, {"iso_8859-7", 28597}, {"iso8859-7", 28597}, {"greek", 28597},
    {"iso-8859-8", 28598}, {"iso_8859-8", 28598}, {"iso8859-8", 28598}, {"hebrew", 28598},
    {"iso-8859-8-i", 38598},
    {"iso-8859-9", 28599}, {"iso_8859-9", 28599}, {"iso8859-9", 28599}, {"latin5", 28599}, {"l5", 28599},
    {"iso-8859-13", 28603}, {"iso_8859-13", 28603}, {"iso8859-13", 28603},
    {"iso-8859-15", 28605}, {"iso_8859-15", 28605}, {"iso8859-15", 28605}, {"latin-9", 28605},
    {"latin9", 28605},
    {"windows-874", 874}, {"cp874", 874}, {"tis-620", 874},
    {"windows-1250", 1250}, {"cp1250", 1250}, {"windows-1251", 1251}, {"cp1251", 1251},
    {"windows-1252", 1252}, {"cp1252", 1252}, {"windows-1253", 1253}, {"cp1253", 1253},
    {"windows-1254", 1254}, {"cp1254", 1254}, {"windows-1255", 1255}, {"cp1255", 1255},
    {"windows-1256", 1256}, {"cp1256", 1256}, {"windows-1257", 1257}, {"cp1257", 1257},
    {"windows-1258", 1258}, {"cp1258", 1258},
    {"ibm437", 437}, {"cp437", 437}, {"ibm850", 850}, {"cp850", 850}, {"ibm852", 852}, {"cp852", 852},
    {"ibm855", 855}, {"cp855", 855}, {"ibm857", 857}, {"cp857", 857}, {"ibm00858", 858},
    {"ibm860", 860}, {"cp860", 860}, {"ibm861", 861}, {"cp861", 861}, {"ibm862", 862}, {"cp862", 862},
    {"ibm863", 863}, {"cp863", 863}, {"ibm864", 864}, {"cp864", 864}, {"ibm865", 865}, {"cp865", 865},
    {"ibm866", 866}, {"cp866", 866}, {"ibm869", 869}, {"cp869", 869},
    {"koi8-r", 20866}, {"koi8-u", 21866},
    {"macintosh", 10000}, {"mac", 10000}, {"x-mac-roman", 10000}, {"x-mac-ce", 10029},
    {"x-mac-cyrillic", 10007}, {"x-mac-greek", 10006}, {"x-mac-turkish", 10081},
    {"x-mac-icelandic", 10079},
    {"shift_jis", 932}, {"shift-jis", 932}, {"sjis", 932}, {"x-sjis", 932}, {"ms_kanji", 932},
    {"csshiftjis", 932}, {"windows-31j", 932}, {"cp932", 932},
    {"euc-jp", 51932}, {"x-euc-jp", 51932}, {"iso-2022-jp", 50220},
    {"gb2312", 936}, {"csgb2312", 936}, {"gbk", 936}, {"x-gbk", 936}, {"cp936", 936}, {"gb18030", 54936},
    {"big5", 950}, {"csbig5", 950}, {"cp950", 950},
    {"euc-kr", 949}, {"cseuckr", 949}, {"ks_c_5601-1987", 949}, {"cp949", 949}, {"windows-949", 949},
};

bool SameAsciiName(const std::wstring& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    wchar_t c = a[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    if (c != static_cast<unsigned char>(b[i])) return false;
  }
  // Both names must end together, so a mere prefix such as "utf" does not match "utf-8".
  return i == a.size() && !b[i];
}

}  // namespace

int TextCodePageOfName(const std::wstring& name) {
  for (const TCharsetName& n : kCharsetNames)
    if (SameAsciiName(name, n.Name)) return n.CodePage;
  // Here 0 means an unknown name, while the stream takes code page 0 as the system's ANSI page.
  // Callers need to test for it before passing the result on.
  return 0;
}

bool IsTextCodePageSupported(int codePage) {
  if (IsOwnCodec(codePage)) return true;
  return IsValidCodePage(static_cast<UINT>(ResolveSystemCodePage(codePage))) != 0;
}

TGpTextStream::TGpTextStream(TTextByteIO& stream, TGpTSAccess access, int codePage, unsigned flags)
    : FStream(stream), FAccess(access) {
  SelectCodec(codePage);
  if (access == tsaRead) {
    // The stream need not be at its beginning; byte positions are counted from wherever it stands
    // now. This has to come before DetectBOM, which adds the length of the mark.
    FBatchStart = FStream.Seek(0, 1);
    DetectBOM();
  } else {
    static const uint8_t bom8[] = {0xEF, 0xBB, 0xBF}, bom16le[] = {0xFF, 0xFE},
                         bom16be[] = {0xFE, 0xFF}, bom32le[] = {0xFF, 0xFE, 0, 0},
                         bom32be[] = {0, 0, 0xFE, 0xFF};
    // UTF-16 and UTF-32 output starts with a mark in any case, UTF-8 only when the flag asks for
    // it.
    switch (FCodePage) {
      case 65001: if (flags & tscfWriteUTF8BOM) WriteBytes(bom8, 3); break;
      case 1200: WriteBytes(bom16le, 2); break;
      case 1201: WriteBytes(bom16be, 2); break;
      case 12000: WriteBytes(bom32le, 4); break;
      case 12001: WriteBytes(bom32be, 4); break;
      default: break;
    }
  }
}

// Writes nothing, so a writer that skips Finish loses a held high surrogate and the closing JIS
// escape.
TGpTextStream::~TGpTextStream() = default;

void TGpTextStream::SelectCodec(int codePage) {
  // The check comes before any field is changed, so an unsupported page leaves the codec in use as
  // it was.
  if (!IsTextCodePageSupported(codePage))
    throw ETextStreamError("Unsupported code page " + std::to_string(codePage), codePage);
  FCodePage = codePage;
  FSystemCodePage = ResolveSystemCodePage(codePage);
  switch (codePage) {
    case 65001: FKind = kUtf8; return;
    case 1200: FKind = kUtf16LE; return;
    case 1201: FKind = kUtf16BE; return;
    case 12000: FKind = kUtf32LE; return;
    case 12001: FKind = kUtf32BE; return;
    case 50220: FKind = kIso2022Jp; return;
    default: break;
  }
  CPINFO info{};
  // A page that Windows reports with more than one byte per character needs the lead byte walk;
  // the rest take the one-to-one path.
  if (GetCPInfo(static_cast<UINT>(FSystemCodePage), &info) && info.MaxCharSize > 1)
    FKind = kDoubleByte;
  else
    FKind = kSingleByte;
}

// Takes effect with the next Read: bytes of the last batch that were not decoded yet are then read
// with the new codec. BytePosAfter replays the last batch with the codec in force, so ask for
// positions before switching.
void TGpTextStream::SetCodePage(int codePage) {
  SelectCodec(codePage);
  FJisState = jisAscii;
}

void TGpTextStream::DetectBOM() {
  uint8_t b[4];
  int n = 0;
  // The stream may return fewer bytes than asked for, so the loop goes on until four are there or
  // the input ends.
  while (n < 4) {
    int r = FStream.Read(b + n, 4 - n);
    if (r <= 0) break;
    n += r;
  }
  int skip = 0, cp = 0;
  // The four-byte marks are tested first, because FF FE 00 00 also begins with the UTF-16 mark FF
  // FE.
  if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) { skip = 4; cp = 12000; }
  else if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) { skip = 4; cp = 12001; }
  else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) { skip = 3; cp = 65001; }
  else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) { skip = 2; cp = 1200; }
  else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) { skip = 2; cp = 1201; }
  if (cp) {
    // A mark found in the data wins over the code page given to the constructor.
    SelectCodec(cp);
    FHadBOM = true;
  }
  // Bytes read past the mark stay as the start of the first batch.
  FBytes.assign(b + skip, b + n);
  FBatchStart += skip;
  FCarry = n - skip;
  // Fewer than four bytes means the stream has already reported its end, so the decoders must
  // treat what is held as final.
  if (n < 4) FEof = true;
}

int TGpTextStream::DecodeBatch(const uint8_t* src, int len, wchar_t* dst, int maxUnits,
                               int& consumed, int& jisState) const {
  // Tells the decoders that no bytes follow, so cut sequences become replacements instead of
  // waiting. Being const and given the JIS state from outside, this method can be run again on the
  // same batch without side effects on the stream.
  bool final = FEof;
  switch (FKind) {
    case kUtf8: return DecodeUtf8(src, len, dst, maxUnits, consumed, final);
    case kUtf16LE: return DecodeUtf16(src, len, dst, maxUnits, consumed, false);
    case kUtf16BE: return DecodeUtf16(src, len, dst, maxUnits, consumed, true);
    case kUtf32LE: return DecodeUtf32(src, len, dst, maxUnits, consumed, false);
    case kUtf32BE: return DecodeUtf32(src, len, dst, maxUnits, consumed, true);
    case kSingleByte: return DecodeSbcs(FSystemCodePage, src, len, dst, maxUnits, consumed);
    case kDoubleByte: return DecodeDbcs(FSystemCodePage, src, len, dst, maxUnits, consumed, final);
    case kIso2022Jp: return DecodeIso2022Jp(src, len, dst, maxUnits, consumed, final, jisState);
  }
  consumed = 0;
  return 0;
}

int TGpTextStream::Read(wchar_t* dst, int maxUnits) {
  if (FAccess != tsaRead) throw ETextStreamError("Text stream is not open for reading", FCodePage);
  if (maxUnits <= 0) return 0;
  // Retire the bytes decoded last time; the undecoded tail moves to the front.
  if (FBatchLen > 0) {
    // The bytes are dropped only now, not when they were decoded, because BytePosAfter needs them
    // until the next Read.
    FBytes.erase(FBytes.begin(), FBytes.begin() + FBatchLen);
    FBatchStart += FBatchLen;
    FBatchLen = 0;
  }
  // Kept so that BytePosAfter can replay the batch from the shift state it began with.
  FJisStateAtBatch = FJisState;
  // At most one unit comes from each byte, so maxUnits bytes never overflow dst.
  int want = std::min(maxUnits, kBatchBytes);
  for (;;) {
    int have = static_cast<int>(FBytes.size());
    while (!FEof && have < want) {
      FBytes.resize(static_cast<size_t>(want));
      int r = FStream.Read(FBytes.data() + have, want - have);
      if (r <= 0) {
        // Once set, the stream is not asked again until RestartAt clears the flag.
        FEof = true;
        break;
      }
      have += r;
    }
    FBytes.resize(static_cast<size_t>(have));
    if (have == 0) return 0;
    int consumed = 0;
    // Decoding works on a copy of the state, which is stored only when bytes were really consumed.
    int state = FJisState;
    int n = DecodeBatch(FBytes.data(), have, dst, std::min(maxUnits, have), consumed, state);
    if (consumed == 0 && FEof) {
      // An incomplete unit at the end of input (odd UTF-16 byte, short UTF-32 tail).
      dst[0] = kReplacement;
      FBatchLen = have;
      FCarry = 0;
      return 1;
    }
    if (consumed == 0) {  // need more bytes to finish one character
      if (want >= maxUnits) return 0;
      want = std::min(maxUnits, want + 8);
      continue;
    }
    FJisState = state;
    // From here FBytes holds FBatchLen decoded bytes followed by FCarry bytes for the next call;
    // FBatchStart stays the stream position of the first of them.
    FBatchLen = consumed;
    FCarry = have - consumed;
    return n;
  }
}

// Gives the stream position just after the first units units of the last Read, by decoding the
// batch again with that limit. If the batch starts at 100 with C3 A9 61, one unit leads to 102. A
// limit that falls inside a UTF-8 or UTF-32 surrogate pair gives the position before that
// character.
int64_t TGpTextStream::BytePosAfter(int units) const {
  if (units <= 0 || FBatchLen == 0) return FBatchStart;
  std::vector<wchar_t> tmp(static_cast<size_t>(units) + 2);
  int consumed = 0;
  int state = FJisStateAtBatch;
  DecodeBatch(FBytes.data(), FBatchLen, tmp.data(), units, consumed, state);
  return FBatchStart + consumed;
}

// Drops everything buffered and reads on from bytePos, which is an absolute position in the byte
// stream and should lie on a character boundary, such as a result of BytePosAfter.
void TGpTextStream::RestartAt(int64_t bytePos) {
  FStream.Seek(bytePos, 0);
  FBytes.clear();
  FBatchStart = bytePos;
  FBatchLen = 0;
  FCarry = 0;
  FEof = false;
}

bool TGpTextStream::WriteBytes(const void* data, int len) {
  if (len <= 0) return true;
  // A short write counts as failure; it is both returned and remembered in FWriteFailed.
  int w = FStream.Write(data, len);
  if (w != len) {
    FWriteFailed = true;
    return false;
  }
  return true;
}

// Returns the number of bytes written or -1. The count can be 0 for non-empty input, when the only
// unit is a high surrogate that waits in FPendingHigh for the next call.
int TGpTextStream::Write(const wchar_t* src, int units) {
  if (FAccess != tsaWrite) throw ETextStreamError("Text stream is not open for writing", FCodePage);
  FOut.clear();
  int i = 0;
  auto code = [&](uint32_t& cp) -> bool {  // next code point; false when a high half waits
    wchar_t c = src[i++];
    if (FPendingHigh) {
      wchar_t h = FPendingHigh;
      FPendingHigh = 0;
      if (IsLow(c)) {
        cp = 0x10000 + ((uint32_t(h) - 0xD800) << 10) + (uint32_t(c) - 0xDC00);
        return true;
      }
      // The held half gives a replacement of its own, and c is then handled by the next call as if
      // nothing had come before it.
      --i;  // re-read c after the lone high half
      cp = kReplacement;
      return true;
    }
    if (IsHigh(c)) {
      if (i >= units) {
        FPendingHigh = c;
        return false;
      }
      if (IsLow(src[i])) {
        cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(src[i]) - 0xDC00);
        ++i;
        return true;
      }
      // Only the high half is used up; the unit after it is encoded on its own next.
      cp = kReplacement;
      return true;
    }
    cp = IsLow(c) ? kReplacement : c;
    return true;
  };
  switch (FKind) {
    case kUtf8: {
      // Encoded into a raw buffer that is not cleared first: at most 3 bytes per unit (a pair
      // gives 4 for 2).
      size_t need = static_cast<size_t>(units) * 3 + 4;
      // The buffer only grows and is kept between calls. The 4 spare bytes cover a surrogate held
      // from the previous call, which is not counted in units.
      if (need > FRawCap) {
        FRaw.reset(new char[need]);
        FRawCap = need;
      }
      char* const start = FRaw.get();
      char* o = start;
      while (i < units) {
        wchar_t c = src[i];
        // A held surrogate has to be settled by code first, otherwise the ASCII text would be
        // written ahead of its replacement.
        if (c < 0x80 && !FPendingHigh) {
          *o++ = static_cast<char>(c);
          ++i;
          while (i < units && src[i] < 0x80) *o++ = static_cast<char>(src[i++]);
          continue;
        }
        uint32_t cp;
        if (!code(cp)) break;
        if (cp < 0x80) *o++ = static_cast<char>(cp);
        else if (cp < 0x800) {
          *o++ = static_cast<char>(0xC0 | (cp >> 6));
          *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          *o++ = static_cast<char>(0xE0 | (cp >> 12));
          *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          *o++ = static_cast<char>(0xF0 | (cp >> 18));
          *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
      }
      int len = static_cast<int>(o - start);
      if (!WriteBytes(start, len)) return -1;
      return len;
    }
    case kUtf16LE:
      // Units are copied unchanged, so a pair split over two calls comes out whole without
      // FPendingHigh.
      FOut.assign(reinterpret_cast<const char*>(src), static_cast<size_t>(units) * 2);
      break;
    case kUtf16BE:
      FOut.resize(static_cast<size_t>(units) * 2);
      for (int k = 0; k < units; ++k) {
        FOut[2 * k] = static_cast<char>(src[k] >> 8);
        FOut[2 * k + 1] = static_cast<char>(src[k] & 0xFF);
      }
      break;
    case kUtf32LE:
    case kUtf32BE:
      while (i < units) {
        uint32_t cp;
        if (!code(cp)) break;
        char b[4];
        for (int k = 0; k < 4; ++k) {
          // The little-endian form sends the lowest byte first, with shifts 0, 8, 16, 24; the
          // big-endian form runs them the other way.
          int shift = FKind == kUtf32LE ? 8 * k : 8 * (3 - k);
          b[k] = static_cast<char>((cp >> shift) & 0xFF);
        }
        FOut.append(b, 4);
      }
      break;
    case kSingleByte:
    case kDoubleByte: {
      int n = units;
      if (n > 0 && IsHigh(src[n - 1])) --n;  // keep a pair together across calls
      std::wstring joined;
      const wchar_t* from = src;
      // The half held from the last call goes in front of the new text, so the converter sees the
      // pair as one character. The old value has to be used before the new last unit is stored in
      // the same field.
      if (FPendingHigh) {
        joined.assign(1, FPendingHigh);
        joined.append(src, static_cast<size_t>(n));
        from = joined.data();
        FPendingHigh = 0;
        n = static_cast<int>(joined.size());
      }
      if (units > 0 && IsHigh(src[units - 1])) FPendingHigh = src[units - 1];
      if (n > 0) {
        int need = WideCharToMultiByte(static_cast<UINT>(FSystemCodePage), 0, from, n, nullptr, 0, nullptr, nullptr);
        if (need > 0) {
          FOut.resize(static_cast<size_t>(need));
          WideCharToMultiByte(static_cast<UINT>(FSystemCodePage), 0, from, n, FOut.data(), need, nullptr, nullptr);
        } else {
          // If the converter refuses the text, each unit still gives one question mark.
          FOut.assign(static_cast<size_t>(n), '?');
        }
      }
      break;
    }
    case kIso2022Jp: {
      // Writes an escape only when the character set changes. FJisOutState lasts across calls, so
      // a run of kanji spread over several writes gets a single escape.
      auto shift = [&](int state) {
        if (FJisOutState == state) return;
        FJisOutState = state;
        FOut.append(state == jisAscii ? "\x1B(B" : state == jisKanji ? "\x1B$B" : "\x1B(I");
      };
      while (i < units) {
        uint32_t cp;
        if (!code(cp)) break;
        if (cp < 0x80) {
          shift(jisAscii);
          FOut.push_back(static_cast<char>(cp));
          continue;
        }
        if (cp >= 0xFF61 && cp <= 0xFF9F) {
          shift(jisKana);
          // The reverse of the decoder's mapping: U+FF71 becomes 31.
          FOut.push_back(static_cast<char>(0x21 + (cp - 0xFF61)));
          continue;
        }
        char euc[4];
        wchar_t w = static_cast<wchar_t>(cp);
        BOOL usedDefault = FALSE;
        int m = cp < 0x10000 ? WideCharToMultiByte(20932, 0, &w, 1, euc, 4, nullptr, &usedDefault) : 0;
        // Both bytes must be A1 or higher, so that they are still 21 or higher once the top bit is
        // removed: A4 A2 becomes 24 22. Other results, and characters above U+FFFF, become a
        // question mark in ASCII.
        if (m == 2 && !usedDefault && (uint8_t(euc[0]) >= 0xA1) && (uint8_t(euc[1]) >= 0xA1)) {
          shift(jisKanji);
          FOut.push_back(static_cast<char>(euc[0] & 0x7F));
          FOut.push_back(static_cast<char>(euc[1] & 0x7F));
        } else {
          shift(jisAscii);
          FOut.push_back('?');
        }
      }
      break;
    }
  }
  if (!WriteBytes(FOut.data(), static_cast<int>(FOut.size()))) return -1;
  return static_cast<int>(FOut.size());
}

void TGpTextStream::Finish() {
  if (FAccess != tsaWrite) return;
  if (FPendingHigh) {
    wchar_t r = kReplacement;
    // Cleared before the call, since Write would otherwise add a second replacement for the held
    // half.
    FPendingHigh = 0;
    Write(&r, 1);
  }
  // Checked after the held half is written, because that write can itself change the shift state.
  // The text then ends in ASCII, and a second Finish adds nothing.
  if (FKind == kIso2022Jp && FJisOutState != jisAscii) {
    FJisOutState = jisAscii;
    WriteBytes("\x1B(B", 3);
  }
}
