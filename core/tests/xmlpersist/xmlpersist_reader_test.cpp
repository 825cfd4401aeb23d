// The XML form reader: files, properties of every kind, sub-objects, collections, defined
// values, components, names, fixups, loading order, and the errors.
#include <gtest/gtest.h>

#include "../test_support.h"
#include "QzXMLPersistent.h"
#include "xmlpersist_fixtures.h"

namespace {

// Narrows wide text so that it can be streamed into a failure message.
std::string Utf8(const std::wstring& s) { return StringToUtf8(s); }

// A root that a test creates or reads has to reach Keep once, and only once: TearDown frees what
// is in FRoots and then expects the live object count to be back where SetUp found it. Components
// inside a root are not kept themselves, they go with the root.
class XmlReader : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterXmlPersistTestClasses();
    // Counted after the registration, so that objects it may create belong to the baseline and do
    // not look like leaks.
    FLive = TObject::LiveInstances();
  }
  void TearDown() override {
    // Newest root first, and before the two checks below, because a root still alive would count
    // as leaked.
    for (auto it = FRoots.rbegin(); it != FRoots.rend(); ++it) ForgetRoot(*it);
    FRoots.clear();
    // A reference still waiting for its root would stay in the global list and upset the counts of
    // the next test.
    EXPECT_EQ(GlobalFixupCount(), 0);
    EXPECT_EQ(TObject::LiveInstances(), FLive) << "objects leaked";
  }

  // Writes xml under the test's own folder and returns the full path. Using a name again replaces
  // the earlier text, which Read does on each call with its default name.
  std::wstring File(const std::wstring& name, const std::string& xml) {
    std::wstring f = FDir / name;
    WriteTextFile(f, xml);
    return f;
  }
  // Reads xml (a whole file text) into a new root.
  TComponent* Read(const std::string& xml, const std::wstring& name = L"t.xfm") {
    // A null component asks the reader to create the root from the class named in the file; a
    // non-null one would be read into instead.
    TComponent* c = nullptr;
    // Only a rejected file ends here. A damaged one raises, and the exception goes through to the
    // test.
    if (!ReadXmlFormFile(File(name, xml), c)) return nullptr;
    Keep(c);
    return c;
  }
  // A form with one widget W1 carrying attrs.
  TXWidget* Widget(const std::string& attrs) {
    // attrs is pasted in unescaped before the closing "/>", so a caller may also end the tag and
    // add children. With "><Rows/></TXWidget><TXWidget Name=\"W2\"" the text closes W1 itself, and
    // the "/>" added here closes W2.
    TComponent* f = Read("<xform><TXForm Name=\"F\"><TXWidget Name=\"W1\" " + attrs + "/></TXForm></xform>");
    // Null when the file was rejected or no TXWidget named W1 exists. The form owns the widget, so
    // callers must not free it.
    return f ? dynamic_cast<TXWidget*>(f->FindComponent(L"W1")) : nullptr;
  }
  void Keep(TComponent* c) { FRoots.push_back(c); }
  // The message of the error reading xml raises.
  UnicodeString ErrorOf(const std::string& xml) {
    // Stays null if the reader raises, so there is nothing to free on that path.
    TComponent* c = nullptr;
    try {
      ReadXmlFormFile(File(L"e.xfm", xml), c);
    } catch (const Exception& e) {
      return e.Message();
    }
    // Reading succeeded although an error was expected: the new root still has to be freed, and
    // the text returned below makes the caller's comparison fail readably.
    if (c) Keep(c);
    return L"<no error>";
  }

  TempDir FDir;
  std::vector<TComponent*> FRoots;
  // Live objects at the end of SetUp, the number TearDown compares with.
  int FLive = 0;
};

}  // namespace

