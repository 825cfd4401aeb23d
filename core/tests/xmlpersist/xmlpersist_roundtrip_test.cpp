// Whole roads: form text -> compiled-in resource -> components -> XML -> components again;
// ".xfm" files beside the program over the compiled-in forms; the MakeFormRes and
// MakeLangRes exports and their switches.
#include <gtest/gtest.h>

#include "../test_support.h"
#include "LangsExport.h"
#include "QzXMLPersistent.h"
#include "WideFileUtils.h"
#include "xmlpersist_fixtures.h"

namespace {

std::string Utf8(const std::wstring& s) { return StringToUtf8(s); }

// The converted element of a compiled-in form, in normal mode.
XMLRef<IXMLDocument> ResourceXML(const wchar_t* resName) {
  TResourceStream rs(GetModuleHandleW(nullptr), resName, RT_RCDATA);
  return AdoptXMLDocument(FormResourceToXML(rs, false));
}

// Builds a root without an owner and fills it from the named resource. A false result is recorded
// as a non-fatal failure and the root is still returned; an exception first gives the root to
// ForgetRoot, then travels on. The caller has to pass the returned root to ForgetRoot too, or the
// live-instance check in TearDown fails.
template <class T>
T* FromResource(const wchar_t* resName) {
  T* f = Create<T>(nullptr);
  try {
    EXPECT_TRUE(ReadComponentRes(resName, f));
  } catch (...) {
    ForgetRoot(f);
    throw;
  }
  return f;
}

// The XML counterpart of FromResource, with the same ownership rule. The tests save each form as
// its class name plus ".xfm" in this folder before they call it. TXForm is passed as the class
// where the form hierarchy ends, so a derived form needs the file of its base form there as well.
template <class T>
T* FromXmlFolder(const std::wstring& folder) {
  T* f = Create<T>(nullptr);
  UnicodeString name;
  try {
    EXPECT_TRUE(LoadXmlForm(f, TXForm::StaticClass(), folder, name));
  } catch (...) {
    ForgetRoot(f);
    throw;
  }
  return f;
}

// Removes a file of the program folder when the test ends.
class ProgramFile {
public:
  ProgramFile(const std::wstring& relative, const std::string& text) : FPath(WideAppFilePath(relative)) {
    // CreateDirectoryW makes one level and fails harmlessly when the folder exists, so the
    // relative path may add at most one new folder to the program folder.
    std::wstring dir = WideExtractFilePath(FPath);
    CreateDirectoryW(dir.c_str(), nullptr);
    WriteTextFile(FPath, text);
  }
  ~ProgramFile() {
    DeleteFileW(FPath.c_str());
    std::wstring dir = WideExcludeTrailingBackslash(WideExtractFilePath(FPath));
    // The program folder itself is left alone. For "xforms\TXLoadForm.xfm" the folder "xforms" is
    // removed, and RemoveDirectoryW refuses while other files are still in it.
    if (dir != WideExcludeTrailingBackslash(WideAppFilePath(L""))) RemoveDirectoryW(dir.c_str());
  }
  const std::wstring& Path() const { return FPath; }

private:
  std::wstring FPath;
};

// Holds what the round trips share: a temporary folder for the XML files, a living TXOtherForm
// that other forms can refer to, and the instance count at the start. Each test must release its
// own roots before it ends.
class XmlRoundTrip : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterXmlPersistTestClasses();
    // Taken before FOther is built, so TearDown has to release FOther before it compares the
    // counts.
    FLive = TObject::LiveInstances();
    FOther = FromResource<TXOtherForm>(L"TXOTHERFORM");  // the target of the cross-form reference
  }
  void TearDown() override {
    ForgetRoot(FOther);
    EXPECT_EQ(GlobalFixupCount(), 0);
    EXPECT_EQ(TObject::LiveInstances(), FLive) << "objects leaked";
  }

  // Resource state, then the state read back from its XML (saved as an indented file).
  template <class T>
  void ExpectSameThroughXml(const wchar_t* resName, const wchar_t* className) {
    T* a = FromResource<T>(resName);
    // The state is kept as text, so this instance can be released before the second one is built
    // and two roots of the same name do not live side by side.
    std::wstring before = DumpTree(a);
    ForgetRoot(a);
    XMLRef<IXMLDocument> xml = ResourceXML(resName);
    SaveAsXForm(xml->GetDocumentElement().get(), FDir / (std::wstring(className) + L".xfm"));
    T* b = FromXmlFolder<T>(FDir.path());
    std::wstring after = DumpTree(b);
    ForgetRoot(b);
    EXPECT_EQ(after, before) << Utf8(before);
  }

  TempDir FDir;
  TXOtherForm* FOther = nullptr;
  int FLive = 0;
};

}  // namespace

