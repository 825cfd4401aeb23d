// The object model every toolkit class stands on.
//
// TObject is the root. Classes declare themselves with RW_CLASS(T, Base) in the class body
// and RW_REGISTER(T) { ... } in exactly one source file (the block fills the class's
// published properties, methods, fields and message handlers; see typinfo.h).
//
// Construction runs in two phases so that virtual calls made while an object is being set
// up reach the most derived override: the C++ constructor only initialises fields (every
// field has a default member initialiser), then Create<T>(args) calls the virtual
// Init(args) and AfterConstruction(). Destruction mirrors it: Free(p) calls
// BeforeDestruction() and the virtual Destroy() chain on the complete object, then deletes
// it. When Init or AfterConstruction throws, the partly built object goes through
// BeforeDestruction/Destroy (null fields free harmlessly), is deleted, and the exception
// goes on.
//
// Mistakes that would otherwise fail in silence are refused:
// - a class made by Create, by class or registered with RW_REGISTER without its own
//   RW_CLASS does not compile (it would report its parent's name and skip a level of
//   `inherited`);
// - an Init chain that does not reach TObject::Init (a forgotten inherited::Init) makes
//   Create raise EInvalidOperation; a Destroy chain that does not reach TObject::Destroy is
//   reported and the object is left alive, since its owner may still list it;
// - BeforeDestruction and Destroy must not raise: Free is noexcept, reports what escapes
//   them to the guard handler (see below) and leaves the half-destroyed object alive rather
//   than deleting memory that others may still point to;
// - RW_CLASS(T, Base) must name T's direct base (naming the grandparent would skip the
//   parent's Init and report the wrong parent class);
// - a component cannot be made with a plain `new` (nor make_unique or make_shared): that
//   does not compile; one made on the stack is reported when it dies, and one made outside
//   Create anyway (::new) is refused where it is inserted into an owner and where it is
//   freed;
// - a class registers one handler per message number (a second is reported when its
//   tables are filled), and a published field's class carries its own RW_CLASS.
//
// Plain classes (streams, lists) may also be made with new and deleted normally; Free works
// on every TObject.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <exception>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "events.h"
#include "intf.h"
#include "sysutils.h"

class TObject;
class TComponent;
struct TClassInfo;
struct TClassTables;
struct TFieldEntry;
using TClass = const TClassInfo*;

template <class T>
class TClassBuilder;  // typinfo.h

// Class information: one per RW_CLASS class, built on first use.
struct TClassInfo {
  using TFactory = TObject* (*)();
  using TFiller = void (*)(TClassTables&);

  TClassInfo(const wchar_t* name, TClass parent, TFactory factory, TFiller filler);
  ~TClassInfo();
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const wchar_t* Name;
  TClass Parent;
  TFactory Factory;  // null for abstract classes and classes without a default constructor
  // Objects of exactly this class that were made through Create/CreateInstance and live now.
  mutable std::atomic<int> LiveCount{0};

  bool InheritsFrom(TClass ancestor) const;
  UnicodeString ClassName() const { return Name; }
  // A new object of this class through the two-phase path (Init() without arguments).
  TObject* CreateInstance() const;
  // The virtual constructor of components: new, Init(AOwner), AfterConstruction.
  TComponent* CreateInstance(TComponent* AOwner) const;
  // The published tables, filled on first use (thread-safe).
  const TClassTables& Tables() const;

private:
  TFiller FFiller;
  mutable std::atomic<TClassTables*> FTables{nullptr};
};

