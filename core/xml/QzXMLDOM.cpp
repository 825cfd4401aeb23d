// Character-level routines, errors, references and the XML text stream.
#include "QzXMLDOM.h"

#include <algorithm>
#include <cstring>

namespace {

inline wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c + 32) : c; }

// The row selects the message text from XMLErrorInfos, while the code is stored in the exception
// as given.
[[noreturn]] void RaiseRow(int code, int row, const std::vector<UnicodeString>& args = {}) {
  throw EXMLException(code, args, row);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Errors.

UnicodeString FormatXMLMessage(const UnicodeString& fmt, const std::vector<UnicodeString>& args) {
  // "%s" takes the next argument, "%%" gives one percent sign, and any other "%" is copied. A
  // missing argument gives nothing and surplus ones are ignored: "%s=%s" with only "a" becomes
  // "a=". Arguments are inserted as they are and not scanned for "%".
  UnicodeString out;
  out.reserve(fmt.size() + 16);
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == L'%' && i + 1 < fmt.size()) {
      if (fmt[i + 1] == L's') {
        if (next < args.size()) out += args[next];
        ++next;
        ++i;
        continue;
      }
      if (fmt[i + 1] == L'%') {
        out += L'%';
        ++i;
        continue;
      }
    }
    out += fmt[i];
  }
  return out;
}

// An index outside the table falls back to the format "%s", so the first argument becomes the
// whole message.
EXMLException::EXMLException(int code, const std::vector<UnicodeString>& args, int index)
    : Exception(FormatXMLMessage(
          (index >= 0 && index < XMLErrorInfoCount) ? XMLErrorInfos[index].Text : L"%s", args)),
      Code(code),
      ErrorIndex(index) {}

// The text goes in as an argument rather than as the format, so a percent sign in it is kept.
void RaiseXMLError(const UnicodeString& text) { throw EXMLException(0, text, 0); }

void RaiseXMLError(const UnicodeString& fmt, const std::vector<UnicodeString>& args) {
  // Formatted here first; the finished message is then an argument of row 0, so it is not expanded
  // a second time.
  throw EXMLException(0, FormatXMLMessage(fmt, args), 0);
}

// ---------------------------------------------------------------------------------------
// Look-ups and strings.

bool SameXMLName(const UnicodeString& a, const UnicodeString& b) { return SameXMLNameView(a, b); }

// Compares by length and then character by character, folding A to Z alone; other letters must
// match exactly. The views need no terminating zero.
bool SameXMLNameView(std::wstring_view a, std::wstring_view b) {
  size_t n = a.size();
  if (n != b.size()) return false;
  const wchar_t* p = a.data();
  const wchar_t* q = b.data();
  for (size_t i = 0; i < n; ++i) {
    wchar_t x = p[i], y = q[i];
    if (x != y && LowerAscii(x) != LowerAscii(y)) return false;
  }
  return true;
}

// Matches without regard to ASCII letter case. On false, codePage keeps its old value, which
// callers can use as a default.
bool FindCodePageByName(const UnicodeString& name, int& codePage) {
  for (const TCodePage& cp : XMLCodePages) {
    if (SameXMLName(name, cp.Name)) {
      codePage = cp.CodePage;
      return true;
    }
  }
  return false;
}

// Exact comparison, because entity names in XML are case-sensitive.
bool FindCharRefByName(const UnicodeString& name, wchar_t& ch) {
  for (const TCharRef& r : XMLCharRefs) {
    if (name == r.Name) {
      ch = static_cast<wchar_t>(r.Code);
      return true;
    }
  }
  return false;
}

UnicodeString TrimXMLWhiteSpace(const UnicodeString& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsXMLWhiteSpace(s[b])) ++b;
  while (e > b && IsXMLWhiteSpace(s[e - 1])) --e;
  // Nothing to cut, so the string is returned whole. Text made of white space alone ends with b
  // equal to e and gives an empty string.
  if (b == 0 && e == s.size()) return s;
  return s.substr(b, e - b);
}

