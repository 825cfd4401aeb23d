// Fidelity: a document loads as the file says, and a saved document reads back as the same
// tree (in UTF-8 without and with indentation, and through GetXML as UTF-16).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "QzXMLDOM.h"

using namespace std::literals;

namespace {

// One line per tree: <name a="v">children</> or <name/>, "text", C"cdata", !"comment",
// ?target"data", D"doctype"; in values \n \r \t \" \\ and \uXXXX for every other unit
// outside printable ASCII.
void DumpValue(std::wstring& out, const UnicodeString& v) {
  out += L'"';
  for (wchar_t c : v) {
    switch (c) {
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\t': out += L"\\t"; break;
      case L'"': out += L"\\\""; break;
      case L'\\': out += L"\\\\"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += c;
        } else {
          wchar_t hex[8];
          std::swprintf(hex, 8, L"\\u%04X", static_cast<unsigned>(c));
          out += hex;
        }
    }
  }
  out += L'"';
}

void Dump(std::wstring& out, IXMLNode* n) {
  switch (n->GetNodeType()) {
    case ntElement: {
      out += L'<';
      out += n->GetNodeName();
      XMLRef<IXMLNamedNodeMap> attrs = n->GetAttributes();
      for (int i = 0; i < attrs->GetCount(); ++i) {
        XMLRef<IXMLNode> a = attrs->GetItem(i);
        out += L' ';
        out += a->GetNodeName();
        out += L'=';
        DumpValue(out, a->GetNodeValue());
      }
      XMLRef<IXMLNodeList> kids = n->GetChildNodes();
      if (kids->GetCount() == 0) {
        out += L"/>";
        return;
      }
      out += L'>';
      for (int i = 0; i < kids->GetCount(); ++i) Dump(out, kids->GetItem(i).get());
      out += L"</>";
      return;
    }
    case ntText: DumpValue(out, n->GetNodeValue()); return;
    case ntCData: out += L'C'; DumpValue(out, n->GetNodeValue()); return;
    case ntComment: out += L'!'; DumpValue(out, n->GetNodeValue()); return;
    case ntDocumentType: out += L'D'; DumpValue(out, n->GetNodeValue()); return;
    case ntProcessingInstruction:
      out += L'?';
      out += n->GetNodeName();
      DumpValue(out, XMLQuery<IXMLProcessingInstruction>(XMLRef<IXMLNode>(n))->GetData());
      return;
    default: out += L"#unexpected"; return;
  }
}

std::wstring Tree(TXMLDocument* d) {
  std::wstring out;
  XMLRef<IXMLNodeList> kids = d->GetChildNodes();
  for (int i = 0; i < kids->GetCount(); ++i) Dump(out, kids->GetItem(i).get());
  return out;
}

// A document loaded from bytes as a file is (UTF-8 unless a mark or declaration says more).
struct TLoaded {
  TXMLDocument* d = TXMLDocument::Create();
  bool ok;
  explicit TLoaded(std::string_view bytes) {
    TTextMemoryIO mem(bytes.data(), bytes.size());
    ok = d->LoadFromStream(mem, 65001);
  }
  explicit TLoaded(const UnicodeString& text) { ok = d->LoadXML(text); }
  ~TLoaded() { d->Free(); }
  TLoaded(const TLoaded&) = delete;
  TLoaded& operator=(const TLoaded&) = delete;
};

std::string Saved(TXMLDocument* d, TXMLFormatting f) {
  std::string out;
  TTextMemoryIO io(out);
  d->SaveToStream(io, f, 65001);
  return out;
}