// Inside a class body: RW_CLASS(TButton, TButtonControl). The base may be a template with
// commas in it (RW_CLASS(TPlayer, TInterfaced<IPlayer, IPersist>)).
#define RW_CLASS(T, ...)                                                                 \
public:                                                                                  \
  using inherited = __VA_ARGS__;                                                         \
  /* Found in the direct base: this class's own rwThisClass is declared below. */        \
  using rwDirectBase = T::rwThisClass;                                                   \
  using rwThisClass = T;                                                                 \
  static TClass StaticClass();                                                           \
  TClass ClassType() const override { return T::StaticClass(); }                         \
  /* The RW_REGISTER block: a member, so it reaches protected message handlers. */       \
  static void rwFill(TClassBuilder<T>& b);                                               \
  void rwCheckClassDeclaration() const noexcept {                                        \
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(*this)>, T>,               \
                  "RW_CLASS(" #T ", ...) is written in the body of another class");      \
    static_assert(std::is_base_of_v<inherited, T> && !std::is_same_v<inherited, T>,      \
                  "RW_CLASS(" #T ", Base): Base must be the class " #T " derives from"); \
    static_assert(std::is_same_v<typename inherited::rwThisClass, inherited>,            \
                  "RW_CLASS(" #T ", Base): Base lacks its own RW_CLASS");                \
    static_assert(std::is_same_v<rwDirectBase, inherited>,                               \
                  "RW_CLASS(" #T                                                         \
                  ", Base): Base must be the direct base, not an ancestor "              \
                  "further up (inherited:: would skip a level)");                        \
  }                                                                                      \
                                                                                         \
public:

// In the body of a class template, which has no RW_REGISTER of its own:
// RW_TEMPLATE_CLASS(TTypedList, TList). Its instances report the base's class
// information; classes derived from the template carry RW_CLASS as usual.
#define RW_TEMPLATE_CLASS(T, ...)                                    \
public:                                                              \
  using inherited = __VA_ARGS__;                                     \
  using rwThisClass = T;                                             \
  static TClass StaticClass() { return inherited::StaticClass(); }   \
                                                                     \
public:

// True when T's body carries RW_CLASS(T, ...) (a class without it sees its parent's).
template <class T>
inline constexpr bool rwDeclaresClass = std::is_same_v<typename T::rwThisClass, T>;

#define RW_REQUIRE_CLASS_DECLARATION(T)                                                   \
  static_assert(rwDeclaresClass<T>,                                                       \
                "this class lacks RW_CLASS(T, Base) in its body: it would report its "    \
                "parent's class name and its inherited:: calls would skip a level")

// ::new: components refuse a plain `new` (see TComponent); only the two-phase path makes them.
template <class T>
TObject* rwNew() {
  return ::new T();
}
// The factory of T, or null when T cannot be made without arguments.
template <class T>
constexpr TClassInfo::TFactory rwFactory() {
  RW_REQUIRE_CLASS_DECLARATION(T);
  // "new T()" rather than is_default_constructible: classes with protected destructors
  // (TComponent) are still made by class.
  if constexpr (!std::is_abstract_v<T> && requires { ::new T(); })
    return &rwNew<T>;
  else
    return nullptr;
}

// In one source file: RW_REGISTER(TButton) { b.prop(L"Caption", ...); }
#define RW_REGISTER(T)                                                                                      \
  RW_REQUIRE_CLASS_DECLARATION(T);                                                                          \
  TClass T::StaticClass() {                                                                                 \
    static const TClassInfo info(L"" #T, T::inherited::StaticClass(), rwFactory<T>(), [](TClassTables& t) { \
      TClassBuilder<T> b(t, T::StaticClass());                                                              \
      T::rwFill(b);                                                                                         \
    });                                                                                                     \
    return &info;                                                                                           \
  }                                                                                                         \
  void T::rwFill([[maybe_unused]] TClassBuilder<T>& b)

class TObject {
public:
  using rwThisClass = TObject;

  TObject();
  virtual ~TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  static TClass StaticClass();
  virtual TClass ClassType() const;
  UnicodeString ClassName() const;
  TClass ClassParent() const;
  bool InheritsFrom(TClass ancestor) const;
  bool ClassNameIs(const UnicodeString& name) const;

  // The body of the platform constructor; overrides call inherited::Init first, and the
  // chain must reach this one (Create checks). Descendants give Init the parameters of
  // their constructor (Init(TComponent*), Init(bool)), which hides this one on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
  virtual void Init();
#pragma GCC diagnostic pop
  virtual void AfterConstruction() {}
  // Must not raise (see Free).
  virtual void BeforeDestruction() {}

  // Message dispatch (see messages.h): the nearest class's handler for the message number
  // in the first 32 bits of Message, else DefaultHandler.
  virtual void Dispatch(void* Message);
  virtual void DefaultHandler(void* Message);
  // As Dispatch, but looking from class From upwards (the explicit inherited call).
  void DispatchFrom(TClass From, void* Message);

  // Published methods and fields of the object's class and its ancestors.
  TMethod MethodAddress(const UnicodeString& Name);
  UnicodeString MethodName(const TMethod& Method) const;
  const TFieldEntry* FieldAddress(const UnicodeString& Name) const;
  // The object's COM identity when it implements interfaces (interface properties resolve
  // component references through it); null for plain objects.
  virtual IUnknown* AsUnknown() { return nullptr; }

  // Frees p (null: nothing): BeforeDestruction, Destroy chain, delete. Never raises: what
  // escapes the chain, or a chain that stops short of TObject::Destroy, goes to the guard
  // handler and the object is left alive (its memory may still be listed elsewhere).
  static void Free(TObject* p) noexcept;
  // Objects alive now, over every class (a leak check for tests).
  static int LiveInstances();
  // Made by Create, CreateFromClass or CreateInstance (not by plain new).
  bool rwMadeByCreate() const { return FCountedClass != nullptr; }
  // The Destroy chain ran to TObject::Destroy (Free, or a failed creation's clean-up).
  bool rwDestroyReached() const { return FDestroyReached; }

  // Used by Create<T>: counts the object under its class, checks the Init chain and cleans
  // up a failed creation.
  void rwTrackClass();
  void rwCheckInitChain() const;
  static void rwDestroyFailed(TObject* p) noexcept;

protected:
  // The body of the platform destructor; overrides release what they own, then call
  // inherited::Destroy(), and the chain must reach this one. Runs on the complete object.
  // Must not raise (see Free).
  virtual void Destroy();

private:
  TClass FCountedClass = nullptr;
  bool FInitReached = false;
  bool FDestroyReached = false;
  bool FFreeing = false;
};

namespace rw_detail {
// The second phase of creation: Init(args...), then AfterConstruction(); an object whose
// Init or AfterConstruction raises is destroyed before the exception goes on.
template <class T, class... A>
T* InitCreated(T* obj, A&&... args) {
  obj->rwTrackClass();
  try {
    obj->Init(std::forward<A>(args)...);
    obj->rwCheckInitChain();
    obj->AfterConstruction();
  } catch (...) {
    TObject::rwDestroyFailed(obj);
    throw;
  }
  return obj;
}
}  // namespace rw_detail

// Two-phase creation: new T, then Init(args...), then AfterConstruction().
template <class T, class... A>
T* Create(A&&... args) {
  RW_REQUIRE_CLASS_DECLARATION(T);
  return rw_detail::InitCreated(::new T(), std::forward<A>(args)...);
}

// The virtual constructor: an object of class c (which must descend from T) through the
// same two-phase path; null when c is abstract. EInvalidCast when c is not a T.
template <class T, class... A>
T* CreateFromClass(TClass c, A&&... args) {
  RW_REQUIRE_CLASS_DECLARATION(T);
  if (!c || !c->InheritsFrom(T::StaticClass()))
    throw EInvalidCast(L"Invalid class typecast");
  if (!c->Factory) throw EInvalidOperation(L"Cannot create an instance of " + UnicodeString(c->Name));
  TObject* made = c->Factory();
  if (!made) throw EInvalidOperation(L"Cannot create an instance of " + UnicodeString(c->Name));
  return rw_detail::InitCreated(static_cast<T*>(made), std::forward<A>(args)...);
}

template <class T>
  requires std::is_base_of_v<TObject, T>
void Free(T* p) noexcept {
  RW_REQUIRE_CLASS_DECLARATION(T);
  TObject::Free(p);
}
inline void Free(std::nullptr_t) noexcept {}

// Clears the reference before freeing, as the platform does.
template <class T>
void FreeAndNil(T*& p) noexcept {
  RW_REQUIRE_CLASS_DECLARATION(T);
  T* tmp = p;
  p = nullptr;
  TObject::Free(tmp);
}

// std::unique_ptr deleter for objects that must die through Free.
struct Freer {
  void operator()(TObject* p) const noexcept { TObject::Free(p); }
};
template <class T>
using TOwned = std::unique_ptr<T, Freer>;

// ---------------------------------------------------------------------------------------
// Small sets of enumeration values (published sets hold at most 32 elements).
template <class E>
class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) FBits |= Bit(e);
  }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet s;
    s.FBits = bits;
    return s;
  }
  constexpr uint32_t Bits() const { return FBits; }
  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet& Include(E e) {
    FBits |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    FBits &= ~Bit(e);
    return *this;
  }
  constexpr TSet& operator<<(E e) { return Include(e); }
  constexpr TSet& operator>>(E e) { return Exclude(e); }
  friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.FBits | b.FBits); }
  friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.FBits & ~b.FBits); }
  friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.FBits & b.FBits); }
  friend constexpr bool operator==(TSet a, TSet b) { return a.FBits == b.FBits; }