TEST_F(XmlRoundTrip, CompiledFormsReadBackFromTheirXml) {
  ExpectSameThroughXml<TXTestForm>(L"TXTESTFORM", L"TXTestForm");
  ExpectSameThroughXml<TXListForm>(L"TXLISTFORM", L"TXListForm");
  ExpectSameThroughXml<TXOtherForm>(L"TXOTHERFORM", L"TXOtherForm");
}

TEST_F(XmlRoundTrip, TheTestFormHoldsWhatItsTextSays) {
  TXTestForm* f = FromResource<TXTestForm>(L"TXTESTFORM");
  TXWidget* w = f->Widget1;
  ASSERT_NE(w, nullptr);
  // 4000000000 is above the signed 32-bit maximum of 2147483647, so a signed reading on the way
  // would show up as a negative number.
  EXPECT_EQ(w->Card, 4000000000u);
  EXPECT_EQ(w->Letter, L'\u20AC');
  EXPECT_EQ(w->Moods, (TXMoods{mdHappy, mdSleepy}));
  // Currency is held as an integer scaled by 10000: 12.3456 becomes 123456.
  EXPECT_EQ(w->Money.Scaled, 123456);
  EXPECT_EQ(w->Text, L"It's \"quoted\" <b> & \nmore");
  EXPECT_EQ(w->Peer, f->FindComponent(L"Widget3"));
  // The reference leads into another root, which is why FOther has to be alive while this form is
  // read.
  EXPECT_EQ(w->Other, FOther->FindComponent(L"Far1"));
  EXPECT_EQ(w->Rows->Count(), 2);
  EXPECT_EQ(w->Items->Items.size(), 4u);
  EXPECT_EQ(w->Blob.size(), 40u);
  // DesignInfo packs two 16-bit numbers into one integer, 34 in the high half and 12 in the low
  // half: 34 * 65536 + 12 = 2228236.
  EXPECT_EQ(f->FindComponent(L"Plain1")->DesignInfo(), (34 << 16) | 12);
  EXPECT_EQ(static_cast<TXNode*>(f->FindComponent(L"Widget3"))->ParentNode(), f->FindComponent(L"Widget2"));
  TComponent* frame = f->FindComponent(L"Frame1");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->ComponentState().Contains(csInline));
  auto* frameChild = static_cast<TXWidget*>(frame->FindComponent(L"FrameChild"));
  ASSERT_NE(frameChild, nullptr);
  // The child refers to itself by name, and it is the frame, not the form, that is searched for
  // that name here.
  EXPECT_EQ(frameChild->Peer, frameChild);
  // Calling the event through the widget shows that it was bound to the method of this very form,
  // since the form's own counter goes to 1.
  w->OnPing(w);
  EXPECT_EQ(f->Pings, 1);
  ForgetRoot(f);
}

TEST_F(XmlRoundTrip, InheritedFormChainsReadBackFromTheirXml) {
  TXDerivedChain* a = Create<TXDerivedChain>(nullptr);
  // Reads the resources of the class chain below TXForm, so the state dumped next combines
  // TXBASECHAIN and TXDERIVEDCHAIN.
  ASSERT_TRUE(InitInheritedComponent(a, TXForm::StaticClass()));
  std::wstring before = DumpTree(a);
  ForgetRoot(a);
  // Both levels are saved, because reading TXDerivedChain from the folder starts with the base
  // form's content.
  SaveAsXForm(ResourceXML(L"TXBASECHAIN")->GetDocumentElement().get(), FDir / L"TXBaseChain.xfm");
  SaveAsXForm(ResourceXML(L"TXDERIVEDCHAIN")->GetDocumentElement().get(), FDir / L"TXDerivedChain.xfm");
  TXDerivedChain* b = FromXmlFolder<TXDerivedChain>(FDir.path());
  std::wstring after = DumpTree(b);
  ForgetRoot(b);
  EXPECT_EQ(after, before);
  // Guards the comparison above: two dumps that had both lost this reference would still be equal.
  EXPECT_NE(before.find(L"Peer->Extra"), std::wstring::npos) << Utf8(before);
}

