// Node model: values, children, attributes, lists and the lifetime rules.
#include <gtest/gtest.h>

#include "QzXMLDOM.h"

namespace {

// A document held by the test; freed at the end.
struct TDoc {
  // The raw pointer stands for the creator's own hold on the document: counted references may come
  // and go, and the document stays until Free.
  TXMLDocument* d;
  explicit TDoc(const UnicodeString& text) : d(XMLDocumentFromText(text)) {}
  ~TDoc() { d->Free(); }
  // Not a pure read: asking an empty document for its element makes one, as
  // EmptyDocumentGetsAnElement shows.
  XMLRef<IXMLElement> Root() { return d->GetDocumentElement(); }
};

// The index counts from 0 over children of every type, so texts and comments take a place too.
XMLRef<IXMLNode> Child(IXMLNode* n, int i) { return n->GetChildNodes()->GetItem(i); }

// Runs f and turns a thrown EXMLException into its Code. The result -1 means that nothing was
// thrown; exceptions of unrelated types pass through to the test.
template <class F>
int CodeOf(F f) {
  try {
    f();
  } catch (const EXMLException& e) {
    return e.Code;
  }
  return -1;
}

}  // namespace

TEST(XmlNodes, NodeValueOfAnElementSkipsElementsAndComments) {
  // The four children are the text "a", the comment, the element b and the text "c"; joining just
  // the texts gives "ac".
  TDoc t(L"<r>a<!--x--><b>b</b>c</r>");
  EXPECT_EQ(t.Root()->GetNodeValue(), L"ac");
  EXPECT_EQ(t.Root()->GetChildNodes()->GetCount(), 4);
}

TEST(XmlNodes, SetNodeValue) {
  TDoc t(L"<r><a><x/><y/></a><b>old</b><c/></r>");
  XMLRef<IXMLNode> a = t.Root()->SelectSingleNode(L"a");
  XMLRef<IXMLNode> b = t.Root()->SelectSingleNode(L"b");
  XMLRef<IXMLNode> c = t.Root()->SelectSingleNode(L"c");
  // The element a holds two child elements, so it can not take a plain value and the call fails
  // with code 7.
  EXPECT_EQ(CodeOf([&] { a->SetNodeValue(L"v"); }), 7);
  // The old text is replaced, not added to, hence still one child afterwards.
  b->SetNodeValue(L"new");
  EXPECT_EQ(b->GetText(), L"new");
  EXPECT_EQ(b->GetChildNodes()->GetCount(), 1);
  // Even an empty value leaves a text child here, unlike SetText(L""), which leaves the element
  // without children.
  c->SetNodeValue(L"");
  ASSERT_EQ(c->GetChildNodes()->GetCount(), 1);
  EXPECT_EQ(c->GetFirstChild()->GetParentNode().get(), c.get());
  EXPECT_EQ(c->GetFirstChild()->GetNodeType(), ntText);
  // That the call throws is settled by the code 7 above; this second call is there for the message
  // text.
  try {
    a->SetNodeValue(L"v");
  } catch (const EXMLException& e) {
    EXPECT_EQ(e.Message(), L"This operation can not be performed with a Node of type ELEMENT.");
  }
}

TEST(XmlNodes, InsertRemoveAndAttributeChildren) {
  TDoc t(L"<r><a/><b/></r>");
  XMLRef<IXMLElement> root = t.Root();
  XMLRef<IXMLNode> a = Child(root.get(), 0);
  XMLRef<IXMLNode> inner = t.d->CreateElement(L"i");
  a->AppendChild(inner.get());
  XMLRef<IXMLElement> n = t.d->CreateElement(L"n");
  try {
    // The reference child must be a direct child of the node called. Here inner sits one level
    // lower, under a, so root refuses it.
    root->InsertBefore(n.get(), inner.get());
    FAIL();
  } catch (const EXMLException& e) {
    EXPECT_EQ(e.Code, 8);
    EXPECT_EQ(e.Message(), L"Invalid RefChild");
  }
  // A null reference child means "at the end"; the failed call above has left n usable.
  root->InsertBefore(n.get(), nullptr);
  EXPECT_EQ(root->GetLastChild().get(), static_cast<IXMLNode*>(n.get()));
  XMLRef<IXMLNode> removed;
  XMLRef<IXMLElement> stranger = t.d->CreateElement(L"s");
  // A node that is no child gives -1 instead of an exception, and the out reference stays empty.
  EXPECT_EQ(root->RemoveChild(stranger.get(), removed), -1);
  EXPECT_FALSE(removed);
  // The three are a, b and n: neither the refused insert nor the failed removal changed the list.
  EXPECT_EQ(root->GetChildNodes()->GetCount(), 3);
  XMLRef<IXMLAttr> attr = t.d->CreateAttribute(L"x");
  // Attributes belong to the attribute map, so as children they are refused with code 3.
  EXPECT_EQ(CodeOf([&] { root->AppendChild(attr.get()); }), 3);
  // A node can not be put inside itself.
  EXPECT_EQ(CodeOf([&] { inner->AppendChild(a.get()); }), 3);
  EXPECT_EQ(CodeOf([&] { a->AppendChild(a.get()); }), 3);
}