private:
  static constexpr uint32_t Bit(E e) {
    return static_cast<unsigned>(e) < 32 ? (uint32_t(1) << static_cast<unsigned>(e)) : 0;
  }
  uint32_t FBits = 0;
};

// ---------------------------------------------------------------------------------------
// Streaming errors (the filer's family; FindClass raises EClassNotFound).
RW_EXCEPTION(EStreamError, Exception);
RW_EXCEPTION(EFilerError, EStreamError);
RW_EXCEPTION(EReadError, EFilerError);
RW_EXCEPTION(EWriteError, EFilerError);
RW_EXCEPTION(EClassNotFound, EFilerError);
RW_EXCEPTION(EMethodNotFound, EFilerError);
RW_EXCEPTION(EInvalidImage, EFilerError);
RW_EXCEPTION(EResNotFound, Exception);
RW_EXCEPTION(EComponentError, Exception);

// ---------------------------------------------------------------------------------------
// Class registry: classes that streaming may create by name.
void RegisterClass(TClass c);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass c);
TClass GetClass(const UnicodeString& name);   // null when unknown; ignores case
TClass FindClass(const UnicodeString& name);  // EClassNotFound "Class %s not found"

// ---------------------------------------------------------------------------------------
class TFiler;

// Objects that can be assigned to each other and streamed.
class TPersistent : public TObject {
  RW_CLASS(TPersistent, TObject)
public:
  // Copies Source into this object; the default asks Source->AssignTo(this), which raises
  // EConvertError "Cannot assign a %s to a %s".
  virtual void Assign(TPersistent* Source);
  virtual UnicodeString GetNamePath();

protected:
  virtual void AssignTo(TPersistent* Dest);
  // Non-published values the object streams itself (TFiler::DefineProperty).
  virtual void DefineProperties(TFiler* Filer);
  virtual TPersistent* GetOwner() { return nullptr; }
  [[noreturn]] void AssignError(TPersistent* Source);

