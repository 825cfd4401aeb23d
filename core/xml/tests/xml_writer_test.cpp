// Writer: byte-exact output in each formatting and code page.
#include <gtest/gtest.h>

#include "QzXMLDOM.h"

namespace {

// Saves into a string. cp is only the default: an encoding set on the document takes precedence
// over it.
std::string Save(TXMLDocument* d, TXMLFormatting f, int cp = 65001) {
  std::string out;
  TTextMemoryIO io(out);
  d->SaveToStream(io, f, cp);
  return out;
}

// The document shared by several tests. The caller must Free it.
TXMLDocument* Example() {
  TXMLDocument* d = TXMLDocument::CreateWithRoot(L"cfg");
  d->SetEncoding(L"UTF-8");
  XMLRef<IXMLElement> root = d->GetDocumentElement();
  root->SetAttribute(L"a", L"1");
  root->AddChild(L"item")->SetText(L"text");
  root->AddChild(L"empty");
  return d;
}

}  // namespace

// An element that holds only text stays on one line in all three formattings. The empty element is
// written with a space before the slash only when indenting.
TEST(XmlWriter, WorkedExampleInEachFormatting) {
  TXMLDocument* d = Example();
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(Save(d, xfIndented),
            bom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<cfg a=\"1\">\r\n  <item>text</item>\r\n"
                  "  <empty />\r\n</cfg>");
  EXPECT_EQ(Save(d, xfLineBreaks),
            bom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<cfg a=\"1\">\r\n<item>text</item>\r\n"
                  "<empty/>\r\n</cfg>");
  EXPECT_EQ(Save(d, xfNone),
            bom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cfg a=\"1\"><item>text</item><empty/></cfg>");
  d->Free();
}

// Attribute values keep the apostrophe but escape the double quote, while text escapes the
// apostrophe. A line feed becomes &#10; in both, so a reader cannot normalise it away. In a
// comment it is written as CR LF, and in a CDATA section it stays as it is, since references are
// not recognised there. No line break follows the CDATA section, because it would add text to the
// element.
TEST(XmlWriter, EscapingAndLineBreaks) {
  TXMLDocument* d = TXMLDocument::CreateWithRoot(L"r");
  XMLRef<IXMLElement> r = d->GetDocumentElement();
  r->SetAttribute(L"v", L"q\"a&l<g>'s");
  r->SetAttribute(L"m", L"one\ntwo\n\nfour");
  r->AddChild(L"t")->SetText(L"it's a\nb");
  r->AddChild(L"c")->AppendChild(d->CreateComment(L"x\ny").get());
  r->AddChild(L"d")->AppendChild(d->CreateCDATASection(L"<raw>\n&").get());
  EXPECT_EQ(Save(d, xfIndented, 28591),
            "<r v=\"q&quot;a&amp;l&lt;g&gt;'s\" m=\"one&#10;two&#10;&#10;four\">\r\n"
            "  <t>it&apos;s a&#10;b</t>\r\n"
            "  <c>\r\n"
            "    <!--x\r\ny-->\r\n"
            "  </c>\r\n"
            "  <d>\r\n"
            "    <![CDATA[<raw>\n&]]></d>\r\n"
            "</r>");
  for (TXMLFormatting f : {xfNone, xfLineBreaks, xfIndented})
    EXPECT_NE(Save(d, f, 28591).find("<t>it&apos;s a&#10;b</t>"), std::string::npos);
  d->Free();
}

TEST(XmlWriter, WhiteSpaceOnlyTextElement) {
  TXMLDocument* d = XMLDocumentFromText(L"<r><s>   </s></r>");
  XMLRef<IXMLNode> s = d->GetDocumentElement()->GetFirstChild();
  // The text is set again after parsing, so the test does not depend on what the parser did with
  // the blanks.
  s->SetText(L"   ");
  // The first space as a reference, so that the reader keeps all three.
  EXPECT_EQ(Save(d, xfNone, 28591), "<r><s>&#32;  </s></r>");
  // Without preserved white space the blank text is left out, and the element is written as an
  // empty one.
  d->SetPreserveWhiteSpace(false);
  EXPECT_EQ(Save(d, xfNone, 28591), "<r><s/></r>");
  EXPECT_EQ(Save(d, xfIndented, 28591), "<r>\r\n  <s />\r\n</r>");
  d->Free();
}

TEST(XmlWriter, DeclaredCodePageWinsOverTheDefault) {
  TXMLDocument* d = TXMLDocument::CreateWithRoot(L"r");
  d->SetEncoding(L"windows-1252");
  d->GetDocumentElement()->SetText(L"caf\u00e9 \u20ac");
  std::string out = Save(d, xfNone, 65001);
  // Although 65001 was passed, the declared page decides: é is the byte E9, the euro sign is 80,
  // and there is no UTF-8 mark.
  EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>caf\xE9 \x80</r>");
  d->SetEncoding(L"utf-16");
  out = Save(d, xfNone, 65001);
  ASSERT_GE(out.size(), 2u);
  // The mark FF FE is followed by '<' as two bytes, low byte first.
  EXPECT_EQ(out.substr(0, 4), std::string("\xFF\xFE<\0", 4));
  d->Free();
}

TEST(XmlWriter, EmptyDocumentWritesOnlyTheMark) {
  TXMLDocument* d = TXMLDocument::Create();
  EXPECT_EQ(Save(d, xfIndented), "\xEF\xBB\xBF");
  EXPECT_EQ(Save(d, xfIndented, 1200), "\xFF\xFE");
  EXPECT_EQ(Save(d, xfIndented, 1252), "");
  d->Free();
}

TEST(XmlWriter, GetXMLOfANode) {
  TXMLDocument* d = XMLDocumentFromText(L"<r><a x=\"1\"><b>t</b></a>tail</r>");
  XMLRef<IXMLNode> a = d->GetDocumentElement()->GetFirstChild();
  // Only the node and what is below it are written, so the sibling text "tail" is missing here.
  EXPECT_EQ(a->GetXML(), L"<a x=\"1\"><b>t</b></a>");
  EXPECT_EQ(d->GetXML(), L"<r><a x=\"1\"><b>t</b></a>tail</r>");
  d->Free();
}

// The stream takes 10 bytes in all and then returns short counts without raising. The example
// needs far more: its mark and the first seven characters of the declaration already fill it. The
// writer therefore has to compare the counts itself.
TEST(XmlWriter, ShortWritesAreReported) {
  struct TFull : TTextByteIO {
    int room = 10;
    int Read(void*, int) override { return 0; }
    int Write(const void*, int count) override {
      int n = std::min(count, room);
      room -= n;
      return n;
    }
    int64_t Seek(int64_t, int) override { return 0; }
  } full;
  TXMLDocument* d = Example();
  EXPECT_THROW(d->SaveToStream(full, xfIndented, 65001), Exception);
  d->Free();
}