TEST_F(XmlReader, MissingOrRejectedFilesLeaveTheComponentAlone) {
  TXForm* form = Create<TXForm>(nullptr);
  Keep(form);
  form->Caption = L"kept";
  // A non-null c makes the reader fill this form rather than create one. The rejected files must
  // change neither the pointer nor the caption.
  TComponent* c = form;
  // Four inputs give false and no exception: no such file, a different document element, an xform
  // holding just a comment, and a file of zero bytes.
  EXPECT_FALSE(ReadXmlFormFile(FDir / L"none.xfm", c));
  EXPECT_FALSE(ReadXmlFormFile(File(L"lang.xfm", "<LanguageResource><TXForm Caption=\"x\"/></LanguageResource>"), c));
  EXPECT_FALSE(ReadXmlFormFile(File(L"empty.xfm", "<xform><!-- nothing --></xform>"), c));
  EXPECT_FALSE(ReadXmlFormFile(File(L"zero.xfm", ""), c));
  EXPECT_EQ(c, form);
  EXPECT_EQ(form->Caption, L"kept");
  // The document element matches in any letter case, and only the first component element is read,
  // so the caption becomes "read" and not "ignored".
  EXPECT_TRUE(ReadXmlFormFile(File(L"upper.xfm", "<XFORM><TXForm Caption=\"read\"/><TXForm Caption=\"ignored\"/></XFORM>"), c));
  EXPECT_EQ(form->Caption, L"read");
}

// Each row sets attributes on a fresh widget and checks it after the whole form is loaded, so
// references are already resolved. Some rows show conversions: "$FFFFFFFF" wraps to -1 in a 32-bit
// int, "12.3456c" is held as 123456 ten-thousandths, and a Letter takes the first character of its
// text. Names unknown to a set are dropped, and an unknown attribute does not stop the ones after
// it.
TEST_F(XmlReader, AttributesOfEveryKind) {
  struct Case {
    const char* attr;
    std::function<bool(TXWidget*)> check;
  } cases[] = {
      {"Caption=\"Open\"", [](TXWidget* w) { return w->Caption == L"Open"; }},
      {"Int=\"-70000\"", [](TXWidget* w) { return w->Int == -70000; }},
      {"Int=\"$10\"", [](TXWidget* w) { return w->Int == 16; }},
      {"Int=\"$FFFFFFFF\"", [](TXWidget* w) { return w->Int == -1; }},
      {"Card=\"4000000000\"", [](TXWidget* w) { return w->Card == 4000000000u; }},
      {"Shade=\"shRed\"", [](TXWidget* w) { return w->Shade == 1; }},
      {"Shade=\"42\"", [](TXWidget* w) { return w->Shade == 42; }},
      {"Big=\"-9000000000\"", [](TXWidget* w) { return w->Big == -9000000000LL; }},
      {"Letter=\"\xE2\x82\xAC!\"", [](TXWidget* w) { return w->Letter == L'\u20AC'; }},
      {"Letter=\"\"", [](TXWidget* w) { return w->Letter == 0; }},
      {"AnsiLetter=\"q\"", [](TXWidget* w) { return w->AnsiLetter == 'q'; }},
      {"Mood=\"mdSleepy\"", [](TXWidget* w) { return w->Mood == mdSleepy; }},
      {"Flag=\"False\"", [](TXWidget* w) { return !w->Flag; }},
      {"Moods=\"[mdHappy, mdGrumpy]\"", [](TXWidget* w) { return w->Moods == TXMoods{mdHappy, mdGrumpy}; }},
      {"Moods=\" mdCalm ,\tmdNope\"", [](TXWidget* w) { return w->Moods == TXMoods{mdCalm}; }},
      {"Ext=\"1.25\"", [](TXWidget* w) { return w->Ext == 1.25L; }},
      {"Ext=\"1.500000000000000000\"", [](TXWidget* w) { return w->Ext == 1.5L; }},
      {"Single=\"2.5s\"", [](TXWidget* w) { return w->Single == 2.5f; }},
      {"Double=\"0.125\"", [](TXWidget* w) { return w->Double == 0.125; }},
      {"Money=\"12.3456c\"", [](TXWidget* w) { return w->Money.Scaled == 123456; }},
      {"When=\"45000.75d\"", [](TXWidget* w) { return w->When.Value == 45000.75; }},
      {"Text=\"a&#10;b &amp; c\"", [](TXWidget* w) { return w->Text == L"a\nb & c"; }},
      {"Ansi=\"xyz\"", [](TXWidget* w) { return w->Ansi == "xyz"; }},
      {"Font.Face=\"Arial\" Font.Size=\"10\"", [](TXWidget* w) { return w->Font->Face == L"Arial" && w->Font->Size == 10; }},
      {"Font.Style=\"[mdSleepy]\"", [](TXWidget* w) { return w->Font->Style == TXMoods{mdSleepy}; }},
      {"OnPing=\"PingHandler\"", [](TXWidget* w) {
         // Calling the event shows that it is bound to the method of this very form, whose counter
         // goes from 0 to 1.
         w->OnPing(w);
         return static_cast<TXForm*>(w->Owner())->Pings == 1;
       }},
      {"OnPing=\"nil\"", [](TXWidget* w) { return !w->OnPing; }},
      {"Peer=\"W1\"", [](TXWidget* w) { return w->Peer == w; }},
      {"Peer=\"Ghost\"", [](TXWidget* w) { return w->Peer == nullptr; }},
      {"Unknown=\"1\" Tag=\"9\"", [](TXWidget* w) { return w->Tag() == 9; }},
  };
  for (const Case& c : cases) {
    // The forms of earlier rows live on until TearDown, so later roots called F get a numbered
    // name. W1 is looked up through its own form and is not affected.
    TXWidget* w = Widget(c.attr);
    ASSERT_NE(w, nullptr) << c.attr;
    EXPECT_TRUE(c.check(w)) << c.attr;
  }
}