TEST(XmlNodes, Attributes) {
  TDoc t(L"<r name=\"v\" a=\"1\" a=\"2\"/>");
  XMLRef<IXMLElement> root = t.Root();
  // Attribute names are matched without regard to case.
  EXPECT_EQ(root->GetAttribute(L"NAME"), L"v");
  EXPECT_EQ(root->GetAttribute(L"missing"), L"");
  // Repeated attributes are all kept, but a lookup by name stops at the first, so "1" wins over
  // "2". The count of 3 is name, a and a.
  EXPECT_EQ(root->GetAttribute(L"a"), L"1");
  EXPECT_EQ(root->GetAttributes()->GetCount(), 3);
  // Matching the existing "name", this call changes its value in place and adds nothing, so the
  // count stays 3.
  root->SetAttribute(L"Name", L"w");
  EXPECT_EQ(root->GetAttributes()->GetCount(), 3);
  EXPECT_EQ(root->GetAttribute(L"name"), L"w");
  root->SetAttribute(L"new", L"n");
  EXPECT_EQ(root->GetAttributes()->GetCount(), 4);
  // An attribute that is already there comes back as it is: the value given here, an empty string,
  // does not replace "n".
  XMLRef<IXMLAttr> e = root->EnsureAttribute(L"new", L"");
  EXPECT_EQ(e->GetValue(), L"n");
  EXPECT_TRUE(e->GetSpecified());
  // An attribute reports no parent, although it is in the element's map.
  EXPECT_FALSE(e->GetParentNode());
  EXPECT_FALSE(root->GetAttributeNode(L"zzz"));
  // The element's own call raises an assertion; removing through the map, as below, is the way
  // that works.
  EXPECT_THROW(root->RemoveAttribute(L"a"), EAssertionFailed);
  XMLRef<IXMLNode> gone;
  root->GetAttributes()->RemoveNamedItem(L"NEW", gone);
  ASSERT_TRUE(gone);
  EXPECT_EQ(root->GetAttribute(L"new"), L"");
}

TEST(XmlNodes, ElementsByTagName) {
  TDoc t(L"<a><b id=\"1\"><b id=\"2\"/></b><c><b id=\"3\"/></c></a>");
  XMLRef<IXMLNodeList> all = t.d->GetElementsByTagName(L"B");
  ASSERT_EQ(all->GetCount(), 3);
  // The ids were numbered in document order, so item i must carry i + 1: a nested b comes right
  // after the b around it and before the later branch.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(all->GetItem(i)->GetAttribute(L"id"), std::to_wstring(i + 1));
  XMLRef<IXMLNode> outer = all->GetItem(0);
  // The search covers what lies below the node and leaves out the node itself, so the outer b with
  // id 1 is not in its own result.
  XMLRef<IXMLNodeList> in = outer->GetElementsByTagName(L"b");
  ASSERT_EQ(in->GetCount(), 1);
  EXPECT_EQ(in->GetItem(0)->GetAttribute(L"id"), L"2");
  EXPECT_EQ(t.d->GetElementsByTagName(L"a")->GetCount(), 0);  // never the document element itself
}

TEST(XmlNodes, TextAndWhiteSpace) {
  TDoc t(L"<r><t>x  </t></r>");
  XMLRef<IXMLNode> tn = t.Root()->GetFirstChild();
  tn->SetNodeValue(L"  x  ");
  EXPECT_EQ(tn->GetText(), L"  x  ");
  // The setting acts when the text is read: the same untouched node gave "  x  " before and gives
  // "x" now.
  t.d->SetPreserveWhiteSpace(false);
  EXPECT_EQ(tn->GetText(), L"x");
  EXPECT_EQ(t.d->GetText(), L"");  // the root holds no text of its own
  tn->SetText(L"");
  EXPECT_FALSE(tn->HasChildNodes());
  tn->SetText(L"y");
  EXPECT_TRUE(tn->IsTextElement());
  // The lookup ignores case here too, and a missing child reads as an empty string, the same as an
  // empty one.
  EXPECT_EQ(t.Root()->GetChildValue(L"T"), L"y");
  EXPECT_EQ(t.Root()->GetChildValue(L"none"), L"");
  // A child that does not exist yet is created to hold the value.
  t.Root()->SetChildValue(L"made", L"v");
  EXPECT_EQ(t.Root()->GetChildValue(L"made"), L"v");
  // The existing child is found despite the case and keeps its own spelling; a new one would have
  // been named MADE.
  EXPECT_EQ(t.Root()->EnsureChild(L"MADE")->GetNodeName(), L"made");
  EXPECT_EQ(t.Root()->EnsureChild(L"other")->GetNodeName(), L"other");
}

