// Documents: entry points, files, declarations, and safe saving.
#include <gtest/gtest.h>

#include <windows.h>

#include "QzXMLDOM.h"

namespace {

// The process id separates test runs that go on at the same time. Within one run every call
// returns the same folder, since a failure to create an existing one is ignored; tests therefore
// share it and need file names of their own.
UnicodeString TempDir() {
  wchar_t buf[MAX_PATH];
  GetTempPathW(MAX_PATH, buf);
  UnicodeString d = UnicodeString(buf) + L"qzxml_test_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(d.c_str(), nullptr);
  return d;
}

// Hides the Win32 function of the same name, so the call inside needs "::". An existing file is
// replaced.
void WriteFile(const UnicodeString& name, const std::string& bytes) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // ASSERT needs a function returning void, and it leaves only this helper; the calling test goes
  // on.
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD w;
  ::WriteFile(h, bytes.data(), DWORD(bytes.size()), &w, nullptr);
  CloseHandle(h);
}

// Returns at most 65536 bytes, enough for these small files; a longer file would be cut without
// notice. The marker text makes a file that can't be opened differ from an empty one.
std::string ReadFile(const UnicodeString& name) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string s(1 << 16, '\0');
  DWORD r = 0;
  ::ReadFile(h, s.data(), DWORD(s.size()), &r, nullptr);
  CloseHandle(h);
  s.resize(r);
  return s;
}

// Compares element structure, attributes and text values.
void ExpectSameTree(IXMLNode* a, IXMLNode* b) {
  // A failed ASSERT ends the comparison of this pair only; siblings higher up are still compared.
  ASSERT_EQ(a->GetNodeName(), b->GetNodeName());
  ASSERT_EQ(a->GetNodeType(), b->GetNodeType());
  // Nodes other than elements are compared by value, and their children are not visited.
  if (a->GetNodeType() != ntElement) {
    EXPECT_EQ(a->GetNodeValue(), b->GetNodeValue());
    return;
  }
  // Equal counts are asserted first, so the indexes used below are valid on both sides.
  ASSERT_EQ(a->GetAttributes()->GetCount(), b->GetAttributes()->GetCount());
  for (int i = 0; i < a->GetAttributes()->GetCount(); ++i) {
    EXPECT_EQ(a->GetAttributes()->GetItem(i)->GetNodeName(), b->GetAttributes()->GetItem(i)->GetNodeName());
    EXPECT_EQ(a->GetAttributes()->GetItem(i)->GetNodeValue(), b->GetAttributes()->GetItem(i)->GetNodeValue());
  }
  ASSERT_EQ(a->GetChildNodes()->GetCount(), b->GetChildNodes()->GetCount()) << std::string(a->GetNodeName().begin(), a->GetNodeName().end());
  for (int i = 0; i < a->GetChildNodes()->GetCount(); ++i)
    ExpectSameTree(a->GetChildNodes()->GetItem(i).get(), b->GetChildNodes()->GetItem(i).get());
}

}  // namespace