TEST_F(XmlReader, FloatsFollowTheLocaleAndAlsoTakeTheExportForm) {
  // FormatSettings is global, so the whole record is saved and put back.
  TFormatSettings saved = FormatSettings;
  FormatSettings.DecimalSeparator = L',';
  TXWidget* a = Widget("Ext=\"1,75\"");
  // With a comma as separator, "2.5" with a point is still accepted, and so is "0.5s" with its
  // type suffix.
  TXWidget* b = Widget("Ext=\"2.5\" Single=\"0.5s\"");
  // Restored before the assertion, which leaves the test at once when it fails and would pass the
  // comma on to later tests.
  FormatSettings = saved;
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Ext, 1.75L);
  EXPECT_EQ(b->Ext, 2.5L);
  EXPECT_EQ(b->Single, 0.5f);
}

// A failed conversion, a value out of range (70000 in a short, -1 in a byte) and a bad path each
// have their own text, prefixed with component and full property path. CountHandler takes an int&
// and not a sender, and is refused with the same message as a handler that does not exist.
TEST_F(XmlReader, PropertyErrorsNameTheComponentAndProperty) {
  struct Case {
    const char* attr;
    const wchar_t* message;
  } cases[] = {
      {"Int=\"abc\"", L"Error reading W1.Int: 'abc' is not a valid integer value"},
      {"Small=\"70000\"", L"Error reading W1.Small: Invalid property value"},
      {"Byte=\"-1\"", L"Error reading W1.Byte: Invalid property value"},
      {"Mood=\"mdNope\"", L"Error reading W1.Mood: Invalid property value"},
      {"Flag=\"maybe\"", L"Error reading W1.Flag: Invalid property value"},
      {"Ext=\"1,5,6\"", L"Error reading W1.Ext: '1,5,6' is not a valid floating point value"},
      {"OnPing=\"NoSuchHandler\"", L"Error reading W1.OnPing: Invalid property value"},
      {"OnPing=\"CountHandler\"", L"Error reading W1.OnPing: Invalid property value"},
      {"ReadOnlyText=\"x\"", L"Error reading W1.ReadOnlyText: Property is read-only"},
      {"Nope.Size=\"1\"", L"Error reading W1.Nope.Size: Property Nope does not exist"},
      {"Int.Size=\"1\"", L"Error reading W1.Int.Size: Invalid property path"},
      {"Font.Size=\"big\"", L"Error reading W1.Font.Size: 'big' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    // Taken anew for each row, so that a leak is reported with the attribute that caused it.
    int live = TObject::LiveInstances();
    // W0 comes before the faulty W1, so at least one finished component has to be freed along with
    // the half-read root.
    EXPECT_EQ(ErrorOf("<xform><TXForm Name=\"F\"><TXWidget Name=\"W0\"/><TXWidget Name=\"W1\" " + std::string(c.attr) +
                      "/></TXForm></xform>"),
              c.message)
        << c.attr;
    // The root made for the file and everything in it are gone.
    EXPECT_EQ(TObject::LiveInstances(), live) << c.attr;
  }
  // Errors about a class or an element carry no "Error reading" prefix, unlike those of attribute
  // values.
  EXPECT_EQ(ErrorOf("<xform><TXForm Name=\"F\"><TNope Name=\"X\"/></TXForm></xform>"), L"Class TNope not found");
  EXPECT_EQ(ErrorOf("<xform><TNope Name=\"X\"/></xform>"), L"Class TNope not found");
  // The ClassName attribute marks Fnt as a sub-object, so a property of that name must exist.
  EXPECT_EQ(ErrorOf("<xform><TXForm Name=\"F\"><Fnt ClassName=\"TXFont\"/></TXForm></xform>"),
            L"Property Fnt does not exist");
  // Component names differ only in case here, which counts as a duplicate. Just a part of the
  // message is compared.
  EXPECT_EQ(ErrorOf("<xform><TXForm Name=\"F\"><TXWidget Name=\"A\"/><TXWidget Name=\"a\"/></TXForm></xform>").find(
                L"already exists") != UnicodeString::npos,
            true);
}

TEST_F(XmlReader, ErrorEventMayDeclarePropertyErrorsHandled) {
  // Declared before the reader and therefore destroyed after it, so the bound handler outlives its
  // user. Both are gone before TearDown counts objects.
  struct Sink : TObject {
    int Count = 0;
    void OnError(TReader*, const UnicodeString&, bool& handled) {
      ++Count;
      // Tells the reader to give up this one property and carry on. Left false, the error would be
      // raised.
      handled = true;
    }
  } sink;
  TXMLReader reader;
  ASSERT_TRUE(reader.LoadFromFile(File(
      L"h.xfm", "<xform><TXForm Name=\"F\"><TXWidget Name=\"W1\" Int=\"abc\" Mood=\"x\" Text=\"still read\"/></TXForm></xform>")));
  // Has to be set before ReadRootComponent, which reads the properties and reports their errors.
  reader.OnError = Bind(&sink, &Sink::OnError);
  TComponent* root = reader.ReadRootComponent(nullptr);
  ASSERT_NE(root, nullptr);
  Keep(root);
  // Int and Mood fail, one call each; Text comes after them and is read as usual.
  EXPECT_EQ(sink.Count, 2);
  EXPECT_EQ(static_cast<TXWidget*>(root->FindComponent(L"W1"))->Text, L"still read");
}

TEST_F(XmlReader, SubObjectsNeedTheClassNameMarker) {
  TComponent* f = Read(
      "<xform><TXForm Name=\"F\">"
      "<TXWidget Name=\"A\"><Font ClassName=\"TXFont\" Size=\"10\"><Style ValueType=\"Set\">[mdHappy]</Style></Font></TXWidget>"
      "<TXWidget Name=\"B\"><Font Size=\"10\"/></TXWidget>"
      "</TXForm></xform>");
  ASSERT_NE(f, nullptr);
  auto* a = static_cast<TXWidget*>(f->FindComponent(L"A"));
  auto* b = static_cast<TXWidget*>(f->FindComponent(L"B"));
  EXPECT_EQ(a->Font->Size, 10);
  EXPECT_EQ(a->Font->Style, TXMoods{mdHappy});
  // Without the marker the Font element is passed over, and the size keeps the 8 that TXFont
  // starts with.
  EXPECT_EQ(b->Font->Size, 8);
}

TEST_F(XmlReader, CollectionsAreReplacedByTheirItems) {
  TXForm* form = Create<TXForm>(nullptr);
  Keep(form);
  TXWidget* w = Create<TXWidget>(form);
  w->SetName(L"W1");
  // Five rows beforehand tell replacing from appending: the file's three items must leave 3 rows,
  // not 8.
  for (int i = 0; i < 5; ++i) w->Rows->Add();
  TComponent* c = form;
  // Into an existing widget: the inherited marker finds it.
  ASSERT_TRUE(ReadXmlFormFile(File(L"c.xfm",
                                   "<xform><TXForm Name=\"F\"><TXWidget Name=\"W1\" FilerFlags=\"inherited\">"
                                   "<Rows ClassName=\"TCollection\"><item Width=\"1\"/><item Width=\"2\" Title=\"two\"/>"
                                   "<x Mood=\"mdHappy\"/></Rows></TXWidget></TXForm></xform>"),
                              c));
  ASSERT_EQ(w->Rows->Count(), 3);
  EXPECT_EQ(static_cast<TXRow*>(w->Rows->Items(0))->Width, 1);
  EXPECT_EQ(static_cast<TXRow*>(w->Rows->Items(1))->Title, L"two");
  // The third element is called "x" and still makes a row, so the element name inside a collection
  // does not matter.
  EXPECT_EQ(static_cast<TXRow*>(w->Rows->Items(2))->Mood, mdHappy);
  // Still one component: the inherited marker made the reader use the existing W1 rather than add
  // a second one.
  EXPECT_EQ(form->ComponentCount(), 1);
  // The form export's shape: no marker, an item index as attribute.
  TXWidget* e = Widget("><Rows><item Index=\"0\" Width=\"7\"/></Rows></TXWidget><TXWidget Name=\"W2\"");
  ASSERT_NE(e, nullptr);
  // Rows is a collection property, so its element works without ClassName, unlike Font in the
  // sub-object test.
  ASSERT_EQ(e->Rows->Count(), 1);
  EXPECT_EQ(static_cast<TXRow*>(e->Rows->Items(0))->Width, 7);
  // An empty collection element empties it.
  TXWidget* z = Widget("><Rows>\n  </Rows></TXWidget><TXWidget Name=\"W2\"");
  ASSERT_NE(z, nullptr);
  // The line break and blanks between the tags are not taken for an item.
  EXPECT_EQ(z->Rows->Count(), 0);
}

TEST_F(XmlReader, ValueElementsAndDefinedValues) {
  TXWidget* w = Widget(
      "Left=\"12\" Top=\"34\"><Text ValueType=\"String\">hello <![CDATA[<world>]]></Text>"
      "<Int ValueType=\"Integer\">5</Int><Caption>not a value</Caption>"
      "<Items ClassName=\"TXLines\"><Strings ValueType=\"List\">a\nb</Strings></Items>"
      "<Blob>0A0b\n 0C</Blob></TXWidget><TXWidget Name=\"W2\"");
  ASSERT_NE(w, nullptr);
  // Plain text and the CDATA section are joined, and the blank between them is kept.
  EXPECT_EQ(w->Text, L"hello <world>");
  EXPECT_EQ(w->Int, 5);
  // A value element needs a ValueType; without one Caption is left empty.
  EXPECT_EQ(w->Caption, L"");
  EXPECT_EQ(w->Items->Items, (std::vector<UnicodeString>{L"a", L"b"}));
  // Hex digits may be in either case, and the line break and blank inside "0A0b\n 0C" are skipped,
  // giving three bytes.
  EXPECT_EQ(w->Blob, std::string("\x0A\x0B\x0C"));
  // Top goes into the high 16 bits and Left into the low 16, here 34 * 65536 + 12 = 2228236.
  EXPECT_EQ(w->DesignInfo(), (34 << 16) | 12);

  // As the form export writes them: a dotted list element and a binary attribute.
  TXWidget* x = Widget("Blob=\"&#10;FF00\"><Items.Strings>x&#10;&#10;y&#10;</Items.Strings></TXWidget><TXWidget Name=\"W2\"");
  ASSERT_NE(x, nullptr);
  // A line break ends a line rather than separating two: "x", an empty line and "y" give three
  // items, with no fourth after the last break.
  EXPECT_EQ(x->Items->Items, (std::vector<UnicodeString>{L"x", L"", L"y"}));
  // The length is given because the second byte is zero and would otherwise end the literal.
  EXPECT_EQ(x->Blob, std::string("\xFF\x00", 2));

  // Items given as child elements, with a data type.
  TXWidget* y = Widget(
      "><Items ClassName=\"TXLines\"><Strings ValueType=\"List\" DataType=\"String\"><i>p</i><i>q r</i></Strings>"
      "</Items></TXWidget><TXWidget Name=\"W2\"");
  ASSERT_NE(y, nullptr);
  // With child elements each one is an item, so "q r" stays whole.
  EXPECT_EQ(y->Items->Items, (std::vector<UnicodeString>{L"p", L"q r"}));

  // A string list takes the element's whole text, whatever its value type says.
  TXWidget* s = Widget(
      "><Lines ClassName=\"TStringList\"><Strings ValueType=\"String\">l1\r\nl2\nl3</Strings></Lines>"
      "</TXWidget><TXWidget Name=\"W2\"");
  ASSERT_NE(s, nullptr);
  // The input mixes CR LF, a lone LF and a last line with no ending; the list returns each line
  // ended by CR LF.
  EXPECT_EQ(s->Lines->Text(), L"l1\r\nl2\r\nl3\r\n");
  TXWidget* s2 = Widget("><Lines.Strings>m1&#10;m2&#10;</Lines.Strings></TXWidget><TXWidget Name=\"W2\"");
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2->Lines->Count(), 2);

  // "0G" has a character that is no hex digit, and "ABC" below has an odd number of digits. The
  // attribute form names component and property, the element form gives the bare message.
  EXPECT_EQ(ErrorOf("<xform><TXForm Name=\"F\"><TXWidget Name=\"W1\" Blob=\"0G\"/></TXForm></xform>"),
            L"Error reading W1.Blob: Invalid binary value");
  EXPECT_EQ(ErrorOf("<xform><TXForm Name=\"F\"><TXWidget Name=\"W1\"><Blob>ABC</Blob></TXWidget></TXForm></xform>"),
            L"Invalid binary value");
}

