// Parser: accepted input, every raised error with its code, line and column, the depth
// limit, and damaged documents.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "QzXMLDOM.h"

namespace {

struct TLoad {
  TXMLDocument* d;
  // The result is kept and not asserted here, since many tests expect a failed load and then look
  // at the error record and the partial tree.
  bool ok;
  explicit TLoad(const UnicodeString& text) : d(TXMLDocument::Create()) { ok = d->LoadXML(text); }
  ~TLoad() { d->Free(); }
  XMLRef<IXMLParseError> Err() { return d->GetParseError(); }
};

}  // namespace

TEST(XmlParser, ParseErrorsWithCodeLineAndColumn) {
  struct Case {
    const wchar_t* xml;
    // Both the expected error code and the index into XMLErrorInfos; 0 marks an error whose
    // message is not taken from the table.
    int row;
    int line;
    int column;
  } cases[] = {
      {L"<a></A>", 67, 1, 7},
      {L"<a b></a>", 10, 1, 5},
      {L"<a b c=\"1\"/>", 4, 1, 6},
      {L"<a b=1/>", 7, 1, 6},
      {L"<a b=\"<\"/>", 11, 1, 7},
      {L"<a/ >", 24, 1, 4},
      {L"<a/x>", 15, 1, 4},
      {L"<1a/>", 9, 1, 2},
      {L"<a?>", 10, 1, 3},
      {L"<a =\"1\"/>", 9, 1, 4},
      {L"<?pi?>", 10, 1, 5},
      {L"<?1pi x?>", 9, 1, 3},
      {L"<?pi a\x01?>", 10, 1, 7},
      {L"<a>&#X41;</a>", 19, 1, 7},  // the pushed-back "&" is counted twice
      {L"<a>x &bogus;</a>", 91, 1, 13},
      {L"<a>&#x110000;</a>", 36, 1, 13},
      {L"<a>& x;</a>", 24, 1, 6},
      {L"<a>&#6a;</a>", 34, 1, 8},
      {L"<a>&#xag;</a>", 35, 1, 9},
      {L"<a>&am p;</a>", 18, 1, 8},
      {L"<r>\n  <a>\n</b>", 67, 3, 4},
      {L"<r>\r\n<a x=\"&#1;\"/>", 36, 2, 10},
      {L"</a>", 67, 1, 4},
      {L"<a>\n<!-x></a>", 0, 2, 4},
  };
  for (const Case& c : cases) {
    TLoad l(c.xml);
    EXPECT_FALSE(l.ok) << c.xml;
    XMLRef<IXMLParseError> e = l.Err();
    EXPECT_EQ(e->GetErrorCode(), c.row) << c.xml;
    EXPECT_EQ(e->GetLine(), c.line) << c.xml;
    EXPECT_EQ(e->GetLinePos(), c.column) << c.xml;
    // Row 0 has no fixed text to compare; ErrorDetails checks such a message.
    if (c.row > 0) {
      EXPECT_EQ(e->GetReason(), XMLErrorInfos[c.row].Text) << c.xml;
    }
    // The text came from memory, so there is no address to report.
    EXPECT_EQ(e->GetURL(), L"") << c.xml;
  }
}

TEST(XmlParser, ErrorDetails) {
  TLoad l(L"<a>\n<b></B>");
  ASSERT_FALSE(l.ok);
  EXPECT_EQ(l.Err()->GetReason(), L"End tag %s does not match the start tag %s.");  // unfilled
  // The source text is the line with the error, not the whole input.
  EXPECT_EQ(l.Err()->GetSrcText(), L"<b></B>");
  // Up to the error there are 11 units: 3 for "<a>", 1 for the line end and 7 for "<b></B>". With
  // two bytes each and the 2 of the mark that gives 24.
  EXPECT_EQ(l.Err()->GetFilePos(), 2 + 2 * 11);  // bytes of UTF-16 after the mark
  // The nodes read before the error stay.
  EXPECT_EQ(l.d->GetDocumentElement()->GetFirstChild()->GetNodeName(), L"b");
  // A later successful load keeps the record of the last failure.
  EXPECT_TRUE(l.d->LoadXML(L"<ok/>"));
  // So the record alone does not tell whether the latest load worked; on a reused document the
  // result of LoadXML does.
  EXPECT_EQ(l.Err()->GetErrorCode(), 67);
  // "Invalid node" reaches the record too, instead of escaping the load.
  TLoad bad(L"<!-x>");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.Err()->GetReason(), L"Invalid node <!-x");
}

