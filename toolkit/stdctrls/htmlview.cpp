#include "htmlview.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cwctype>

#include "dcscope.h"

namespace {

using TBlock = THtmlView::TBlock;
using TRun = THtmlView::TRun;

// ---------------------------------------------------------------------------------------
// Character references.
struct TEntity {
  const wchar_t* Name;
  wchar_t Char;
};
const TEntity kEntities[] = {
    {L"amp", L'&'},      {L"lt", L'<'},       {L"gt", L'>'},       {L"quot", L'"'},     {L"apos", L'\''},
    {L"nbsp", 0x00A0},   {L"copy", 0x00A9},   {L"reg", 0x00AE},    {L"trade", 0x2122},  {L"hellip", 0x2026},
    {L"mdash", 0x2014},  {L"ndash", 0x2013},  {L"lsquo", 0x2018},  {L"rsquo", 0x2019},  {L"ldquo", 0x201C},
    {L"rdquo", 0x201D},  {L"bull", 0x2022},   {L"middot", 0x00B7}, {L"euro", 0x20AC},   {L"pound", 0x00A3},
    {L"yen", 0x00A5},    {L"cent", 0x00A2},   {L"sect", 0x00A7},   {L"deg", 0x00B0},    {L"times", 0x00D7},
    {L"laquo", 0x00AB},  {L"raquo", 0x00BB},  {L"auml", 0x00E4},   {L"ouml", 0x00F6},   {L"uuml", 0x00FC},
    {L"Auml", 0x00C4},   {L"Ouml", 0x00D6},   {L"Uuml", 0x00DC},   {L"szlig", 0x00DF},  {L"eacute", 0x00E9},
    {L"egrave", 0x00E8}, {L"aacute", 0x00E1}, {L"agrave", 0x00E0}, {L"ccedil", 0x00E7},
};

void AppendCodePoint(UnicodeString& Out, unsigned long C) {
  // Nulls, surrogates, non-characters past the range and C1 controls are not text.
  if (C == 0 || (C >= 0xD800 && C <= 0xDFFF) || C > 0x10FFFF || (C >= 0x80 && C < 0xA0)) C = 0xFFFD;
  if (C >= 0x10000) {
    C -= 0x10000;
    Out += wchar_t(0xD800 + (C >> 10));
    Out += wchar_t(0xDC00 + (C & 0x3FF));
  } else {
    Out += wchar_t(C);
  }
}

// Decodes the references in S.
UnicodeString Decode(const UnicodeString& S) {
  UnicodeString r;
  r.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] != L'&') {
      r += S[i];
      continue;
    }
    size_t j = i + 1;
    if (j < S.size() && S[j] == L'#') {
      ++j;
      bool hex = j < S.size() && (S[j] == L'x' || S[j] == L'X');
      if (hex) ++j;
      unsigned long v = 0;
      size_t digits = 0;
      while (j < S.size() && (hex ? iswxdigit(S[j]) : iswdigit(S[j]))) {
        unsigned d = iswdigit(S[j]) ? S[j] - L'0' : (towlower(S[j]) - L'a' + 10);
        if (v <= 0x10FFFF) v = v * (hex ? 16 : 10) + d;  // stays above the range once past it
        ++j;
        ++digits;
      }
      if (!digits) {
        r += S[i];
        continue;
      }
      if (j < S.size() && S[j] == L';') ++j;
      AppendCodePoint(r, v);
      i = j - 1;
      continue;
    }
    size_t k = j;
    while (k < S.size() && k - j < 10 && iswalnum(S[k])) ++k;
    bool done = false;
    if (k < S.size() && S[k] == L';') {
      UnicodeString name = S.substr(j, k - j);
      for (const TEntity& e : kEntities)
        if (name == e.Name) {
          r += e.Char;
          i = k;
          done = true;
          break;
        }
    }
    if (!done) r += S[i];
  }
  return r;
}

UnicodeString Lower(UnicodeString S) {
  for (auto& c : S) c = wchar_t(towlower(c));
  return S;
}

bool IsSpace(wchar_t C) { return C == L' ' || C == L'\t' || C == L'\r' || C == L'\n' || C == L'\f'; }

