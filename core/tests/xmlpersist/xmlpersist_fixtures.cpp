/*
 * Supplies the components, forms and dump functions that the XML persistence tests load, save and
 * compare. The registration blocks publish properties, methods and fields by name, and DumpTree
 * walks the published properties to turn a loaded tree into text that two runs can be compared by.
 * Forms enter themselves in a shared root list in Init and leave it in Destroy; the global lookup
 * searches that list by name. RegisterXmlPersistTestClasses has to run before classes or other
 * roots can be found by name.
 */
#include "xmlpersist_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "WideFileUtils.h"
#include "rw_filer_test.h"

// ---------------------------------------------------------------------------------------
namespace {

// Matches without regard to case. For an unknown name it returns false and leaves v as it was.
bool ShadeToInt(const UnicodeString& ident, int& v) {
  static const struct { const wchar_t* n; int v; } map[] = {{L"shRed", 1}, {L"shGreen", 2}, {L"shBlue", 3}};
  for (const auto& m : map)
    if (SameText(ident, m.n)) {
      v = m.v;
      return true;
    }
  return false;
}

bool IntToShade(int v, UnicodeString& ident) {
  // The unused first entry lets the values 1 to 3 serve directly as indexes; the range check below
  // keeps 0 from reaching the null.
  static const wchar_t* names[] = {nullptr, L"shRed", L"shGreen", L"shBlue"};
  if (v < 1 || v > 3) return false;
  ident = names[v];
  return true;
}

// Being a local static, the list is built on first use, whatever the order of static
// initialisation. It does not own the forms.
std::vector<TComponent*>& Roots() {
  static std::vector<TComponent*> v;
  return v;
}

// Compares the names at the time of the call, so a form renamed after Init is found under its new
// name. If two match, the one created first wins.
TComponent* FindTestRoot(const UnicodeString& name) {
  for (TComponent* c : Roots())
    if (SameText(c->Name(), name)) return c;
  return nullptr;
}

}  // namespace

PTypeInfo XShadeType() {
  // Built once, so the conversions are registered a single time and later callers get the same
  // type pointer.
  static PTypeInfo ti = [] {
    PTypeInfo t = MakeIntegerTypeInfo(L"TXShade");
    RegisterIntegerConsts(t, ShadeToInt, IntToShade);
    return t;
  }();
  return ti;
}

RW_REGISTER(TXFont) {
  b.prop(L"Face", &TXFont::Face, &TXFont::Face);
  b.prop(L"Size", &TXFont::Size, &TXFont::Size).def(8);
  b.prop(L"Style", &TXFont::Style, &TXFont::Style);
}

// Publishes no properties; its strings travel through DefineProperties instead.
RW_REGISTER(TXLines) {}

void TXLines::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  DefineStringsProperty(Filer, L"Strings", Items);
}

RW_REGISTER(TXRow) {
  b.prop(L"Width", &TXRow::Width, &TXRow::Width);
  b.prop(L"Title", &TXRow::Title, &TXRow::Title);
  b.prop(L"Mood", &TXRow::Mood, &TXRow::Mood).def(mdCalm);
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TXNode) {
  b.prop(L"Caption", &TXNode::Caption, &TXNode::Caption);
  b.prop(L"Hint", &TXNode::Hint, &TXNode::Hint);
}

// Keeps FParentNode and the parent's FKids in step. A value that is not a TXNode, such as a form,
// turns into null and makes this a top-level node. The early return prevents a second entry in
// FKids when the parent is unchanged.
void TXNode::SetParentComponent(TComponent* Value) {
  auto* p = dynamic_cast<TXNode*>(Value);
  if (p == FParentNode) return;
  if (FParentNode) {
    auto& k = FParentNode->FKids;
    k.erase(std::remove(k.begin(), k.end(), this), k.end());
  }
  FParentNode = p;
  if (p) p->FKids.push_back(this);
}

// Proc must not reparent or free a node of this list, since changing FKids would invalidate the
// running loop.
void TXNode::GetChildren(const TGetChildProc& Proc, TComponent*) {
  for (TXNode* k : FKids) Proc(k);
}

// The count shows a test whether loading finished once or more often for this node.
void TXNode::Loaded() {
  inherited::Loaded();
  ++LoadedCount;
}

void TXNode::ReadState(TReader& Reader) {
  ++ReadStateCount;
  inherited::ReadState(Reader);
}

