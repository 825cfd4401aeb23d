/*
 * Provides the root object runtime: class information, checked teardown, a class registry,
 * assignment between persistent objects, reference counting, reporting of exceptions at callback
 * edges, and unit start-up and shut-down. Message and method lookups go through
 * TClassInfo::Tables, which builds a class's tables on first use and merges in its parent's.
 * Teardown runs BeforeDestruction, then the Destroy chain, then delete; a failure on the way goes
 * to the guard handler and the object stays alive. The registry, the locks and the unit state live
 * in heap objects that are not released, so code running late at exit can still use them.
 */
#include "system.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "component.h"
#include "typinfo.h"

namespace {

std::atomic<int> gLiveInstances{0};

// The registry is read by every streaming thread; registrations happen at start-up.
std::mutex& RegistryLock() {
  static auto* m = new std::mutex;  // outlives static destruction
  return *m;
}
std::vector<TClass>& Registry() {
  static auto* r = new std::vector<TClass>;  // outlives static destruction
  return *r;
}

std::atomic<int> gDefaultGuardReports{0};

std::mutex& LastReportLock() {
  static auto* m = new std::mutex;  // outlives static destruction
  return *m;
}
UnicodeString& LastReport() {
  static auto* s = new UnicodeString;  // outlives static destruction
  return *s;
}

// The lock covers just the storing of the text, so slow output does not hold up readers. The count
// rises after the text is stored, so a caller that sees a new count finds that report or a later
// one.
void DefaultGuardHandler(std::exception_ptr e) {
  UnicodeString text = L"Exception at a callback edge: " + ExceptionText(e) + L"\n";
  {
    std::lock_guard<std::mutex> lock(LastReportLock());
    LastReport() = text;
  }
  gDefaultGuardReports.fetch_add(1);
  OutputDebugStringW(text.c_str());
  // Wine drops debugger output when its debug channels are off; standard error stays.
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  // A process may have no standard error: GetStdHandle then answers null, or INVALID_HANDLE_VALUE
  // when it fails.
  if (err && err != INVALID_HANDLE_VALUE) {
    std::string utf8 = StringToUtf8(text);
    DWORD written = 0;
    WriteFile(err, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  }
}

// An exception_ptr does not show its type, so the exception is rethrown and caught by class.
// Descendants of EAbort count too.
bool IsAbort(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const EAbort&) {
    return true;
  } catch (...) {
  }
  return false;
}

// Reports a failure met while freeing (no exception may leave Free).
void ReportFreeError(const TObject* p, const UnicodeString& what) noexcept {
  // Throwing and catching at once gives the exception_ptr that HandleGuardedException takes. The
  // object must still be alive, as its class name goes into the text.
  try {
    throw EInvalidOperation(what + L" (" + p->ClassName() + L"); the object is left alive");
  } catch (...) {
    HandleGuardedException(std::current_exception());
  }
}

// Starts with the default handler, and SetGuardHandler stores that one in place of null, so the
// pointer can be called without a test.
std::atomic<TGuardHandler> gGuardHandler{&DefaultGuardHandler};

}  // namespace

// The inner try picks the text by type and reads what() as UTF-8. The outer one catches a failure
// while that text is copied or converted.
UnicodeString ExceptionText(std::exception_ptr e) noexcept {
  try {
    try {
      std::rethrow_exception(e);
    } catch (const Exception& ex) {
      return ex.Message();
    } catch (const std::exception& ex) {
      return Utf8ToString(ex.what());
    } catch (...) {
    }
    return L"Unknown exception";
  } catch (...) {
    return {};  // no memory for the text
  }
}

// ---------------------------------------------------------------------------------------
TClassInfo::TClassInfo(const wchar_t* name, TClass parent, TFactory factory, TFiller filler)
    : Name(name), Parent(parent), Factory(factory), FFiller(filler) {}

// The tables stay for the whole process: objects freed during static destruction (globals of
// other units) may still look at their class's tables after this class info is gone.
TClassInfo::~TClassInfo() = default;

// A class counts as its own ancestor, and a null ancestor answers false.
bool TClassInfo::InheritsFrom(TClass ancestor) const {
  for (TClass c = this; c; c = c->Parent)
    if (c == ancestor) return true;
  return false;
}

TObject* TClassInfo::CreateInstance() const {
  // Components always go through their owner-taking Init.
  if (InheritsFrom(TComponent::StaticClass())) return CreateInstance(static_cast<TComponent*>(nullptr));
  return CreateFromClass<TObject>(this);
}

