// The converter from binary form streams to XML text.
#include <gtest/gtest.h>

#include "QzXMLPersistent.h"
#include "tpf0_codec.hpp"
#include "xmlpersist_fixtures.h"

namespace {

// The callback that supplies external files throws, so the form text has to be complete in itself.
std::string Compile(const std::string& frm) {
  return tpf0::TextToBinary(frm, "test.frm", [](const std::string&) -> std::string { throw tpf0::Error("no files"); });
}

UnicodeString ConvertBytes(const std::string& bin, bool language = false) {
  TMemoryStream ms;
  if (!bin.empty()) ms.WriteBuffer(bin.data(), static_cast<int32_t>(bin.size()));
  // Writing leaves the position at the end, so it is set back before the converter reads. Empty
  // input gives an empty stream.
  ms.SetPosition(0);
  return FormResourceToText(ms, language);
}

UnicodeString Convert(const std::string& frm, bool language = false) { return ConvertBytes(Compile(frm), language); }

XMLRef<IXMLDocument> ConvertToDoc(const std::string& bin, bool language = false) {
  TMemoryStream ms;
  ms.WriteBuffer(bin.data(), static_cast<int32_t>(bin.size()));
  ms.SetPosition(0);
  return AdoptXMLDocument(FormResourceToXML(ms, language));
}

// The widget's attribute after the text was parsed, for a one-property form.
UnicodeString WidgetAttr(const std::string& prop) {
  std::string frm = "object F: TXForm\n  object W: TXWidget\n    " + prop + "\n  end\nend\n";
  XMLRef<IXMLDocument> doc = ConvertToDoc(Compile(frm));
  XMLRef<IXMLNode> w = doc->GetDocumentElement()->SelectSingleNode(L"TXWidget");
  // A text of its own, so that a missing widget is not mistaken for an empty attribute.
  if (!w) return L"<no widget>";
  // The property name is the part before the first space: "Int = -5" gives "Int". It is widened
  // character by character, so it has to be ASCII.
  std::string name = prop.substr(0, prop.find(' '));
  return w->GetAttribute(UnicodeString(name.begin(), name.end()));
}

// A hand-made stream: one component "W1" of class TXWidget with one property of raw value.
std::string RawForm(const std::string& propName, const std::string& rawValue) {
  // Layout: signature, class name and component name with a length byte each (8 for "TXWidget", 2
  // for "W1"), then the property. The raw value must begin with its own type byte.
  std::string b = "TPF0";
  b += '\x08';
  b += "TXWidget";
  b += '\x02';
  b += "W1";
  // The length is a single byte, so the name may have at most 255 characters.
  b += static_cast<char>(propName.size());
  b += propName;
  b += rawValue;
  // The first zero ends the property list, the second the list of child components.
  b += '\0';
  b += '\0';
  return b;
}

}  // namespace

class XmlWriter : public ::testing::Test {
protected:
  void SetUp() override { RegisterXmlPersistTestClasses(); }
};

TEST_F(XmlWriter, NormalModeLayout) {
  UnicodeString text = Convert(
      "object F1: TXForm\n"
      "  Caption = 'Hi'\n"
      "  object W1: TXWidget\n"
      "    Int = 5\n"
      "  end\n"
      "  object P1: TXWidget\n"
      "    Items.Strings = ('a')\n"
      "    object W2: TXWidget\n"
      "    end\n"
      "  end\n"
      "end\n");
  // An element without content closes itself, each level adds two spaces, and lines end with CR
  // LF. The list item "a" carries its own line feed as a reference, so the formatting does not mix
  // with the data.
  EXPECT_EQ(text,
            L"<TXForm Name=\"F1\" Caption=\"Hi\">\r\n"
            L"  <TXWidget Name=\"W1\" Int=\"5\"/>\r\n"
            L"  <TXWidget Name=\"P1\">\r\n"
            L"    <Items.Strings>a&#10;</Items.Strings>\r\n"
            L"    <TXWidget Name=\"W2\"/>\r\n"
            L"  </TXWidget>\r\n"
            L"</TXForm>\r\n");
}

