// Large inputs and outputs: runs read and written across buffer boundaries, nodes that outlive
// their document, and parse errors on long lines of small files.
#include <gtest/gtest.h>

#include <string>

#include "QzXMLDOM.h"

namespace {

std::string Save(TXMLDocument* d, TXMLFormatting f = xfNone, int cp = 65001) {
  std::string out;
  TTextMemoryIO io(out);
  d->SaveToStream(io, f, cp);
  return out;
}

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

// A multi-byte character at every position around the read buffer's edges is read whole.
TEST(XmlBulk, MultiByteCharactersAcrossReadBatches) {
  const std::string chars[] = {"\xC3\xA9", "\xE5\x87\xBA", "\xF0\x9F\x98\x80"};
  const std::wstring wide[] = {L"\u00e9", L"\u51fa", L"\U0001F600"};
  for (int k = 0; k < 3; ++k) {
    for (size_t fill : {32750u, 32758u, 32759u, 32760u, 32761u, 32762u, 32763u, 65523u, 65526u}) {
      std::string doc = "<a x='" + std::string(fill, 'q') + chars[k] + "r'/>";
      TXMLDocument* d = XMLDocumentFromUTF8(doc);
      XMLRef<IXMLElement> root = d->GetDocumentElement();
      EXPECT_EQ(root->GetAttribute(L"x"), std::wstring(fill, L'q') + wide[k] + L"r") << k << " " << fill;
      EXPECT_EQ(d->GetParseError()->GetErrorCode(), 0);
      root = nullptr;
      d->Free();
    }
  }
}

// Names, white space, values and references that straddle refills of the character buffer.
TEST(XmlBulk, LongDocumentsReadTheSameAcrossRefills) {
  std::string doc = "<root>";
  for (int i = 0; i < 4000; ++i) {
    doc += "\r\n   <Element" + std::to_string(i) + "   attributeName" + std::to_string(i % 7) +
           " = \"v" + std::to_string(i) + "&amp;&#x41;&lt;" + std::string(i % 13, ' ') + "\"" +
           std::string(i % 5, ' ') + ">t" + std::to_string(i) + " &gt; u</Element" + std::to_string(i) + ">";
  }
  doc += "</root>";
  TXMLDocument* d = XMLDocumentFromUTF8(doc);
  ASSERT_EQ(d->GetParseError()->GetErrorCode(), 0);
  XMLRef<IXMLElement> root = d->GetDocumentElement();
  XMLRef<IXMLNodeList> kids = root->GetChildNodes();
  ASSERT_EQ(kids->GetCount(), 4000);
  for (int i = 0; i < 4000; ++i) {
    XMLRef<IXMLNode> e = kids->GetItem(i);
    ASSERT_EQ(e->GetNodeName(), L"Element" + std::to_wstring(i));
    EXPECT_EQ(e->GetAttribute(L"attributeName" + std::to_wstring(i % 7)),
              L"v" + std::to_wstring(i) + L"&A<" + std::wstring(i % 13, L' '));
    EXPECT_EQ(e->GetText(), L"t" + std::to_wstring(i) + L" > u");
  }
  kids = nullptr;
  root = nullptr;
  d->Free();
}

// References written into the output buffer keep their rules when they meet its end.
TEST(XmlBulk, EscapedTextAcrossTheOutputBuffer) {
  struct TCase {
    const wchar_t* piece;
    const char* written;
  };
  const TCase cases[] = {
      {L"ab&", "ab&amp;"},
      {L"x\r\ny", "x&#10;y"},
      {L"\"'<>", "&quot;&apos;&lt;&gt;"},
      {L"\n\n", "&#10;&#10;"},
      {L"\u00e9z", "\xC3\xA9z"},
  };
  for (const TCase& c : cases) {
    for (size_t lead : {0u, 16379u, 16380u, 16381u, 16382u, 16383u}) {
      TXMLDocument* d = TXMLDocument::CreateWithRoot(L"r");
      std::wstring text = std::wstring(lead, L'a');
      std::string expected = "<r>" + std::string(lead, 'a');
      for (int i = 0; i < 3000; ++i) {
        text += c.piece;
        expected += c.written;
      }
      expected += "</r>";
      d->GetDocumentElement()->SetText(text);
      EXPECT_EQ(Save(d), "\xEF\xBB\xBF" + expected) << c.written << " " << lead;
      d->Free();
    }
  }
}

// Attribute values in the output are escaped without the apostrophe, also when long.
TEST(XmlBulk, LongAttributeValuesRoundTrip) {
  TXMLDocument* d = TXMLDocument::CreateWithRoot(L"r");
  std::wstring v;
  for (int i = 0; i < 20000; ++i) v += (i % 11 == 0) ? L"'\"&" : L"v";
  d->GetDocumentElement()->SetAttribute(L"a", v);
  std::string saved = Save(d, xfIndented);
  TXMLDocument* back = XMLDocumentFromUTF8(saved);
  EXPECT_EQ(back->GetDocumentElement()->GetAttribute(L"a"), v);
  EXPECT_EQ(saved.find("&apos;"), std::string::npos);
  back->Free();
  d->Free();
}

// A node still held when its document goes keeps its content and forgets the document.
TEST(XmlBulk, HeldNodesOutliveTheirDocument) {
  TXMLDocument* d = XMLDocumentFromText(L"<r><a k='1'><b>x</b><c/></a><d k='2'/></r>");
  XMLRef<IXMLNode> a = d->GetDocumentElement()->GetChildNodes()->GetItem(0);
  XMLRef<IXMLAttr> k = d->GetDocumentElement()->GetChildNodes()->GetItem(1)->GetAttributeNode(L"k");
  d->Free();
  EXPECT_EQ(a->GetOwnerDocument(), nullptr);
  EXPECT_EQ(a->GetParentNode(), nullptr);
  EXPECT_EQ(a->GetAttribute(L"k"), L"1");
  ASSERT_EQ(a->GetChildNodes()->GetCount(), 2);
  EXPECT_EQ(a->GetChildNodes()->GetItem(0)->GetText(), L"x");
  EXPECT_EQ(a->GetChildNodes()->GetItem(0)->GetOwnerDocument(), nullptr);
  EXPECT_EQ(a->GetXML(), L"<a k=\"1\"><b>x</b><c/></a>");
  EXPECT_EQ(k->GetValue(), L"2");
  EXPECT_EQ(k->GetOwnerDocument(), nullptr);

  // Appended into another document, the node belongs to it.
  TXMLDocument* other = TXMLDocument::CreateWithRoot(L"o");
  other->GetDocumentElement()->AppendChild(a.get());
  EXPECT_NE(a->GetOwnerDocument(), nullptr);
  EXPECT_EQ(a->GetChildNodes()->GetItem(1)->GetOwnerDocument(), a->GetOwnerDocument());
  a = nullptr;
  EXPECT_EQ(Save(other), "\xEF\xBB\xBF<o><a k=\"1\"><b>x</b><c/></a></o>");
  other->Free();
}

// A deep tree goes without running out of stack, and a second parse of the same text gives
// the same document.
TEST(XmlBulk, DeepAndRepeatedParses) {
  std::string doc;
  for (int i = 0; i < XMLMaxNestingDepth - 1; ++i) doc += "<e a='" + std::to_string(i) + "'>";
  for (int i = 0; i < XMLMaxNestingDepth - 1; ++i) doc += "</e>";
  std::string first;
  for (int round = 0; round < 3; ++round) {
    TXMLDocument* d = XMLDocumentFromUTF8(doc);
    EXPECT_EQ(d->GetParseError()->GetErrorCode(), 0);
    std::string s = Save(d);
    if (round == 0) first = s;
    else EXPECT_EQ(s, first);
    d->Free();
  }
  EXPECT_EQ(first.size(), doc.size());  // the mark, and "/>" for the innermost "></e>"
}

// Errors on a long line of a small file report the whole line up to the error column. The
// text's first character is read twice (it is pushed back once), and both reads count.
TEST(XmlBulk, ErrorsOnLongLinesOfSmallFiles) {
  for (size_t n : {10u, 3000u, 5000u, 20000u}) {
    TXMLDocument* d = XMLDocumentFromUTF8("<a>\n" + std::string(n, 'z') + "&bad;</a>");
    XMLRef<IXMLParseError> pe = d->GetParseError();
    EXPECT_EQ(pe->GetErrorCode(), 91) << n;
    EXPECT_EQ(pe->GetLine(), 2) << n;
    EXPECT_EQ(pe->GetLinePos(), static_cast<int>(n + 6)) << n;
    EXPECT_EQ(pe->GetSrcText(), Widen(std::string(n, 'z') + "&bad;<")) << n;
    pe = nullptr;
    d->Free();
  }
}