  friend class TFiler;
  friend class TReader;
  friend class TWriter;
};
using TPersistentClass = TClass;

// ---------------------------------------------------------------------------------------
// Reference-counted interfaces (COM-compatible).
using IInterface = IUnknown;

class TInterfacedObject : public TObject, public IUnknown {
  RW_CLASS(TInterfacedObject, TObject)
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  int RefCount() const { return FRefCount.load(); }
  IUnknown* AsUnknown() override { return static_cast<IUnknown*>(this); }

  // Objects are born with a count of 1 while constructing so that interface use during
  // Init cannot free them; AfterConstruction drops it again.
  void AfterConstruction() override;
  void BeforeDestruction() override;

protected:
  // Extra interfaces: answer *ppv for riid and return true.
  virtual bool GetInterface(REFIID riid, void** ppv);

private:
  std::atomic<int> FRefCount{1};
};

// A counted object answering the COM interfaces Is... (each derives from IUnknown), with
// no forwarding to write: RW_CLASS(TPlayer, TInterfaced<IPlayer, IPersist>). Descendants
// answer further interfaces by overriding GetInterface (calling inherited::GetInterface).
template <class... Is>
class TInterfaced : public TInterfacedObject, public Is... {
  // No class information of its own: it reports TInterfacedObject, and a descendant
  // without RW_CLASS is still refused (its rwThisClass is this template).
  RW_TEMPLATE_CLASS(TInterfaced, TInterfacedObject)

