/*
 * Tests how language files are found, selected, searched for text and applied to forms, using
 * small XML files in a temporary folder and a fake control tree. LoadLanguages fills the language
 * manager and SelectLanguage sets its current item, which the text lookups and TranslateForm then
 * read, so tests call them in that order. TranslateForm reaches the controls through TTestTree,
 * which forwards its questions and messages to TTestControl, where counters record what arrived.
 * The manager and the installed tree are shared by the whole process, so the fixture resets them
 * around each test.
 */
#include <gtest/gtest.h>

#include "Langs.h"
#include "strings.h"
#include "test_support.h"
#include "typinfo.h"

namespace {

// ---------------------------------------------------------------------------------------
// A small control tree of components with published properties.
class TTestFont : public TPersistent {
  RW_CLASS(TTestFont, TPersistent)
public:
  // These defaults differ from the Verdana, 9 and ANSI_CHARSET in the English test file, so an
  // applied font can be told from an untouched one.
  int Charset = 1;
  UnicodeString Name = L"Arial";
  int Size = 10;
};

class TTestItem : public TCollectionItem {
  RW_CLASS(TTestItem, TCollectionItem)
public:
  UnicodeString Caption;
};

// Stands in for a visual control. The registered properties are what translation can set by name;
// the unregistered members below steer the fake tree's answers and count messages. Children holds
// plain pointers that are not freed here, since MakeForm gives the controls the form as owner.
class TTestControl : public TComponent {
  RW_CLASS(TTestControl, TComponent)
public:
  void Init(TComponent* AOwner) override {
    inherited::Init(AOwner);
    FFont = new TTestFont;
    FItems = new TStringList;
    FSections = Create<TOwnedCollection>(this, TTestItem::StaticClass());
  }
  TStringList* Items() const { return FItems; }
  TOwnedCollection* Sections() const { return FSections; }
  UnicodeString Caption, Hint;
  // Starts at 7 so that the 0 produced by text that is no number is visible as a change.
  int Tag2 = 7;
  int Color = 0;
  bool Visible = true;
  int64_t Big = 0;
  TTestFont* Font() const { return FFont; }

  // Tree and message behaviour.
  std::vector<TTestControl*> Children;
  // The tree reports these flags as they stand, so a test must set them before it calls
  // TranslateForm.
  bool Windowed = true, Scrolling = false, Form = false, HandlesLangChanged = false;
  // The one object this control claims to translate itself; it is compared by address with the
  // message's WPARAM.
  TObject* TranslatesItself = nullptr;
  int LangChanged = 0, SkinChanged = 0, TranslateRequests = 0;
  // Counts a message before answering it. A result of 1 means handled: for WM_LANGCHANGED it
  // spares the control the re-skin message, and for WM_LANGTRANSLATE it keeps the translator off
  // the object in w.
  LRESULT Handle(UINT msg, WPARAM w) {
    if (msg == WM_LANGCHANGED) { ++LangChanged; return HandlesLangChanged ? 1 : 0; }
    if (msg == CM_SKINCHANGED) { ++SkinChanged; return 0; }
    if (msg == WM_LANGTRANSLATE) { ++TranslateRequests; return (TObject*)w == TranslatesItself ? 1 : 0; }
    return 0;
  }

protected:
  // Frees what Init created before the base class is torn down, and clears the pointers so that
  // none is left dangling.
  void Destroy() override {
    delete FFont;
    FFont = nullptr;
    delete FItems;
    FItems = nullptr;
    FreeAndNil(FSections);
    inherited::Destroy();
  }

private:
  TTestFont* FFont = nullptr;
  TStringList* FItems = nullptr;
  TOwnedCollection* FSections = nullptr;
};

class TTestForm : public TTestControl {
  RW_CLASS(TTestForm, TTestControl)
public:
  void Init(TComponent* AOwner) override {
    inherited::Init(AOwner);
    // Set after the inherited Init. Scrolling makes the form, like a frame, a control that can be
    // asked about translating objects.
    Form = Scrolling = true;
  }
};

// Answers the translator's questions from TTestControl's fields. The casts are unchecked, so each
// object handed to the tree must be a TTestControl or derive from it.
class TTestTree : public TLangControlTree {
public:
  static TTestControl* C(TObject* o) { return static_cast<TTestControl*>(o); }
  bool IsForm(TObject* c) override { return C(c)->Form; }
  bool IsWindowed(TObject* c) override { return C(c)->Windowed; }
  bool IsScrollingWindowed(TObject* c) override { return C(c)->Scrolling; }
  int ControlCount(TObject* p) override { return (int)C(p)->Children.size(); }
  TObject* Controls(TObject* p, int i) override { return C(p)->Children[i]; }
  LRESULT Perform(TObject* c, UINT msg, WPARAM w, LPARAM) override { return C(c)->Handle(msg, w); }
};

}  // namespace

