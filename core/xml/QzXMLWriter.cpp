// The writer: each node class writes itself through the text stream, which owns the level,
// the formatting and the line breaks (always CR LF).
#include "QzXMLDOM.h"

#include <cstring>

namespace {

// A text element's text is empty for writing (trimmed unless white space is preserved).
bool TextIsEmpty(TXMLNode* text) {
  const TXMLString& v = text->ValueField();
  TXMLDocument* doc = text->OwnerDocumentObject();
  if (doc && doc->PreserveWhiteSpace) return v.empty();
  for (wchar_t c : v)
    if (!IsXMLWhiteSpace(c)) return false;
  return true;
}

void WriteChildren(TXMLNode* node, TXMLTextStream& s) {
  s.IndentIn();
  for (TXMLNode* c : node->Children()) c->DoWrite(s);
  s.IndentOut();
}

}  // namespace

void TXMLNode::DoWrite(TXMLTextStream&) {}

void TXMLNode::WriteToStream(IXMLTextStream* stream) {
  auto* ts = dynamic_cast<TXMLTextStream*>(stream);
  if (!ts) RaiseXMLError(L"Unsupported text stream");
  DoWrite(*ts);
}

UnicodeString TXMLNode::GetXML() {
  std::string bytes;
  {
    TTextMemoryIO io(bytes);
    TXMLTextStream ts(io, 1, 1200);
    ts.AddRef();
    ts.SetFormatting(xfNone);
    DoWrite(ts);
    ts.Flush();
  }
  // Without the byte-order mark FF FE.
  size_t units = bytes.size() >= 2 ? (bytes.size() - 2) / 2 : 0;
  UnicodeString out(units, L'\0');
  if (units) std::memcpy(out.data(), bytes.data() + 2, units * 2);
  return out;
}

void TXMLDocument::DoWrite(TXMLTextStream& s) {
  if (FChildren.empty()) return;
  s.IndentIn();
  for (size_t i = 0; i < FChildren.size(); ++i) {
    if (i > 0) s.StartLine(true);
    FChildren[i]->DoWrite(s);
  }
  s.IndentOut();
}

void TXMLElement::DoWrite(TXMLTextStream& s) {
  s.StartLine(false);
  s.Put(L'<');
  s.Put(FNodeName);
  for (TXMLNode* a : FAttrs) a->DoWrite(s);
  bool text = IsTextElement();
  if (FChildren.empty() || (text && TextIsEmpty(FChildren.front()))) {
    if (s.GetFormatting() == xfIndented) s.Put(L" />", 3);
    else s.Put(L"/>", 2);
    return;
  }
  s.Put(L'>');
  WriteChildren(this, s);
  if (!text) s.StartLine(false);
  s.Put(L"</", 2);
  s.Put(FNodeName);
  s.Put(L'>');
}

void TXMLAttr::DoWrite(TXMLTextStream& s) {
  s.Put(L' ');
  s.Put(FNodeName);
  s.Put(L"=\"", 2);
  s.PutEscaped(FNodeValue, false);
  s.Put(L'"');
}

void TXMLText::DoWrite(TXMLTextStream& s) {
  // The reader drops white space in front of a text, up to its first other character; a
  // leading space or tab is written as a reference so that the text keeps it (line ends
  // always are references).
  std::wstring_view v = XMLView(FNodeValue);
  if (!v.empty() && (v[0] == L' ' || v[0] == L'\t')) {
    if (v[0] == L' ') s.Put(L"&#32;", 5);
    else s.Put(L"&#9;", 4);
    v.remove_prefix(1);
  }
  s.PutEscaped(v, true);
}

void TXMLCDATASection::DoWrite(TXMLTextStream& s) {
  s.StartLine(true);
  s.Put(L"<![CDATA[", 9);
  s.PutChars(XMLView(FNodeValue));
  s.Put(L"]]>", 3);
}

void TXMLComment::DoWrite(TXMLTextStream& s) {
  s.StartLine(true);
  s.Put(L"<!--", 4);
  s.PutChars(ExpandLineBreaks(XMLStr(FNodeValue)));
  s.Put(L"-->", 3);
}

void TXMLProcessingInstruction::DoWrite(TXMLTextStream& s) {
  s.StartLine(false);
  s.Put(L"<?", 2);
  s.Put(FNodeName);
  s.Put(L' ');
  s.PutChars(XMLView(FData));
  s.Put(L"?>", 2);
}

void TXMLDocumentType::DoWrite(TXMLTextStream& s) {
  s.StartLine(false);
  s.Put(L"<!DOCTYPE ", 10);
  s.PutChars(XMLView(FNodeValue));
  s.Put(L'>');
}

void TXMLDocumentFragment::DoWrite(TXMLTextStream& s) { WriteChildren(this, s); }