  // One final overrider for the IUnknown of every base.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return TInterfacedObject::QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return TInterfacedObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TInterfacedObject::Release(); }

protected:
  bool GetInterface(REFIID riid, void** ppv) override {
    return (Answer<Is>(riid, ppv) || ...) || TInterfacedObject::GetInterface(riid, ppv);
  }

private:
  template <class I>
  bool Answer(REFIID riid, void** ppv) {
    if (!IsEqualIID(riid, __uuidof(I))) return false;
    *ppv = static_cast<I*>(this);
    return true;
  }
};

// ---------------------------------------------------------------------------------------
// Callback edges. No C++ exception may leave a window procedure, hook, timer or enumeration
// callback, thread entry, COM method or export (under Wine the process is terminated).
// Wrap the body: the handler decides what happens to the exception. EAbort is silent: it
// never reaches the handler.
using TGuardHandler = void (*)(std::exception_ptr);
// The handler for window and timer procedures; the forms layer installs the application's.
// The default writes the message to the debugger output and to standard error (Wine shows
// no debugger output when its debug channels are off), and counts it.
void SetGuardHandler(TGuardHandler h);
void HandleGuardedException(std::exception_ptr e) noexcept;
// Exceptions the default handler reported since the process started, and the text of the
// last one: the test executables fail a test during which this count grew.
int DefaultGuardReports() noexcept;
UnicodeString LastDefaultGuardReport();
// The text of an exception for reports ("Unknown exception" for foreign ones).
UnicodeString ExceptionText(std::exception_ptr e) noexcept;

template <class F>
bool Guard(F&& body) noexcept {
  try {
    body();
    return true;
  } catch (...) {
    HandleGuardedException(std::current_exception());
    return false;
  }
}

// For window procedures and other callbacks that answer a value:
//   return GuardResult<LRESULT>(0, [&] { return Control->WndProc(...); });
// the body's result, or Fallback once the exception went to the handler.
template <class R, class F>
R GuardResult(R Fallback, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    HandleGuardedException(std::current_exception());
    return Fallback;
  }
}

// For COM methods and exports: the body's HRESULT, or an error HRESULT for an exception.
HRESULT HResultFromException(std::exception_ptr e) noexcept;
template <class F>
HRESULT GuardHResult(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return HResultFromException(std::current_exception());
  }
}

// For enumeration callbacks: keeps the first exception and answers false (stop); the caller
// rethrows it with RethrowKept once the enumeration returned.
template <class F>
bool GuardKeep(std::exception_ptr& kept, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    if (!kept) kept = std::current_exception();
    return false;
  }
}
inline void RethrowKept(std::exception_ptr& kept) {
  if (kept) std::rethrow_exception(std::exchange(kept, nullptr));
}

// Runs its function when the scope ends, however it ends (the finally-steps of a routine,
// in place of catch (...) { restore; throw; } restore;). What the function raises goes on
// when the scope ended normally; while an exception is already on its way, that first one
// is the one that goes on and the function's own is dropped.
template <class F>
struct TScopeExit {
  F Fn;
  int Pending = std::uncaught_exceptions();
  ~TScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() <= Pending) {
      Fn();
      return;
    }
    try {
      Fn();
    } catch (...) {}
  }
};
template <class F>
TScopeExit<F> ScopeExit(F Fn) {
  return TScopeExit<F>{std::move(Fn)};
}

// Runs its function only when the scope ends by an exception, which then goes on: the
// undo-steps of a routine that leaves things as it found them when it fails (in place of
// catch (...) { undo; throw; }). The function must not raise.
template <class F>
struct TScopeFail {
  F Fn;
  int Pending = std::uncaught_exceptions();
  ~TScopeFail() {
    if (std::uncaught_exceptions() > Pending) Fn();
  }
};
template <class F>
TScopeFail<F> ScopeFail(F Fn) {
  return TScopeFail<F>{std::move(Fn)};
}

// ---------------------------------------------------------------------------------------
// Units: start-up and shut-down in a fixed order. The program passes its table once, first
// thing in WinMain; finalisation runs in reverse (after the exit procedures, newest first)
// from Halt or at process exit, whichever comes first, and only once.
struct TUnitEntry {
  const wchar_t* Name;
  void (*Initialization)();
  void (*Finalization)();
};
void InitializeUnits(std::initializer_list<TUnitEntry> units);
void AddExitProc(void (*proc)());
void FinalizeUnits() noexcept;
