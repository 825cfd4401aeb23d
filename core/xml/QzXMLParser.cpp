// The parser: one small state machine per node class, driven by the document's content
// parser. Lenient by design (see the node readers); every error is an EXMLException.
#include "QzXMLDOM.h"

namespace {

[[noreturn]] void RaiseRow(int code, int row, const std::vector<UnicodeString>& args = {}) {
  throw EXMLException(code, args, row);
}

// The document whose factories make the nodes read below `node`.
TXMLDocument* ParsingDocument(TXMLNode* node) {
  TXMLDocument* doc = node->Type() == ntDocument ? static_cast<TXMLDocument*>(node) : node->OwnerDocumentObject();
  if (!doc) RaiseXMLError(L"Node has no owner document to parse into");
  return doc;
}

// Holds one count while a node parses, so a reader that removes its own node stays valid.
struct TParseHold {
  TXMLNode* n;
  explicit TParseHold(TXMLNode* node) : n(node) { n->AddRef(); }
  ~TParseHold() { n->Release(); }
};

inline bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Code pages whose units are two or four bytes wide.
inline bool IsWideCodePage(int cp) { return cp == 1200 || cp == 1201 || cp == 12000 || cp == 12001; }

inline bool TakeName(TXMLTextStream& s, TXMLString& name) {
  XMLAssign(name, s.TokenBuffer());
  s.TokenBuffer().clear();
  return true;
}

// Reads the rest of a name whose first character is in the token buffer into Name. False
// when the input ends inside it; else Ch is the character after it.
inline bool ReadName(TXMLTextStream& s, TXMLString& Name, wchar_t& Ch) {
  UnicodeString& tok = s.TokenBuffer();
  for (;;) {
    s.ScanName(tok);
    if (!s.Next(Ch)) {
      TakeName(s, Name);
      return false;
    }
    if (!IsXMLNameChar(Ch)) break;
    tok.push_back(Ch);
  }
  TakeName(s, Name);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Content.

void TXMLDocument::DoRead(TXMLNode* parent, TXMLTextStream& s, int depth) {
  ReadContent(parent ? parent : this, s, depth);
}

void TXMLDocument::ReadContent(TXMLNode* parent, TXMLTextStream& s, int depth) {
  // A new child: appended to parent, then read from the stream, held while it reads.
  auto readChild = [&](TXMLNode* child, int childDepth) {
    TParseHold hold(child);
    parent->AppendRaw(child);
    child->DoRead(parent, s, childDepth);
  };
  wchar_t ch;
  for (;;) {
    s.SkipWhiteSpace();
    if (!s.Next(ch)) return;
    if (IsXMLWhiteSpace(ch)) continue;
    if (ch != L'<') {
      s.PushBack();
      readChild(Make(TextClass), depth);
      continue;
    }
    do {
      if (!s.Next(ch)) return;
    } while (IsXMLWhiteSpace(ch));
    if (ch == L'/') {
      // The end-tag name is collected in the token buffer, which is free between nodes.
      UnicodeString& name = s.TokenBuffer();
      name.clear();
      for (;;) {
        if (!s.ScanText(name, L'>', L'>')) return;
        s.Next(ch);
        if (ch == L'>') break;
        name += ch;  // a "<" is part of the name here
      }
      const TXMLString& pname = parent->NameRef();
      if (std::wstring_view(name) == XMLView(pname)) {
        name.clear();
        return;
      }
      UnicodeString endName = name;
      name.clear();
      RaiseRow(3, 67, {endName, XMLStr(pname)});
    }
    if (ch == L'?') {
      readChild(Make(PIClass), depth);
      continue;
    }
    if (ch == L'!') {
      for (;;) {
        if (!s.Next(ch)) return;
        if (ch == L'-') {
          wchar_t c2;
          if (!s.Next(c2)) return;
          if (c2 != L'-') {
            s.ClearToken();
            s.Token(L'<');
            s.Token(L'!');
            s.Token(L'-');
            s.Token(c2);
            // Raised as the DOM's exception, so a load reports it as a parse error.
            throw EXMLException(5, FormatXMLMessage(L"Invalid node %s", {s.TokenBuffer()}), 0);
          }
          readChild(Make(CommentClass), depth);
          break;
        }
        if (ch == L'D' || ch == L'[') {
          UnicodeString six;
          if (!s.NextChars(six, 6)) return;
          if (ch == L'D' && six == L"OCTYPE") {
            s.ClearToken();
            TXMLNode* d = Make(DocTypeClass);
            TParseHold hold(d);
            parent->AppendRaw(d);
            FDocType = dynamic_cast<IXMLDocumentType*>(d);
            d->DoRead(parent, s, depth);
            break;
          }
          if (ch == L'[' && six == L"CDATA[") {
            s.ClearToken();
            readChild(Make(CDATAClass), depth);
            break;
          }
          continue;  // the six characters are dropped
        }
        // Anything else in a markup declaration is skipped.
      }
      continue;
    }
    if (!IsXMLNameStart(ch, true)) RaiseRow(5, 9);
    if (depth >= XMLMaxNestingDepth)
      throw EXMLException(5, L"Elements are nested more than " + std::to_wstring(XMLMaxNestingDepth) + L" levels deep.", 0);
    s.ClearToken();
    s.Token(ch);
    readChild(Make(ElementClass), depth + 1);
  }
}

void TXMLNode::DoRead(TXMLNode*, TXMLTextStream&, int) {}

void TXMLDocumentFragment::DoRead(TXMLNode*, TXMLTextStream& s, int depth) {
  ParsingDocument(this)->ReadContent(this, s, depth);
}

// ---------------------------------------------------------------------------------------
// Element and attribute.

void TXMLElement::DoRead(TXMLNode*, TXMLTextStream& s, int depth) {
  wchar_t ch;
  UnicodeString& tok = s.TokenBuffer();
  // 1. The name; its first character is in the token buffer.
  if (!ReadName(s, FNodeName, ch)) return;
  if (ch == L'/') goto slash;
  if (ch == L'>') {
    ParsingDocument(this)->ReadContent(this, s, depth);
    return;
  }
  if (!IsXMLWhiteSpace(ch)) RaiseRow(5, 10);
  // 2. Attributes.
  for (;;) {
    if (!s.Next(ch)) return;
    if (IsXMLWhiteSpace(ch)) continue;
    if (ch == L'/') goto slash;
    if (ch == L'>') {
      ParsingDocument(this)->ReadContent(this, s, depth);
      return;
    }
    if (!IsXMLNameStart(ch, true)) RaiseRow(5, 9);
    tok.clear();
    tok.push_back(ch);
    TXMLDocument* doc = ParsingDocument(this);
    TXMLNode* a = doc->Make(doc->AttrClass);
    // Appended with its empty name, so a repeated attribute is kept beside the first.
    AddAttrRaw(a);
    a->DoRead(this, s, depth);
  }
slash:
  // 3. After "/".
  if (!s.Next(ch)) return;
  if (ch == L'>') return;
  if (IsXMLWhiteSpace(ch)) RaiseRow(5, 24);
  RaiseRow(5, 15);
}

void TXMLAttr::DoRead(TXMLNode*, TXMLTextStream& s, int) {
  wchar_t ch;
  UnicodeString& tok = s.TokenBuffer();
  if (!ReadName(s, FNodeName, ch)) return;
  if (ch != L'=') {
    if (!IsXMLWhiteSpace(ch)) RaiseRow(5, 10);
    for (;;) {
      if (!s.Next(ch)) return;
      if (IsXMLWhiteSpace(ch)) continue;
      if (ch == L'=') break;
      RaiseRow(5, 4);
    }
  }
  wchar_t quote;
  for (;;) {
    if (!s.Next(ch)) return;
    if (IsXMLWhiteSpace(ch)) continue;
    if (!IsXMLQuote(ch)) RaiseRow(5, 7);
    quote = ch;
    break;
  }
  // The value is read straight into the node; it counts only once the closing quote came.
  FNodeValue.clear();
  for (;;) {
    if (!s.ScanText(FNodeValue, quote, L'&')) {
      FNodeValue.clear();
      return;
    }
    s.Next(ch);
    if (ch == quote) break;
    if (ch == L'<') {
      FNodeValue.clear();
      RaiseRow(5, 11);
    }
    tok.clear();
    try {
      ReadCharRef(s, tok);
    } catch (...) {
      FNodeValue.clear();
      throw;
    }
    FNodeValue.append(tok.data(), tok.size());
  }
  tok.clear();
}

// ---------------------------------------------------------------------------------------
// Character data.

void TXMLText::DoRead(TXMLNode* parent, TXMLTextStream& s, int) {
  UnicodeString& tok = s.TokenBuffer();
  tok.clear();
  // Line ends are normalised as they are read, so a CR that a reference gives is kept.
  for (;;) {
    if (!s.ScanText(tok, L'&', L'\r')) {
      tok.clear();
      return;  // input ended inside the text: the node stays, empty
    }
    wchar_t ch = 0;
    s.Next(ch);
    bool handled = false;
    while (ch == L'\r') {  // CR and CR LF are one LF
      tok.push_back(L'\n');
      if (!s.Next(ch)) {
        tok.clear();
        return;
      }
      if (ch != L'<' && ch != L'&' && ch != L'\r') {
        if (ch != L'\n') tok.push_back(ch);
        handled = true;
        break;
      }
    }
    if (handled) continue;
    if (ch == L'<') {
      s.PushBack();
      break;
    }
    ReadCharRef(s, tok);
  }
  TXMLDocument* doc = OwnerDocumentObject();
  bool preserve = doc ? doc->PreserveWhiteSpace : false;
  if (!preserve) {
    size_t b = 0, e = tok.size();
    while (b < e && IsXMLWhiteSpace(tok[b])) ++b;
    while (e > b && IsXMLWhiteSpace(tok[e - 1])) --e;
    FNodeValue.assign(tok.data() + b, e - b);
  } else {
    XMLAssign(FNodeValue, tok);
  }
  tok.clear();
  if (FNodeValue.empty() && parent) {
    auto& l = parent->Children();
    for (size_t i = l.size(); i-- > 0;) {
      if (l[i] == this) {
        parent->RemoveChildAt(i);
        break;
      }
    }
  }
}

void TXMLCDATASection::DoRead(TXMLNode*, TXMLTextStream& s, int) {
  UnicodeString& tok = s.TokenBuffer();
  tok.clear();
  wchar_t ch;
  bool afterCR = false;
  for (;;) {
    if (!s.Next(ch)) {
      tok.clear();
      return;
    }
    // CR and CR LF are one LF, as everywhere in the input.
    if (ch == L'\n' && afterCR) {
      afterCR = false;
      continue;
    }
    afterCR = ch == L'\r';
    if (afterCR) ch = L'\n';
    tok.push_back(ch);
    size_t n = tok.size();
    if (ch == L'>' && n >= 3 && tok[n - 2] == L']' && tok[n - 3] == L']') {
      FNodeValue.assign(tok.data(), n - 3);
      tok.clear();
      return;
    }
  }
}

void TXMLComment::DoRead(TXMLNode*, TXMLTextStream& s, int) {
  UnicodeString& tok = s.TokenBuffer();
  tok.clear();
  wchar_t ch;
  for (;;) {
    if (!s.Next(ch)) {
      tok.clear();
      return;
    }
    if (ch != L'-') {
      tok.push_back(ch);
      continue;
    }
    wchar_t c2;
    if (!s.Next(c2)) {
      tok.clear();
      return;
    }
    if (c2 != L'-') {
      tok.push_back(ch);
      tok.push_back(c2);
      continue;
    }
    // After "--" everything up to ">" is dropped.
    do {
      if (!s.Next(ch)) {
        tok.clear();
        return;
      }
    } while (ch != L'>');
    XMLAssign(FNodeValue, NormalizeLineBreaks(tok));
    tok.clear();
    return;
  }
}

void TXMLProcessingInstruction::DoRead(TXMLNode*, TXMLTextStream& s, int) {
  wchar_t ch;
  if (!s.Next(ch)) return;
  if (!IsXMLNameStart(ch, true)) RaiseRow(5, 9);
  UnicodeString& tok = s.TokenBuffer();
  tok.clear();
  tok.push_back(ch);
  for (;;) {
    if (!s.Next(ch)) {
      TakeName(s, FNodeName);
      return;
    }
    if (IsXMLNameChar(ch)) {
      tok.push_back(ch);
      continue;
    }
    if (IsXMLWhiteSpace(ch)) break;
    RaiseRow(5, 10);
  }
  TakeName(s, FNodeName);
  // White space, then the data up to the first "?>".
  for (;;) {
    if (!s.Next(ch)) return;
    if (!IsXMLWhiteSpace(ch)) break;
  }
  bool question = false;  // a "?" waits to see whether ">" follows
  bool afterCR = false;
  for (;;) {
    if (question) {
      if (ch == L'>') break;
      tok.push_back(L'?');
      question = false;
    }
    if (ch == L'?') {
      question = true;
    } else if (ch == L'\n' && afterCR) {
      // the LF of a CR LF pair, already stored as one LF
    } else if (ch == L'\r') {
      tok.push_back(L'\n');
    } else if (IsXMLChar(ch)) {
      tok.push_back(ch);
    } else if (IsHighSurrogate(ch)) {
      // A character above U+FFFF: the pair must be whole.
      wchar_t low;
      if (!s.Next(low)) {
        XMLAssign(FData, tok);
        tok.clear();
        return;
      }
      if (!IsLowSurrogate(low)) RaiseRow(5, 10);
      tok.push_back(ch);
      tok.push_back(low);
    } else {
      RaiseRow(5, 10);
    }
    afterCR = ch == L'\r';
    if (!s.Next(ch)) {
      XMLAssign(FData, tok);
      tok.clear();
      return;
    }
  }
  XMLAssign(FData, tok);
  tok.clear();
  if (SameXMLNameView(XMLView(FNodeName), L"xml") && !s.HadBOM()) {
    // The declared encoding applies from here on; a byte-order mark had already fixed it.
    // A name that can not be decoded fails the load: guessing would change the text.
    UnicodeString encoding;
    if (XMLDeclaredEncoding(XMLStr(FData), encoding)) {
      int cp = 0;
      bool ok = XMLCodePageOfEncoding(encoding, cp);
      // Text read so far in units of one width can not go on in another: the declaration
      // does not describe these bytes.
      if (ok && cp != s.GetCodePage() && (IsWideCodePage(cp) || IsWideCodePage(s.GetCodePage())))
        throw EXMLException(5, UnicodeString(XMLErrorInfos[69].Text) + L" (\"" + encoding + L"\")", 69);
      if (ok) {
        try {
          s.SetCodePage(cp);
        } catch (const ETextStreamError&) {
          ok = false;
        } catch (const EXMLException&) {
          ok = false;
        }
      }
      if (!ok)
        throw EXMLException(5, UnicodeString(XMLErrorInfos[68].Text) + L" (\"" + encoding + L"\")", 68);
    }
  }
}

void TXMLDocumentType::DoRead(TXMLNode*, TXMLTextStream& s, int) {
  UnicodeString& tok = s.TokenBuffer();
  tok.clear();
  wchar_t ch;
  do {
    if (!s.Next(ch)) return;
  } while (IsXMLWhiteSpace(ch));
  // Up to the ">" outside brackets, literals, comments and instructions: inside the
  // internal subset a comment or an instruction may hold "]", ">" and quotes.
  enum { kMarkup, kLiteral, kComment, kInstruction } state = kMarkup;
  int depth = 0;
  wchar_t quote = 0;
  size_t bodyStart = 0;  // where the open comment's or instruction's text begins in tok
  for (;;) {
    size_t n = tok.size();
    switch (state) {
      case kMarkup:
        if (ch == L'"' || ch == L'\'') {
          quote = ch;
          state = kLiteral;
        } else if (ch == L'[') {
          ++depth;
        } else if (ch == L']') {
          --depth;
        } else if (ch == L'>' && depth <= 0) {
          XMLAssign(FNodeValue, NormalizeLineBreaks(tok));
          tok.clear();
          return;
        } else if (depth > 0 && ch == L'?' && n >= 1 && tok[n - 1] == L'<') {
          state = kInstruction;
          bodyStart = n + 1;
        } else if (depth > 0 && ch == L'-' && n >= 3 && tok[n - 1] == L'-' && tok[n - 2] == L'!' &&
                   tok[n - 3] == L'<') {
          state = kComment;
          bodyStart = n + 1;
        }
        break;
      case kLiteral:
        if (ch == quote) state = kMarkup;
        break;
      case kComment:
        if (ch == L'>' && n >= bodyStart + 2 && tok[n - 1] == L'-' && tok[n - 2] == L'-') state = kMarkup;
        break;
      case kInstruction:
        if (ch == L'>' && n > bodyStart && tok[n - 1] == L'?') state = kMarkup;
        break;
    }
    tok.push_back(ch);
    if (!s.Next(ch)) {
      tok.clear();
      return;
    }
  }
}