TEST(XmlNodes, EmptyDocumentGetsAnElement) {
  TXMLDocument* d = TXMLDocument::Create();
  EXPECT_TRUE(d->IsEmpty());
  EXPECT_EQ(d->GetNodeName(), L"#document");
  EXPECT_EQ(d->GetNodeType(), ntDocument);
  EXPECT_FALSE(d->GetOwnerDocument());
  {
    // The call creates an element with an empty name, which is why IsEmpty turns false below.
    XMLRef<IXMLElement> e = d->GetDocumentElement();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetNodeName(), L"");
  }
  EXPECT_FALSE(d->IsEmpty());
  d->Free();
}

TEST(XmlNodes, ListsAndEnumerators) {
  TDoc t(L"<r/>");
  // The list is live: taken while r is empty, it shows the children added and deleted later.
  XMLRef<IXMLNodeList> l = t.Root()->GetChildNodes();
  XMLRef<IXMLNodeEnumerator> en = l->GetEnumerator();
  EXPECT_FALSE(en->MoveNext());
  t.Root()->AddChild(L"a");
  t.Root()->AddChild(L"b");
  // A new enumerator stands before the first item, so MoveNext has to come before GetCurrent.
  en = l->GetEnumerator();
  int seen = 0;
  while (en->MoveNext()) {
    // The end is not fixed at the start: with a and b present, adding c in the first round makes
    // three rounds.
    if (seen == 0) t.Root()->AddChild(L"c");  // appended while enumerating: reached
    ++seen;
    EXPECT_TRUE(en->GetCurrent());
  }
  EXPECT_EQ(seen, 3);
  // NextNode uses a position kept in the list itself, which Reset puts back to the start.
  l->Reset();
  EXPECT_EQ(l->NextNode()->GetNodeName(), L"a");
  l->NextNode();
  l->NextNode();
  EXPECT_FALSE(l->NextNode());
  // Past the end the list keeps answering null and does not start over until Reset.
  EXPECT_FALSE(l->NextNode());
  l->Reset();
  EXPECT_TRUE(l->NextNode());
  EXPECT_EQ(l->IndexOfName(L"B"), 1);
  // Valid indexes are 0 to 2 here, as the list holds a, b and c.
  EXPECT_THROW(l->GetItem(3), Exception);
  try {
    l->GetNode(L"zz");
    FAIL();
  } catch (const EXMLException& e) {
    EXPECT_EQ(e.Message(), L"Node \"zz\" not found");
  }
  // The result 1 is the place b had in the list; when no name matches it is -1, and nothing is
  // removed.
  EXPECT_EQ(l->DeleteByName(L"b"), 1);
  EXPECT_EQ(l->GetCount(), 2);
  EXPECT_EQ(l->DeleteByName(L"b"), -1);
}