TEST(XmlDocument, LoadFileWithAndWithoutMark) {
  UnicodeString dir = TempDir();
  // A missing file and a folder both give null instead of an exception.
  EXPECT_EQ(LoadXMLDocumentFile(dir + L"missing.xml"), nullptr);
  EXPECT_EQ(LoadXMLDocumentFile(dir), nullptr);

  WriteFile(dir + L"empty.xml", "");
  TXMLDocument* d = LoadXMLDocumentFile(dir + L"empty.xml");
  ASSERT_TRUE(d);
  // An empty file is no error: it gives a document without content and error code 0.
  EXPECT_TRUE(d->IsEmpty());
  EXPECT_EQ(d->GetParseError()->GetErrorCode(), 0);
  d->Free();

  const std::string body = "<r a=\"\xC3\xA9\">\xE4\xB8\xAD</r>";
  // The same body with and without the UTF-8 mark must decode alike, so the mark may not end up in
  // the content.
  for (const std::string& bytes : {body, "\xEF\xBB\xBF" + body}) {
    WriteFile(dir + L"u8.xml", bytes);
    d = LoadXMLDocumentFile(dir + L"u8.xml");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetDocumentElement()->GetAttribute(L"a"), L"\u00e9");
    EXPECT_EQ(d->GetDocumentElement()->GetText(), L"\u4e2d");
    EXPECT_EQ(d->URL, L"");
    d->Free();
  }
  // UTF-16 files are recognised by their mark.
  WriteFile(dir + L"u16.xml", std::string("\xFF\xFE<\0r\0>\0\x2D\x4E<\0/\0r\0>\0", 18));
  // The 18 bytes are the two-byte mark and eight code units, low byte first: 2D 4E is U+4E2D.
  d = LoadXMLDocumentFile(dir + L"u16.xml");
  EXPECT_EQ(d->GetDocumentElement()->GetText(), L"\u4e2d");
  d->Free();

  WriteFile(dir + L"bad.xml", "<r>\n<a></b></r>");
  d = LoadXMLDocumentFile(dir + L"bad.xml");
  // Malformed content still returns a document, so callers must look at the parse error and not
  // just test for null. The file name is kept in the error while the document's own URL stays
  // empty.
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetParseError()->GetErrorCode(), 67);
  EXPECT_EQ(d->GetParseError()->GetLine(), 2);
  EXPECT_EQ(d->GetParseError()->GetURL(), dir + L"bad.xml");
  EXPECT_EQ(d->URL, L"");
  // What was read before the error remains reachable.
  EXPECT_EQ(d->GetDocumentElement()->GetNodeName(), L"r");
  d->Free();

  TXMLDocument* plain = TXMLDocument::Create();
  // Load throws for the missing file where LoadXMLDocumentFile returned null.
  EXPECT_THROW(plain->Load(dir + L"missing.xml"), Exception);
  EXPECT_EQ(plain->URL, L"");
  plain->Free();
}

TEST(XmlDocument, TextEntryPoints) {
  TXMLDocument* a = XMLDocumentFromUTF8("\xEF\xBB\xBF<r>\xC3\xA9</r>");
  TXMLDocument* b = XMLDocumentFromUTF8("<r>\xC3\xA9</r>");
  TXMLDocument* c = XMLDocumentFromText(L"<r>\u00e9</r>");
  EXPECT_EQ(a->GetDocumentElement()->GetText(), L"\u00e9");
  EXPECT_EQ(b->GetDocumentElement()->GetText(), L"\u00e9");
  EXPECT_EQ(c->GetDocumentElement()->GetText(), L"\u00e9");
  a->Free();
  b->Free();
  c->Free();
  // The end tag does not match the open element; the caller still gets a document, carrying the
  // error, and has to free it.
  TXMLDocument* bad = XMLDocumentFromText(L"<r><a></r>");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->GetParseError()->GetErrorCode(), 67);
  bad->Free();
}

