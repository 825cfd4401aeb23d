/*
 * Parses a small document from text, finds its root and an attribute by a name in different case,
 * then checks the exact indented UTF-8 bytes it is saved as.
 */
#include <gtest/gtest.h>

#include "QzXMLDOM.h"

TEST(XmlSmoke, ParseAndWrite) {
  TXMLDocument* d = XMLDocumentFromText(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cfg a=\"1\"><item>text</item><empty/></cfg>");
  ASSERT_TRUE(d);
  XMLRef<IXMLElement> root = d->GetDocumentElement();
  EXPECT_EQ(root->GetNodeName(), L"cfg");
  EXPECT_EQ(root->GetAttribute(L"A"), L"1");
  std::string out;
  TTextMemoryIO io(out);
  d->SaveToStream(io, xfIndented, 65001);
  EXPECT_EQ(out, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<cfg a=\"1\">\r\n  <item>text</item>\r\n  <empty />\r\n</cfg>");
  root = nullptr;
  d->Free();
}