TEST(XmlParser, LenientInput) {
  {
    // Both r and a are still open when the input ends, and the load keeps them.
    TLoad l(L"<r><a>text");  // never closed
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.d->GetDocumentElement()->GetFirstChild()->GetNodeName(), L"a");
  }
  {
    TLoad l(L"<a/><b/>tail");
    EXPECT_TRUE(l.ok);
    // Several elements and loose text at the top level are accepted, each as a child of the
    // document.
    ASSERT_EQ(l.d->GetChildNodes()->GetCount(), 3);
    EXPECT_EQ(l.d->GetChildNodes()->GetItem(1)->GetNodeName(), L"b");
    // The input ends inside this text, so the node is there but "tail" is not in it.
    EXPECT_EQ(l.d->GetChildNodes()->GetItem(2)->GetNodeValue(), L"");
  }
  {
    TLoad l(L"< a/>");
    EXPECT_TRUE(l.ok);
  }
  {
    // White space is allowed before the name of a start tag, as above, but after the name of an
    // end tag it makes the tags differ, hence code 67.
    TLoad l(L"<a></a >");
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.Err()->GetErrorCode(), 67);
  }
  {
    // Each kind of quote may hold the other, a line end stays in the value, and the second n is
    // kept though lookups give the first.
    TLoad l(L"<a s='say \"hi\"' d=\"it's\" n=\"1\n2\" n=\"3\"/>");
    ASSERT_TRUE(l.ok);
    XMLRef<IXMLElement> a = l.d->GetDocumentElement();
    EXPECT_EQ(a->GetAttribute(L"s"), L"say \"hi\"");
    EXPECT_EQ(a->GetAttribute(L"d"), L"it's");
    EXPECT_EQ(a->GetAttribute(L"n"), L"1\n2");
    EXPECT_EQ(a->GetAttributes()->GetCount(), 4);
  }
  {
    TLoad l(L"<a>  x y  </a>");
    // White space at the start of a text is dropped and at its end kept: "  x y  " becomes "x y
    // ".
    EXPECT_EQ(l.d->GetDocumentElement()->GetText(), L"x y  ");
  }
  {
    TLoad l(L"<a>  \r\n </a>");
    // Text of nothing but white space makes no node.
    EXPECT_FALSE(l.d->GetDocumentElement()->HasChildNodes());
  }
  {
    TLoad l(L"<a>one\r\ntwo\rthree &lt;&amp;&#233;&eacute;</a>");
    // CR LF and a lone CR both become LF, and &eacute; is known without any declaration.
    EXPECT_EQ(l.d->GetDocumentElement()->GetText(), L"one\ntwo\nthree <&\u00e9\u00e9");
  }
  {
    TLoad l(L"<a><!-- x -- y --><!-- a-b\r\n --></a>");
    XMLRef<IXMLNodeList> c = l.d->GetDocumentElement()->GetChildNodes();
    ASSERT_EQ(c->GetCount(), 2);
    // The value stops at the first "--", so "-- y" is lost, while a single "-" as in "a-b" is
    // plain data.
    EXPECT_EQ(c->GetItem(0)->GetNodeValue(), L" x ");
    EXPECT_EQ(c->GetItem(1)->GetNodeValue(), L" a-b\n ");
  }
  {
    TLoad l(L"<a><![CDATA[a]]b]]><![CDATA[x]]]]></a>");
    XMLRef<IXMLNodeList> c = l.d->GetDocumentElement()->GetChildNodes();
    ASSERT_EQ(c->GetCount(), 2);
    EXPECT_EQ(c->GetItem(0)->GetNodeValue(), L"a]]b");
    // Just the last two "]" before ">" close the section: of the four in "x]]]]>" the first two
    // are data.
    EXPECT_EQ(c->GetItem(1)->GetNodeValue(), L"x]]");
  }
  {
    TLoad l(L"<!DOCTYPE r [ <!ENTITY e \"a>b\"> ]><r/>");
    ASSERT_TRUE(l.ok);
    ASSERT_TRUE(l.d->GetDocType());
    // A ">" inside quotes or inside the brackets does not end the declaration.
    EXPECT_EQ(l.d->GetDocType()->GetNodeValue(), L"r [ <!ENTITY e \"a>b\"> ]");
    EXPECT_EQ(l.d->GetDocumentElement()->GetNodeName(), L"r");
  }
  {
    // Other declarations are skipped up to the next "-", "D" or "[".
    TLoad l(L"<!ELEMENT x><!--c--><r/>");
    ASSERT_TRUE(l.ok);
    // The comment and r are the two children; the skipped declaration leaves no node.
    ASSERT_EQ(l.d->GetChildNodes()->GetCount(), 2);
    EXPECT_EQ(l.d->GetFirstChild()->GetNodeValue(), L"c");
  }
  {
    TLoad l(L"<?xml version=\"1.0\"?>\r\n<?app  data with space ?><r/>");
    XMLRef<IXMLNodeList> c = l.d->GetChildNodes();
    // The declaration counts as a node, and the line end after it does not.
    ASSERT_EQ(c->GetCount(), 3);
    // White space between target and data is dropped, at the end of the data it is kept.
    EXPECT_EQ(XMLQuery<IXMLProcessingInstruction>(c->GetItem(1))->GetData(), L"data with space ");
    EXPECT_EQ(l.d->GetVersion(), L"1.0");
  }
}