TEST(XmlNodes, AMovedNodeIsInOnePlaceOnly) {
  TDoc t(L"<r><a><x/></a><b/></r>");
  XMLRef<IXMLNode> a = Child(t.Root().get(), 0);
  XMLRef<IXMLNode> b = Child(t.Root().get(), 1);
  XMLRef<IXMLNode> x = a->GetFirstChild();
  // No RemoveChild is needed first: adding a node takes it out of its old parent.
  b->AppendChild(x.get());
  EXPECT_EQ(a->GetChildNodes()->GetCount(), 0);
  EXPECT_EQ(b->GetChildNodes()->GetCount(), 1);
  EXPECT_EQ(x->GetParentNode().get(), b.get());
  a->InsertBefore(x.get(), nullptr);
  EXPECT_EQ(b->GetChildNodes()->GetCount(), 0);
  EXPECT_EQ(x->GetParentNode().get(), a.get());
  XMLRef<IXMLNode> replaced;
  XMLRef<IXMLElement> y = t.d->CreateElement(L"y");
  b->AppendChild(y.get());
  // The new node comes first and the old one second. The call takes x out of a, puts it at y's
  // place, index 0, and hands y back without a parent.
  EXPECT_EQ(b->ReplaceChild(x.get(), y.get(), replaced), 0);
  EXPECT_EQ(replaced.get(), static_cast<IXMLNode*>(y.get()));
  EXPECT_FALSE(y->GetParentNode());
  EXPECT_EQ(a->GetChildNodes()->GetCount(), 0);
  EXPECT_EQ(x->GetParentNode().get(), b.get());
  // Appending to the same parent moves the node to the end.
  b->AppendChild(y.get());
  // After y was appended the order is x, y. Appending x again gives y, x, with two children and
  // not three.
  b->AppendChild(x.get());
  EXPECT_EQ(b->GetChildNodes()->GetCount(), 2);
  EXPECT_EQ(b->GetLastChild().get(), x.get());
  EXPECT_EQ(x->GetPreviousSibling().get(), static_cast<IXMLNode*>(y.get()));
  EXPECT_FALSE(x->GetNextSibling());
}

TEST(XmlNodes, ARemovedNodeOutlivesItsParentAndDocument) {
  XMLRef<IXMLNode> kept, removed;
  {
    TXMLDocument* d = XMLDocumentFromText(L"<r><a><x>t</x></a></r>");
    XMLRef<IXMLNode> a = d->GetDocumentElement()->GetFirstChild();
    kept = a->GetFirstChild();
    a->RemoveChild(kept.get(), removed);
    EXPECT_FALSE(kept->GetParentNode());
    // Removal cuts the tie to the parent but not to the document, as long as that lives.
    EXPECT_TRUE(kept->GetOwnerDocument());
    // Dropped before Free, so that no reference from the test keeps the old parent alive.
    a = nullptr;
    d->Free();
  }
  // Parent and document are gone; the node answers safely.
  EXPECT_FALSE(kept->GetParentNode());
  EXPECT_FALSE(kept->GetOwnerDocument());
  EXPECT_EQ(kept->GetText(), L"t");
  EXPECT_EQ(kept->GetXML(), L"<x>t</x>");
  // A path from the root finds nothing without a document, although the node itself is named x.
  EXPECT_FALSE(kept->SelectSingleNode(L"/x"));
  // Nodes still inside a freed tree lose parent and owner too.
  XMLRef<IXMLNode> child;
  {
    TXMLDocument* d = XMLDocumentFromText(L"<r><a/></r>");
    // This reference keeps the child itself alive, but not the r above it.
    child = d->GetDocumentElement()->GetFirstChild();
    d->Free();
  }
  EXPECT_FALSE(child->GetParentNode());
  EXPECT_FALSE(child->GetOwnerDocument());
  EXPECT_FALSE(child->GetNextSibling());
}

TEST(XmlNodes, DocumentHeldByCreatorSurvivesCountedReferences) {
  TXMLDocument* d = XMLDocumentFromText(L"<r><a/></r>");
  {
    XMLRef<IXMLDocument> owner = d->GetDocumentElement()->GetOwnerDocument();
    // The reference taken here ends with the block; its release must not destroy a document that
    // its creator still holds.
    ASSERT_TRUE(owner);
  }
  // Still alive after the last counted reference went.
  EXPECT_EQ(d->GetDocumentElement()->GetNodeName(), L"r");
  // Adopted: the counted reference decides.
  XMLRef<IXMLDocument> counted = AdoptXMLDocument(d);
  XMLRef<IXMLElement> root = counted->GetDocumentElement();
  // This was the last counted reference, so the document goes now. After the adoption d must not
  // be freed by hand.
  counted = nullptr;
  EXPECT_FALSE(root->GetOwnerDocument());
  EXPECT_EQ(root->GetNodeName(), L"r");
  // Freed while a reference is still out: it goes when that reference does.
  TXMLDocument* e = XMLDocumentFromText(L"<q/>");
  XMLRef<IXMLDocument> late(static_cast<IXMLDocument*>(e));
  e->Free();
  // The document is still whole here, reached through the counted reference after its creator has
  // let go.
  EXPECT_EQ(late->GetDocumentElement()->GetNodeName(), L"q");
}

