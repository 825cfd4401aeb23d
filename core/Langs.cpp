/*
 * Loads language files, picks one and pushes its texts into forms. LoadLanguages checks each file
 * and keeps only its header data; SelectLanguage parses the chosen one again and makes it current
 * for string lookups and form translation. Translating a form sets the default font, then walks
 * the XML beside the form's properties and components, and ends with a change message to its
 * controls. Controls are reached through a replaceable tree, so this code needs no control
 * classes. Guard counters on the item stop the messages from starting the same walk again.
 */
#include "Langs.h"

#include "WideFileUtils.h"
#include "collection.h"
#include "consts.h"
#include "strings.h"
#include "typinfo.h"

RW_REGISTER(TLanguageItem) {}
RW_REGISTER(TLanguageList) {}
RW_REGISTER(TLanguageMgr) {}

void (*SkinLanguageIDHandler)(int LangID) = nullptr;
bool (*LangExportSwitchHandler)(int* ExitCode) = nullptr;

namespace {

// Without a controls layer the form is the only control there is.
class TFormOnlyTree : public TLangControlTree {
public:
  bool IsForm(TObject*) override { return true; }
  bool IsWindowed(TObject*) override { return true; }
  bool IsScrollingWindowed(TObject*) override { return true; }
  int ControlCount(TObject*) override { return 0; }
  TObject* Controls(TObject*, int) override { return nullptr; }
  LRESULT Perform(TObject* Control, UINT Msg, WPARAM WParam, LPARAM LParam) override {
    TMessage m{};
    m.Msg = Msg;
    m.WParam = WParam;
    m.LParam = LParam;
    Control->Dispatch(&m);
    return m.Result;
  }
};

TFormOnlyTree formOnlyTree;
TLangControlTree* controlTree = &formOnlyTree;

TLanguageMgr* languageMgr = nullptr;

struct ManagerFinalizer {
  ~ManagerFinalizer() { FreeLanguageMgr(); }
} finalizeManager;

int AttrInt(IXMLNode* node, const wchar_t* name) {
  return StrToIntDef(node->GetAttribute(name), 0);
}

XMLRef<IXMLNode> ChildElement(IXMLNode* parent, const UnicodeString& name) {
  if (!parent) return nullptr;
  for (XMLRef<IXMLNode> c = parent->GetFirstChild(); c; c = c->GetNextSibling())
    if (c->GetNodeType() == 1 && SameXMLName(c->GetNodeName(), name)) return c;
  return nullptr;
}

// The charset that belongs to a code page (the low byte of the code page is no charset).
int CharsetOfCodePage(UINT codePage) {
  CHARSETINFO ci{};
  // With TCI_SRCCODEPAGE the first argument is the code page number itself, passed in the
  // pointer's place: 1251 gives charset 204.
  if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(codePage)), &ci, TCI_SRCCODEPAGE))
    return (int)ci.ciCharset;
  return DEFAULT_CHARSET;
}

}  // namespace

// ---------------------------------------------------------------------------------------
TLanguageItem::TLanguageItem(TLanguageList* AOwner, const UnicodeString& AFileName)
    : Owner(AOwner), FileName(AFileName), FullFileName(WideExpandFileName(AFileName)) {
  Folder = WideExtractFilePath(FullFileName);
}

TLanguageItem::~TLanguageItem() { FreeDocument(); }

void TLanguageItem::FreeDocument() {
  // The cached node belongs to the document, so it is let go first. Clearing the path as well
  // keeps SelectFormNodeCached from answering out of a freed document.
  FormNode = nullptr;
  FormNodePath.clear();
  if (Document) {
    Document->Free();
    Document = nullptr;
  }
}

// Parses the file only when no document is held, but reads the header attributes again on each
// call. On failure no document is left behind, so a later call tries the file again.
bool TLanguageItem::Load() {
  bool ok = false;
  if (!Document) {
    Document = LoadXMLDocumentFile(FileName);
    // A file that does not parse to its end is no language file, even when its first part
    // looks like one.
    if (Document) {
      XMLRef<IXMLParseError> err = Document->GetParseError();
      if (err && err->GetErrorCode() != 0) FreeDocument();
    }
  }
  if (Document) {
    XMLRef<IXMLElement> root = Document->GetDocumentElement();
    if (!root || !SameXMLName(root->GetNodeName(), L"LanguageResource")) {
      FreeDocument();
    } else {
      Id = root->GetAttribute(L"Id");
      Name = root->GetAttribute(L"name");
      LocaleName = root->GetAttribute(L"LocaleName");
      LangID = AttrInt(root.get(), L"LangID");
      CodePage = AttrInt(root.get(), L"CodePage");
      if (LangID != 0) {
        UnicodeString sys = LocaleNameOfLangID(LangID);
        if (!sys.empty()) LocaleName = sys;
      }
      XMLRef<IXMLNode> defaults = ChildElement(root.get(), L"Default");
      if (defaults) LoadDefaults(defaults.get());
      ok = true;
    }
  }
  FormNodePath.clear();
  FormNode = nullptr;
  return ok;
}

