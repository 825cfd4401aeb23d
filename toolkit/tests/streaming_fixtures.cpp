/*
 * Supplies the components that streaming tests load and save, with a property of nearly every
 * kind, references between objects and a setter that fails on request. RegisterStreamTestClasses
 * has to run before anything is streamed by class name or uses the named heat values. Roots
 * derived from TTestRoot load themselves while being initialised and stay listed in gStreamRoots
 * until destroyed, which is how references from one root to another are resolved by name. The
 * Loaded overrides append to gStreamLog, so a test can check the order in which loading finished.
 */
#include "streaming_fixtures.h"

#include <algorithm>
#include <mutex>

#include "rw_filer_test.h"

std::vector<std::wstring> gStreamLog;
std::vector<TComponent*> gStreamRoots;

// The lock is local to this function and so covers appends only; read or clear gStreamLog when no
// other thread is loading.
void StreamLog(const std::wstring& line) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  gStreamLog.push_back(line);
}

namespace {
// Case is ignored. For an unknown name v is left untouched and false is returned.
bool HeatToInt(const UnicodeString& s, int& v) {
  if (SameText(s, L"hot")) return v = 100, true;
  if (SameText(s, L"cold")) return v = 0, true;
  return false;
}
// Only 100 and 0 have names; a value such as 50 gives false and leaves s as it was.
bool IntToHeat(int v, UnicodeString& s) {
  if (v == 100) return s = L"hot", true;
  if (v == 0) return s = L"cold", true;
  return false;
}
// Searches in creation order, so of two live roots with the same name the older one is found.
TComponent* FindTestRoot(const UnicodeString& name) {
  for (TComponent* c : gStreamRoots)
    if (SameText(c->Name(), name)) return c;
  return nullptr;
}
}  // namespace

PTypeInfo HeatType() {
  // One static instance, because the Heat property and the registration of its converters must
  // refer to the same type info.
  static PTypeInfo t = MakeIntegerTypeInfo(L"THeat");
  return t;
}

RW_REGISTER(TFont2) {
  b.prop(L"Face", &TFont2::Face, &TFont2::Face);
  b.prop(L"Size", &TFont2::Size, &TFont2::Size).def(8);
}
void TFont2::Assign(TPersistent* Source) {
  if (auto* f = dynamic_cast<TFont2*>(Source)) {
    Face = f->Face;
    Size = f->Size;
    return;
  }
  // Any other source, null included, is left to the base class.
  inherited::Assign(Source);
}

RW_REGISTER(TRow) {
  b.prop(L"Width", &TRow::Width, &TRow::Width).def(0);
  b.prop(L"Title", &TRow::Title, &TRow::Title);
}

RW_REGISTER(TKitchen) {
  b.prop(L"Int", &TKitchen::FInt, &TKitchen::FInt).def(0);
  b.prop(L"Heat", &TKitchen::FHeat, &TKitchen::FHeat).type(HeatType()).def(0);
  b.prop(L"AnsiChar", &TKitchen::FAnsiChar, &TKitchen::FAnsiChar).def(0);
  b.prop(L"WideChar", &TKitchen::FWideChar, &TKitchen::FWideChar).def(0);
  b.prop(L"Flavour", &TKitchen::FFlavour, &TKitchen::FFlavour).def(flSweet);
  b.prop(L"Flag", &TKitchen::FFlag, &TKitchen::FFlag).def(false);
  b.prop(L"Single", &TKitchen::FSingle, &TKitchen::FSingle);
  b.prop(L"Double", &TKitchen::FDouble, &TKitchen::FDouble);
  b.prop(L"Ext", &TKitchen::FExt, &TKitchen::FExt);
  b.prop(L"Money", &TKitchen::FMoney, &TKitchen::FMoney);
  b.prop(L"When", &TKitchen::FWhen, &TKitchen::FWhen);
  b.prop(L"Text", &TKitchen::FText, &TKitchen::FText);
  b.prop(L"Ansi", &TKitchen::FAnsi, &TKitchen::FAnsi);
  b.prop(L"Wide", &TKitchen::FWide, &TKitchen::FWide).type(MakeTypeInfo(tkWString, L"WideString"));
  b.prop(L"Flavours", &TKitchen::FFlavours, &TKitchen::FFlavours).def(0);
  b.prop(L"Big", &TKitchen::FBig, &TKitchen::FBig);
  // The references go through setters rather than straight into the fields, since each setter also
  // asks to be told when its target is freed.
  b.prop(L"Peer", &TKitchen::FPeer, &TKitchen::SetPeer);
  b.prop(L"Other", &TKitchen::FOther, &TKitchen::SetOther);
  b.prop(L"OnPing", &TKitchen::FOnPing, &TKitchen::FOnPing);
  b.prop(L"Probe", &TKitchen::FProbe, &TKitchen::SetProbe);
  b.prop(L"Font", &TKitchen::Font, &TKitchen::SetFont);
  b.prop(L"Rows", &TKitchen::Rows, &TKitchen::SetRows);
  b.prop(L"Items", &TKitchen::Items, &TKitchen::SetItems);
  b.prop(L"Boom", &TKitchen::FBoom, &TKitchen::SetBoom).def(0);
}