// Leaves the parent first, then clears the back pointers of its children, which are not freed
// here. Otherwise a child destroyed later would try to remove itself from the FKids of a dead
// node.
void TXNode::Destroy() {
  SetParentComponent(nullptr);
  for (TXNode* k : FKids) k->FParentNode = nullptr;
  FKids.clear();
  inherited::Destroy();
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TXWidget) {
  b.prop(L"Int", &TXWidget::Int, &TXWidget::Int).def(0);
  b.prop(L"Small", &TXWidget::Small, &TXWidget::Small).def(0);
  b.prop(L"Byte", &TXWidget::Byte, &TXWidget::Byte).def(0);
  b.prop(L"Card", &TXWidget::Card, &TXWidget::Card).def(0);
  // The explicit type replaces the plain integer one, so the shade names apply to this property.
  b.prop(L"Shade", &TXWidget::Shade, &TXWidget::Shade).type(XShadeType()).def(0);
  b.prop(L"Big", &TXWidget::Big, &TXWidget::Big);
  b.prop(L"Letter", &TXWidget::Letter, &TXWidget::Letter);
  b.prop(L"AnsiLetter", &TXWidget::AnsiLetter, &TXWidget::AnsiLetter);
  b.prop(L"Mood", &TXWidget::Mood, &TXWidget::Mood).def(mdCalm);
  b.prop(L"Flag", &TXWidget::Flag, &TXWidget::Flag).def(1);
  b.prop(L"Moods", &TXWidget::Moods, &TXWidget::Moods);
  b.prop(L"Single", &TXWidget::Single, &TXWidget::Single);
  b.prop(L"Double", &TXWidget::Double, &TXWidget::Double);
  b.prop(L"Ext", &TXWidget::Ext, &TXWidget::Ext);
  b.prop(L"Money", &TXWidget::Money, &TXWidget::Money);
  b.prop(L"When", &TXWidget::When, &TXWidget::When);
  b.prop(L"Text", &TXWidget::Text, &TXWidget::Text);
  b.prop(L"Ansi", &TXWidget::Ansi, &TXWidget::Ansi);
  // Has a getter and no setter, for the case of a property that can be read but not assigned.
  b.prop(L"ReadOnlyText", &TXWidget::ReadOnlyText);
  // Goes through the setter, not the field, so that the free notification is arranged on
  // assignment.
  b.prop(L"Peer", &TXWidget::Peer, &TXWidget::SetPeer);
  b.prop(L"Other", &TXWidget::Other, &TXWidget::SetOther);
  b.prop(L"OnPing", &TXWidget::OnPing, &TXWidget::OnPing);
  b.prop(L"Font", &TXWidget::Font);
  b.prop(L"Rows", &TXWidget::Rows);
  b.prop(L"Items", &TXWidget::Items);
  b.prop(L"Lines", &TXWidget::Lines);
}

void TXWidget::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // These objects have getters only, so they must exist before their contents are read or dumped.
  Font = Create<TXFont>();
  Rows = Create<TCollection>(TXRow::StaticClass());
  Items = Create<TXLines>();
  Lines = Create<TStringList>();
}

void TXWidget::Destroy() {
  // The setters withdraw this widget's notifications while both targets can still be reached; the
  // owned objects follow.
  SetPeer(nullptr);
  SetOther(nullptr);
  FreeAndNil(Font);
  FreeAndNil(Rows);
  FreeAndNil(Items);
  FreeAndNil(Lines);
  inherited::Destroy();
}

void TXWidget::SetPeer(TXWidget* Value) {
  if (Peer == Value) return;
  // A widget may be its own peer, and then no notification is requested or withdrawn.
  if (Peer && Peer != this) Peer->RemoveFreeNotification(this);
  Peer = Value;
  if (Peer && Peer != this) Peer->FreeNotification(this);
}

void TXWidget::SetOther(TComponent* Value) {
  if (Other == Value) return;
  if (Other) Other->RemoveFreeNotification(this);
  Other = Value;
  if (Other) Other->FreeNotification(this);
}

void TXWidget::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove) {
    // The fields are cleared directly, because the component is already on its way out. Both are
    // checked, as one component can be Peer and Other at once.
    if (AComponent == Peer) Peer = nullptr;
    if (AComponent == Other) Other = nullptr;
  }
}

void TXWidget::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  // The raw bytes are no published property, so they are stored under a name of their own.
  DefineBytesProperty(Filer, L"Blob", Blob);
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TXForm) {
  // Event handlers are stored by name; these entries link the names to the methods.
  b.method(L"PingHandler", &TXForm::PingHandler);
  b.method(L"PongHandler", &TXForm::PongHandler);
  b.method(L"CountHandler", &TXForm::CountHandler);
}