bool TLanguageItem::IsValid() { return Load() && !Name.empty(); }

IXMLDocument* TLanguageItem::GetDocument() {
  Load();
  return Document;
}

XMLRef<IXMLNode> TLanguageItem::FindSection(const UnicodeString& SectionName) {
  if (!GetDocument()) return nullptr;
  XMLRef<IXMLElement> root = Document->GetDocumentElement();
  return ChildElement(root.get(), SectionName);
}

void TLanguageItem::LoadDefaults(IXMLNode* defaults) {
  XMLRef<IXMLNode> font = ChildElement(defaults, L"Font");
  if (font) LoadFont(font.get());
  // Cleared first, so that defaults read again without a Help element do not keep the old path.
  HelpFile.clear();
  XMLRef<IXMLNode> help = ChildElement(defaults, L"Help");
  if (help) {
    HelpFile = help->GetAttribute(L"file");
    if (!HelpFile.empty()) HelpFile = Folder + HelpFile;
  }
}

void TLanguageItem::LoadFont(IXMLNode* font) {
  int charset;
  if (IdentToCharset(font->GetAttribute(L"Charset"), charset)) DefaultFont.Charset = charset;
  if (DefaultFont.Charset > SYMBOL_CHARSET) {
    // Such a charset only fits a system whose ANSI code page belongs to it.
    int own = CharsetOfCodePage(GetACP());
    // On a system with code page 1252, charset 204 becomes 0, the charset of 1252. Values 0 to 2
    // do not get here and stay as the file has them.
    if (own != DefaultFont.Charset) DefaultFont.Charset = own;
  }
  UnicodeString name = font->GetAttribute(L"Name");
  if (!name.empty()) DefaultFont.Name = name;
  DefaultFont.Size = StrToIntDef(font->GetAttribute(L"Size"), DefaultFont.Size);
  UnicodeString color = font->GetAttribute(L"Color");
  if (!color.empty()) DefaultFont.Color = StringToColor(color);
  UnicodeString style = LowerCase(font->GetAttribute(L"Style"));
  // Each flag is searched for inside the Style text, so "bold,italic" sets two of them; with no
  // Style all four are cleared.
  DefaultFont.Bold = style.find(L"bold") != UnicodeString::npos;
  DefaultFont.Italic = style.find(L"italic") != UnicodeString::npos;
  DefaultFont.Underline = style.find(L"underline") != UnicodeString::npos;
  DefaultFont.StrikeOut = style.find(L"strikeout") != UnicodeString::npos;
}

// ---------------------------------------------------------------------------------------
TLanguageItem* TLanguageList::AddFile(const UnicodeString& AFileName) {
  std::unique_ptr<TLanguageItem> item(new TLanguageItem(this, AFileName));
  if (!item->IsValid()) return nullptr;
  FItems.Add(item.get());
  return item.release();
}

int TLanguageList::IndexOfId(const UnicodeString& AId) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Items(i)->Id, AId)) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------
TLanguageMgr::TLanguageMgr() : Languages(new TLanguageList(this)) {}

TLanguageMgr::~TLanguageMgr() {
  CurrentItem = nullptr;
  delete Languages;
}

int TLanguageMgr::LoadLanguages(const UnicodeString& Mask) {
  // CurrentItem points into the list, so it is dropped before Clear empties that list. An empty
  // mask also ends the selection but keeps the list.
  CurrentItem = nullptr;
  CurrentIndex = -1;
  if (Mask.empty()) return 0;
  Languages->Clear();
  UnicodeString folder = WideIncludeTrailingBackslash(WideExtractFileDir(Mask));
  int count = 0;
  TSearchRecW rec;
  if (WideFindFirst(Mask, 495, rec) == 0) {
    do {
      TLanguageItem* item = nullptr;
      try {
        // The search gives bare file names, so the mask's folder goes in front. An exception from
        // one file is reported and the search goes on with the next.
        item = Languages->AddFile(folder + rec.Name);
      } catch (...) {
        HandleThreadException(this);
      }
      if (item) {
        // The list needs only the header data; the parsed tree is dropped until SelectLanguage
        // loads it again.
        item->FreeDocument();
        ++count;
      }
    } while (WideFindNext(rec) == 0);
    WideFindClose(rec);
  }
  return count;
}