RW_REGISTER(TTestFont) {
  b.prop(L"Charset", &TTestFont::Charset, &TTestFont::Charset);
  b.prop(L"Name", &TTestFont::Name, &TTestFont::Name);
  b.prop(L"Size", &TTestFont::Size, &TTestFont::Size);
}
RW_REGISTER(TTestItem) { b.prop(L"Caption", &TTestItem::Caption, &TTestItem::Caption); }
RW_REGISTER(TTestControl) {
  b.prop(L"Caption", &TTestControl::Caption, &TTestControl::Caption);
  b.prop(L"Hint", &TTestControl::Hint, &TTestControl::Hint);
  b.prop(L"Tag2", &TTestControl::Tag2, &TTestControl::Tag2);
  b.prop(L"Color", &TTestControl::Color, &TTestControl::Color);
  b.prop(L"Visible", &TTestControl::Visible, &TTestControl::Visible);
  b.prop(L"Big", &TTestControl::Big, &TTestControl::Big);
  // Font, Items and Sections are registered with a getter alone: translation changes the object
  // that the getter returns and cannot replace it.
  b.prop(L"Font", &TTestControl::Font);
  b.prop(L"Items", &TTestControl::Items);
  b.prop(L"Sections", &TTestControl::Sections);
}
// Adds no properties of its own; the form's Caption and Font come from TTestControl's
// registration.
RW_REGISTER(TTestForm) {}

namespace {

struct Languages : ::testing::Test {
  TempDir dir;
  TTestTree tree;
  void SetUp() override {
    // Drops languages that an earlier test may have loaded, so the counts and the empty current
    // item start fresh.
    FreeLanguageMgr();
    SetLangControlTree(&tree);
  }
  void TearDown() override {
    // The tree is a member of the fixture and dies with it, so the global pointer has to be
    // withdrawn first.
    SetLangControlTree(nullptr);
    FreeLanguageMgr();
  }
  void File(const std::wstring& name, const std::string& xml) { WriteAllBytes(dir / name, xml); }
  // Returns the number of languages accepted, not the number of files that match the mask.
  int Load() { return LoadLanguages(dir.path() + L"\\*.dat"); }