// ---------------------------------------------------------------------------------------
// The reader: a forgiving tokenizer feeding the block builder.
class TBuilder {
public:
  std::vector<TBlock>& Blocks;
  std::vector<UnicodeString>& Links;
  TBuilder(std::vector<TBlock>& B, std::vector<UnicodeString>& L) : Blocks(B), Links(L) {}

  void Text(const UnicodeString& Raw) {
    UnicodeString t = Decode(Raw);
    // Runs of white space are one blank; a blank at the start of a block is dropped.
    UnicodeString c;
    c.reserve(t.size());
    for (wchar_t ch : t) {
      if (IsSpace(ch)) {
        if (!PendingSpace()) c += L' ';
        LastWasSpace = true;
        continue;
      }
      c += ch == 0xA0 ? L' ' : ch;  // a no-break space shows as a blank
      LastWasSpace = false;
      AtBlockStart = false;
    }
    if (c.empty()) return;
    if (AtBlockStartBeforeText(c)) c.erase(0, 1);
    if (c.empty()) return;
    TBlock& b = Current();
    TRun run;
    run.Text = c;
    run.Bold = Bold > 0 || Heading > 0;
    run.Italic = Italic > 0;
    run.Link = Link;
    if (!b.Runs.empty() && !b.Runs.back().Break && b.Runs.back().Bold == run.Bold &&
        b.Runs.back().Italic == run.Italic && b.Runs.back().Link == run.Link)
      b.Runs.back().Text += c;
    else
      b.Runs.push_back(run);
  }

  void Tag(const UnicodeString& Name, bool End, const UnicodeString& Attrs) {
    if (Name == L"br") {
      TRun r;
      r.Break = true;
      Current().Runs.push_back(r);
      LastWasSpace = true;
      return;
    }
    if (Name == L"b" || Name == L"strong") {
      Bold = std::max(0, Bold + (End ? -1 : 1));
      return;
    }
    if (Name == L"i" || Name == L"em") {
      Italic = std::max(0, Italic + (End ? -1 : 1));
      return;
    }
    if (Name == L"a") {
      if (End) {
        Link = -1;
        return;
      }
      UnicodeString href;
      Link = -1;
      if (Attribute(Attrs, L"href", href)) {
        Links.push_back(href);
        Link = int(Links.size()) - 1;
      }
      return;
    }
    if (Name == L"p") {
      NewBlock(THtmlView::bkParagraph, 0);
      return;
    }
    if (Name.size() == 2 && Name[0] == L'h' && Name[1] >= L'1' && Name[1] <= L'6') {
      Heading = End ? 0 : Name[1] - L'0';
      NewBlock(THtmlView::bkParagraph, 0);
      if (!End) NewBlock(THtmlView::bkHeading, Heading);
      return;
    }
    if (Name == L"ul" || Name == L"ol") {
      ListDepth = std::max(0, ListDepth + (End ? -1 : 1));
      NewBlock(THtmlView::bkParagraph, 0);
      return;
    }
    if (Name == L"li") {
      if (End) NewBlock(THtmlView::bkParagraph, 0);
      else NewBlock(THtmlView::bkListItem, std::max(1, ListDepth));
      return;
    }
    // Anything else is not shown as markup.
  }

  void Finish() {
    while (!Blocks.empty() && IsEmpty(Blocks.back())) Blocks.pop_back();
  }

private:
  int Bold = 0, Italic = 0, Heading = 0, ListDepth = 0, Link = -1;
  bool LastWasSpace = true;
  bool AtBlockStart = true;
  bool Open = false;  // the last block still takes text

  static bool IsEmpty(const TBlock& B) { return B.Runs.empty(); }
  bool PendingSpace() const { return LastWasSpace; }
  bool AtBlockStartBeforeText(const UnicodeString& C) {
    if (C.empty() || C[0] != L' ') return false;
    return !Open || Blocks.back().Runs.empty() || Blocks.back().Runs.back().Break;
  }

  TBlock& Current() {
    if (!Open) {
      TBlock b;
      b.Kind = Heading ? THtmlView::bkHeading : THtmlView::bkParagraph;
      b.Level = Heading;
      Blocks.push_back(b);
      Open = true;
    }
    return Blocks.back();
  }