TEST_F(XmlReader, HexTextAndValueTypeNames) {
  struct Hex {
    const wchar_t* text;
    bool ok;
    // Compared on failure too. "012" is refused for its odd digit, yet the byte 01 converted
    // before it stays in the output.
    std::string bytes;
  } hexes[] = {
      {L"", false, ""},
      {L"0a0B", true, "\x0a\x0b"},
      {L" 01\r\n\t02 ", true, "\x01\x02"},
      {L"01\uFFFF02", true, "\x01\x02"},
      {L"0G", false, ""},
      {L"012", false, "\x01"},
      {L"   ", true, ""},
  };
  // Empty text is refused while blanks alone succeed with no bytes, so the two must not be treated
  // alike.
  for (const Hex& h : hexes) {
    std::string out;
    EXPECT_EQ(HexTextToBinary(h.text, out), h.ok) << h.text;
    EXPECT_EQ(out, h.bytes) << h.text;
  }
  std::wstring big;
  // 1200 digits have to give exactly 600 bytes, so long text is neither cut short nor padded.
  for (int i = 0; i < 600; ++i) big += L"AB";
  std::string out;
  EXPECT_TRUE(HexTextToBinary(big, out));
  EXPECT_EQ(out.size(), 600u);

  struct Name {
    const wchar_t* text;
    bool ok;
    TValueType type;
  } names[] = {
      {L"integer", true, vaInt32}, {L"String", true, vaWString}, {L"Ident", true, vaIdent},
      {L"BOOLEAN", true, vaIdent}, {L"Float", true, vaExtended}, {L"Single", true, vaSingle},
      {L"Double", true, vaDouble}, {L"Currency", true, vaCurrency}, {L"Int64", true, vaInt64},
      {L"Date", true, vaDate},     {L"Set", true, vaSet},          {L"Binary", true, vaBinary},
      {L"List", true, vaList},     {L"Collection", true, vaCollection}, {L"nil", true, vaNil},
      {L"Null", false, vaNull},    {L"Whatever", false, vaNull},
  };
  // Names match in any letter case, and some share a type: both "Ident" and "BOOLEAN" give
  // vaIdent.
  for (const Name& n : names) {
    // The result is checked only for known names. "Null" is refused although a vaNull value
    // exists.
    TValueType t = vaNull;
    EXPECT_EQ(ValueTypeFromName(n.text, t), n.ok) << n.text;
    if (n.ok) {
      EXPECT_EQ(t, n.type) << n.text;
    }
  }
}

