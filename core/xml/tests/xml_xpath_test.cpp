// The path subset.
#include <gtest/gtest.h>

#include "QzXMLDOM.h"
#include "XPathLite.h"

// Element and attribute names match without regard to case, and indexes count from 0, so item[1]
// is the second item. An index past the end selects nothing. [!id] keeps elements that lack the
// attribute. A star at the end of a value matches by prefix, but a star alone matches nothing.
// "//root" is empty because the search starts below the root element.
TEST(XmlPath, SelectionsOnASmallDocument) {
  TXMLDocument* d = XMLDocumentFromText(L"<Root><item id=\"1\">a</item><item id=\"2\"/>tail</Root>");
  XMLRef<IXMLElement> root = d->GetDocumentElement();
  XMLRef<IXMLNode> item1 = root->GetChildNodes()->GetItem(0), item2 = root->GetChildNodes()->GetItem(1);
  struct Case {
    const wchar_t* path;
    bool onRoot;
    std::vector<IXMLNode*> nodes;
  } cases[] = {
      {L"/root/item[@id=\"2\"]", false, {item2.get()}},
      {L"/ROOT/ITEM[@ID=\"2\"]", true, {item2.get()}},
      {L"/root/item[@id!=\"2\"]", false, {item1.get()}},
      {L"/root/item[1]", false, {item2.get()}},
      {L"/root/item[5]", false, {}},
      {L"/root/item[@id]", false, {item1.get(), item2.get()}},
      {L"/root/item[!id]", false, {}},
      {L"/root/item[!other]", false, {item1.get(), item2.get()}},
      {L"item", true, {item1.get(), item2.get()}},
      {L"/item", true, {}},
      {L"//item", false, {item1.get(), item2.get()}},
      {L"//root", false, {}},
      {L"/root/item[@id=\"1*\"]", false, {item1.get()}},
      {L"/root/item[@id=\"*\"]", false, {}},
      {L"/root/item[@id=\"2\"][@id]", false, {item2.get()}},
      {L"", false, {}},
      {L"/root/", false, {item1.get(), item2.get(), }},
  };
  // A trailing "/" adds no step, so "/root/" selects the root itself.
  cases[16].nodes = {root.get()};
  for (const Case& c : cases) {
    // Absolute paths are mostly run from the first item, which shows that the starting node does
    // not affect them.
    IXMLNode* from = c.onRoot ? static_cast<IXMLNode*>(root.get()) : item1.get();
    XMLRef<IXMLNodeList> l = from->SelectNodes(c.path);
    ASSERT_EQ(l->GetCount(), static_cast<int>(c.nodes.size())) << c.path;
    // Pointers are compared, so the list must hold the very nodes of the tree, in document order.
    for (size_t i = 0; i < c.nodes.size(); ++i) EXPECT_EQ(l->GetItem(int(i)).get(), c.nodes[i]) << c.path;
  }
  XMLRef<IXMLNode> all = root->SelectNodes(L"/root/*")->GetItem(2);
  EXPECT_EQ(root->SelectNodes(L"/root/*")->GetCount(), 3);
  // The star also selects text nodes: after the two items comes "tail".
  EXPECT_EQ(all->GetNodeType(), ntText);
  // Without brackets, @id selects the attribute node itself instead of filtering the elements.
  XMLRef<IXMLNode> attr = root->SelectSingleNode(L"/root/item@id");
  ASSERT_TRUE(attr);
  EXPECT_EQ(attr->GetNodeType(), ntAttribute);
  EXPECT_EQ(attr->GetNodeValue(), L"1");
  EXPECT_EQ(root->SelectSingleNode(L"/root/item[1]").get(), item2.get());
  EXPECT_FALSE(root->SelectSingleNode(L"/nothing"));
  d->Free();
}

TEST(XmlPath, StepsAndQuotes) {
  TXMLDocument* d = XMLDocumentFromText(
      L"<LanguageResource><Forms><TMain name=\"a/b\"/><TMain name='q\"x'/></Forms><a><b/><b/></a></LanguageResource>");
  XMLRef<IXMLElement> root = d->GetDocumentElement();
  EXPECT_EQ(root->SelectNodes(L"a/b")->GetCount(), 2);
  // A slash inside quotes does not end the step, and values are compared without regard to case,
  // so "A/B" finds a/b.
  XMLRef<IXMLNode> f = root->SelectSingleNode(L"/LanguageResource/Forms/TMain[@name=\"A/B\"]");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetAttribute(L"name"), L"a/b");
  // A doubled quote inside a quoted value stands for one quote.
  f = d->SelectSingleNode(L"/languageresource/Forms/TMain[@name=\"q\"\"x\"]");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetAttribute(L"name"), L"q\"x");
  // The slash in the value must not split the path, so there are two steps. The closing @y is no
  // step of its own: it becomes the third predicate of b, after the comparison and the index.
  TXPathLite p(L"//a/b[@x=\"1/2\"][3]@y");
  ASSERT_EQ(p.Steps().size(), 2u);
  EXPECT_TRUE(p.Steps()[0].Descendant);
  EXPECT_EQ(p.Steps()[0].Name, L"a");
  EXPECT_EQ(p.Steps()[1].Name, L"b");
  ASSERT_EQ(p.Steps()[1].Predicates.size(), 3u);
  EXPECT_EQ(p.Steps()[1].Predicates[0].Value, L"1/2");
  EXPECT_EQ(p.Steps()[1].Predicates[1].Kind, pkIndex);
  EXPECT_EQ(p.Steps()[1].Predicates[2].Kind, pkAttribute);
  EXPECT_EQ(p.Steps()[1].Predicates[2].Name, L"y");
  TXPathLite q(L"a//b");
  ASSERT_EQ(q.Steps().size(), 2u);
  // The double slash is recorded on the step that follows it.
  EXPECT_TRUE(q.Steps()[1].Descendant);
  d->Free();
}