TEST(XmlDocument, Declaration) {
  TXMLDocument* d = XMLDocumentFromText(L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><r/>");
  EXPECT_EQ(d->GetVersion(), L"1.0");
  EXPECT_EQ(d->GetEncoding(), L"UTF-8");
  EXPECT_EQ(d->GetStandalone(), L"yes");
  // Holding the old declaration keeps it alive, so its address can't be reused and the comparison
  // below really shows a new node.
  XMLRef<IXMLNode> before = d->GetFirstChild();
  d->SetVersion(L"1.1");
  EXPECT_NE(d->GetFirstChild().get(), before.get());
  EXPECT_EQ(XMLQuery<IXMLProcessingInstruction>(d->GetFirstChild())->GetData(),
            L"version=\"1.1\" encoding=\"UTF-8\" standalone=\"yes\"");
  // The declaration was replaced and not added: it and the root make two children.
  EXPECT_EQ(d->GetChildNodes()->GetCount(), 2);
  d->Free();
  d = XMLDocumentFromText(L"<r/>");
  // Without a declaration, setting the encoding creates one in front of the root and supplies
  // version 1.0, which precedes the encoding.
  d->SetEncoding(L"UTF-8");
  EXPECT_EQ(XMLQuery<IXMLProcessingInstruction>(d->GetFirstChild())->GetData(), L"version=\"1.0\" encoding=\"UTF-8\"");
  EXPECT_EQ(d->GetDocumentElement()->GetNodeName(), L"r");
  d->Free();
}

TEST(XmlDocument, SaveAndLoadGiveTheSameTree) {
  UnicodeString dir = TempDir();
  UnicodeString name = dir + L"round.xml";
  TXMLDocument* d = XMLDocumentFromText(
      L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Skin v=\"2\"><Item Name=\"a &amp; b\" Tip='say \"x\"'>"
      L"<State Rect=\"0,0,1,1\"/><Text>caf\u00e9 \u4e2d\U0001F600 &lt;tag&gt; it's</Text><Lines>one\ntwo</Lines></Item>"
      L"<!--note--><Empty/></Skin>");
  EXPECT_TRUE(SaveXMLDocumentFile(d, name));
  std::string bytes = ReadFile(name);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // Children start on a new line, indented by two spaces. The value quoted with apostrophes in the
  // source is written in double quotes, so its inner quotes become references.
  EXPECT_NE(bytes.find("\r\n  <Item Name=\"a &amp; b\" Tip=\"say &quot;x&quot;\">"), std::string::npos);
  // The line break inside the text is written as a reference, which keeps it apart from the line
  // breaks of the indentation.
  EXPECT_NE(bytes.find("<Lines>one&#10;two</Lines>"), std::string::npos);
  TXMLDocument* e = LoadXMLDocumentFile(name);
  ASSERT_TRUE(e);
  // Only the trees below the document elements are compared; the declaration is left out.
  ExpectSameTree(d->GetDocumentElement().get(), e->GetDocumentElement().get());
  e->Free();
  d->Free();
}

TEST(XmlDocument, FailedSaveKeepsTheOldFile) {
  UnicodeString dir = TempDir();
  UnicodeString name = dir + L"keep.xml";
  WriteFile(name, "<old/>");
  TXMLDocument* d = TXMLDocument::CreateWithRoot(L"new");
  // A target that can not be replaced: a folder of that name.
  UnicodeString folder = dir + L"folder.xml";
  CreateDirectoryW(folder.c_str(), nullptr);
  // Both failures must reach the caller as exceptions: first a target that is a folder, then a
  // path whose directories do not exist.
  EXPECT_THROW(SaveXMLDocumentFile(d, folder), Exception);
  EXPECT_THROW(SaveXMLDocumentFile(d, dir + L"no\\such\\dir\\x.xml"), Exception);
  // No temporary files are left behind.
  WIN32_FIND_DATAW fd;
  // Runs after both failed saves and searches the shared folder, so a temporary file from either
  // one found there would fail the test.
  HANDLE h = FindFirstFileW((dir + L"xml*.tmp").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  // The failed saves had other targets and must leave this file alone; the next save then replaces
  // its content completely.
  EXPECT_EQ(ReadFile(name), "<old/>");
  SaveXMLDocumentFile(d, name);
  EXPECT_EQ(ReadFile(name), "\xEF\xBB\xBF<new />");
  d->Free();
}

#ifdef QZXML_HAVE_TSTREAM
TEST(XmlDocument, LoadAndSaveThroughToolkitStreams) {
  TXMLDocument* d = XMLDocumentFromText(L"<r a=\"\u00e9\"><b>x</b></r>");
  TMemoryStream ms;
  d->SaveToStream(ms, xfIndented, 65001);
  // Three bytes for the mark, then 10 for the start tag (the accented letter takes two), 12 for
  // the line break, indent and b element, and 6 for the line break and end tag: 28.
  EXPECT_EQ(ms.Size(), 3 + 28);
  // Saving leaves the position at the end, so loading needs it set back to the start.
  ms.SetPosition(0);
  TXMLDocument* e = TXMLDocument::Create();
  // Code page 1252 would turn the two bytes of the accented letter into two characters; the
  // attribute check below shows that the UTF-8 mark took precedence.
  EXPECT_TRUE(e->LoadFromStream(ms, 1252));  // the mark decides
  EXPECT_EQ(e->GetDocumentElement()->GetAttribute(L"a"), L"\u00e9");
  EXPECT_EQ(e->GetDocumentElement()->GetChildValue(L"b"), L"x");
  e->Free();
  d->Free();
}
#endif