TEST_F(XmlWriter, HeaderAttributesOfInheritedInlineAndPositionedComponents) {
  UnicodeString text = Convert(
      "inherited F1: TXForm\n"
      "  inherited W1: TXWidget [2]\n"
      "  end\n"
      "  inline W2: TXWidget\n"
      "  end\n"
      "  object TXWidget\n"
      "  end\n"
      "end\n");
  // The header attributes come before the properties, in the order FilerFlags, ChildPos, Name. A
  // plain object has no FilerFlags.
  EXPECT_NE(text.find(L"<TXForm FilerFlags=\"inherited\" Name=\"F1\">"), UnicodeString::npos) << text;
  EXPECT_NE(text.find(L"<TXWidget FilerFlags=\"inherited\" ChildPos=\"2\" Name=\"W1\"/>"), UnicodeString::npos) << text;
  EXPECT_NE(text.find(L"<TXWidget FilerFlags=\"inline\" Name=\"W2\"/>"), UnicodeString::npos) << text;
  EXPECT_NE(text.find(L"  <TXWidget/>"), UnicodeString::npos) << text;  // no name, no Name attribute
}

TEST_F(XmlWriter, ValueTexts) {
  struct Case {
    const char* prop;
    const wchar_t* text;
  } cases[] = {
      {"Int = -5", L"-5"},
      {"Int = $7FFFFFFF", L"2147483647"},
      {"Small = -300", L"-300"},
      {"Big = 9000000000", L"9000000000"},
      {"Ext = 1.5", L"1.500000000000000000"},
      {"Ext = 0.1", L"0.100000000000000000"},
      {"Ext = -1234.5678", L"-1234.567800000000000000"},
      {"Single = 2.5s", L"2.5s"},
      {"Single = 0.1s", L"0.1s"},
      {"Money = 12.3456c", L"12.3456c"},
      {"Money = 5c", L"5c"},
      {"Money = -0.5c", L"-0.5c"},
      {"When = 45000.75d", L"45000.75d"},
      {"Moods = [mdHappy, mdSleepy]", L"[mdHappy, mdSleepy]"},
      {"Moods = []", L"[]"},
      {"Mood = mdGrumpy", L"mdGrumpy"},
      {"Flag = True", L"True"},
      {"Flag = False", L"False"},
      {"Peer = nil", L"nil"},
      {"Other = Form2.Button1", L"Form2.Button1"},
      {"Peer = Null", L"Null"},
      {"Text = 'plain'", L"plain"},
      {"Text = ''", L""},
      {"Text = 'Grüße €'", L"Gr\u00FC\u00DFe \u20AC"},
  };
  // The suffixes s, c and d keep single, currency and date values apart, while extended values get
  // 18 decimals and no suffix. A single holding 0.1 is really about 0.100000001, yet it must come
  // out as "0.1s". The value is read from the parsed document, so escaping is already undone.
  for (const Case& c : cases) EXPECT_EQ(WidgetAttr(c.prop), c.text) << c.prop;
}

TEST_F(XmlWriter, DoubleLongStringAndUtf8Values) {
  std::string d;
  // These values are assembled by hand to choose the exact type byte.
  tpf0::ByteWriter(d).DoubleOf(tpf0::vaDouble, 0.125);
  EXPECT_NE(ConvertBytes(RawForm("D", d)).find(L"D=\"0.125000000000000000\""), UnicodeString::npos);

  // A four-byte length, low byte first, stands before the text. The explicit size 7 is needed
  // because the length bytes contain zeros, which would end a C string early.
  std::string ls = std::string(1, static_cast<char>(tpf0::vaLString)) + std::string("\x03\0\0\0abc", 7);
  EXPECT_NE(ConvertBytes(RawForm("L", ls)).find(L"L=\"abc\""), UnicodeString::npos);

  // The length counts bytes, not characters: the two bytes C3 A9 become the single character
  // U+00E9.
  std::string u8 = std::string(1, static_cast<char>(tpf0::vaUTF8String)) + std::string("\x02\0\0\0\xC3\xA9", 6);
  EXPECT_NE(ConvertBytes(RawForm("U", u8)).find(L"U=\"\u00E9\""), UnicodeString::npos);
}

TEST_F(XmlWriter, StringsAreEscaped) {
  // In form text a doubled quote stands for one apostrophe and #10 for a line feed.
  UnicodeString text = Convert("object F: TXForm\n  Caption = 'a\"b''c'#10'd<&>'\nend\n");
  EXPECT_NE(text.find(L"Caption=\"a&quot;b&apos;c&#10;d&lt;&amp;&gt;\""), UnicodeString::npos) << text;
  XMLRef<IXMLDocument> doc = ConvertToDoc(Compile("object F: TXForm\n  Caption = 'a\"b''c'#10'd<&>'\nend\n"));
  EXPECT_EQ(doc->GetDocumentElement()->GetAttribute(L"Caption"), L"a\"b'c\nd<&>");
}