// The sub-objects exist before any property is read, so nested values of Font, Rows and Items have
// an object to land in.
void TKitchen::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FFont = Create<TFont2>();
  FRows = Create<TCollection>(TRow::StaticClass());
  FItems = new TStringList;
}

void TKitchen::Destroy() {
  FreeAndNil(FItems);
  FreeAndNil(FRows);
  FreeAndNil(FFont);
  inherited::Destroy();
}

void TKitchen::Loaded() {
  inherited::Loaded();
  ++LoadedCount;
  StreamLog(Name());
}

void TKitchen::SetPeer(TKitchen* Value) {
  FPeer = Value;
  // Leads to the call of Notification that clears FPeer when the peer is freed. A former peer may
  // still report its end, which does no harm because Notification compares with the current one.
  if (Value) Value->FreeNotification(this);
}

void TKitchen::SetOther(TComponent* Value) {
  FOther = Value;
  if (Value) Value->FreeNotification(this);
}

void TKitchen::SetProbe(TIntf<IKitchenProbe> Value) {
  FProbe = Value;
  // Only a probe that is itself a component can announce its end; for any other the cast gives
  // null and no notice is requested.
  if (auto* c = dynamic_cast<TComponent*>(Value.Get())) c->FreeNotification(this);
}

void TKitchen::SetBoom(int Value) {
  // Thrown before the assignment, so FBoom keeps its earlier value when 13 is refused.
  if (Value == 13) throw EInvalidOperation(L"unlucky");
  FBoom = Value;
}

void TKitchen::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove) {
    if (AComponent == FPeer) FPeer = nullptr;
    if (AComponent == FOther) FOther = nullptr;
    // FProbe holds an interface pointer, which may differ in address from the component, so it is
    // cast back before the comparison.
    if (FProbe && dynamic_cast<TComponent*>(FProbe.Get()) == AComponent) FProbe.Reset();
  }
}

// Lines and Blob are not in the property table above; they reach the stream only through these two
// calls.
void TKitchen::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  DefineStringsProperty(Filer, L"Lines", Lines);
  DefineBytesProperty(Filer, L"Blob", Blob);
}

RW_REGISTER(TProbe) {}
HRESULT STDMETHODCALLTYPE TProbe::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IKitchenProbe))) {
    *ppv = static_cast<IKitchenProbe*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

RW_REGISTER(TTestRoot) { b.method(L"PingHandler", &TTestRoot::PingHandler); }
void TTestRoot::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // Listed before the form data is loaded, so that references met during loading can already find
  // this root.
  gStreamRoots.push_back(this);
  // A root class without a resource is an error here instead of an empty form.
  if (!InitInheritedComponent(this, TTestRoot::StaticClass()))
    throw EResNotFound(L"Resource " + ClassName() + L" not found");
}
void TTestRoot::Destroy() {
  gStreamRoots.erase(std::remove(gStreamRoots.begin(), gStreamRoots.end(), this), gStreamRoots.end());
  inherited::Destroy();
}
void TTestRoot::Loaded() {
  inherited::Loaded();
  ++LoadedCount;
  StreamLog(Name());
}
void TTestRoot::PingHandler(TObject*) { ++Pings; }

RW_REGISTER(TStreamTestForm) {
  b.field(L"Kitchen1", &TStreamTestForm::Kitchen1);
  b.field(L"Kitchen2", &TStreamTestForm::Kitchen2);
  b.field(L"Probe1", &TStreamTestForm::Probe1);
}
RW_REGISTER(TOtherTestForm) { b.field(L"Kitchen9", &TOtherTestForm::Kitchen9); }
RW_REGISTER(TBaseChainForm) { b.field(L"Shared", &TBaseChainForm::Shared); }
RW_REGISTER(TDerivedChainForm) { b.field(L"Extra", &TDerivedChainForm::Extra); }
RW_REGISTER(TBrokenBaseForm) {}
RW_REGISTER(TBrokenTestForm) {}

RW_REGISTER(TPlainRoot) {
  b.field(L"K1", &TPlainRoot::K1);
  b.method(L"PingHandler", &TPlainRoot::PingHandler);
}
void TPlainRoot::Loaded() {
  inherited::Loaded();
  StreamLog(Name());
}
void TPlainRoot::PingHandler(TObject*) { ++Pings; }
// Reports all owned components in index order and ignores the second argument, so children are
// chosen by ownership and not by parent.
void TPlainRoot::GetChildren(const TGetChildProc& Proc, TComponent*) {
  for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
}

void RegisterStreamTestClasses() {
  static bool done = false;
  // Fixtures may call this repeatedly; only the first call registers anything.
  if (done) return;
  done = true;
  RegisterIntegerConsts(HeatType(), &HeatToInt, &IntToHeat);
  RegisterFindGlobalComponentProc(&FindTestRoot);
  // TProbe is found through the root's field table; the rest through the registry.
  RegisterClasses({TKitchen::StaticClass(), TPlainRoot::StaticClass(), TStreamTestForm::StaticClass(),
                   TOtherTestForm::StaticClass()});
}