  // Two languages, a second file with a taken Id, and files that are no language.
  void StandardSet() {
    // Each control element sets up one case. btnBad puts its bad colour between Caption and Hint,
    // to show where processing stops. The Big value, 12345678901, needs more than 32 bits. btnNext
    // nests a collection, a string list and a dotted property path. The second form element is
    // tagged with the class and carries the form's name as an attribute.
    File(L"a_english.dat",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<LanguageResource Id=\"ENU\" name=\"English\" LangID=\"1033\">"
         "<Default><Font Charset=\"ANSI_CHARSET\" Name=\"Verdana\" Size=\"9\" Style=\"\"/></Default>"
         "<Strings><INF_INFO>Information</INF_INFO><Empty></Empty></Strings>"
         "<Forms>"
         "<MainForm Caption=\"Main window\" Name=\"Ignored\">"
         "<btnOk Caption=\"OK\" Visible=\"False\" Tag2=\"abc\" Color=\"clRed\" Big=\"12345678901\"/>"
         "<btnBad Caption=\"first\" Color=\"clNoSuchColour\" Hint=\"never\"/>"
         "<btnNext Caption=\"Next\">"
         "<Sections><i Caption=\"One\"/><i Caption=\"Two\"/></Sections>"
         "<Items>alpha\r\nbeta</Items>"
         "<Font.Name Size=\"99\"/>"
         "</btnNext>"
         "<pnlHost Caption=\"Host\"><lblInner Caption=\"Inner\"/></pnlHost>"
         "<NoSuchControl Caption=\"x\"/>"
         "</MainForm>"
         "<TTestForm name=\"Dialog\" Caption=\"Keyed dialog\"><x name=\"btnOk\" Caption=\"Keyed OK\"/></TTestForm>"
         "</Forms></LanguageResource>");
    // The lower-case tags check that element names match in either case. The locale name is
    // deliberately wrong, and the help path is relative to the language file.
    File(L"b_deutsch.dat",
         "<languageresource Id=\"DEU\" name=\"Deutsch\" LangID=\"1031\" LocaleName=\"Klingon\" CodePage=\"1252\">"
         "<default><font Style=\"Bold, Underline\" Color=\"clBlue\"/><help file=\"help\\de.chm\"/></default>"
         "<Strings><INF_INFO>Hinweis</INF_INFO></Strings></languageresource>");
    // Repeats the first file's Id in another case, so a selection by ENU has two candidates.
    File(L"c_english_again.dat", "<LanguageResource Id=\"enu\" name=\"English two\"/>");
    File(L"d_noname.dat", "<LanguageResource Id=\"XXX\"/>");
    File(L"e_form.dat", "<xform Id=\"YYY\" name=\"Form\"/>");
    File(L"f_broken.dat", "<LanguageResource Id=\"BRK\" name=\"Broken\"><Strings></Wrong></LanguageResource>");
    // The Id and name are present but the colour cannot be converted. The load reports this file
    // as an error and does not count it.
    File(L"g_badcolour.dat", "<LanguageResource Id=\"COL\" name=\"Colour\"><Default><Font Color=\"notacolour\"/>"
                             "</Default></LanguageResource>");
  }

  TTestForm* MakeForm(const UnicodeString& name) {
    TTestForm* f = Create<TTestForm>(nullptr);
    f->SetName(name);
    // Owner and parent differ on purpose. The form owns each control, even the nested lblInner, so
    // FindComponent on the form finds it and freeing the form frees it; Children alone describes
    // the visual nesting.
    auto add = [&](TTestControl* parent, const wchar_t* n, bool windowed) {
      TTestControl* c = Create<TTestControl>(f);
      c->SetName(n);
      c->Windowed = windowed;
      parent->Children.push_back(c);
      return c;
    };
    add(f, L"btnOk", true);
    add(f, L"btnBad", true);
    add(f, L"btnNext", true);
    TTestControl* host = add(f, L"pnlHost", true);
    add(host, L"lblInner", false);
    TTestControl* next = Ctl(f, L"btnNext");
    // Three items face two in the language file, so the third shows what happens to an item
    // without a translation.
    for (int i = 0; i < 3; ++i) static_cast<TTestItem*>(next->Sections()->Add())->Caption = L"s" + IntToStr(i);
    return f;
  }
  // The result is not checked, so the name must be one that MakeForm created.
  static TTestControl* Ctl(TTestForm* f, const wchar_t* n) { return static_cast<TTestControl*>(f->FindComponent(n)); }
};

// Counts the exceptions passed to ApplicationHandleException, so a test can see errors that the
// load handles without throwing.
struct ErrorSink : TObject {
  RW_CLASS(ErrorSink, TObject)
  int count = 0;
  void Report(TObject*) { ++count; }
};
RW_REGISTER(ErrorSink) {}

}  // namespace