TEST_F(XmlWriter, BinaryChunksOf32BytesWithLineBreaksFrom32BytesOn) {
  auto hexOf = [](int n) {
    std::string h;
    for (int i = 0; i < n; ++i) {
      char b[3];
      snprintf(b, sizeof b, "%02X", i);
      h += b;
    }
    return h;
  };
  auto blob = [&](int n) { return ConvertToDoc(Compile("object F: TXForm\n  Blob = {" + hexOf(n) + "}\nend\n"))
                               ->GetDocumentElement()
                               ->GetAttribute(L"Blob"); };
  std::string h40 = hexOf(40);
  UnicodeString w40(h40.begin(), h40.end());
  // 40 bytes give 80 digits: a line break, 64 digits for the first 32 bytes, another break, then
  // 16 digits for the last 8 bytes.
  EXPECT_EQ(blob(40), L"\n" + w40.substr(0, 64) + L"\n" + w40.substr(64));
  EXPECT_EQ(w40.size() - 64, 16u);
  std::string h31 = hexOf(31);
  // Below 32 bytes the digits stay on one line with no leading break.
  EXPECT_EQ(blob(31), UnicodeString(h31.begin(), h31.end()));
  std::string h32 = hexOf(32);
  // Exactly 32 bytes get the leading break but none at the end.
  EXPECT_EQ(blob(32), L"\n" + UnicodeString(h32.begin(), h32.end()));
  EXPECT_EQ(blob(0), L"");
}

TEST_F(XmlWriter, ListsAndCollections) {
  UnicodeString text = Convert(
      "object F: TXForm\n"
      "  object W: TXWidget\n"
      "    Items.Strings = ('a' 'b' 3 ('nested') 'c')\n"
      "    Rows = <item Width = 1 Title = 'x' end item [4] Width = 2 end>\n"
      "  end\n"
      "end\n");
  // The number 3 is written as text, and the nested list is dropped while the item after it is
  // kept.
  EXPECT_NE(text.find(L"<Items.Strings>a&#10;b&#10;3&#10;c&#10;</Items.Strings>"), UnicodeString::npos) << text;
  // An item gets an Index attribute just where the form text gives a position, as in "item [4]".
  EXPECT_NE(text.find(L"<Rows>\r\n      <item Width=\"1\" Title=\"x\"/>\r\n      <item Index=\"4\" Width=\"2\"/>\r\n    </Rows>"),
            UnicodeString::npos)
      << text;
  // The item index no longer breaks the document: the form parses.
  XMLRef<IXMLDocument> doc = ConvertToDoc(Compile(
      "object F: TXForm\n  object W: TXWidget\n    Rows = <item [1] Width = 2 end>\n  end\nend\n"));
  XMLRef<IXMLNode> item = doc->GetDocumentElement()->SelectSingleNode(L"TXWidget/Rows/item");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->GetAttribute(L"Index"), L"1");
  EXPECT_EQ(item->GetAttribute(L"Width"), L"2");
}

TEST_F(XmlWriter, LanguageModeKeepsOnlyTexts) {
  XMLRef<IXMLDocument> doc = ConvertToDoc(FormResourceBytes(L"TXLISTFORM"), true);
  XMLRef<IXMLElement> root = doc->GetDocumentElement();
  // In language mode the component name becomes the element name, so the root is ListForm and its
  // class does not appear.
  EXPECT_EQ(root->GetNodeName(), L"ListForm");
  EXPECT_EQ(root->GetAttribute(L"Caption"), L"Lists");
  XMLRef<IXMLNode> button = root->SelectSingleNode(L"Button1");
  ASSERT_TRUE(button);
  XMLRef<IXMLNamedNodeMap> attrs = button->GetAttributes();
  ASSERT_EQ(attrs->GetCount(), 2);
  EXPECT_EQ(attrs->GetItem(0)->GetNodeName(), L"Caption");
  EXPECT_EQ(attrs->GetItem(0)->GetNodeValue(), L"OK");
  EXPECT_EQ(attrs->GetItem(1)->GetNodeName(), L"Hint");
  EXPECT_EQ(attrs->GetItem(1)->GetNodeValue(), L"Save");
  EXPECT_FALSE(button->HasChildNodes());
  XMLRef<IXMLNode> items = root->SelectSingleNode(L"ListBox1/Items.Strings");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->GetText(), L"a\nb\n");
  XMLRef<IXMLNode> row = root->SelectSingleNode(L"Grid1/Rows/item");
  ASSERT_TRUE(row);
  // The row's Width is left out, since it is not text.
  EXPECT_EQ(row->GetAttributes()->GetCount(), 1);
  EXPECT_EQ(row->GetAttribute(L"Title"), L"Name");
  // An unnamed component is named after its class.
  UnicodeString text = Convert("object TXForm\n  object TXWidget\n    Int = 1\n  end\nend\n", true);
  EXPECT_EQ(text, L"<TXForm>\r\n  <TXWidget/>\r\n</TXForm>\r\n");
}