TEST_F(XmlRoundTrip, XfmBesideTheProgramOverridesTheCompiledForm) {
  const char* xml = "<xform><TXLoadForm Name=\"LoadForm\" Caption=\"from %s\"><TXWidget Name=\"Inner\" Int=\"%d\"/>"
                    "</TXLoadForm></xform>";
  auto text = [&](const char* where, int n) {
    char buf[512];
    snprintf(buf, sizeof buf, xml, where, n);
    return std::string(buf);
  };
  {
    // The constructor loads the form by itself. With no file beside the program, the resource is
    // used and LoadedFrom stays empty.
    TXLoadForm* f = Create<TXLoadForm>(nullptr);
    EXPECT_EQ(f->Caption, L"from resource");
    EXPECT_EQ(f->LoadedFrom, L"");
    EXPECT_EQ(f->LoadedCount, 1);
    ForgetRoot(f);
  }
  {
    // A file in the "xforms" folder takes the place of the resource. The Int value 2 tells its
    // content from that of the file made below.
    ProgramFile sub(L"xforms\\TXLoadForm.xfm", text("xforms", 2));
    TXLoadForm* f = Create<TXLoadForm>(nullptr);
    EXPECT_EQ(f->Caption, L"from xforms");
    EXPECT_EQ(f->LoadedFrom, sub.Path());
    EXPECT_EQ(static_cast<TXWidget*>(f->FindComponent(L"Inner"))->Int, 2);
    ForgetRoot(f);
    {
      // Now both files exist, and the one directly in the program folder wins. The inner block
      // removes it again before the "xforms" file goes.
      ProgramFile top(L"TXLoadForm.xfm", text("program folder", 3));
      TXLoadForm* g = Create<TXLoadForm>(nullptr);
      EXPECT_EQ(g->Caption, L"from program folder");
      EXPECT_EQ(g->LoadedFrom, top.Path());
      // One component, loaded once, shows that the losing sources added nothing: a second pass
      // would have left another child or a higher LoadedCount.
      EXPECT_EQ(g->ComponentCount(), 1);
      EXPECT_EQ(static_cast<TXNode*>(g->Components(0))->LoadedCount, 1);
      ForgetRoot(g);
    }
  }
}

TEST_F(XmlRoundTrip, BadXfmBesideTheProgramFailsTheFormWithoutLeftovers) {
  struct Case {
    const char* name;
    std::string text;
    const wchar_t* needle;
  } cases[] = {
      {"bad value", "<xform><TXLoadForm Name=\"LoadForm\"><TXWidget Name=\"Inner\" Int=\"lots\"/></TXLoadForm></xform>",
       L"Error reading Inner.Int: 'lots' is not a valid integer value"},
      {"truncated", "<xform><TXLoadForm Name=\"LoadForm\"><TXWidget Name=\"Inner\" Int=\"2\"/><TXWidget Na",
       L"TXLoadForm.xfm"},
      {"cut after a child", "<xform><TXLoadForm Name=\"LoadForm\"><TXWidget Name=\"Inner\" Int=\"2\"/>", L"TXLoadForm.xfm"},
      {"not XML", "<xform><TXLoadForm Name=\"LoadForm\"></Other></xform>", L"TXLoadForm.xfm"},
      {"unknown class", "<xform><TXLoadForm Name=\"LoadForm\"><TGone Name=\"G\"/></TXLoadForm></xform>",
       L"Class TGone not found"},
  };
  // Each case writes its own file, which the ProgramFile destructor deletes before the next round.
  // A wrong value must be reported with component, property and value; text that does not parse
  // must be reported with the file name.
  for (const Case& c : cases) {
    ProgramFile file(L"TXLoadForm.xfm", c.text);
    int live = TObject::LiveInstances();
    try {
      TXLoadForm* f = Create<TXLoadForm>(nullptr);
      // ADD_FAILURE lets the function go on, so the unexpected form is still released and the
      // remaining cases run.
      ADD_FAILURE() << c.name << ": built with caption " << Utf8(f->Caption);
      ForgetRoot(f);
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.needle), UnicodeString::npos) << c.name << ": " << Utf8(e.Message());
    }
    // The exception leaves the constructor, so the caller gets no pointer to clean up with; the
    // half-built form and its children must already be gone.
    EXPECT_EQ(TObject::LiveInstances(), live) << c.name;
  }
}