TEST_F(Languages, FindsValidatesAndSelects) {
  StandardSet();
  ErrorSink sink;
  ApplicationHandleException = Bind(&sink, &ErrorSink::Report);
  int selectedID = -1;
  // The handler captures nothing, so it reaches the local selectedID through a static pointer.
  // Both hooks are cleared later in the test, because sink and selectedID end with it.
  static int* seen;
  seen = &selectedID;
  SkinLanguageIDHandler = [](int id) { *seen = id; };
  EXPECT_EQ(Load(), 3);  // English, Deutsch, English two
  ApplicationHandleException = nullptr;
  EXPECT_EQ(sink.count, 1);  // the bad colour was reported, the rest still read

  TLanguageMgr* mgr = GetLanguageMgr();
  EXPECT_EQ(mgr->CurrentItem, nullptr);
  // Loading keeps the list of languages but no parsed documents.
  for (int i = 0; i < mgr->Languages->Count(); ++i) EXPECT_EQ(mgr->Languages->Items(i)->Document, nullptr);
  // The file with this Id has no name attribute and was not accepted as a language.
  EXPECT_FALSE(SelectLanguage(L"XXX"));
  EXPECT_TRUE(SelectLanguage(L"enu"));
  EXPECT_EQ(mgr->CurrentItem->Name, L"English");  // the first of two in search order
  EXPECT_EQ(selectedID, 1033);
  EXPECT_EQ(mgr->CurrentItem->DefaultFont.Name, L"Verdana");
  EXPECT_EQ(mgr->CurrentItem->DefaultFont.Size, 9);
  EXPECT_EQ(mgr->CurrentItem->DefaultFont.Charset, ANSI_CHARSET);

  EXPECT_TRUE(SelectLanguage(L"DEU"));
  TLanguageItem* de = mgr->CurrentItem;
  EXPECT_EQ(selectedID, 1031);
  EXPECT_FALSE(de->LocaleName.empty());
  EXPECT_NE(de->LocaleName, L"Klingon");  // the system's name wins
  EXPECT_EQ(de->LocaleName, LocaleNameOfLangID(1031));
  EXPECT_EQ(de->CodePage, 1252);
  // A relative help file is resolved against the folder of the language file, with the path
  // expanded first.
  EXPECT_EQ(de->HelpFile, WideIncludeTrailingBackslash(WideExpandFileName(dir.path())) + L"help\\de.chm");
  EXPECT_TRUE(de->DefaultFont.Bold);
  EXPECT_TRUE(de->DefaultFont.Underline);
  EXPECT_FALSE(de->DefaultFont.Italic);
  EXPECT_EQ(de->DefaultFont.Color, clBlue);
  EXPECT_TRUE(de->FindSection(L"strings"));
  EXPECT_FALSE(de->FindSection(L"Profiles"));
  SkinLanguageIDHandler = nullptr;

  // A language whose file went away stays selectable and yields defaults.
  DeleteFileW((dir / L"b_deutsch.dat").c_str());
  // Without its parsed document the item must read the file again, and the file is now gone.
  // Selection returns false yet still makes the item current, so a caller cannot take false to
  // mean that the old language remains.
  de->FreeDocument();
  EXPECT_FALSE(SelectLanguage(L"DEU"));
  EXPECT_EQ(mgr->CurrentItem, de);
  EXPECT_EQ(GetLangStringDef(L"INF_INFO", L"Info"), L"Info");
  // An empty mask loads nothing and raises no error.
  EXPECT_EQ(LoadLanguages(L""), 0);
}

TEST_F(Languages, TextLookup) {
  StandardSet();
  Load();
  // Languages are loaded but none is selected yet, so lookups fall back to the default, or to
  // empty text when there is none.
  EXPECT_EQ(GetLangStringDef(L"INF_INFO", L"Information default"), L"Information default");
  EXPECT_EQ(GetLangString(L"INF_INFO"), L"");
  ASSERT_TRUE(SelectLanguage(L"ENU"));
  EXPECT_EQ(GetLangString(L"inf_info"), L"Information");
  EXPECT_EQ(GetLangStringDef(L"Empty", L"default"), L"");  // present but empty: not the default
  EXPECT_EQ(GetLangStringDef(L"Missing", L"default"), L"default");
  SelectLanguage(L"DEU");
  EXPECT_EQ(GetLangString(L"INF_INFO"), L"Hinweis");
}