TEST_F(XmlWriter, InvariantDecimalSeparatorAndLocaleUntouched) {
  TFormatSettings saved = FormatSettings;
  // A comma is set globally to show that the converter still writes a point.
  FormatSettings.DecimalSeparator = L',';
  EXPECT_EQ(WidgetAttr("Ext = 1.5"), L"1.500000000000000000");
  EXPECT_EQ(WidgetAttr("Single = 2.5s"), L"2.5s");
  // The stream ends after the class name, so the error path runs. The check after it shows that
  // the comma survived the exception too.
  EXPECT_THROW(ConvertBytes("TPF0\x08TXWidget"), EReadError);
  EXPECT_EQ(FormatSettings.DecimalSeparator, L',');
  // The settings are global, so they go back for the tests that follow. The EXPECT checks above do
  // not return early, so this line is reached even if one fails.
  FormatSettings = saved;
}

TEST_F(XmlWriter, DamagedStreamsRaiseReadErrors) {
  // The signature is wrong. The literal is split because "\x01A" would be read as one hexadecimal
  // escape.
  EXPECT_THROW(ConvertBytes("XPF0\x01" "A\x00\x00\x00"), EReadError);
  try {
    // 0x63 is 99, which is not a known value type; the message must name the component, the
    // property and that number.
    ConvertBytes(RawForm("Caption", "\x63"));  // value type 99
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), L"Error reading W1.Caption: 99");
  }
  // Every cut of a real form fails cleanly.
  std::string full = FormResourceBytes(L"TXTESTFORM");
  // Makes sure that the form is large enough for the loop below to mean something.
  ASSERT_GT(full.size(), 100u);
  for (size_t n = 0; n < full.size(); ++n) EXPECT_THROW(ConvertBytes(full.substr(0, n)), EReadError) << n;
  // The uncut stream passes while the one shorter by a single byte failed, so even the last byte
  // counts.
  EXPECT_NO_THROW(ConvertBytes(full));
}

TEST_F(XmlWriter, TextThatDoesNotParseIsReported) {
  // A property name that is not an XML name.
  std::string bad = RawForm("a<b", std::string(1, static_cast<char>(tpf0::vaInt8)) + "\x01");
  // Conversion to text alone copies the name as it is and does not parse, so the fault shows only
  // when a document is built.
  EXPECT_NO_THROW(ConvertBytes(bad));
  TMemoryStream ms;
  ms.WriteBuffer(bad.data(), static_cast<int32_t>(bad.size()));
  ms.SetPosition(0);
  try {
    TXMLDocument* d = FormResourceToXML(ms, false);
    d->Free();
    FAIL() << "parsed";
  } catch (const EReadError& e) {
    EXPECT_NE(e.Message().find(L"not well-formed"), UnicodeString::npos) << e.Message();
  }
}

TEST_F(XmlWriter, StreamToTextWritesUtf16WithoutMarkAndLeavesPositionAfterForm) {
  std::string bin = Compile("object F: TXForm\nend\n") + "tail";
  TMemoryStream in, out;
  in.WriteBuffer(bin.data(), static_cast<int32_t>(bin.size()));
  in.SetPosition(0);
  FormStreamToXMLText(in, out, false);
  // The four bytes of "tail" stay unread, so a caller can go on reading after the form.
  EXPECT_EQ(in.Position(), static_cast<int64_t>(bin.size() - 4));
  std::wstring expected = L"<TXForm Name=\"F\"/>\r\n";
  // The expected text has 20 characters at two bytes each. A byte order mark would make the 40
  // bytes 42.
  ASSERT_EQ(out.Size(), static_cast<int64_t>(expected.size() * 2));
  EXPECT_EQ(std::memcmp(out.Memory(), expected.data(), expected.size() * 2), 0);
}