bool TLanguageMgr::SelectLanguage(const UnicodeString& AId) {
  CurrentIndex = Languages->IndexOfId(AId);
  if (CurrentIndex == -1) return false;
  TLanguageItem* item = Languages->Items(CurrentIndex);
  bool ok = item->Load();
  CurrentItem = item;
  if (SkinLanguageIDHandler) SkinLanguageIDHandler(item->LangID);
  return ok;
}

UnicodeString TLanguageMgr::GetString(const UnicodeString& Key, const UnicodeString& Default) {
  return CurrentItem ? LookupLangString(CurrentItem, Key, Default) : Default;
}

bool TLanguageMgr::TranslateForm(TComponent* Form) {
  if (!CurrentItem) return false;
  TranslateFormWithItem(CurrentItem, Form);
  return true;
}

TLanguageMgr* GetLanguageMgr() {
  if (!languageMgr) languageMgr = TSingleton::NewInstance<TLanguageMgr>();
  return languageMgr;
}

void FreeLanguageMgr() {
  if (TLanguageMgr* m = languageMgr) {
    languageMgr = nullptr;
    m->ReleaseInstance();
  }
}

int LoadLanguages(const UnicodeString& Mask) {
  int n = GetLanguageMgr()->LoadLanguages(Mask);
  int exitCode = 0;
  if (LangExportSwitchHandler && LangExportSwitchHandler(&exitCode)) Halt(exitCode);
  return n;
}

bool SelectLanguage(const UnicodeString& AId) { return GetLanguageMgr()->SelectLanguage(AId); }

UnicodeString LocaleNameOfLangID(int LangID) {
  LCID lcid = MAKELCID((WORD)LangID, SORT_DEFAULT);
  if (!IsValidLocale(lcid, LCID_INSTALLED)) return {};
  wchar_t buf[128];
  int n = GetLocaleInfoW(lcid, LOCALE_SLANGUAGE, buf, 128);
  return n > 1 ? UnicodeString(buf, n - 1) : UnicodeString();
}

// ---------------------------------------------------------------------------------------
UnicodeString LookupLangString(TLanguageItem* Item, const UnicodeString& Key, const UnicodeString& Default) {
  // Does not load the file itself: an item without a parsed document gives the default.
  if (!Item || !Item->Document) return Default;
  XMLRef<IXMLElement> root = Item->Document->GetDocumentElement();
  XMLRef<IXMLNode> strings = ChildElement(root.get(), L"Strings");
  if (!strings) return Default;
  XMLRef<IXMLNode> node = ChildElement(strings.get(), Key);
  // An element that is there but empty gives an empty text, not the default.
  return node ? node->GetText() : Default;
}

UnicodeString GetLangStringDef(const UnicodeString& Key, const UnicodeString& Default) {
  return GetLanguageMgr()->GetString(Key, Default);
}

UnicodeString GetLangString(const UnicodeString& Key) { return GetLangStringDef(Key, L""); }

bool TranslateForm(TComponent* Form) { return GetLanguageMgr()->TranslateForm(Form); }

void SetLangControlTree(TLangControlTree* Tree) { controlTree = Tree ? Tree : &formOnlyTree; }

// ---------------------------------------------------------------------------------------
void SetPropertyFromText(TObject* Obj, const UnicodeString& PropName, const UnicodeString& Text) {
  PPropInfo prop = GetPropInfo(Obj, PropName);
  // A name the object does not have is skipped in silence, while text that is no number for a
  // numeric property throws; TranslatePersistent catches that.
  if (!prop) return;
  if (SetPropFromText(Obj, prop, Text, TPropTextRules::Translation) == TPropTextResult::NotANumber)
    throw EConvertError(SInvalidInteger, {Text});
}