TEST_F(Languages, NoCurrentLanguageTranslatesNothing) {
  StandardSet();
  Load();
  TTestForm* f = MakeForm(L"MainForm");
  EXPECT_FALSE(TranslateForm(f));
  EXPECT_EQ(f->Caption, L"");
  // Without a current language the form is not even notified: neither counter moves.
  EXPECT_EQ(f->LangChanged, 0);
  EXPECT_EQ(f->TranslateRequests, 0);
  TObject::Free(f);
}

TEST_F(Languages, TranslatesAFormAndItsControls) {
  StandardSet();
  Load();
  ASSERT_TRUE(SelectLanguage(L"ENU"));
  TTestForm* f = MakeForm(L"MainForm");
  Ctl(f, L"btnNext")->TranslatesItself = nullptr;
  ASSERT_TRUE(TranslateForm(f));

  EXPECT_EQ(f->Caption, L"Main window");
  EXPECT_EQ(f->Name(), L"MainForm");  // "Name" attributes never apply
  EXPECT_EQ(f->Font()->Name, L"Verdana");  // the language's font, but not its colour or style
  EXPECT_EQ(f->Font()->Size, 9);
  EXPECT_EQ(f->Font()->Charset, ANSI_CHARSET);

  TTestControl* ok = Ctl(f, L"btnOk");
  EXPECT_EQ(ok->Caption, L"OK");
  EXPECT_TRUE(ok->Visible);    // Booleans are not set
  EXPECT_EQ(ok->Tag2, 0);      // not a number: 0
  EXPECT_EQ(ok->Color, clRed);
  // The value exceeds the 32-bit limit of 2147483647, so it would be damaged on a path through
  // int.
  EXPECT_EQ(ok->Big, 12345678901LL);

  TTestControl* bad = Ctl(f, L"btnBad");
  EXPECT_EQ(bad->Caption, L"first");  // applied before the bad colour
  EXPECT_EQ(bad->Hint, L"");          // the rest of that component is skipped
  EXPECT_EQ(Ctl(f, L"btnNext")->Caption, L"Next");  // the next one still applies

  TTestControl* next = Ctl(f, L"btnNext");
  // Collection items are matched by position. The file's two entries rename items 0 and 1; item 2
  // keeps its "s2" and no item is added or removed.
  ASSERT_EQ(next->Sections()->Count(), 3);
  EXPECT_EQ(static_cast<TTestItem*>(next->Sections()->Items(0))->Caption, L"One");
  EXPECT_EQ(static_cast<TTestItem*>(next->Sections()->Items(1))->Caption, L"Two");
  EXPECT_EQ(static_cast<TTestItem*>(next->Sections()->Items(2))->Caption, L"s2");
  // The element's text is split at its line break into two strings.
  ASSERT_EQ(next->Items()->Count(), 2);
  EXPECT_EQ(next->Items()->Strings(1), L"beta");
  EXPECT_EQ(next->Font()->Size, 10);  // "Font.Name" names a string: skipped
  EXPECT_EQ(Ctl(f, L"lblInner")->Caption, L"Inner");

  // Every control heard of the change; those that ignored it were told to re-skin, the
  // form never.
  EXPECT_EQ(f->LangChanged, 1);
  EXPECT_EQ(f->SkinChanged, 0);
  // lblInner is neither windowed nor a direct child of the form, so this proves that the
  // notification descends the whole way. It answered 0, hence the re-skin message that follows.
  EXPECT_EQ(Ctl(f, L"lblInner")->LangChanged, 1);
  EXPECT_EQ(Ctl(f, L"lblInner")->SkinChanged, 1);
  TObject::Free(f);
}