  void NewBlock(THtmlView::TBlockKind Kind, int Level) {
    if (Open && IsEmpty(Blocks.back())) Blocks.pop_back();
    TBlock b;
    b.Kind = Kind;
    b.Level = Level;
    if (Kind == THtmlView::bkParagraph && Heading) {
      b.Kind = THtmlView::bkHeading;
      b.Level = Heading;
    }
    Blocks.push_back(b);
    Open = true;
    LastWasSpace = true;
    AtBlockStart = true;
  }

  // The value of attribute Name in the text of a start tag.
  static bool Attribute(const UnicodeString& A, const wchar_t* Name, UnicodeString& Value) {
    size_t i = 0;
    while (i < A.size()) {
      while (i < A.size() && (IsSpace(A[i]) || A[i] == L'/')) ++i;
      size_t s = i;
      while (i < A.size() && !IsSpace(A[i]) && A[i] != L'=' && A[i] != L'/') ++i;
      UnicodeString key = Lower(A.substr(s, i - s));
      while (i < A.size() && IsSpace(A[i])) ++i;
      UnicodeString val;
      if (i < A.size() && A[i] == L'=') {
        ++i;
        while (i < A.size() && IsSpace(A[i])) ++i;
        if (i < A.size() && (A[i] == L'"' || A[i] == L'\'')) {
          wchar_t q = A[i++];
          size_t e = A.find(q, i);
          if (e == UnicodeString::npos) e = A.size();
          val = A.substr(i, e - i);
          i = e < A.size() ? e + 1 : e;
        } else {
          size_t e = i;
          while (e < A.size() && !IsSpace(A[e])) ++e;
          val = A.substr(i, e - i);
          i = e;
        }
      }
      if (key.empty()) {
        if (i < A.size()) ++i;  // a stray '=' or quote
        continue;
      }
      if (key == Name) {
        Value = Decode(val);
        // Blanks around an address are not part of it.
        size_t a = Value.find_first_not_of(L" \t\r\n\f");
        size_t b = Value.find_last_not_of(L" \t\r\n\f");
        Value = a == UnicodeString::npos ? UnicodeString() : Value.substr(a, b - a + 1);
        return true;
      }
    }
    return false;
  }
};

// Elements whose content is never shown (scripts, styles, embedded documents).
bool IsHiddenContainer(const UnicodeString& Name) {
  static const wchar_t* const names[] = {L"script", L"style",  L"head",     L"title",    L"iframe", L"object",
                                         L"noscript", L"template", L"textarea", L"svg", L"math", L"noembed",
                                         L"noframes", L"xmp", L"frameset", L"applet"};
  for (const wchar_t* n : names)
    if (Name == n) return true;
  return false;
}

// The first place at or after From where Needle (lower case) stands, case ignored; one pass
// without copies, so that many hidden elements cost no more than reading the text once.
size_t FindCaseless(const UnicodeString& H, const UnicodeString& Needle, size_t From) {
  size_t m = Needle.size();
  for (size_t p = From; p + m <= H.size(); ++p) {
    size_t k = 0;
    while (k < m && wchar_t(towlower(H[p + k])) == Needle[k]) ++k;
    if (k == m) return p;
  }
  return UnicodeString::npos;
}