TEST(XmlNodes, CloneIntoAnotherDocumentStaysUsable) {
  TXMLDocument* target = XMLDocumentFromText(L"<LanguageResource><Forms><TForm1 name=\"old\"/></Forms></LanguageResource>");
  {
    TXMLDocument* source = XMLDocumentFromText(L"<x><TForm1 name=\"new\"><Caption>Hi</Caption></TForm1></x>");
    XMLRef<IXMLNode> forms = target->GetDocumentElement()->GetFirstChild();
    XMLRef<IXMLNode> copy = source->GetDocumentElement()->GetFirstChild()->CloneNode(true);
    // Both forms have the same name and DeleteByName goes by name alone, so the old one is deleted
    // before the copy comes in.
    forms->GetChildNodes()->DeleteByName(L"TForm1");
    forms->GetChildNodes()->Add(copy.get());
    // The source goes while its clone is in use, so the copy must not depend on it; Add has made
    // target its owner.
    source->Free();
    EXPECT_EQ(copy->GetOwnerDocument().get(), static_cast<IXMLDocument*>(target));
  }
  XMLRef<IXMLNode> f = target->SelectSingleNode(L"/LanguageResource/Forms/TForm1[@name=\"new\"]");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetChildValue(L"Caption"), L"Hi");
  // A shallow copy keeps the attributes and leaves out the children, here Caption.
  XMLRef<IXMLNode> shallow = f->CloneNode(false);
  EXPECT_EQ(shallow->GetAttribute(L"name"), L"new");
  EXPECT_FALSE(shallow->HasChildNodes());
  // Cloning a document gives another document, held by the counted reference alone, so no Free is
  // called for it.
  XMLRef<IXMLNode> doc2 = target->CloneNode(true);
  EXPECT_EQ(XMLQuery<IXMLDocument>(doc2)->GetDocumentElement()->GetNodeName(), L"LanguageResource");
  target->Free();
}

TEST(XmlNodes, InterfacesAndNotSupportedOperations) {
  TDoc t(L"<r><![CDATA[c]]><?pi data?>text<!--k--></r>");
  XMLRef<IXMLNodeList> l = t.Root()->GetChildNodes();
  ASSERT_EQ(l->GetCount(), 4);
  EXPECT_EQ(l->GetItem(0)->GetNodeName(), L"#cdata-section");
  EXPECT_EQ(l->GetItem(1)->GetNodeName(), L"pi");
  EXPECT_EQ(l->GetItem(2)->GetNodeName(), L"#text");
  EXPECT_EQ(l->GetItem(3)->GetNodeName(), L"#comment");
  EXPECT_TRUE(XMLQuery<IXMLCDATASection>(l->GetItem(0)));
  // A CDATA section answers as a text as well, so this query can not tell the two apart.
  EXPECT_TRUE(XMLQuery<IXMLText>(l->GetItem(0)));
  EXPECT_EQ(XMLQuery<IXMLProcessingInstruction>(l->GetItem(1))->GetData(), L"data");
  XMLRef<IXMLCharacterData> cd = XMLQuery<IXMLCharacterData>(l->GetItem(2));
  ASSERT_TRUE(cd);
  EXPECT_EQ(cd->GetLength(), 4);
  EXPECT_FALSE(XMLQuery<IXMLElement>(l->GetItem(2)));
  EXPECT_TRUE(XMLQuery<IXMLNodeInternal>(l->GetItem(2)));
  try {
    cd->AppendData(L"x");
    FAIL();
  } catch (const EAssertionFailed& e) {
    // Searching backwards from position 0 can match just at the start, so this tests the prefix
    // and lets the rest of the message vary.
    EXPECT_EQ(e.Message().rfind(L"NYI - AppendData", 0), 0u);
  }
  EXPECT_THROW(XMLQuery<IXMLText>(l->GetItem(2))->SplitText(1), EAssertionFailed);
  EXPECT_THROW(t.d->CreateEntityReference(L"e"), EAssertionFailed);
  // "]]>" would end the section early in a file, so creating and setting both refuse it with code
  // 5.
  EXPECT_EQ(CodeOf([&] { t.d->CreateCDATASection(L"a]]>b"); }), 5);
  XMLRef<IXMLCDATASection> cdata = t.d->CreateCDATASection(L"ok");
  EXPECT_EQ(CodeOf([&] { cdata->SetNodeValue(L"]]>"); }), 5);
  XMLRef<IXMLComment> c = t.d->CreateComment(L"a\r\nb");
  // Line ends are normalised in text given by code too: CR LF becomes one LF.
  EXPECT_EQ(c->GetNodeValue(), L"a\nb");
  std::vector<UnicodeString> names{L"a"};
  std::vector<TXMLNodeClass> none;
  // One name with no class beside it is refused.
  EXPECT_THROW(XMLQuery<IXMLNodeInternal>(t.Root())->RegisterChildNodes(names, none), EXMLException);
}