TEST(XmlParser, DeclaredEncodingSwitchesTheRestOfTheInput) {
  // The three bytes are not valid UTF-8, so the expected letters can come out only if the reader
  // changes over after the declaration.
  std::string bytes = "<?xml version=\"1.0\" encoding=\"Windows-1251\"?><r>\xCF\xF0\xE8</r>";
  TXMLDocument* d = XMLDocumentFromUTF8(bytes);
  EXPECT_EQ(d->GetDocumentElement()->GetText(), L"\u041f\u0440\u0438");
  EXPECT_EQ(d->GetEncoding(), L"Windows-1251");
  d->Free();
  // An upper-case target still switches, but is no declaration for the document.
  d = XMLDocumentFromUTF8("<?XML encoding=\"iso-8859-5\"?><r>\xBF</r>");
  EXPECT_EQ(d->GetDocumentElement()->GetText(), L"\u041f");
  EXPECT_EQ(d->GetEncoding(), L"");
  d->Free();
  // Text already decoded by its mark keeps its form.
  d = XMLDocumentFromText(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\u00e9\u4e2d</r>");
  EXPECT_EQ(d->GetDocumentElement()->GetText(), L"\u00e9\u4e2d");
  d->Free();
  d = XMLDocumentFromText(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>x</r>");
  EXPECT_EQ(d->GetDocumentElement()->GetText(), L"x");
  d->Free();
}

TEST(XmlParser, NestingDepthIsLimited) {
  // Builds n elements, each inside the one before, so the depth reached is exactly n.
  auto nested = [](int n) {
    UnicodeString s;
    for (int i = 0; i < n; ++i) s += L"<e>";
    for (int i = 0; i < n; ++i) s += L"</e>";
    return s;
  };
  {
    // The limit itself is still allowed; one level more is the first to fail.
    TLoad l(nested(XMLMaxNestingDepth));
    EXPECT_TRUE(l.ok);
  }
  {
    TLoad l(nested(XMLMaxNestingDepth + 1));
    EXPECT_FALSE(l.ok);
    // The depth error has no row in the table, so it is known by its message.
    EXPECT_EQ(l.Err()->GetErrorCode(), 0);
    EXPECT_NE(l.Err()->GetReason().find(L"nested"), UnicodeString::npos);
  }
  {
    UnicodeString deep;
    // The tags are never closed, which alone would load, as LenientInput shows; it is the depth
    // that must stop this one.
    for (int i = 0; i < 200000; ++i) deep += L"<e a='1'>";
    TLoad l(deep);
    EXPECT_FALSE(l.ok);
  }
}

TEST(XmlParser, DamagedDocumentsParseOrFailCleanly) {
  const std::string base =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE skin [<!ENTITY x \"y\">]>\r\n"
      "<Skin Version=\"2\" name='n&amp;m'>\r\n  <!-- a comment -- here -->\r\n"
      "  <Item Name=\"Button\" Margins=\"4,4,4,4\"><State Name=\"Hot\" Rect=\"0,0,16,16\"/>\r\n"
      "  Text &lt; &#233; &#x4E2D; &eacute; \xC3\xA9 caf\xC3\xA9</Item>\r\n  <![CDATA[raw <data> ]] here]]>\r\n"
      "  <?pi some data?>\r\n  <Deep><a><b><c><d>x</d></c></b></a></Deep>\r\n</Skin>\r\n";
  // Markup characters make structural damage likely; the last four bytes can also break UTF-8
  // sequences.
  const char alphabet[] = "<>&;#x\"'/=!?-[]] \r\n\taZ9\xC3\xA9\x80\xFF";
  // A fixed seed gives the same documents in each run, so the round number in a failure is enough
  // to repeat it.
  uint32_t seed = 2024;
  auto rnd = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so they are shifted out. n must not be 0,
    // which is why the edit loop stops on an empty document.
    return (seed >> 8) % n;
  };
  auto started = std::chrono::steady_clock::now();
  int parsed = 0, failed = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string doc = base;
    int edits = 1 + static_cast<int>(rnd(6));
    for (int k = 0; k < edits && !doc.empty(); ++k) {
      size_t p = rnd(static_cast<uint32_t>(doc.size()));
      switch (rnd(5)) {
        case 0: doc.erase(p, 1 + rnd(4)); break;
        // The size less one leaves out the terminating zero of the string.
        case 1: doc.insert(p, 1, alphabet[rnd(sizeof alphabet - 1)]); break;
        case 2: doc[p] = alphabet[rnd(sizeof alphabet - 1)]; break;
        // Cuts the document at p; with p = 0 nothing is left and the edits end.
        case 3: doc.resize(p); break;
        case 4: {
          size_t q = rnd(static_cast<uint32_t>(doc.size()));
          // Copies up to 39 bytes from elsewhere, which can double tags, quotes or halves of them.
          doc.insert(p, doc.substr(q, rnd(40)));
          break;
        }
      }
    }
    // Declared outside the try, so that the handler can free a document that was already made.
    TXMLDocument* d = nullptr;
    try {
      d = XMLDocumentFromUTF8(doc);
      int code = d->GetParseError()->GetErrorCode();
      // Code 0 is not enough, since "Invalid node" and the depth error have it too; their reason
      // is not empty. The record can be trusted here because each document is loaded once.
      bool ok = code == 0 && d->GetParseError()->GetReason().empty();
      (ok ? parsed : failed)++;
      // Whatever was read can be walked and written.
      d->GetXML();
      // The results do not matter; writing and searching a partial tree must simply not throw.
      d->SelectNodes(L"//Item");
      d->Free();
    } catch (const std::exception& e) {
      if (d) d->Free();
      ADD_FAILURE() << "round " << round << ": an exception escaped the load: " << e.what();
    }
    // The limit is for all rounds together and catches input that makes reading very slow.
    ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
  }
  // Both outcomes must occur, or the edits would be too mild or too harsh to test anything.
  EXPECT_GT(parsed, 0);
  EXPECT_GT(failed, 0);
}

TEST(XmlParser, DocumentsParseOnSeveralThreadsAtOnce) {
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it; good is shared and therefore
    // atomic.
    threads.emplace_back([&good, t] {
      for (int i = 0; i < 200; ++i) {
        std::string text = "<r t=\"" + std::to_string(t) + "\"><a>" + std::to_string(i) + "</a><b/></r>";
        // Each round has a document of its own, so the threads can meet only in state that the
        // library shares.
        TXMLDocument* d = XMLDocumentFromUTF8(text);
        if (d->GetDocumentElement()->GetChildValue(L"a") == std::to_wstring(i)) ++good;
        d->Free();
      }
    });
  }
  // All threads must end before the count is read and before good goes out of scope.
  for (auto& th : threads) th.join();
  // Four threads with 200 documents each.
  EXPECT_EQ(good.load(), 800);
}