void Parse(const UnicodeString& H, std::vector<TBlock>& Blocks, std::vector<UnicodeString>& Links) {
  TBuilder b(Blocks, Links);
  size_t i = 0, n = H.size();
  UnicodeString text;
  auto flush = [&] {
    if (!text.empty()) b.Text(text);
    text.clear();
  };
  while (i < n) {
    wchar_t c = H[i];
    if (c == 0xFEFF) {  // a byte-order mark (or zero-width no-break space) shows nothing
      ++i;
      continue;
    }
    if (c != L'<') {
      text += c;
      ++i;
      continue;
    }
    // Comments, declarations and processing instructions are skipped whole.
    if (H.compare(i, 4, L"<!--") == 0) {
      size_t e = H.find(L"-->", i + 4);
      flush();
      i = e == UnicodeString::npos ? n : e + 3;
      continue;
    }
    if (i + 1 < n && (H[i + 1] == L'!' || H[i + 1] == L'?')) {
      size_t e = H.find(L'>', i + 2);
      flush();
      i = e == UnicodeString::npos ? n : e + 1;
      continue;
    }
    bool end = i + 1 < n && H[i + 1] == L'/';
    size_t s = i + (end ? 2 : 1);
    size_t k = s;
    while (k < n && (iswalnum(H[k]) || H[k] == L'-' || H[k] == L':')) ++k;
    if (k == s || !iswalpha(H[s])) {
      // Not a tag: a lone '<' is text.
      text += c;
      ++i;
      continue;
    }
    UnicodeString name = Lower(H.substr(s, k - s));
    // The end of the tag, skipping '>' inside quoted attribute values.
    size_t e = k;
    wchar_t quote = 0;
    while (e < n) {
      wchar_t ch = H[e];
      if (quote) {
        if (ch == quote) quote = 0;
      } else if (ch == L'"' || ch == L'\'') {
        // Quotes open values only after '='.
        size_t p = e;
        while (p > k && IsSpace(H[p - 1])) --p;
        if (p > k && H[p - 1] == L'=') quote = ch;
      } else if (ch == L'>') {
        break;
      }
      ++e;
    }
    if (e >= n) {
      // An unterminated tag ends the document.
      flush();
      break;
    }
    UnicodeString attrs = H.substr(k, e - k);
    flush();
    i = e + 1;
    if (!end && IsHiddenContainer(name)) {
      bool selfClosed = !attrs.empty() && attrs.back() == L'/';
      if (selfClosed) continue;
      // Skip to the matching end tag (case ignored); none: the rest is hidden.
      size_t f = FindCaseless(H, L"</" + name, i);
      if (f == UnicodeString::npos) {
        i = n;
      } else {
        size_t close = H.find(L'>', f);
        i = close == UnicodeString::npos ? n : close + 1;
      }
      continue;
    }
    b.Tag(name, end, attrs);
  }
  flush();
  b.Finish();
}

}  // namespace

UnicodeString HtmlEscape(const UnicodeString& Text) {
  UnicodeString r;
  r.reserve(Text.size());
  for (wchar_t c : Text) {
    switch (c) {
      case L'&': r += L"&amp;"; break;
      case L'<': r += L"&lt;"; break;
      case L'>': r += L"&gt;"; break;
      case L'"': r += L"&quot;"; break;
      case L'\'': r += L"&#39;"; break;
      default: r += c;
    }
  }
  return r;
}

namespace {

constexpr int kListIndent = 20;
constexpr int kMaxListDepth = 8;
constexpr int kMargin = 4;
const int kHeadingScale[7] = {100, 200, 150, 117, 100, 83, 67};

}  // namespace

// ---------------------------------------------------------------------------------------
void THtmlView::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle << csOpaque;
  FParentColor = false;
  FColor = clWindow;
  FTabStop = true;
  SetBounds(0, 0, 300, 150);
}

void THtmlView::Destroy() {
  FreeFonts();
  inherited::Destroy();
}

void THtmlView::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  Params.Style |= WS_VSCROLL;
  Params.WindowClass.style &= ~DWORD(CS_HREDRAW | CS_VREDRAW);
}

void THtmlView::LoadFromString(const UnicodeString& Html) {
  FBlocks.clear();
  FLinks.clear();
  Parse(Html, FBlocks, FLinks);
  FScrollPos = 0;
  FLinkPressed = false;
  InvalidateLayout();
}

UnicodeString THtmlView::PlainText() const {
  UnicodeString r;
  for (size_t i = 0; i < FBlocks.size(); ++i) {
    if (i) r += L"\r\n";
    for (const TRun& run : FBlocks[i].Runs) r += run.Break ? UnicodeString(L"\r\n") : run.Text;
  }
  return r;
}

void THtmlView::FreeFonts() {
  for (auto& f : FFonts) DeleteObject(f.Handle);
  FFonts.clear();
}

int THtmlView::FontIndex(int Scale100, bool Bold, bool Italic, bool Underline) {
  for (size_t i = 0; i < FFonts.size(); ++i) {
    const auto& f = FFonts[i];
    if (f.Scale100 == Scale100 && f.Bold == Bold && f.Italic == Italic && f.Underline == Underline) return int(i);
  }
  LOGFONTW lf{};
  GetObjectW(FFont->Handle(), sizeof lf, &lf);
  lf.lfHeight = MulDiv(lf.lfHeight, Scale100, 100);
  if (lf.lfHeight == 0) lf.lfHeight = -1;
  lf.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = Italic;
  lf.lfUnderline = Underline;
  TFontEntry e{Scale100, Bold, Italic, Underline, CreateFontIndirectW(&lf), {}};
  e.Metrics = ScreenFontMetrics(e.Handle);
  FFonts.push_back(e);
  return int(FFonts.size()) - 1;
}