// Every unit is an XML Char or half of a whole surrogate pair.
bool AllXMLChars(const UnicodeString& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    wchar_t c = s[i];
    if (IsXMLChar(c)) continue;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

struct TFidelityCase {
  std::string_view input;  // the file's bytes
  const wchar_t* tree;     // what loading it gives
  // What saving and loading again gives, when no XML file can hold the loaded text (nil:
  // the same tree).
  const wchar_t* reloaded;
  // Text beside elements: an indented save adds white space there, so only unformatted.
  bool mixed;
};

const TFidelityCase kFidelityCases[] = {
    // A processing instruction ends at the first "?>", whatever "?" comes before it.
    {"<r><?p x?\?><a/>text</r>"sv, LR"(<r>?p"x?"<a/>"text"</>)", nullptr, true},
    {"<r><?p ?\?></r>"sv, LR"(<r>?p"?"</>)", nullptr, false},
    {"<?p a???b?><r/>"sv, LR"(?p"a???b"<r/>)", nullptr, false},
    {"<r><?p a?b ?c?\?></r>"sv, LR"(<r>?p"a?b ?c?"</>)", nullptr, false},
    // The internal subset: comments and instructions may hold "]", ">" and quotes.
    {"<!DOCTYPE r [<!-- don't -->]><r><a/>x</r>"sv, LR"(D"r [<!-- don't -->]"<r><a/>"x"</>)", nullptr, true},
    {"<!DOCTYPE r[<?p ]?>]><r/>"sv, LR"(D"r[<?p ]?>]"<r/>)", nullptr, false},
    {"<!DOCTYPE r [<!ENTITY e \"]>\"><!-- \"--><?p '?>]><r/>"sv,
     LR"(D"r [<!ENTITY e \"]>\"><!-- \"--><?p '?>]"<r/>)", nullptr, false},
    {"<!DOCTYPE r SYSTEM \"a>b.dtd\" [\r\n<!ATTLIST r x CDATA '>'>\r\n]><r/>"sv,
     LR"(D"r SYSTEM \"a>b.dtd\" [\n<!ATTLIST r x CDATA '>'>\n]"<r/>)", nullptr, false},
    // Line ends are normalised in the input; references to CR and LF are kept as they are.
    {"<r>a&#13;b</r>"sv, LR"(<r>"a\rb"</>)", nullptr, false},
    {"<r>a&#13;&#10;b&#xD;</r>"sv, LR"(<r>"a\r\nb\r"</>)", nullptr, false},
    {"<r>a\r\nb\rc\r\r\nd&#13;\r\n</r>"sv, LR"(<r>"a\nb\nc\n\nd\r\n"</>)", nullptr, false},
    {"<r a=\"x&#13;y&#10;z\"/>"sv, LR"(<r a="x\ry\nz"/>)", nullptr, false},
    {"<r a=\"1\r\n2\tx\"/>"sv, LR"(<r a="1\r\n2\tx"/>)", nullptr, false},  // attribute values as written
    {"<r><![CDATA[a\r\nb\rc\r\r\n]]></r>"sv, LR"(<r>C"a\nb\nc\n\n"</>)", nullptr, false},
    {"<r><?p a\r\nb\r?></r>"sv, LR"(<r>?p"a\nb\n"</>)", nullptr, false},
    {"<r><!--a\r\nb\rc--></r>"sv, LR"(<r>!"a\nb\nc"</>)", nullptr, false},
    // Declared encodings outside the DOM's own table, decoded by the code-page layer, and
    // saved in the encoding they declare.
    {"<?xml version=\"1.0\" encoding=\"iso-8859-15\"?><r>\xA4\xBD</r>"sv,
     LR"(?xml"version=\"1.0\" encoding=\"iso-8859-15\""<r>"\u20AC\u0153"</>)", nullptr, false},
    {"<?xml version=\"1.0\" encoding = 'KOI8-R'?><r>\xF0</r>"sv,
     LR"(?xml"version=\"1.0\" encoding = 'KOI8-R'"<r>"\u041F"</>)", nullptr, false},
    // A byte-order mark fixes the form; the declaration does not matter then.
    {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"x-user-defined\"?><r>\xC3\xA9</r>"sv,
     LR"(?xml"version=\"1.0\" encoding=\"x-user-defined\""<r>"\u00E9"</>)", nullptr, false},
    // White space at the start of a text, from references.
    {"<r>&#32;x</r>"sv, LR"(<r>" x"</>)", nullptr, false},
    {"<r>&#9;</r>"sv, LR"(<r>"\t"</>)", nullptr, false},
    {"<r>&#x20;&#9;&#10;&#13; y </r>"sv, LR"(<r>" \t\n\r y "</>)", nullptr, false},
    {"<r><a/>&#32;<b/>&#9;x</r>"sv, LR"(<r><a/>" "<b/>"\tx"</>)", nullptr, true},
    // Characters no XML file may hold are read leniently and written as U+FFFD.
    {"<r>a\x01" "b\x1F" "c</r>"sv, LR"(<r>"a\u0001b\u001Fc"</>)", LR"(<r>"a\uFFFDb\uFFFDc"</>)", false},
    {"<r a=\"\x0B\">\xEF\xBF\xBE\xEF\xBF\xBF</r>"sv, LR"(<r a="\u000B">"\uFFFE\uFFFF"</>)",
     LR"(<r a="\uFFFD">"\uFFFD\uFFFD"</>)", false},
    {"<r><!--\x02--><![CDATA[\x7F\x08]]></r>"sv, LR"(<r>!"\u0002"C"\u007F\u0008"</>)",
     LR"(<r>!"\uFFFD"C"\u007F\uFFFD"</>)", false},
    {"<r>\0</r>"sv, LR"(<r>"\u0000"</>)", LR"(<r>"\uFFFD"</>)", false},
    {"<!DOCTYPE r [\x01]><r/>"sv, LR"(D"r [\u0001]"<r/>)", LR"(D"r [\uFFFD]"<r/>)", false},
    // Well-formed input: characters above U+FFFF in instruction data, names from ":".
    {"<r><?p \xF0\x9F\x98\x80?></r>"sv, LR"(<r>?p"\uD83D\uDE00"</>)", nullptr, false},
    {"<?p:q x\xF0\x90\x80\x80y?><r/>"sv, LR"(?p:q"x\uD800\uDC00y"<r/>)", nullptr, false},
    {"<:a/>"sv, LR"(<:a/>)", nullptr, false},
    {"<r :b=\"1\" c:d=\"\xF0\x9F\x98\x80\"><:x:/></r>"sv, LR"(<r :b="1" c:d="\uD83D\uDE00"><:x:/></>)", nullptr,
     false},
};

}  // namespace

TEST(XmlFidelity, LoadAndSaveKeepTheTree) {
  for (const TFidelityCase& c : kFidelityCases) {
    std::string input(c.input);
    SCOPED_TRACE(input);
    TLoaded first(c.input);
    ASSERT_TRUE(first.ok) << first.d->GetParseError()->GetReason();
    EXPECT_EQ(Tree(first.d), c.tree);
    const std::wstring again = c.reloaded ? c.reloaded : c.tree;

    std::vector<TXMLFormatting> formats = {xfNone};
    if (!c.mixed) formats.push_back(xfIndented);
    for (TXMLFormatting f : formats) {
      std::string bytes = Saved(first.d, f);
      TLoaded second{std::string_view(bytes)};
      EXPECT_TRUE(second.ok) << bytes;
      EXPECT_EQ(Tree(second.d), again) << "saved as " << bytes;
    }

    UnicodeString xml = first.d->GetXML();
    EXPECT_TRUE(AllXMLChars(xml));
    TLoaded third(xml);
    EXPECT_TRUE(third.ok);
    EXPECT_EQ(Tree(third.d), again) << "through GetXML";
  }
}

// The form the fixes take in a file.
TEST(XmlFidelity, WrittenForms) {
  struct TCase {
    std::string_view input;
    std::string_view written;  // saved without formatting, after the UTF-8 mark
  } cases[] = {
      {"<r>&#32;x</r>"sv, "<r>&#32;x</r>"sv},
      {"<r>&#9;&#9;</r>"sv, "<r>&#9;\t</r>"sv},
      {"<r>a&#13;&#10;b\r\nc</r>"sv, "<r>a&#13;&#10;b&#10;c</r>"sv},
      {"<r a=\"1\r\n2&#10;\"/>"sv, "<r a=\"1&#13;&#10;2&#10;\"/>"sv},
      {"<r a=\"\x01\">\x01</r>"sv, "<r a=\"\xEF\xBF\xBD\">\xEF\xBF\xBD</r>"sv},
      {"<?p x?\?><r/>"sv, "<?p x?\?><r/>"sv},
      {"<r><?p \xF0\x9F\x98\x80?></r>"sv, "<r><?p \xF0\x9F\x98\x80?></r>"sv},
  };
  for (const TCase& c : cases) {
    TLoaded l(c.input);
    ASSERT_TRUE(l.ok) << std::string(c.input);
    EXPECT_EQ(Saved(l.d, xfNone), "\xEF\xBB\xBF" + std::string(c.written)) << std::string(c.input);
  }
  // A lone surrogate (possible only in UTF-16 text) is no character either.
  TLoaded l(UnicodeString(L"<r a=\"\xDC00\">a\xD800" L"b</r>"));
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.d->GetXML(), L"<r a=\"\uFFFD\">a\uFFFDb</r>");
}

// A declared encoding that can not be decoded fails the load and names itself, instead of
// the rest being read in another encoding.
TEST(XmlFidelity, UnknownDeclaredEncodingFailsTheLoad) {
  for (const char* name : {"x-no-such-charset", "iso-8859-16", ""}) {
    std::string input = "<?xml version=\"1.0\" encoding=\"" + std::string(name) + "\"?>\r\n<r>\xA4</r>";
    TLoaded l{std::string_view(input)};
    EXPECT_FALSE(l.ok) << name;
    XMLRef<IXMLParseError> e = l.d->GetParseError();
    EXPECT_EQ(e->GetErrorCode(), 68) << name;
    EXPECT_EQ(e->GetReason(), XMLErrorInfos[68].Text) << name;
    EXPECT_EQ(e->GetLine(), 1) << name;
    std::wstring quoted = L"\"" + std::wstring(name, name + std::strlen(name)) + L"\"";
    EXPECT_NE(e->GetSrcText().find(quoted), UnicodeString::npos) << name;
    // Nothing after the declaration was read.
    EXPECT_EQ(l.d->GetChildNodes()->GetCount(), 1) << name;
  }
  // The same holds for the message of the exception itself.
  TXMLDocument* d = TXMLDocument::Create();
  const char* text = "<?xml encoding='x-none'?><r/>";
  TTextMemoryIO mem(text, std::strlen(text));
  TXMLTextStream ts(mem, 0, 65001);
  ts.AddRef();
  try {
    d->ReadContent(d, ts, 0);
    ADD_FAILURE() << "the unknown encoding was accepted";
  } catch (const EXMLException& e) {
    EXPECT_EQ(e.ErrorIndex, 68);
    EXPECT_NE(e.Message().find(L"x-none"), UnicodeString::npos);
  }
  d->Free();
}

// A declaration that names a form of other width than the text is read in does not describe
// the bytes: switching would garble the rest, so the load fails.
TEST(XmlFidelity, DeclaredWidthSwitchFailsTheLoad) {
  for (const char* name : {"UTF-16", "utf-16le", "UTF-32"}) {
    std::string input = "<?xml version=\"1.0\" encoding=\"" + std::string(name) + "\"?><r>x</r>";
    TLoaded l{std::string_view(input)};
    EXPECT_FALSE(l.ok) << name;
    EXPECT_EQ(l.d->GetParseError()->GetErrorCode(), 69) << name;
    EXPECT_EQ(l.d->GetChildNodes()->GetCount(), 1) << name;
  }
  // UTF-16 text without a mark that declares UTF-16 is read as it is.
  std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u00e9</r>";
  TXMLDocument* d = TXMLDocument::Create();
  TTextMemoryIO mem(text.data(), text.size() * 2);
  EXPECT_TRUE(d->LoadFromStream(mem, 1200));
  EXPECT_EQ(d->GetDocumentElement()->GetText(), L"\u00e9");
  d->Free();
}

// Cut input still loads with what was read, also where the reading is new: a "?" waiting
// for ">", a CR waiting for LF, an open comment in the internal subset, half a pair.
TEST(XmlFidelity, CutInputStillLoads) {
  struct TCase {
    UnicodeString input;
    const wchar_t* tree;
  } cases[] = {
      {L"<r><?p x?", LR"(<r>?p"x"</>)"},
      {L"<r><?p x\r", LR"(<r>?p"x\n"</>)"},
      {L"<r><?p x\xD83D", LR"(<r>?p"x"</>)"},
      {L"<r>a\r", LR"(<r>""</>)"},
      {L"<r><![CDATA[a\r", LR"(<r>C""</>)"},
      {L"<!DOCTYPE r [<!-- ]> x", LR"(D"")"},
      {L"<!DOCTYPE r [<?p ]>", LR"(D"")"},
  };
  for (const TCase& c : cases) {
    TLoaded l(c.input);
    EXPECT_TRUE(l.ok) << c.input;
    EXPECT_EQ(Tree(l.d), c.tree) << c.input;
  }
}

// Refusals that stay: a broken surrogate pair in instruction data is no character.
TEST(XmlFidelity, InstructionDataStillRefusesNonCharacters) {
  for (const wchar_t* xml : {L"<r><?p a\xD800" L"b?></r>", L"<r><?p a\xDC00?></r>", L"<r><?p \xFFFE?></r>"}) {
    TLoaded l{UnicodeString(xml)};
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.d->GetParseError()->GetErrorCode(), 10);
  }
}