TEST_F(XmlRoundTrip, MakeFormResWritesEveryFormAndTheyLoadBack) {
  std::wstring out = FDir / L"forms.xml";
  UnicodeString name;
  // The command line is passed as text. What follows the colon is the output file, and it comes
  // back in name.
  ASSERT_TRUE(MakeLanguageResourceOf((L"Reelwright.exe -makeformres:" + out).c_str(), GetModuleHandleW(nullptr), name));
  EXPECT_EQ(name, out);
  XMLRef<IXMLDocument> doc = AdoptXMLDocument(LoadXMLDocumentFile(out));
  ASSERT_TRUE(doc);
  XMLRef<IXMLElement> root = doc->GetDocumentElement();
  EXPECT_EQ(root->GetNodeName(), L"LanguageResource");
  XMLRef<IXMLNode> forms = root->SelectSingleNode(L"Forms");
  ASSERT_TRUE(forms);
  std::vector<std::wstring> names;
  XMLRef<IXMLNodeList> kids = forms->GetChildNodes();
  for (int i = 0; i < kids->GetCount(); ++i)
    if (kids->GetItem(i)->GetNodeType() == ntElement) names.push_back(kids->GetItem(i)->GetNodeName());
  // Comparing vectors checks the number and the order of the forms as well as their names. Nodes
  // that are not elements were left out above.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"TXBaseChain", L"TXDerivedChain", L"TXListForm", L"TXLoadForm",
                                              L"TXOtherForm", L"TXTestForm"}));
  // A form of the file reads into the same state as its resource.
  TXTestForm* a = FromResource<TXTestForm>(L"TXTESTFORM");
  std::wstring before = DumpTree(a);
  ForgetRoot(a);
  // An element below Forms has the same shape as the root of a converted form, so it can be saved
  // as an ".xfm" file unchanged.
  SaveAsXForm(forms->SelectSingleNode(L"TXTestForm").get(), FDir / L"TXTestForm.xfm");
  TXTestForm* b = FromXmlFolder<TXTestForm>(FDir.path());
  EXPECT_EQ(DumpTree(b), before);
  ForgetRoot(b);
}

TEST_F(XmlRoundTrip, MakeLangResWritesTheTextsOfEveryForm) {
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  // The default and relative file names below are resolved against the current directory, so it
  // points to the temporary folder until the old one is restored after the loop.
  SetCurrentDirectoryW(FDir.path().c_str());
  struct Case {
    const wchar_t* cmd;
    const wchar_t* file;
  } cases[] = {
      {L"app.exe /MakeLangRes", L"MakeNewLang.dat"},
      {L"app.exe /makelangres:German.dat", L"German.dat"},
      {L"app.exe /MakeLangResX", L"X"},
      {L"app.exe -MakeFormRes", L"MakeForms.xml"},
      {L"app.exe other /MAKEFORMRES:f.xml", L"f.xml"},
  };
  // The cases show the switch rules: "/" or "-" in front, any letter case, any argument position,
  // a default file name when nothing follows, and a colon that may be missing, so "/MakeLangResX"
  // writes to "X".
  for (const Case& c : cases) {
    UnicodeString name;
    EXPECT_TRUE(MakeLanguageResourceOf(c.cmd, GetModuleHandleW(nullptr), name)) << c.cmd;
    EXPECT_EQ(name, c.file);
    EXPECT_TRUE(WideFileExists(FDir / c.file)) << c.file;
  }
  UnicodeString none;
  // A bare word and a "+" prefix do not count as switches, so false is returned.
  EXPECT_FALSE(MakeLanguageResourceOf(L"app.exe MakeLangRes +MakeFormRes", GetModuleHandleW(nullptr), none));
  SetCurrentDirectoryW(cwd);

  XMLRef<IXMLDocument> doc = AdoptXMLDocument(LoadXMLDocumentFile(FDir / L"MakeNewLang.dat"));
  ASSERT_TRUE(doc);
  // Language files name elements after the component, not its class: ListForm rather than
  // TXListForm.
  XMLRef<IXMLNode> button = doc->GetDocumentElement()->SelectSingleNode(L"Forms/ListForm/Button1");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->GetAttribute(L"Caption"), L"OK");
  EXPECT_EQ(button->GetAttributes()->GetCount(), 2);
  XMLRef<IXMLNode> widget = doc->GetDocumentElement()->SelectSingleNode(L"Forms/XTestForm/Widget1");
  ASSERT_TRUE(widget);
  EXPECT_EQ(widget->GetAttribute(L"Text"), L"It's \"quoted\" <b> & \nmore");
  // An attribute that is absent reads as empty text; numbers are not exported in language mode.
  EXPECT_EQ(widget->GetAttribute(L"Int"), L"");
  XMLRef<IXMLNode> strings = widget->SelectSingleNode(L"Items.Strings");
  ASSERT_TRUE(strings);
  // Each item ends with a line feed, so the empty third item shows as two line feeds in a row and
  // the text stands for four items.
  EXPECT_EQ(strings->GetText(), L"a\nb\n\nGr\u00FC\u00DFe \u20AC\n");
}