void THtmlView::InvalidateLayout() {
  FLayoutValid = false;
  if (HandleAllocated()) {
    Layout();
    Invalidate();
  }
}

void THtmlView::Layout() {
  int width = std::max(1, ClientWidth() - 2 * kMargin);
  FFragments.clear();
  FBullets.clear();
  HDC dc = CreateCompatibleDC(nullptr);
  int selected = -1;  // the font in dc
  int y = kMargin;
  int prevGap = 0;
  for (const TBlock& b : FBlocks) {
    int scale = b.Kind == bkHeading ? kHeadingScale[std::clamp(b.Level, 1, 6)] : 100;
    int baseFont = FontIndex(scale, b.Kind == bkHeading, false, false);
    int lineHeight = FFonts[baseFont].Metrics.tmHeight;
    int gap = b.Kind == bkListItem ? 0 : lineHeight / 2;
    if (!b.Runs.empty() || b.Kind == bkListItem) y += std::max(gap, prevGap) - prevGap;
    int indent = b.Kind == bkListItem ? kListIndent * std::min(b.Level, kMaxListDepth) : 0;
    int left = kMargin + indent;
    int right = kMargin + std::max(width, indent + 8);
    if (b.Kind == bkListItem) FBullets.push_back(Point(left - kListIndent / 2 - 2, y + lineHeight / 2));
    int x = left;
    size_t lineStart = FFragments.size();
    int lineMax = lineHeight;
    auto newLine = [&] {
      for (size_t i = lineStart; i < FFragments.size(); ++i) {
        FFragments[i].Rect.top = y;
        FFragments[i].Rect.bottom = y + lineMax;
      }
      y += lineMax;
      x = left;
      lineStart = FFragments.size();
      lineMax = lineHeight;
    };
    for (const TRun& run : b.Runs) {
      if (run.Break) {
        newLine();
        continue;
      }
      int font = FontIndex(scale, run.Bold || b.Kind == bkHeading, run.Italic, run.Link >= 0);
      if (font != selected) SelectObject(dc, FFonts[font].Handle);
      selected = font;
      const TEXTMETRICW& rtm = FFonts[font].Metrics;
      const UnicodeString& t = run.Text;
      const size_t runStart = FFragments.size();
      auto emit = [&](size_t From, size_t To, int W) {
        // Words of one run on one line are one piece.
        if (FFragments.size() > std::max(runStart, lineStart) && FFragments.back().Rect.right == x) {
          TFragment& last = FFragments.back();
          last.Text.append(t, From, To - From);
          last.Rect.right += W;
          x += W;
          return;
        }
        TFragment f;
        f.Rect = Rect(x, y, x + W, y + rtm.tmHeight);
        f.Text = t.substr(From, To - From);
        f.Font = font;
        f.Link = run.Link;
        FFragments.push_back(f);
        x += W;
        lineMax = std::max(lineMax, int(rtm.tmHeight));
      };
      // runAt[n] is the width of the run's first n characters. Widths of plain text add
      // up, so each character is measured once per font; a run with surrogates is measured
      // whole.
      std::vector<int> runAt(t.size() + 1, 0);
      TFontEntry& fe = FFonts[font];
      if (fe.CharWidths.empty()) fe.CharWidths.resize(256);
      bool whole = false;
      for (size_t n = 0; n < t.size() && !whole; ++n) {
        const wchar_t ch = t[n];
        if (IS_HIGH_SURROGATE(ch) || IS_LOW_SURROGATE(ch)) {
          whole = true;
          break;
        }
        std::vector<int>& page = fe.CharWidths[ch >> 8];
        if (page.empty()) page.assign(256, -1);
        int& w = page[ch & 0xFF];
        if (w < 0) {
          SIZE one{};
          GetTextExtentPoint32W(dc, &ch, 1, &one);
          w = std::max(0, int(one.cx - fe.Metrics.tmOverhang));
        }
        runAt[n + 1] = runAt[n] + w;
      }
      if (whole) {
        SIZE sz{};
        GetTextExtentExPointW(dc, t.c_str(), int(t.size()), 0, nullptr, runAt.data() + 1, &sz);
      }
      std::vector<int> dx;
      size_t i = 0;
      while (i < t.size()) {
        // One word with the blank after it; dx holds the widths of its first 1, 2... characters.
        size_t j = i;
        while (j < t.size() && t[j] != L' ') ++j;
        size_t k = j < t.size() ? j + 1 : j;
        int len = int(k - i);
        dx.resize(size_t(len));
        for (int n = 0; n < len; ++n) dx[size_t(n)] = runAt[i + size_t(n) + 1] - runAt[i];
        int bare = j > i ? dx[j - i - 1] : 0;
        int full = dx[len - 1];
        if (x > left && x + bare > right) {
          newLine();
          if (j == i) {  // only the blank: it is not carried to the new line
            i = k;
            continue;
          }
        }
        if (bare <= right - x || j == i) {
          emit(i, k, full);
          i = k;
          continue;
        }
        // A word wider than the line is cut where it fills each line.
        size_t start = 0, wordLen = j - i;
        while (start < wordLen) {
          int base = start ? dx[start - 1] : 0;
          size_t end = start + 1;
          while (end < wordLen && dx[end] - base <= right - x) ++end;
          if (end < wordLen && end > start + 1 && IS_LOW_SURROGATE(t[i + end])) --end;
          bool last = end >= wordLen;
          size_t to = last ? size_t(len) : end;
          emit(i + start, i + to, dx[to - 1] - base);
          start = to;
          if (!last) newLine();
        }
        i = k;
      }
    }
    if (x > left || lineStart < FFragments.size() || b.Kind == bkListItem) newLine();
    prevGap = gap;
    y += gap;
  }
  DeleteDC(dc);
  FContentHeight = y + kMargin - prevGap;
  if (FBlocks.empty()) FContentHeight = 0;
  FLayoutWidth = ClientWidth();
  FLayoutValid = true;
  UpdateScrollBar();
}