void TXForm::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  Roots().push_back(this);
}

void TXForm::Destroy() {
  auto& v = Roots();
  // Taken out before the base class tears the form down, so the name lookup can't return a dying
  // form.
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  inherited::Destroy();
}

void TXForm::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* n = dynamic_cast<TXNode*>(Components(i));
    // A node with a parent is reported by that parent's GetChildren, so it would appear twice if
    // it were passed on here too.
    if (n && !n->ParentNode()) Proc(n);
  }
  (void)Root;
}

void TXForm::PingHandler(TObject*) { ++Pings; }
// Adds 10 where PingHandler adds 1, so the total tells which ran: one ping and two pongs give 21.
void TXForm::PongHandler(TObject*) { Pings += 10; }
void TXForm::CountHandler(int& Count) { ++Count; }

RW_REGISTER(TXPlain) {}
RW_REGISTER(TXTestForm) { b.field(L"Widget1", &TXTestForm::Widget1); }
RW_REGISTER(TXOtherForm) {}
RW_REGISTER(TXBaseChain) {}
RW_REGISTER(TXDerivedChain) {}
RW_REGISTER(TXListForm) {}
RW_REGISTER(TXLoadForm) { b.prop(L"LoadedFrom", &TXLoadForm::LoadedFrom); }

// Loads itself while it is being initialised and throws if the loader returns false, so a form
// without content is not handed out quietly.
void TXLoadForm::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  if (!LoadFormFromXmlOrResource(this, TXForm::StaticClass(), TXForm::StaticClass(), LoadedFrom))
    throw EResNotFound(L"Resource " + ClassName() + L" not found");
}

void RegisterXmlPersistTestClasses() {
  static std::once_flag once;
  // Tests may call this as often as they like; the classes and the lookup are registered the first
  // time.
  std::call_once(once, [] {
    RegisterClasses({TXPlain::StaticClass(), TXNode::StaticClass(), TXWidget::StaticClass(), TXForm::StaticClass(),
                     TXTestForm::StaticClass(), TXOtherForm::StaticClass(), TXBaseChain::StaticClass(),
                     TXDerivedChain::StaticClass(), TXListForm::StaticClass(), TXLoadForm::StaticClass()});
    RegisterFindGlobalComponentProc(FindTestRoot);
  });
}

// Freeing a TXForm also takes it off the root list through its Destroy.
void ForgetRoot(TComponent* Root) { TObject::Free(Root); }