// Builds the tables once, on first use. The acquire load pairs with the release store at the end,
// so a thread that sees the pointer also sees the filled tables, and later calls need no lock.
const TClassTables& TClassInfo::Tables() const {
  if (TClassTables* t = FTables.load(std::memory_order_acquire)) return *t;
  // Tables of the ancestors first; their completion never needs ours, so the lock is not
  // re-entered for the same class.
  const TClassTables* parentTables = Parent ? &Parent->Tables() : nullptr;
  static auto* fillLock = new std::recursive_mutex;  // outlives static destruction
  std::lock_guard<std::recursive_mutex> lock(*fillLock);
  // Looks again because another thread may have built the tables while this one waited for the
  // lock.
  if (TClassTables* t = FTables.load(std::memory_order_acquire)) return *t;
  auto* t = new TClassTables;
  if (FFiller) FFiller(*t);
  if (parentTables) {
    t->AllProps = parentTables->AllProps;
    t->MessageMap = parentTables->MessageMap;
  }
  // A property declared again takes the slot of the inherited one, and a new name goes to the end.
  // Inherited A, B with own b, C gives A, b, C, because names compare without case.
  for (auto& p : t->OwnProps) {
    auto same = std::find_if(t->AllProps.begin(), t->AllProps.end(),
                             [&](PPropInfo q) { return SameText(q->Name, p->Name); });
    if (same != t->AllProps.end())
      *same = p.get();
    else
      t->AllProps.push_back(p.get());
  }
  // One handler per message number and class: a second one would silently replace the
  // first. It is reported, and the first one stays.
  std::unordered_set<uint32_t> own;
  // MessageMap points into t->Messages, so that container must not change after this loop. The set
  // tells a second handler of this class, which is refused, from an inherited one, which is
  // replaced.
  for (auto& m : t->Messages) {
    if (own.insert(m.Msg).second) {
      t->MessageMap[m.Msg] = &m;
      continue;
    }
    try {
      throw EInvalidOperation(UnicodeString(Name) + L" registers two handlers for message $" +
                              IntToHex(int(m.Msg), 4) + L"; the first one is kept");
    } catch (...) {
      HandleGuardedException(std::current_exception());
    }
  }
  FTables.store(t, std::memory_order_release);
  return *t;
}

// ---------------------------------------------------------------------------------------
TObject::TObject() { gLiveInstances.fetch_add(1, std::memory_order_relaxed); }

TObject::~TObject() {
  // Uses the class noted by rwTrackClass, because a virtual call from this destructor no longer
  // reaches the descendant's ClassType.
  if (FCountedClass) FCountedClass->LiveCount.fetch_sub(1, std::memory_order_relaxed);
  gLiveInstances.fetch_sub(1, std::memory_order_relaxed);
}

TClass TObject::StaticClass() {
  static const TClassInfo info(L"TObject", nullptr, rwFactory<TObject>(), nullptr);
  return &info;
}

TClass TObject::ClassType() const { return StaticClass(); }
UnicodeString TObject::ClassName() const { return ClassType()->Name; }
TClass TObject::ClassParent() const { return ClassType()->Parent; }
bool TObject::InheritsFrom(TClass ancestor) const { return ClassType()->InheritsFrom(ancestor); }
bool TObject::ClassNameIs(const UnicodeString& name) const { return SameText(ClassName(), name); }

void TObject::DefaultHandler(void*) {}

void TObject::Dispatch(void* Message) { DispatchFrom(ClassType(), Message); }

// The message must begin with its 32-bit number. Inherited handlers are already in the map, so one
// lookup is enough. Starting from an ancestor passes over the handlers of its descendants, and a
// null From goes straight to DefaultHandler.
void TObject::DispatchFrom(TClass From, void* Message) {
  if (From) {
    uint32_t msg = *static_cast<const uint32_t*>(Message);
    const auto& map = From->Tables().MessageMap;
    auto it = map.find(msg);
    if (it != map.end()) {
      it->second->Call(this, Message);
      return;
    }
  }
  DefaultHandler(Message);
}

TMethod TObject::MethodAddress(const UnicodeString& Name) {
  if (const TMethodEntry* m = FindMethodEntry(ClassType(), Name)) return m->Make(this);
  return {};
}

// A method bound to another object has no name here. Make binds each entry to this object so that
// whole TMethod values can be compared. The Methods tables are not merged, hence the walk from the
// object's class up through its parents.
UnicodeString TObject::MethodName(const TMethod& Method) const {
  if (Method.Data != this) return {};
  for (TClass c = ClassType(); c; c = c->Parent)
    for (const auto& m : c->Tables().Methods)
      if (m.Make(const_cast<TObject*>(this)) == Method) return m.Name;
  return {};
}

const TFieldEntry* TObject::FieldAddress(const UnicodeString& Name) const {
  return FindFieldEntry(ClassType(), Name);
}