TEST_F(XmlReader, RootNamesAreMadeUnique) {
  TComponent* a = Read("<xform><TXForm Name=\"Dup\"/></xform>");
  TComponent* b = Read("<xform><TXForm Name=\"Dup\"/></xform>");
  TComponent* c = Read("<xform><TXForm Name=\"Dup\"/></xform>");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->Name(), L"Dup");
  // The first root is still alive and holds "Dup", so the next ones get the lowest free number:
  // _1, then _2.
  EXPECT_EQ(b->Name(), L"Dup_1");
  EXPECT_EQ(c->Name(), L"Dup_2");
  // A root keeps a name that is its own.
  TComponent* same = a;
  // Reads into the first root itself, so its own name is no clash. It is already in FRoots and
  // must not be kept again, or it would be freed twice.
  ASSERT_TRUE(ReadXmlFormFile(File(L"s.xfm", "<xform><TXForm Name=\"Dup\" Caption=\"again\"/></xform>"), same));
  EXPECT_EQ(a->Name(), L"Dup");
}

TEST_F(XmlReader, NestingReferencesAndLoadedOrder) {
  // Read first and kept alive, so that "XOther.Far1" in the next file can be resolved while that
  // file loads.
  TComponent* other = Read("<xform><TXOtherForm Name=\"XOther\"><TXWidget Name=\"Far1\"/></TXOtherForm></xform>");
  ASSERT_NE(other, nullptr);
  TComponent* f = Read(
      "<xform><TXTestForm Name=\"F\" Caption=\"root\">"
      "<TXWidget Name=\"Widget1\" Peer=\"P2\" Other=\"XOther.Far1\" Text=\"one\"/>"
      "<TXWidget Name=\"P1\"><TXWidget Name=\"P2\" Peer=\"Widget1\"><TXWidget Name=\"P3\" Other=\"Later.Thing\"/>"
      "</TXWidget></TXWidget></TXTestForm></xform>");
  ASSERT_NE(f, nullptr);
  auto* w1 = static_cast<TXWidget*>(f->FindComponent(L"Widget1"));
  auto* p1 = static_cast<TXWidget*>(f->FindComponent(L"P1"));
  auto* p2 = static_cast<TXWidget*>(f->FindComponent(L"P2"));
  auto* p3 = static_cast<TXWidget*>(f->FindComponent(L"P3"));
  ASSERT_TRUE(w1 && p1 && p2 && p3);
  EXPECT_EQ(static_cast<TXTestForm*>(f)->Widget1, w1);  // the published field
  EXPECT_EQ(p2->ParentNode(), p1);
  EXPECT_EQ(p3->ParentNode(), p2);
  EXPECT_EQ(w1->ParentNode(), f);  // top-level components sit on the form
  // P2 comes later in the file than Widget1, so the reference can be set only after P2 has been
  // created.
  EXPECT_EQ(w1->Peer, p2);
  EXPECT_EQ(p2->Peer, w1);
  EXPECT_EQ(w1->Other, other->FindComponent(L"Far1"));
  // A reference to a root that is not there yet waits for it.
  EXPECT_EQ(p3->Other, nullptr);
  // Just "Later.Thing" is waiting; the reference to the other form has been settled.
  EXPECT_EQ(GlobalFixupCount(), 1);
  // Loading a root with the awaited name settles the waiting reference in the first form, with no
  // further call.
  TComponent* later = Read("<xform><TXOtherForm Name=\"Later\"><TXWidget Name=\"Thing\"/></TXOtherForm></xform>");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(p3->Other, later->FindComponent(L"Thing"));
  EXPECT_EQ(GlobalFixupCount(), 0);
  // The casts give the list a single element type. Loading the second form must not have told
  // these components again, so both counts are still 1.
  for (TComponent* c : {f, static_cast<TComponent*>(w1), static_cast<TComponent*>(p1), static_cast<TComponent*>(p2),
                        static_cast<TComponent*>(p3)}) {
    auto* n = static_cast<TXNode*>(c);
    EXPECT_EQ(n->LoadedCount, 1) << c->Name();
    EXPECT_EQ(n->ReadStateCount, 1) << c->Name();
    EXPECT_FALSE(c->ComponentState().Contains(csLoading)) << c->Name();
    EXPECT_FALSE(c->ComponentState().Contains(csReading)) << c->Name();
  }
}