UnicodeString NormalizeLineBreaks(const UnicodeString& s) {
  if (s.find(L'\r') == UnicodeString::npos) return s;
  UnicodeString out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    wchar_t c = s[i];
    if (c == L'\r') {
      // A CR becomes LF and swallows a directly following LF: "a\r\nb\rc" turns into "a\nb\nc".
      out += L'\n';
      if (i + 1 < s.size() && s[i + 1] == L'\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

UnicodeString ExpandLineBreaks(const UnicodeString& s) {
  if (s.find(L'\n') == UnicodeString::npos) return s;
  UnicodeString out;
  out.reserve(s.size() + s.size() / 8 + 2);
  for (wchar_t c : s) {
    // Expects text whose lines end in LF alone, as NormalizeLineBreaks leaves it; an existing CR
    // LF would become CR CR LF.
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

namespace {

// The escaping loop shared by EscapeXMLText and the writer; Sink has append(const wchar_t*, n).
template <class Sink>
void EscapeInto(Sink& out, const wchar_t* s, size_t n, bool escapeApostrophe) {
  size_t run = 0;  // start of the pending run of plain characters
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = s[i];
    if (c > L'>') continue;  // every character that needs a reference is at most ">"
    const wchar_t* rep;
    size_t len;
    switch (c) {
      case L'\r':
      case L'\n':
        // CR is written as the LF reference too, so the kind of line break is not kept. PutEscaped
        // differs here and writes "&#13;" for a CR.
        rep = L"&#10;"; len = 5;
        break;
      case L'"': rep = L"&quot;"; len = 6; break;
      case L'&': rep = L"&amp;"; len = 5; break;
      case L'<': rep = L"&lt;"; len = 4; break;
      case L'>': rep = L"&gt;"; len = 4; break;
      case L'\'':
        if (!escapeApostrophe) continue;
        rep = L"&apos;"; len = 6;
        break;
      default: continue;
    }
    // Plain characters are not copied one at a time: the run before the reference goes out in one
    // piece, and the next run starts after the replaced characters.
    if (i > run) out.append(s + run, i - run);
    out.append(rep, len);
    // One line break is CR LF or LF CR; a second CR or LF of the same kind is another line.
    if ((c == L'\r' && i + 1 < n && s[i + 1] == L'\n') || (c == L'\n' && i + 1 < n && s[i + 1] == L'\r')) ++i;
    run = i + 1;
  }
  if (n > run) out.append(s + run, n - run);
}

struct TStringSink {
  UnicodeString& s;
  void append(const wchar_t* p, size_t n) {
    // Grows by a tenth of the capacity plus the new length, so many small appends do not each
    // cause a new allocation. With capacity 100 and 6 characters to add, 116 are reserved.
    if (s.size() + n > s.capacity()) s.reserve(s.capacity() + s.capacity() / 10 + n);
    s.append(p, n);
  }
};

}  // namespace

UnicodeString EscapeXMLText(const UnicodeString& s, bool escapeApostrophe) {
  UnicodeString out;
  out.reserve(s.size() + s.size() / 10);
  TStringSink sink{out};
  EscapeInto(sink, s.data(), s.size(), escapeApostrophe);
  return out;
}

UnicodeString GetDeclarationValue(const UnicodeString& name, const UnicodeString& data,
                                  const UnicodeString& def) {
  // The default is returned only when the name does not occur. A name without a quoted value gives
  // an empty string, and a value without a closing quote runs to the end of the data. Letter case
  // matters.
  size_t p = data.find(name);
  if (p == UnicodeString::npos) return def;
  size_t q = data.find_first_of(L"\"'", p + name.size());
  if (q == UnicodeString::npos) return UnicodeString();
  size_t e = data.find_first_of(L"\"'", q + 1);
  if (e == UnicodeString::npos) return data.substr(q + 1);
  return data.substr(q + 1, e - q - 1);
}

void AppendDeclarationAttr(UnicodeString& text, const UnicodeString& name, const UnicodeString& value) {
  // An empty value adds nothing, not even the name. The value goes in unescaped, so it must not
  // contain a double quote.
  if (value.empty()) return;
  if (!text.empty()) text += L' ';
  text += name;
  text += L"=\"";
  text += value;
  text += L'"';
}

bool XMLDeclaredEncoding(const UnicodeString& data, UnicodeString& name) {
  // The search runs on a lower-case copy. Folding does not change the length, so positions found
  // there also fit data, from which the name is taken in its original case.
  UnicodeString low = data;
  for (wchar_t& c : low) c = LowerAscii(c);
  // "encoding", white space allowed around "=", then a quoted value.
  for (size_t p = low.find(L"encoding"); p != UnicodeString::npos; p = low.find(L"encoding", p + 1)) {
    // 8 is the length of "encoding".
    size_t q = p + 8;
    while (q < low.size() && IsXMLWhiteSpace(low[q])) ++q;
    // An occurrence without "=" is passed over and the search goes on; once "=" is found, a
    // missing quote ends it with false.
    if (q >= low.size() || low[q] != L'=') continue;
    ++q;
    while (q < low.size() && IsXMLWhiteSpace(low[q])) ++q;
    if (q >= low.size() || !IsXMLQuote(low[q])) return false;
    // The value ends at the same kind of quote that opened it, so the other kind may occur inside.
    size_t e = low.find(low[q], q + 1);
    if (e == UnicodeString::npos) return false;
    name = data.substr(q + 1, e - q - 1);
    return true;
  }
  return false;
}

bool XMLCodePageOfEncoding(const UnicodeString& name, int& codePage) {
  // The table of this unit is asked first, then the general list of names, where the code page
  // must also be supported. On failure codePage is not changed.
  if (FindCodePageByName(name, codePage)) return true;
  int cp = TextCodePageOfName(name);
  if (cp == 0 || !IsTextCodePageSupported(cp)) return false;
  codePage = cp;
  return true;
}

bool GetDeclaredCodePage(IXMLProcessingInstruction* instruction, int& codePage) {
  if (!instruction || !SameXMLName(instruction->GetTarget(), L"xml")) return false;
  UnicodeString name;
  if (!XMLDeclaredEncoding(instruction->GetData(), name)) return false;
  return XMLCodePageOfEncoding(name, codePage);
}

// ---------------------------------------------------------------------------------------
// Character and entity references.

void ReadCharRef(TXMLTextStream& s, UnicodeString& out) {
  // Expects the "&" to be consumed already, and reads through the ";". Input that ends inside a
  // reference adds one space instead of raising an error.
  wchar_t ch;
  if (!s.Next(ch)) { out += L' '; return; }
  if (IsXMLWhiteSpace(ch)) RaiseRow(5, 24);
  if (ch == L'#') {
    if (!s.Next(ch)) { out += L' '; return; }
    if (IsXMLWhiteSpace(ch)) RaiseRow(5, 24);
    uint32_t value = 0;
    bool hex;
    if (ch >= L'0' && ch <= L'9') {
      hex = false;
      value = ch - L'0';
    } else if (ch == L'x') {
      hex = true;
    } else {
      // RaiseRow does not return, so hex is set on every path that reaches the loop.
      RaiseRow(5, 19);
    }
    for (;;) {
      if (!s.Next(ch)) { out += L' '; return; }
      if (IsXMLWhiteSpace(ch)) RaiseRow(5, 24);
      if (ch == L';') break;
      uint32_t d;
      if (ch >= L'0' && ch <= L'9') d = ch - L'0';
      else if (hex && ch >= L'A' && ch <= L'F') d = ch - L'A' + 10;
      else if (hex && ch >= L'a' && ch <= L'f') d = ch - L'a' + 10;
      else RaiseRow(5, hex ? 35 : 34);
      // The largest value possible before the check is 0x10FFFF * 16 + 15 = 0x10FFFFF, which fits
      // easily in 32 bits.
      value = value * (hex ? 16 : 10) + d;
      // Checked after every digit, so the value never overflows.
      if (value >= 0x110000) RaiseRow(5, 36);
    }
    if (value >= 0x10000) {
      // Characters above U+FFFF become a surrogate pair. For U+1F600 the rest is 0xF600; its upper
      // bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
      value -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (value >> 10));
      out += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
      return;
    }
    // Also catches "&#x;", where no digit followed and the value is still 0.
    if (!IsXMLChar(static_cast<wchar_t>(value))) RaiseRow(5, 36);
    out += static_cast<wchar_t>(value);
    return;
  }
  if (!IsXMLNameStart(ch, true)) RaiseRow(5, 9);
  UnicodeString name(1, ch);
  for (;;) {
    if (!s.Next(ch)) { out += L' '; return; }
    if (ch == L';') break;
    if (!IsXMLNameChar(ch)) RaiseRow(5, 18);
    name += ch;
  }
  wchar_t r;
  if (!FindCharRefByName(name, r)) RaiseRow(5, 91, {name});
  out += r;
}

UnicodeString ReadCharRef(IXMLTextStream* stream) {
  // The scanner needs the buffered stream class itself, so another implementation of the
  // interface, or null, is refused.
  auto* ts = dynamic_cast<TXMLTextStream*>(stream);
  if (!ts) RaiseXMLError(L"Unsupported text stream");
  UnicodeString out;
  ReadCharRef(*ts, out);
  return out;
}

// ---------------------------------------------------------------------------------------
// TXMLTextStream.

namespace {

constexpr size_t kReadChunk = 32768;
constexpr size_t kKeepLine = 4096;  // characters of the current line kept across refills

// Returns its argument so that it can stand in the constructor's initialiser list: an unsupported
// code page raises before FText is built.
int CheckedCodePage(int codePage) {
  if (!IsTextCodePageSupported(codePage)) RaiseRow(5, 68);
  return codePage;
}

}  // namespace

// Mode 0 reads and the other modes write. A byte order mark is requested for code page 65001
// alone; while reading, the buffer is sized from what is left of the input.
TXMLTextStream::TXMLTextStream(TTextByteIO& stream, int mode, int codePage)
    : FMode(static_cast<uint8_t>(mode)),
      FAccess(static_cast<uint8_t>(mode == 0 ? tsaRead : tsaWrite)),
      FText(stream, mode == 0 ? tsaRead : tsaWrite, CheckedCodePage(codePage),
            codePage == 65001 ? tscfWriteUTF8BOM : tscfNone) {
  FToken.reserve(256);
  if (FMode == 0) {
    // A small input gets a buffer of its size: documents are mostly small, and a large
    // buffer costs more to make than a small file costs to parse.
    int64_t here = stream.Seek(0, 1);
    // The size is found by seeking to the end; the position is then restored, since reading must
    // start where the caller left the stream.
    int64_t end = stream.Seek(0, 2);
    stream.Seek(here, 0);
    int64_t left = end - here;
    if (here >= 0 && left >= 0 && left + 16 < static_cast<int64_t>(kReadChunk))
      FChunk = std::max<size_t>(256, static_cast<size_t>(left) + 16);
    // The buffer holds the kept line and one full read. With 1000 bytes left, FChunk is 1016,
    // FKeep is also 1016, and the buffer has 2032 characters.
    FKeep = std::min(kKeepLine, FChunk);
    FBuf.resize(FChunk + FKeep);
  }
}

TXMLTextStream::~TXMLTextStream() {
  if (FMode == 1) {
    // Waiting characters have to reach FText before Finish closes the output.
    FlushOut();
    FText.Finish();
  }
}

HRESULT STDMETHODCALLTYPE TXMLTextStream::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(riid, __uuidof(IXMLTextStream)) || IsEqualGUID(riid, IID_IUnknown)) {
    *out = static_cast<IXMLTextStream*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TXMLTextStream::Release() {
  // The count is copied to a local variable, because the object no longer exists when the value is
  // returned.
  int n = --FRefCount;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

int TXMLTextStream::GetCodePage() { return FText.CodePage(); }

void TXMLTextStream::SetCodePage(int codePage) {
  CheckedCodePage(codePage);
  if (FMode != 0) {
    // Text already queued belongs to the old code page, so it is written out before the switch.
    FlushOut();
    FText.SetCodePage(codePage);
    return;
  }
  if (codePage == FText.CodePage()) return;
  // Re-decode from the byte after the last character read.
  int64_t pos = FText.BytePosAfter(static_cast<int>(FPos - FBatchStart));
  FText.SetCodePage(codePage);
  FText.RestartAt(pos);
  // Lines are counted up to the last character read before the rest of the buffer is dropped.
  // Setting FLen to FPos discards what was decoded with the old page, so the next read refills.
  SyncLineCount(FPos);
  FLen = FPos;
  FBatchStart = FPos;
  // The old decoding may already have reached the end of the input; the restarted one has bytes
  // left to deliver.
  FEof = false;
}

void TXMLTextStream::IndentIn() {
  if (FLevel == TopLevelMark) FLevel = 0;
  ++FLevel;
}

void TXMLTextStream::IndentOut() {
  // Leaving level 1 sets a mark instead of 0, so the state after the outermost element differs
  // from the untouched start. StartLine does not indent at the mark, and IndentIn turns it back
  // into 0 before it counts up.
  if (FLevel == 1) FLevel = TopLevelMark;
  else --FLevel;
}

void TXMLTextStream::StartLine(bool force) {
  if (FFormatting == xfNone) return;
  // At level 0 no break is written unless forced, which keeps the output from starting with an
  // empty line.
  if (FLevel > 0 || force) Put(L"\r\n", 2);
  if (FFormatting == xfIndented && FLevel > 0 && FLevel != TopLevelMark) {
    for (int i = 0; i < FLevel; ++i) Put(L"  ", 2);
  }
}

bool TXMLTextStream::NextChars(UnicodeString& s, int count) {
  s.clear();
  wchar_t ch;
  for (int i = 0; i < count; ++i) {
    // On false, the characters read before the end stay in s and are consumed.
    if (!Next(ch)) return false;
    s += ch;
  }
  return true;
}

void TXMLTextStream::TakeToken(UnicodeString& s) {
  s = FToken;
  // The token is also remembered as the previous one. FToken is copied and cleared, so it can go
  // on using its reserved buffer.
  FPreviousToken = s;
  FToken.clear();
}

wchar_t TXMLTextStream::TakePushedBack() {
  // There is room for one character, so a second push-back without a read in between raises an
  // error.
  if (!FCanPushBack) RaiseRow(5, 23, {L"Only one undo level is supported"});
  FCanPushBack = false;
  return FPreviousChar;
}

// Line and column are brought up to date on demand, which spares the readers a test at each
// character. For "ab\ncd" counted from 0 to 5, one line is added, the last LF is at 2, the column
// becomes 2 and the line starts at index 3.
void TXMLTextStream::SyncLineCount(size_t upTo) {
  if (upTo <= FCountPos) return;
  const wchar_t* b = FBuf.data();
  int lines = 0;
  for (size_t i = FCountPos; i < upTo; ++i) lines += b[i] == 10;
  size_t lastLF = upTo;
  if (lines)
    while (b[--lastLF] != 10) {
    }
  if (lines) {
    FLine += lines;
    FColumn = static_cast<int>(upTo - lastLF - 1);
    FLineStartIdx = static_cast<ptrdiff_t>(lastLF + 1);
  } else {
    FColumn += static_cast<int>(upTo - FCountPos);
  }
  FCountPos = upTo;
}

int TXMLTextStream::Line() {
  SyncLineCount(FPos);
  return FLine;
}

int TXMLTextStream::Column() {
  SyncLineCount(FPos);
  return FColumn;
}

bool TXMLTextStream::Refill() {
  if (FEof || FMode != 0) return false;
  // Must come before the characters are moved, since counting needs them at their old places.
  // Callers have read everything by now: FPos is moved to the end of the kept part, so unread
  // characters would be skipped.
  SyncLineCount(FLen);
  // Keep the current line (up to FKeep characters) for error reports.
  size_t keep = FLineStartIdx >= 0 ? FLen - static_cast<size_t>(FLineStartIdx) : 0;
  if (FLineStartIdx < 0 || keep > FKeep) {
    // The line's start is gone or the line is too long, so just the last FKeep characters stay,
    // and -1 records that the start is no longer in the buffer.
    keep = std::min(FLen, FKeep);
    FLineStartIdx = -1;
  } else {
    FLineStartIdx = 0;
  }
  if (keep) std::memmove(FBuf.data(), FBuf.data() + (FLen - keep), keep * sizeof(wchar_t));
  // FBatchStart marks where the new batch begins; byte positions are worked out from the number of
  // characters read since then.
  FLen = FPos = FCountPos = FBatchStart = keep;
  int got = FText.Read(FBuf.data() + keep, static_cast<int>(FChunk));
  if (got <= 0) {
    FEof = true;
    return false;
  }
  FLen += static_cast<size_t>(got);
  return true;
}

// Appends text up to a stop character or "<", which stays unread. True means that a stop was met,
// false that the input ended; in both cases the text before it is in out.
template <class S>
bool TXMLTextStream::ScanText(S& out, wchar_t stop1, wchar_t stop2) {
  for (;;) {
    if (FReadingPushedBack) {
      wchar_t c = FPreviousChar;
      if (c == stop1 || c == stop2 || c == L'<') return true;
      // A pushed-back character is not in the unread part of the buffer, so it is tested and
      // consumed before the scan over the buffer begins.
      Next(c);
      out += c;
    }
    if (FPos >= FLen && !Refill()) return false;
    const wchar_t* b = FBuf.data();
    size_t i = FPos, e = FLen;
    while (i < e) {
      wchar_t c = b[i];
      if (c == stop1 || c == stop2 || c == L'<') break;
      ++i;
    }
    if (i > FPos) {
      out.append(b + FPos, i - FPos);
      // The run bypasses Next, so the push-back state is set here; otherwise a later push-back
      // would return an older character.
      FPreviousChar = b[i - 1];
      FCanPushBack = true;
      FPos = i;
    }
    // A stop was found inside the buffer. Otherwise the buffer is used up and the loop refills it,
    // so a run may span several reads.
    if (i < e) return true;
  }
}

// The template body is in this unit, so the two string types used elsewhere are instantiated here.
template bool TXMLTextStream::ScanText(UnicodeString&, wchar_t, wchar_t);
template bool TXMLTextStream::ScanText(TXMLString&, wchar_t, wchar_t);

void TXMLTextStream::SkipWhiteSpace() {
  for (;;) {
    if (FReadingPushedBack) {
      wchar_t c = FPreviousChar;
      // Stops before the first character that is not white space and leaves it to be read next, as
      // the scan below also does.
      if (!IsXMLWhiteSpace(c)) return;
      Next(c);
    }
    if (FPos >= FLen && !Refill()) return;
    const wchar_t* b = FBuf.data();
    size_t i = FPos, e = FLen;
    while (i < e && IsXMLWhiteSpace(b[i])) ++i;
    if (i > FPos) {
      FPreviousChar = b[i - 1];
      FCanPushBack = true;
      FPos = i;
    }
    if (i < e) return;
  }
}

void TXMLTextStream::ScanName(UnicodeString& out) {
  for (;;) {
    if (FReadingPushedBack) {
      wchar_t c = FPreviousChar;
      // Tests name characters only, not the stricter rule for the first one. It may add nothing
      // when the next character does not belong to a name.
      if (!IsXMLNameChar(c)) return;
      Next(c);
      out += c;
    }
    if (FPos >= FLen && !Refill()) return;
    const wchar_t* b = FBuf.data();
    size_t i = FPos, e = FLen;
    while (i < e && IsXMLNameChar(b[i])) ++i;
    if (i > FPos) {
      out.append(b + FPos, i - FPos);
      FPreviousChar = b[i - 1];
      FCanPushBack = true;
      FPos = i;
    }
    if (i < e) return;
  }
}

int TXMLTextStream::CurrentPosition() {
  int64_t p = FMode == 0 ? FText.BytePosAfter(static_cast<int>(FPos - FBatchStart)) : 0;
  if (FReadingPushedBack) --p;
  return static_cast<int>(p);
}

UnicodeString TXMLTextStream::CurrentLineText() {
  SyncLineCount(FPos);
  size_t start = FLineStartIdx >= 0 ? static_cast<size_t>(FLineStartIdx) : 0;
  if (FPos <= start) return UnicodeString();
  // The column tells how much of the line has been read. When the line's start was lost it can
  // exceed what the buffer holds, hence the limit.
  size_t n = std::min(static_cast<size_t>(std::max(FColumn, 0)), FLen - start);
  return UnicodeString(FBuf.data() + start, n);
}

void TXMLTextStream::PutLong(const wchar_t* s, size_t n) {
  while (n > 0) {
    // Flushes only when full, then fills what is free: with 4 places left, 10 characters go out as
    // 4, a flush, and 6.
    if (FOutLen == kOutCap) FlushOut();
    size_t k = std::min(n, kOutCap - FOutLen);
    std::memcpy(FOut + FOutLen, s, k * sizeof(wchar_t));
    FOutLen += k;
    s += k;
    n -= k;
  }
}

namespace {

// What a character that is not an XML Char is written as.
constexpr wchar_t kNotAChar = 0xFFFD;

inline bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Length of the well-formed run at the start of s: XML Chars and whole surrogate pairs.
size_t WellFormedPrefix(const wchar_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = p[i];
    if (c >= 0x20 && c < 0xD800) continue;
    if (IsXMLChar(c)) continue;
    if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(p[i + 1])) {
      ++i;
      continue;
    }
    // The index of the first unit that may not be written, which includes a surrogate without its
    // partner.
    return i;
  }
  return n;
}

}  // namespace

void TXMLTextStream::PutEscaped(std::wstring_view s, bool escapeApostrophe) {
  const wchar_t* p = s.data();
  size_t n = s.size();
  // The end of the output is kept in a local pointer, so FOutLen is out of date inside the loop.
  // It has to be set before each flush and again at the end.
  wchar_t* d = FOut + FOutLen;
  // One round writes at most 6 characters, the length of "&quot;", so a single test per round
  // keeps the writes inside the buffer.
  wchar_t* const last = FOut + kOutCap - 6;  // room for the longest reference
  for (size_t i = 0; i < n; ++i) {
    if (d > last) {
      FOutLen = static_cast<size_t>(d - FOut);
      FlushOut();
      d = FOut;
    }
    wchar_t c = p[i];
    // Every character that needs a reference is at most ">"; from U+D800 on, surrogates,
    // U+FFFE and U+FFFF need a look.
    if (c > L'>' && c < 0xD800) {
      *d++ = c;
      continue;
    }
    if (c > L'>') {
      if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(p[i + 1])) {
        *d++ = c;
        *d++ = p[++i];
      } else {
        *d++ = IsXMLChar(c) ? c : kNotAChar;
      }
      continue;
    }
    const wchar_t* rep;
    size_t len;
    switch (c) {
      // CR and LF get separate references and are not merged, so a reader gets back exactly the
      // line breaks that were written.
      case L'\r': rep = L"&#13;"; len = 5; break;
      case L'\n': rep = L"&#10;"; len = 5; break;
      case L'"': rep = L"&quot;"; len = 6; break;
      case L'&': rep = L"&amp;"; len = 5; break;
      case L'<': rep = L"&lt;"; len = 4; break;
      case L'>': rep = L"&gt;"; len = 4; break;
      case L'\'':
        if (!escapeApostrophe) {
          *d++ = c;
          continue;
        }
        rep = L"&apos;"; len = 6;
        break;
      // Control characters other than tab, CR and LF cannot stand in XML and become U+FFFD.
      default:
        *d++ = (c >= 0x20 || c == L'\t') ? c : kNotAChar;
        continue;
    }
    for (size_t k = 0; k < len; ++k) d[k] = rep[k];
    d += len;
  }
  FOutLen = static_cast<size_t>(d - FOut);
}

// Writes without references but replaces each unit that XML does not allow: "ab", U+0001, "cd"
// goes out as "ab", U+FFFD, "cd". An empty view writes nothing.
void TXMLTextStream::PutChars(std::wstring_view s) {
  const wchar_t* p = s.data();
  size_t n = s.size();
  for (;;) {
    size_t k = WellFormedPrefix(p, n);
    Put(p, k);
    if (k == n) return;
    Put(kNotAChar);
    p += k + 1;
    n -= k + 1;
  }
}

void TXMLTextStream::FlushOut() {
  if (FOutLen == 0) return;
  FText.Write(FOut, static_cast<int>(FOutLen));
  FOutLen = 0;
}

bool TXMLTextStream::Flush() {
  FlushOut();
  // The failure state is asked after the buffer was emptied, so it covers everything written so
  // far.
  return !FText.WriteFailed();
}

bool TXMLTextStream::WriteText(const UnicodeString& s) {
  Put(s);
  // Reports failures known so far. Text may still be waiting in the buffer, so the final result
  // comes from Flush.
  return !FText.WriteFailed();
}