// Init and Destroy each set a flag at the root of their chain. rwCheckInitChain, Free and
// rwDestroyFailed test these flags to notice an override that left out its inherited call.
void TObject::Init() { FInitReached = true; }

void TObject::Destroy() { FDestroyReached = true; }

// Deletes the object only after its Destroy chain has reached the root; null does nothing.
// Whenever it gives up, FFreeing stays set, so a further Free of the same object is reported and
// not tried again.
void TObject::Free(TObject* p) noexcept {
  if (!p) return;
  if (p->FFreeing) {
    ReportFreeError(p, L"Object freed again while or after its Destroy failed");
    return;
  }
  p->FFreeing = true;
  // A component made by plain new never ran Init: it is refused rather than half freed.
  if (!p->rwMadeByCreate() && p->InheritsFrom(TComponent::StaticClass())) {
    ReportFreeError(p, L"Component made outside Create cannot be freed");
    return;
  }
  try {
    p->BeforeDestruction();
    p->Destroy();
  } catch (...) {
    // Deleting now would leave the owner and any running thread with a dangling pointer.
    ReportFreeError(p, L"Exception while freeing: " + ExceptionText(std::current_exception()));
    return;
  }
  if (!p->FDestroyReached) {
    ReportFreeError(p, L"Destroy chain did not reach TObject::Destroy (missing inherited::Destroy)");
    return;
  }
  delete p;
}

int TObject::LiveInstances() { return gLiveInstances.load(); }

// Counts an object once, under the class it has at the time of the call. Called from a base
// constructor, it would note that base class instead of the final one.
void TObject::rwTrackClass() {
  if (FCountedClass) return;
  FCountedClass = ClassType();
  FCountedClass->LiveCount.fetch_add(1, std::memory_order_relaxed);
}

void TObject::rwCheckInitChain() const {
  if (!FInitReached)
    throw EInvalidOperation(ClassName() + L".Init did not reach TObject::Init (missing inherited::Init)");
}

void TObject::rwDestroyFailed(TObject* p) noexcept {
  // Follows the steps of Free without its checks on entry. The flag is set first, so a Free of the
  // same object from inside its Destroy is reported and not run a second time.
  p->FFreeing = true;
  try {
    p->BeforeDestruction();
    p->Destroy();
  } catch (...) {
    // The creation error is the one that goes on; this one is reported, and the object
    // stays, as in Free.
    ReportFreeError(p, L"Exception while cleaning up a failed creation: " +
                           ExceptionText(std::current_exception()));
    return;
  }
  if (!p->FDestroyReached) {
    ReportFreeError(p, L"Destroy chain did not reach TObject::Destroy (missing inherited::Destroy)");
    return;
  }
  delete p;
}

// ---------------------------------------------------------------------------------------
void RegisterClass(TClass c) {
  if (!c) return;
  std::lock_guard<std::mutex> lock(RegistryLock());
  auto& r = Registry();
  // Compares pointers, not names, so two classes with the same name can both be listed; GetClass
  // then answers the one registered first.
  if (std::find(r.begin(), r.end(), c) == r.end()) r.push_back(c);
}

void RegisterClasses(std::initializer_list<TClass> classes) {
  for (TClass c : classes) RegisterClass(c);
}

void UnRegisterClass(TClass c) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), c), r.end());
}

TClass GetClass(const UnicodeString& name) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  for (TClass c : Registry())
    if (SameText(c->Name, name)) return c;
  return nullptr;
}

// For callers that cannot go on without the class: it raises where GetClass answers null.
TClass FindClass(const UnicodeString& name) {
  if (TClass c = GetClass(name)) return c;
  throw EClassNotFound(L"Class " + name + L" not found");
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TPersistent) {}

// When the target does not know the source's type, the source gets its turn through AssignTo. If
// it does not override that, AssignTo calls AssignError on the target, and the message names both
// classes.
void TPersistent::Assign(TPersistent* Source) {
  if (Source)
    Source->AssignTo(this);
  else
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  UnicodeString sourceName = Source ? Source->ClassName() : UnicodeString(L"nil");
  throw EConvertError(L"Cannot assign a " + sourceName + L" to a " + ClassName());
}

void TPersistent::DefineProperties(TFiler*) {}

// Recurses up the owners: a TItem whose owner has the path Form1.Items gets Form1.Items.TItem. An
// owner with an empty path is left out.
UnicodeString TPersistent::GetNamePath() {
  UnicodeString s = ClassName();
  if (TPersistent* owner = GetOwner()) {
    UnicodeString ownerPath = owner->GetNamePath();
    if (!ownerPath.empty()) s = ownerPath + L"." + s;
  }
  return s;
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TInterfacedObject) {}