// ---------------------------------------------------------------------------------------
namespace {

std::wstring Hex(const std::string& b) {
  static const wchar_t d[] = L"0123456789ABCDEF";
  std::wstring r;
  // The unsigned type matters: a negative char would give an index outside the digits. 0xAF yields
  // 10 and 15, hence AF.
  for (unsigned char c : b) {
    r += d[c >> 4];
    r += d[c & 15];
  }
  return r;
}

// Adds the owner's name when the target belongs to something other than root, so equal names in
// two forms stay apart in the dump.
std::wstring RefName(TComponent* c, TComponent* root) {
  if (!c) return L"nil";
  if (c->Owner() && c->Owner() != root) return c->Owner()->Name() + L"." + c->Name();
  return c->Name();
}

// Appends one line per value and calls itself for nested objects with a longer prefix, so the
// width of the first row appears under Rows[0].Width.
void DumpProps(std::wstring& out, const std::wstring& prefix, TPersistent* obj, TComponent* root) {
  for (PPropInfo p : GetPropList(obj->ClassType())) {
    std::wstring name = prefix + p->Name;
    // The header line of DumpComponent already shows the name.
    if (p->Name == L"Name") continue;
    wchar_t buf[80];
    switch (p->Kind()) {
      case tkInteger: case tkChar: case tkWChar: case tkEnumeration: case tkSet:
        out += name + L"=" + std::to_wstring(GetOrdProp(obj, p)) + L"\n";
        break;
      case tkInt64:
        out += name + L"=" + std::to_wstring(GetInt64Prop(obj, p)) + L"\n";
        break;
      case tkFloat:
        // 21 significant digits bring out small differences in long double values that a shorter
        // format would round away.
        swprintf(buf, 80, L"%.21Lg", GetFloatProp(obj, p));
        out += name + L"=" + buf + L"\n";
        break;
      case tkString: case tkLString: case tkWString: case tkUString:
        out += name + L"='" + GetStrProp(obj, p) + L"'\n";
        break;
      case tkMethod: {
        TMethod m = GetMethodProp(obj, p);
        out += name + L"=" + (m.Data ? m.Data->MethodName(m) : std::wstring(L"nil")) + L"\n";
        break;
      }
      case tkClass: {
        TObject* v = GetObjectProp(obj, p);
        // The order of these casts matters. Components are persistent too, and following them as
        // nested objects would never end for a widget that is its own peer, so they are printed as
        // a reference. String lists are listed by content. A null pointer fails all the casts and
        // ends up as nil.
        if (auto* coll = dynamic_cast<TCollection*>(v)) {
          out += name + L".Count=" + std::to_wstring(coll->Count()) + L"\n";
          for (int i = 0; i < coll->Count(); ++i)
            DumpProps(out, name + L"[" + std::to_wstring(i) + L"].", coll->Items(i), root);
        } else if (auto* comp = dynamic_cast<TComponent*>(v)) {
          out += name + L"->" + RefName(comp, root) + L"\n";
        } else if (auto* lines = dynamic_cast<TXLines*>(v)) {
          out += name + L".Strings=";
          for (const UnicodeString& s : lines->Items) out += L"[" + s + L"]";
          out += L"\n";
        } else if (auto* strings = dynamic_cast<TStrings*>(v)) {
          out += name + L".Text=";
          for (int i = 0; i < strings->Count(); ++i) out += L"[" + strings->Strings(i) + L"]";
          out += L"\n";
        } else if (auto* sub = dynamic_cast<TPersistent*>(v)) {
          DumpProps(out, name + L".", sub, root);
        } else {
          out += name + L"->nil\n";
        }
        break;
      }
      default:
        break;
    }
  }
}

void DumpComponent(std::wstring& out, TComponent* c, TComponent* root) {
  out += L"<" + c->Name() + L":" + c->ClassName();
  if (auto* n = dynamic_cast<TXNode*>(c)) out += L" parent=" + RefName(n->ParentNode(), root);
  out += L" design=" + std::to_wstring(c->DesignInfo()) + L">\n";
  DumpProps(out, L"  ", c, root);
  // Blob is not in the property list, so DumpProps would miss it.
  if (auto* w = dynamic_cast<TXWidget*>(c)) out += L"  Blob=" + Hex(w->Blob) + L"\n";
}

void DumpOwned(std::wstring& out, TComponent* owner, TComponent* root) {
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    TComponent* c = owner->Components(i);
    DumpComponent(out, c, root);
    if (c->ComponentCount()) {
      out += L"owned by " + c->Name() + L" (inline " + std::to_wstring(c->ComponentState().Contains(csInline)) + L"):\n";
      // Here c becomes the root, so references inside the nested component are named relative to
      // it.
      DumpOwned(out, c, c);
    }
  }
}

}  // namespace

// Gives the root itself, then what it owns in index order, so trees that differ just in order give
// different texts.
std::wstring DumpTree(TComponent* Root) {
  std::wstring out;
  DumpComponent(out, Root, Root);
  DumpOwned(out, Root, Root);
  return out;
}

// Reads from the module of the running program, so the form has to be linked into the test
// executable.
std::string FormResourceBytes(const wchar_t* ResName) {
  TResourceStream rs(GetModuleHandleW(nullptr), ResName, RT_RCDATA);
  std::string b(static_cast<size_t>(rs.Size()), '\0');
  if (!b.empty()) rs.ReadBuffer(b.data(), static_cast<int32_t>(b.size()));
  return b;
}

void SaveAsXForm(IXMLNode* Element, const std::wstring& File) {
  XMLRef<IXMLDocument> doc = AdoptXMLDocument(TXMLDocument::CreateWithRoot(L"xform"));
  XMLRef<IXMLElement> root = doc->GetDocumentElement();
  // A node belongs to one document, so a deep copy is made for the new one and Element stays where
  // it was.
  XMLRef<IXMLNode> copy = Element->CloneToDocument(doc.get(), true);
  root->AppendChild(copy.get());
  SaveXMLDocumentFile(doc.get(), File);
}

// Writes the bytes as given, with no byte order mark, and replaces an existing file. A failed open
// throws, so a test does not go on with a stale file.
void WriteTextFile(const std::wstring& File, const std::string& Utf8) {
  HANDLE h = CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw Exception(L"cannot write " + File);
  DWORD n = 0;
  WriteFile(h, Utf8.data(), static_cast<DWORD>(Utf8.size()), &n, nullptr);
  CloseHandle(h);
}