TEST_F(XmlRoundTrip, SwitchHandlingReportsSuccessAndFailure) {
  std::vector<std::pair<std::wstring, bool>> reports;
  auto report = [&](const UnicodeString& text, bool ok) { reports.emplace_back(text, ok); };
  int code = -1;
  // Without a switch the result is false and the report callback is not called.
  EXPECT_FALSE(HandleResourceSwitchesOf(L"app.exe", GetModuleHandleW(nullptr), report, &code));
  EXPECT_TRUE(reports.empty());

  std::wstring good = FDir / L"good.dat";
  EXPECT_TRUE(HandleResourceSwitchesOf((L"app.exe /MakeLangRes:" + good).c_str(), GetModuleHandleW(nullptr), report, &code));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, L"Make language resource file successfully complete.\r\n" + good);
  EXPECT_TRUE(reports[0].second);
  EXPECT_EQ(code, 0);

  // A module with a damaged form: a failure report, never the success text, and no file.
  HMODULE bad = LoadLibraryExW(WideAppFilePath(L"xmlpersist_badforms.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(bad, nullptr);
  std::wstring badFile = FDir / L"bad.xml";
  // True means that a switch was found, even though the export failed. The outcome is in the
  // report's flag and in the code, which is 1 here and 0 after success.
  EXPECT_TRUE(HandleResourceSwitchesOf((L"app.exe /MakeFormRes:" + badFile).c_str(), bad, report, &code));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FALSE(reports[1].second);
  EXPECT_EQ(reports[1].first.find(L"successfully"), std::wstring::npos);
  EXPECT_NE(reports[1].first.find(L"TBROKENFORM"), std::wstring::npos) << Utf8(reports[1].first);
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(WideFileExists(badFile));
  UnicodeString name;
  // Called directly, the export throws; HandleResourceSwitchesOf turned the same failure into a
  // report.
  EXPECT_THROW(MakeLanguageResourceOf((L"app.exe /MakeLangRes:" + badFile).c_str(), bad, name), EReadError);
  EXPECT_FALSE(WideFileExists(badFile));
  // Its good form alone converts.
  XMLRef<IXMLDocument> doc = AdoptXMLDocument(TXMLDocument::CreateWithRoot(L"LanguageResource"));
  EXPECT_TRUE(AddFormResource(bad, RT_RCDATA, L"TXFORM", doc->GetDocumentElement().get(), false));
  EXPECT_TRUE(doc->GetDocumentElement()->SelectSingleNode(L"Forms/TXForm"));
  FreeLibrary(bad);
}

TEST_F(XmlRoundTrip, FormResourcesAndTheirReplacement) {
  HMODULE self = GetModuleHandleW(nullptr);
  struct Case {
    const wchar_t* name;
    bool form;
  } cases[] = {
      {L"TXTESTFORM", true}, {L"TXLISTFORM", true}, {L"XNOTFORM", false},
      {L"TNOTAFORM", false}, {L"TSHORT", false},    {L"TMISSING", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFormResource(self, RT_RCDATA, c.name), c.form) << c.name;
  // An integer identifier is a number inside a pointer, not a string, so it must not be read as a
  // name. The next check proves that the resource exists and was refused for its identifier.
  EXPECT_FALSE(IsFormResource(self, RT_RCDATA, MAKEINTRESOURCEW(100)));
  ASSERT_NE(FindResourceW(self, MAKEINTRESOURCEW(100), RT_RCDATA), nullptr);

  // The same resource twice leaves one copy (normal mode names elements after the class).
  XMLRef<IXMLDocument> doc = AdoptXMLDocument(TXMLDocument::CreateWithRoot(L"LanguageResource"));
  XMLRef<IXMLElement> root = doc->GetDocumentElement();
  EXPECT_TRUE(AddFormResource(self, RT_RCDATA, L"TXLISTFORM", root.get(), false));
  EXPECT_TRUE(AddFormResource(self, RT_RCDATA, L"TXLISTFORM", root.get(), false));
  // The second call replaces the element with the same name, so the count stays at one instead of
  // two.
  EXPECT_EQ(root->SelectNodes(L"Forms/TXListForm")->GetCount(), 1);
}