TEST_F(XmlReader, ClassChainFiles) {
  std::wstring folder = FDir.path();
  TXDerivedChain* form = Create<TXDerivedChain>(nullptr);
  Keep(form);
  UnicodeString name;
  // No class of the chain has a file yet: the result is false and name stays empty.
  EXPECT_FALSE(LoadXmlForm(form, TXForm::StaticClass(), folder, name));
  EXPECT_TRUE(name.empty());
  File(L"TXDerivedChain.xfm", "<xform><TXDerivedChain Name=\"Chain\" Tag=\"2\"><TXWidget Name=\"Extra\"/></TXDerivedChain></xform>");
  // TXBaseChain has no file at this point, and a level without one is simply passed over.
  EXPECT_TRUE(LoadXmlForm(form, TXForm::StaticClass(), folder, name));
  EXPECT_EQ(name, folder + L"\\TXDerivedChain.xfm");
  EXPECT_EQ(form->Tag(), 2);
  EXPECT_EQ(form->Name(), L"Chain");
  EXPECT_EQ(form->LoadedCount, 1);
  ASSERT_NE(form->FindComponent(L"Extra"), nullptr);

  // Both levels: the base class's file first, into the same form.
  TXDerivedChain* both = Create<TXDerivedChain>(nullptr);
  Keep(both);
  File(L"TXBaseChain.xfm", "<xform><TXBaseChain Name=\"Chain2\" Caption=\"base\" Tag=\"1\"><TXWidget Name=\"Shared\" Int=\"1\"/></TXBaseChain></xform>");
  File(L"TXDerivedChain.xfm", "<xform><TXDerivedChain Name=\"Chain2\" Tag=\"2\"><TXWidget Name=\"Shared\" FilerFlags=\"inherited\" Int=\"2\"/></TXDerivedChain></xform>");
  // The folder ends in a backslash this time, and the path returned still has a single one. The
  // name is that of the last file read, the most derived class.
  EXPECT_TRUE(LoadXmlForm(both, TXForm::StaticClass(), folder + L"\\", name));
  EXPECT_EQ(name, folder + L"\\TXDerivedChain.xfm");
  EXPECT_EQ(both->Caption, L"base");
  // The base file sets 1 and the derived file then 2, so the order of reading decides. Caption
  // stands only in the base file and survives.
  EXPECT_EQ(both->Tag(), 2);
  // Shared occurs in both files; its inherited marker makes the second one update the same widget,
  // whose Int goes from 1 to 2.
  ASSERT_EQ(both->ComponentCount(), 1);
  EXPECT_EQ(static_cast<TXWidget*>(both->Components(0))->Int, 2);
  // Each component is told once, when the whole chain was read.
  EXPECT_EQ(both->LoadedCount, 1);
  EXPECT_EQ(static_cast<TXNode*>(both->Components(0))->LoadedCount, 1);

  // With the stop class at the form's own class nothing is read.
  TXDerivedChain* none = Create<TXDerivedChain>(nullptr);
  Keep(none);
  // The stop class itself is not read, although files for this class and its base are both in the
  // folder.
  EXPECT_FALSE(LoadXmlForm(none, TXDerivedChain::StaticClass(), folder, name));
}