HRESULT STDMETHODCALLTYPE TInterfacedObject::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown is answered here, other interfaces by an override of GetInterface. That override must
  // store the pointer without counting it, since the AddRef below takes the reference for both
  // cases. Answering true with a null pointer still counts as no interface.
  if (IsEqualIID(riid, IID_IUnknown)) {
    *ppv = static_cast<IUnknown*>(this);
  } else if (!GetInterface(riid, ppv) || !*ppv) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE TInterfacedObject::AddRef() { return ++FRefCount; }

ULONG STDMETHODCALLTYPE TInterfacedObject::Release() {
  // The new count is kept in a local because Free may delete this object before the return.
  int n = --FRefCount;
  if (n == 0) TObject::Free(this);  // never raises
  return n;
}

void TInterfacedObject::AfterConstruction() {
  inherited::AfterConstruction();
  // A bare decrement, unlike Release, so reaching 0 here does not free the new object.
  --FRefCount;
}

void TInterfacedObject::BeforeDestruction() {
  // Guards a Release from inside Destroy from freeing the object a second time.
  FRefCount = 1 << 30;
  inherited::BeforeDestruction();
}

bool TInterfacedObject::GetInterface(REFIID, void**) { return false; }

// ---------------------------------------------------------------------------------------
void SetGuardHandler(TGuardHandler h) { gGuardHandler.store(h ? h : &DefaultGuardHandler); }

// If the installed handler raises, its own exception goes to the default handler, and a failure
// there is dropped, so nothing leaves this function.
void HandleGuardedException(std::exception_ptr e) noexcept {
  if (!e || IsAbort(e)) return;  // EAbort is the silent exception
  try {
    gGuardHandler.load()(e);
  } catch (...) {
    try {
      DefaultGuardHandler(std::current_exception());
    } catch (...) {
    }
  }
}

int DefaultGuardReports() noexcept { return gDefaultGuardReports.load(); }

UnicodeString LastDefaultGuardReport() {
  std::lock_guard<std::mutex> lock(LastReportLock());
  return LastReport();
}

HRESULT HResultFromException(std::exception_ptr e) noexcept {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const EOSError& ex) {
    // Code 0 would turn into S_OK and look like success, so E_FAIL is answered instead. Code 5
    // gives 0x80070005.
    return ex.ErrorCode ? HRESULT_FROM_WIN32(ex.ErrorCode) : E_FAIL;
  } catch (const EAbort&) {
    return E_ABORT;
  } catch (...) {
  }
  return E_UNEXPECTED;
}

// ---------------------------------------------------------------------------------------
namespace {

// Lock guards the other fields. Both vectors keep the order of arrival, which FinalizeUnits runs
// backwards.
struct TUnitState {
  std::mutex Lock;
  std::vector<TUnitEntry> Inited;
  std::vector<void (*)()> ExitProcs;
  bool AtExitHooked = false;
};
TUnitState& Units() {
  static TUnitState* s = new TUnitState;  // outlives static destruction
  return *s;
}

}  // namespace

void InitializeUnits(std::initializer_list<TUnitEntry> units) {
  TUnitState& st = Units();
  {
    std::lock_guard<std::mutex> lock(st.Lock);
    // The exit hook is installed once, however many calls bring in units.
    if (!st.AtExitHooked) {
      st.AtExitHooked = true;
      std::atexit([] { FinalizeUnits(); });
    }
  }
  // Initialization runs without the lock, so it may call AddExitProc, which takes the same lock. A
  // unit is noted after its Initialization returns; if that raises, the unit is not finalized
  // later, but those before it are.
  for (const TUnitEntry& u : units) {
    if (u.Initialization) u.Initialization();
    std::lock_guard<std::mutex> lock(st.Lock);
    st.Inited.push_back(u);
  }
}

void AddExitProc(void (*proc)()) {
  TUnitState& st = Units();
  std::lock_guard<std::mutex> lock(st.Lock);
  st.ExitProcs.push_back(proc);
}

// Takes both lists out under the lock and runs them without it, so a later call, such as the one
// at exit, does not run the same entries again. An exit procedure added during the run is left for
// a later call.
void FinalizeUnits() noexcept {
  TUnitState& st = Units();
  std::vector<TUnitEntry> inited;
  std::vector<void (*)()> procs;
  {
    std::lock_guard<std::mutex> lock(st.Lock);
    inited.swap(st.Inited);
    procs.swap(st.ExitProcs);
  }
  // Exit procedures run before the units are finalized, both last in, first out, so a unit is
  // finalized before those it was initialized after. Each call has its own Guard.
  for (auto it = procs.rbegin(); it != procs.rend(); ++it) Guard([&] { (*it)(); });
  for (auto it = inited.rbegin(); it != inited.rend(); ++it)
    if (it->Finalization) Guard([&] { it->Finalization(); });
}