void THtmlView::UpdateScrollBar() {
  if (!HandleAllocated()) return;
  int page = std::max(1, ClientHeight());
  FScrollPos = std::clamp(FScrollPos, 0, std::max(0, FContentHeight - page));
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL};
  si.nMin = 0;
  si.nMax = std::max(0, FContentHeight - 1);
  si.nPage = UINT(page);
  si.nPos = FScrollPos;
  SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
}

int THtmlView::ContentHeight() {
  if (!FLayoutValid || FLayoutWidth != ClientWidth()) Layout();
  return FContentHeight;
}

void THtmlView::SetScrollPos(int Value) {
  ContentHeight();
  int old = FScrollPos;
  FScrollPos = std::clamp(Value, 0, std::max(0, FContentHeight - ClientHeight()));
  if (FScrollPos != old) {
    UpdateScrollBar();
    Invalidate();
  }
}

UnicodeString THtmlView::LinkAt(int X, int Y) {
  ContentHeight();
  POINT p{X, Y + FScrollPos};
  for (const TFragment& f : FFragments)
    if (f.Link >= 0 && PtInRect(f.Rect, p)) return FLinks[f.Link];
  return {};
}

TRect THtmlView::LinkRect(int Index) {
  ContentHeight();
  for (const TFragment& f : FFragments)
    if (f.Link == Index) {
      TRect r = f.Rect;
      OffsetRect(&r, 0, -FScrollPos);
      return r;
    }
  return TRect{};
}

bool THtmlView::IsOpenableLink(const UnicodeString& Href) {
  UnicodeString l = Lower(Href);
  bool scheme = l.rfind(L"http://", 0) == 0 || l.rfind(L"https://", 0) == 0;
  if (!scheme || l.size() <= 8) return false;
  for (wchar_t c : Href)
    if (c <= L' ' || c == 0x7F || c == L'"' || c == L'<' || c == L'>' || c == L'\\') return false;
  return true;
}

void THtmlView::LinkClick(const UnicodeString& Href) {
  bool handled = false;
  if (OnLinkClick) OnLinkClick(this, Href, handled);
  if (!handled && IsOpenableLink(Href)) OpenLink(Href);
}