TEST_F(XmlReader, DamagedFilesFailWithTheFileNameAndLeaveNothingBehind) {
  std::string good =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<xform>\r\n  <TXForm Name=\"Cut\" Caption=\"c\">\r\n"
      "    <TXWidget Name=\"W1\" Int=\"1\">\r\n      <Rows ClassName=\"TCollection\">\r\n        <item Width=\"1\"/>\r\n"
      "      </Rows>\r\n    </TXWidget>\r\n    <TXWidget Name=\"W2\"/>\r\n  </TXForm>\r\n</xform>\r\n";
  size_t rootOpen = good.find("<TXForm");
  // The 8 is the length of "</xform>". The loop stops short of this position, so its longest text
  // lacks just the final ">", and each cut leaves the document incomplete.
  size_t rootClosed = good.find("</xform>") + 8;
  for (size_t cut = rootOpen; cut < rootClosed; ++cut) {
    int live = TObject::LiveInstances();
    std::wstring f = File(L"cut.xfm", good.substr(0, cut));
    TComponent* c = nullptr;
    try {
      bool read = ReadXmlFormFile(f, c);
      ADD_FAILURE() << "cut at " << cut << " read as " << read;
      // Kept so that TearDown frees it even though this cut has already failed the test.
      if (c) Keep(c);
    } catch (const EReadError& e) {
      // The message must hold the full path. An exception of another type is not caught here and
      // fails the test.
      EXPECT_NE(e.Message().find(f), UnicodeString::npos) << Utf8(e.Message());
    }
    EXPECT_EQ(TObject::LiveInstances(), live) << cut;
  }
  // The same text uncut is read without error, so the failures above come from the cutting alone.
  TComponent* whole = Read(good);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->ComponentCount(), 2);

  // The closing tag does not match the open one, and the message has to give both the file and a
  // line.
  UnicodeString msg = ErrorOf("<xform><TXForm Name=\"F\"></TXWidget></xform>");
  EXPECT_NE(msg.find(L"e.xfm"), UnicodeString::npos) << Utf8(msg);
  EXPECT_NE(msg.find(L"line"), UnicodeString::npos) << Utf8(msg);
}