TEST_F(Languages, AControlMayTranslateAnObjectItself) {
  StandardSet();
  Load();
  SelectLanguage(L"ENU");
  TTestForm* f = MakeForm(L"MainForm");
  TTestControl* host = Ctl(f, L"pnlHost");
  host->Scrolling = true;  // a frame: asked before each object is translated
  // btnOk is a child of the form, not of pnlHost, so a frame may claim objects outside its own
  // branch.
  host->TranslatesItself = Ctl(f, L"btnOk");
  // Makes WM_LANGCHANGED return 1, which holds back CM_SKINCHANGED for this control.
  Ctl(f, L"pnlHost")->HandlesLangChanged = true;
  TranslateForm(f);
  EXPECT_EQ(Ctl(f, L"btnOk")->Caption, L"");  // left to the frame
  EXPECT_EQ(Ctl(f, L"btnNext")->Caption, L"Next");
  EXPECT_GT(host->TranslateRequests, 0);
  EXPECT_EQ(Ctl(f, L"lblInner")->TranslateRequests, 0);  // not windowed: never asked
  EXPECT_EQ(host->SkinChanged, 0);  // it handled the change itself
  TObject::Free(f);
}

TEST_F(Languages, FormsKeyedByClassAndNameAndASecondInstance) {
  StandardSet();
  Load();
  SelectLanguage(L"ENU");
  TLanguageItem* en = GetLanguageMgr()->CurrentItem;
  // No element is tagged Dialog. The form is found through the element named after its class,
  // TTestForm, whose name attribute equals the form's name.
  TTestForm* d1 = MakeForm(L"Dialog");
  TranslateForm(d1);
  EXPECT_EQ(d1->Caption, L"Keyed dialog");
  EXPECT_TRUE(en->FormsKeyedByName);
  EXPECT_EQ(Ctl(d1, L"btnOk")->Caption, L"Keyed OK");  // matched by its "name" attribute
  // A second form with the same name, created while the first still lives, must get the same
  // texts: translating one form does not use up its entry.
  TTestForm* d2 = MakeForm(L"Dialog");
  TranslateForm(d2);
  EXPECT_EQ(Ctl(d2, L"btnOk")->Caption, L"Keyed OK");
  TObject::Free(d1);
  TObject::Free(d2);
}

// Needs no fixture, since path resolution and property setting here involve neither a language nor
// a control tree. ResolvePropertyPath returns the object a path leads to; null means that no
// object was reached or that the path ends in a plain value.
TEST(LangProperties, PathResolution) {
  TTestControl* c = Create<TTestControl>(nullptr);
  EXPECT_EQ(ResolvePropertyPath(c, L"Font"), c->Font());
  EXPECT_EQ(ResolvePropertyPath(c, L"Font.Name"), nullptr);   // ends in a string
  EXPECT_EQ(ResolvePropertyPath(c, L"Font.Nothing"), c->Font());  // a step was taken
  EXPECT_EQ(ResolvePropertyPath(c, L"Nothing"), nullptr);
  // Caption is a string, so there is no object to step into for the rest of the path.
  EXPECT_EQ(ResolvePropertyPath(c, L"Caption.Font"), nullptr);
  // An unknown property name is ignored without an exception, whereas text that does not fit a
  // known one throws below.
  SetPropertyFromText(c, L"NoSuchProperty", L"x");
  // Unlike Tag2, an int property where bad text becomes 0, a 64-bit property rejects it.
  EXPECT_THROW(SetPropertyFromText(c, L"Big", L"nope"), EConvertError);
  EXPECT_THROW(SetPropertyFromText(c, L"Color", L"clNoSuch"), EConvertError);
  // A colour may be given as a plain number as well as by name.
  SetPropertyFromText(c, L"Color", L"255");
  EXPECT_EQ(c->Color, 255);
  TObject::Free(c);
}