void THtmlView::OpenLink(const UnicodeString& Href) {
  ShellExecuteW(nullptr, L"open", Href.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void THtmlView::Paint() {
  if (!FLayoutValid || FLayoutWidth != ClientWidth()) Layout();
  TCanvas* c = Canvas();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(Rect(0, 0, ClientWidth(), ClientHeight()));
  HDC dc = c->Handle();
  int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  int h = ClientHeight();
  COLORREF text = ColorToRGB(FFont->Color());
  COLORREF link = RGB(0, 0, 0xCC);
  for (const TFragment& f : FFragments) {
    if (f.Rect.bottom - FScrollPos < 0 || f.Rect.top - FScrollPos > h) continue;
    SelectObject(dc, FFonts[f.Font].Handle);
    SetTextColor(dc, f.Link >= 0 ? link : text);
    TextOutW(dc, f.Rect.left, f.Rect.top - FScrollPos, f.Text.c_str(), int(f.Text.size()));
  }
  HBRUSH bullet = CreateSolidBrush(text);
  for (const TPoint& p : FBullets) {
    RECT r{p.x - 2, p.y - 2 - FScrollPos, p.x + 2, p.y + 2 - FScrollPos};
    FillRect(dc, &r, bullet);
  }
  DeleteObject(bullet);
  RestoreDC(dc, saved);
}

void THtmlView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    FPressedLink = LinkAt(X, Y);
    FLinkPressed = !FPressedLink.empty();
    if (CanFocus()) SetFocus();
  }
  inherited::MouseDown(Button, Shift, X, Y);
}

void THtmlView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseUp(Button, Shift, X, Y);
  if (!watch.Alive() || Button != mbLeft || !FLinkPressed) return;
  FLinkPressed = false;
  UnicodeString href = LinkAt(X, Y);
  if (!href.empty() && href == FPressedLink) LinkClick(href);
}

void THtmlView::WMSize2(TWMSize& Message) {
  RW_INHERITED(Message);
  if (FLayoutWidth != ClientWidth()) FLayoutValid = false;
  ContentHeight();
  UpdateScrollBar();
  Invalidate();
}

void THtmlView::WMVScroll(TWMScroll& Message) {
  int line = 16, page = std::max(1, ClientHeight() - line);
  int pos = FScrollPos;
  switch (Message.ScrollCode) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = FContentHeight; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si{sizeof si, SIF_TRACKPOS};
      GetScrollInfo(Handle(), SB_VERT, &si);
      pos = si.nTrackPos;  // 32-bit, unlike the message's position
      break;
    }
  }
  SetScrollPos(pos);
}

void THtmlView::WMMouseWheel(TWMMouseWheel& Message) {
  SetScrollPos(FScrollPos - Message.WheelDelta * 3 * 16 / WHEEL_DELTA);
  Message.Result = 1;
}

void THtmlView::WMSetCursor2(TWMSetCursor& Message) {
  if (Message.HitTest == HTCLIENT) {
    POINT p;
    GetCursorPos(&p);
    ::ScreenToClient(Handle(), &p);
    if (!LinkAt(p.x, p.y).empty()) {
      ::SetCursor(GetCursorHandle(crHandPoint));
      Message.Result = 1;
      return;
    }
  }
  RW_INHERITED(Message);
}

void THtmlView::WMEraseBkgnd2(TWMEraseBkgnd& Message) { Message.Result = 1; }

void THtmlView::CMFontChanged2(TMessage& Message) {
  RW_INHERITED(Message);
  FreeFonts();
  InvalidateLayout();
}

RW_REGISTER(THtmlView) {
  b.prop(L"OnLinkClick", &THtmlView::OnLinkClick, &THtmlView::OnLinkClick);
  b.message(WM_SIZE, &THtmlView::WMSize2);
  b.message(WM_VSCROLL, &THtmlView::WMVScroll);
  b.message(WM_MOUSEWHEEL, &THtmlView::WMMouseWheel);
  b.message(WM_SETCURSOR, &THtmlView::WMSetCursor2);
  b.message(WM_ERASEBKGND, &THtmlView::WMEraseBkgnd2);
  b.message(CM_FONTCHANGED, &THtmlView::CMFontChanged2);
}