TPersistent* ResolvePropertyPath(TObject* Obj, const UnicodeString& Path) {
  // For a plain Font the holder is Obj and the font object is returned. For Font.Size the holder
  // is the font and the last part is Size, which is no class property, so the answer is null.
  TPropPathEnd end = WalkPropertyPath(Obj, Path);
  if (!end.Holder) return nullptr;
  PPropInfo prop = GetPropInfo(end.Holder, end.Last);
  // A last part that names no property leaves the object reached by the steps before it.
  if (!prop) return end.Dotted ? dynamic_cast<TPersistent*>(end.Holder) : nullptr;
  if (prop->PropType->Kind != tkClass) return nullptr;
  return dynamic_cast<TPersistent*>(GetObjectProp(end.Holder, prop));
}

namespace {

UnicodeString GetComponentNodeName(TLanguageItem* item, IXMLNode* element) {
  if (item->FormsKeyedByName) {
    UnicodeString n = element->GetAttribute(L"name");
    if (!n.empty()) return n;
  }
  return element->GetNodeName();
}

XMLRef<IXMLNode> SelectFormNodeCached(TLanguageItem* item, const UnicodeString& path) {
  if (!item->Document) return nullptr;
  // There is one slot only, so asking for another path replaces it. A null answer is remembered
  // too.
  if (path == item->FormNodePath) return item->FormNode;
  item->FormNode = item->Document->SelectSingleNode(path);
  item->FormNodePath = path;
  return item->FormNode;
}

// Offers obj to the controls, parents before children, until one answers with a nonzero result.
// That control has then taken over obj, and TranslatePersistent leaves it alone. Windowed controls
// that are not scrolling ones are not asked, but their children are.
bool RequestWalk(TLanguageItem* item, TObject* control, TObject* obj) {
  if (controlTree->IsScrollingWindowed(control) &&
      controlTree->Perform(control, WM_LANGTRANSLATE, (WPARAM)obj, (LPARAM)item) != 0)
    return true;
  int n = controlTree->ControlCount(control);
  for (int i = 0; i < n; ++i) {
    TObject* child = controlTree->Controls(control, i);
    if (child && controlTree->IsWindowed(child) && RequestWalk(item, child, obj)) return true;
  }
  return false;
}

bool RequestControlTranslate(TLanguageItem* item, TComponent* form, TObject* obj) {
  // A control that answers the message by calling the translation code comes back here with the
  // guard at 1. It gets false, so its object is translated from the XML instead of being offered
  // around again without end.
  if (item->TranslateGuard.load() > 0) return false;
  ++item->TranslateGuard;
  bool answered = false;
  {
    // Lowers the guard even when a control throws; left at 1 it would switch off all later
    // requests for this item.
    auto restoreState = ScopeExit([&] { --item->TranslateGuard; });
    answered = RequestWalk(item, form, obj);
  }
  return answered;
}

void TranslatePersistent(TLanguageItem* item, TComponent* form, TObject* obj, bool recursive, IXMLNode* element);

void TranslateCollection(TLanguageItem* item, TComponent* form, TCollection* coll, bool recursive,
                         IXMLNode* element) {
  XMLRef<IXMLNodeList> children = element->GetChildNodes();
  // Items and nodes are paired by position: 3 items and 5 nodes translate the first 3, and the
  // other nodes are ignored.
  int n = std::min(coll->Count(), children ? children->GetCount() : 0);
  for (int i = 0; i < n; ++i) TranslatePersistent(item, form, coll->Items(i), recursive, children->GetItem(i).get());
}

void TranslatePersistent(TLanguageItem* item, TComponent* form, TObject* obj, bool recursive, IXMLNode* element) {
  if (!form || !element || !obj) return;
  if (RequestControlTranslate(item, form, obj)) return;
  try {
    XMLRef<IXMLNamedNodeMap> attrs = element->GetAttributes();
    int count = attrs ? attrs->GetCount() : 0;
    // A throw ends the loop at that attribute; the ones before it stay set, and the return in the
    // handler skips the child elements too.
    for (int i = 0; i < count; ++i) {
      XMLRef<IXMLNode> a = attrs->GetItem(i);
      // The Name attribute tells which component an element is for, so it must not be written to
      // the object.
      if (SameText(a->GetNodeName(), L"Name")) continue;
      SetPropertyFromText(obj, a->GetNodeName(), a->GetNodeValue());
    }
  } catch (const std::exception&) {
    return;  // this object keeps what it had; the caller goes on with the next one
  }
  if (!recursive) return;
  for (XMLRef<IXMLNode> child = element->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (child->GetNodeType() != 1) continue;
    UnicodeString name = GetComponentNodeName(item, child.get());
    TObject* target = nullptr;
    try {
      // A property of the object wins over a component of the same name on the form, and that one
      // over a component found through the object itself. A name found nowhere is skipped with its
      // whole subtree.
      target = ResolvePropertyPath(obj, name);
      if (!target) target = form->FindComponent(name);
      if (!target)
        if (auto* c = dynamic_cast<TComponent*>(obj)) target = c->FindComponent(name);
    } catch (const std::exception&) {
      target = nullptr;
    }
    if (!target) continue;
    if (auto* coll = dynamic_cast<TCollection*>(target)) {
      TranslateCollection(item, form, coll, recursive, child.get());
    } else if (auto* list = dynamic_cast<TStrings*>(target)) {
      list->SetText(child->GetNodeValue());
    } else {
      TranslatePersistent(item, form, target, recursive, child.get());
    }
  }
}

void ApplyDefaultFont(TLanguageItem* item, TComponent* form) {
  PPropInfo fontProp = GetPropInfo(form, L"Font");
  if (!fontProp || fontProp->PropType->Kind != tkClass) return;
  TObject* font = GetObjectProp(form, fontProp);
  if (!font) return;
  // Each property is set only if the font has it. Colour and style of the default font are not
  // passed on to the form.
  if (PPropInfo p = GetPropInfo(font, L"Charset")) SetOrdProp(font, p, item->DefaultFont.Charset);
  if (PPropInfo p = GetPropInfo(font, L"Name")) SetStrProp(font, p, item->DefaultFont.Name);
  if (PPropInfo p = GetPropInfo(font, L"Size")) SetOrdProp(font, p, item->DefaultFont.Size);
}

void BroadcastWalk(TLanguageItem* item, TObject* parent) {
  int n = controlTree->ControlCount(parent);
  for (int i = 0; i < n; ++i) {
    TObject* child = controlTree->Controls(parent, i);
    if (!child) continue;
    // A child that answers 0 has not handled the language change and gets CM_SKINCHANGED as well,
    // unless it is a form. The children of a windowed child are told whatever it answered.
    LRESULT r = controlTree->Perform(child, WM_LANGCHANGED, (WPARAM)item->LangID, (LPARAM)item);
    if (r == 0 && !controlTree->IsForm(child)) controlTree->Perform(child, CM_SKINCHANGED, 0, 0);
    if (controlTree->IsWindowed(child)) BroadcastWalk(item, child);
  }
}

void BroadcastLangChanged(TLanguageItem* item, TComponent* form) {
  // Keeps a control that translates the form again from its handler from starting a second
  // broadcast inside the first.
  if (item->ChangeGuard.load() >= 1) return;
  ++item->ChangeGuard;
  auto restoreState = ScopeExit([&] { --item->ChangeGuard; });
  controlTree->Perform(form, WM_LANGCHANGED, (WPARAM)item->LangID, (LPARAM)item);
  BroadcastWalk(item, form);
}

}  // namespace

bool TranslateFormWithItem(TLanguageItem* Item, TComponent* Form) {
  ApplyDefaultFont(Item, Form);
  // Tries the form's name as the element first, such as Forms/MainForm, then its class with a name
  // attribute, such as Forms/TMainForm[@name="MainForm"]. A hit on the second layout also makes
  // GetComponentNodeName take component names from the name attributes.
  XMLRef<IXMLNode> node = SelectFormNodeCached(Item, L"/LanguageResource/Forms/" + Form->Name());
  if (!node) {
    node = SelectFormNodeCached(Item, L"/LanguageResource/Forms/" + Form->ClassName() + L"[@name=\"" +
                                          Form->Name() + L"\"]");
    if (node) Item->FormsKeyedByName = true;
  }
  if (node) {
    // Only the form's own attributes are set here; its children are walked below, where each name
    // is looked up solely among the form's components.
    TranslatePersistent(Item, Form, Form, false, node.get());
    for (XMLRef<IXMLNode> child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
      if (child->GetNodeType() != 1) continue;
      TComponent* c = Form->FindComponent(GetComponentNodeName(Item, child.get()));
      if (c) TranslatePersistent(Item, Form, c, true, child.get());
    }
  }
  // Sent even when the file has nothing for this form, so that its controls still hear of the new
  // language.
  BroadcastLangChanged(Item, Form);
  return true;
}
