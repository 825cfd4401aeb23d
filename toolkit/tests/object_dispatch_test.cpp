// Message dispatch with explicit inherited calls, events as comparable method pointers,
// counted interfaces, callback guards and unit order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes.h"

namespace {

// Names the handlers in the order they ran; cleared before each dispatch that is checked.
std::vector<std::wstring> gTrail;
// Kept as small offsets from WM_USER, because DefaultHandler logs the difference: WM_TEST_A shows
// up as "Default 1".
constexpr UINT WM_TEST_A = WM_USER + 1;
constexpr UINT WM_TEST_B = WM_USER + 2;
constexpr UINT WM_TEST_C = WM_USER + 3;

// Top of a three-level chain. Its DefaultHandler sets Result to 99, so a test can tell a message
// that fell through from one a handler answered.
class TGrand : public TObject {
  RW_CLASS(TGrand, TObject)
  void DefaultHandler(void* Message) override {
    auto& m = *static_cast<TMessage*>(Message);
    gTrail.push_back(L"Default " + std::to_wstring(m.Msg - WM_USER));
    m.Result = 99;
  }
  void A(TMessage& m) {
    gTrail.push_back(L"Grand.A");
    // No class above handles this number, so the call goes on to DefaultHandler, which is virtual
    // and gets the same message.
    RW_INHERITED(m);
  }
};

class TParentCls : public TGrand {
  RW_CLASS(TParentCls, TGrand)
  void A(TMessage& m) {
    gTrail.push_back(L"Parent.A");
    RW_INHERITED(m);
  }
  // Makes no inherited call, so the chain stops here and Result stays 2.
  void B(TMessage& m) {
    gTrail.push_back(L"Parent.B");
    m.Result = 2;
  }
};

class TChildCls : public TParentCls {
  RW_CLASS(TChildCls, TParentCls)
  // No handler for A of its own in the middle: skips to the parent's.
  void C(TWMNoParams& m) {
    gTrail.push_back(L"Child.C");
    RW_INHERITED(m);  // nobody above handles C: the default handler
  }
};

}  // namespace

// Handlers are tied to numbers, not to virtual functions: the two methods named A are related only
// by being registered for the same message.
RW_REGISTER(TGrand) { b.message(WM_TEST_A, &TGrand::A); }
RW_REGISTER(TParentCls) {
  b.message(WM_TEST_A, &TParentCls::A);
  b.message(WM_TEST_B, &TParentCls::B);
}
// The handler takes a TWMNoParams& where the others take TMessage&; registration accepts either
// form.
RW_REGISTER(TChildCls) { b.message(WM_TEST_C, &TChildCls::C); }

namespace {
// Registers two handlers for one message number.
class TTwiceCls : public TObject {
  RW_CLASS(TTwiceCls, TObject)
  void First(TMessage& m) { m.Result = 1; }
  void Second(TMessage& m) { m.Result = 2; }
};
}  // namespace
// The order matters: First is registered first and is the one that stays in force.
RW_REGISTER(TTwiceCls) {
  b.message(WM_TEST_A, &TTwiceCls::First);
  b.message(WM_TEST_A, &TTwiceCls::Second);
}

// WM_TEST_A shows the full walk: TChildCls has no handler, so Parent.A runs, passes on to Grand.A,
// and that one to the default handler, which leaves 99.
TEST(Messages, InheritedChainsEndInTheDefaultHandler) {
  struct Case {
    UINT msg;
    std::vector<std::wstring> trail;
    LRESULT result;
  };
  const Case cases[] = {
      {WM_TEST_A, {L"Parent.A", L"Grand.A", L"Default 1"}, 99},
      {WM_TEST_B, {L"Parent.B"}, 2},
      {WM_TEST_C, {L"Child.C", L"Default 3"}, 99},
      {WM_USER + 7, {L"Default 7"}, 99},  // nobody handles it
  };
  TOwned<TChildCls> obj(Create<TChildCls>());
  for (const Case& c : cases) {
    gTrail.clear();
    TMessage m{};
    m.Msg = c.msg;
    obj->Dispatch(&m);
    EXPECT_EQ(gTrail, c.trail) << c.msg;
    EXPECT_EQ(m.Result, c.result) << c.msg;
  }
}

// WM_TEST_B is handled from TParentCls downwards only, so a plain TGrand must fall back to its
// default handler.
TEST(Messages, DispatchOnAnAncestorObjectUsesItsOwnTable) {
  TOwned<TGrand> g(Create<TGrand>());
  gTrail.clear();
  TMessage m{};
  m.Msg = WM_TEST_B;
  g->Dispatch(&m);
  EXPECT_EQ(gTrail, std::vector<std::wstring>{L"Default 2"});
}

TEST(Messages, NumbersAndLayout) {
  EXPECT_EQ(CM_MOUSEENTER, 0xB013u);
  EXPECT_EQ(CM_MOUSELEAVE, 0xB014u);
  EXPECT_EQ(CM_TEXTCHANGED, 0xB012u);
  EXPECT_EQ(CM_DIALOGKEY, 0xB005u);
  // WM_COMMAND is 0x0111, so this is that number moved up by 0xBC00.
  EXPECT_EQ(CN_COMMAND, 0xBD11u);
  // Twelve bytes ahead of Result means three four-byte fields, which holds for a 32-bit build.
  EXPECT_EQ(offsetof(TMessage, Result), 12u);
  TMessage m{};
  m.WParam = 0x00050007;
  EXPECT_EQ(m.WParamLo, 7);
  EXPECT_EQ(m.WParamHi, 5);
}

// ---------------------------------------------------------------------------------------
namespace {

// Changed and Other share the TNotifyEvent signature, so they differ only as methods; Add has
// another signature for the conversion test.
class TListener : public TObject {
  RW_CLASS(TListener, TObject)
  void Changed(TObject* Sender) { Calls.push_back(Sender); }
  void Other(TObject*) {}
  int Add(int a, int b) { return a + b + Bias; }
  std::vector<TObject*> Calls;
  int Bias = 0;
};

}  // namespace
RW_REGISTER(TListener) {}

TEST(Events, EqualityComparesObjectAndMethod) {
  TOwned<TListener> a(Create<TListener>());
  TOwned<TListener> b(Create<TListener>());
  TNotifyEvent e1 = Bind(a.get(), &TListener::Changed);
  TNotifyEvent e2 = Bind(a.get(), &TListener::Changed);
  TNotifyEvent other = Bind(a.get(), &TListener::Other);
  TNotifyEvent onB = Bind(b.get(), &TListener::Changed);
  TNotifyEvent none;
  EXPECT_TRUE(e1 == e2);
  EXPECT_FALSE(e1 == other);
  EXPECT_FALSE(e1 == onB);
  EXPECT_FALSE(e1 == none);
  EXPECT_TRUE(none == nullptr);
  EXPECT_FALSE(static_cast<bool>(none));
  EXPECT_TRUE(e1.Method() == e2.Method());
}

TEST(Events, CallsReachTheBoundObject) {
  TOwned<TListener> a(Create<TListener>());
  a->Bias = 100;
  TNotifyEvent e = Bind(a.get(), &TListener::Changed);
  e(a.get());
  ASSERT_EQ(a->Calls.size(), 1u);
  EXPECT_EQ(a->Calls[0], a.get());
  auto add = Bind(a.get(), &TListener::Add);
  // 1 + 2 + 100: the Bias in the sum shows that the call ran on the bound object.
  EXPECT_EQ(add(1, 2), 103);
  // Through the untyped form and back; another signature yields nothing.
  TMethod m = e.Method();
  EXPECT_TRUE(static_cast<bool>(TNotifyEvent::FromMethod(m)));
  // The untyped form remembers the signature it came from; m takes a TObject*, not two ints, so
  // the result is an empty event and not a wrongly typed call.
  EXPECT_FALSE(static_cast<bool>(decltype(add)::FromMethod(m)));
}

// ---------------------------------------------------------------------------------------
namespace {

struct ITestAnswer : public IUnknown {
  virtual int STDMETHODCALLTYPE Answer() = 0;
};

}  // namespace
// Gives the interface the id that __uuidof reads. It specialises a global template, so it has to
// stand outside the unnamed namespace.
__CRT_UUID_DECL(ITestAnswer, 0x6a1c1f3e, 0x2d4b, 0x4c8e, 0x9f, 0x10, 0x3b, 0x77, 0x0e, 0x21, 0x55, 0x01)

namespace {

// ITestAnswer brings its own IUnknown, whose pure methods a sibling base does not implement. The
// three forwarding overrides fill them in, so both bases share one reference count.
class TAnswerer : public TInterfacedObject, public ITestAnswer {
  RW_CLASS(TAnswerer, TInterfacedObject)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return TInterfacedObject::QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return TInterfacedObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TInterfacedObject::Release(); }
  int STDMETHODCALLTYPE Answer() override { return 42; }
  static inline int Destroyed = 0;

protected:
  bool GetInterface(REFIID riid, void** ppv) override {
    // The cast to ITestAnswer matters because ppv is untyped: the interface part lies at another
    // address than the object, and a bare this would give callers the wrong method table. False
    // leaves other ids to the base.
    if (IsEqualIID(riid, __uuidof(ITestAnswer))) {
      *ppv = static_cast<ITestAnswer*>(this);
      return true;
    }
    return false;
  }
  void Destroy() override {
    ++Destroyed;
    inherited::Destroy();
  }
};

}  // namespace
RW_REGISTER(TAnswerer) {}

// The count starts at 0 and rises to 3: one for a, one for the pointer QueryInterface put into u,
// one for the copy b. Leaving the block drops all three, and the last release destroys the object,
// so obj must not be used after it.
TEST(Interfaces, CountedReferencesFreeTheObjectOnce) {
  int live = TObject::LiveInstances();
  TAnswerer::Destroyed = 0;
  TAnswerer* obj = Create<TAnswerer>();
  EXPECT_EQ(obj->RefCount(), 0);
  {
    TIntf<ITestAnswer> a(static_cast<ITestAnswer*>(obj));
    EXPECT_EQ(a->Answer(), 42);
    TIntf<IUnknown> u;
    ASSERT_EQ(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(u.Put())), S_OK);
    TIntf<ITestAnswer> b = a;
    EXPECT_EQ(obj->RefCount(), 3);
    void* none = nullptr;
    EXPECT_EQ(a->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
  }
  EXPECT_EQ(TAnswerer::Destroyed, 1);
  EXPECT_EQ(TObject::LiveInstances(), live);
}

// ---------------------------------------------------------------------------------------
namespace {
std::vector<std::wstring> gGuarded;
// An exception_ptr can only be inspected by throwing it again. Anything not derived from Exception
// is logged as "?".
void RecordGuarded(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Exception& ex) {
    gGuarded.push_back(ex.Message());
  } catch (...) {
    gGuarded.push_back(L"?");
  }
}

// A window procedure as the toolkit writes them: no exception may reach the system.
LRESULT CALLBACK ThrowingWndProc(HWND, UINT, WPARAM, LPARAM) noexcept {
  LRESULT r = 0;
  Guard([&] {
    // Set before the throw and captured by reference, so the value outlives the exception. It also
    // lets the window come into being, since WM_NCCREATE must not return 0.
    r = 1;
    throw EConvertError(L"from the window procedure");
  });
  return r;
}

BOOL CALLBACK EnumThrow(HWND, LPARAM lp) noexcept {
  // The address of the caller's exception_ptr travels through the system call in lp; GuardKeep
  // stores the exception there instead of passing it to the guard handler.
  auto* kept = reinterpret_cast<std::exception_ptr*>(lp);
  return GuardKeep(*kept, []() -> bool { throw EInvalidOperation(L"stop here"); });
}
}  // namespace

TEST(Guards, ExceptionsStopAtTheCallbackEdge) {
  gGuarded.clear();
  SetGuardHandler(&RecordGuarded);
  // Through a real system call back into our code.
  WNDCLASSW wc{};
  wc.lpfnWndProc = &ThrowingWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"RwGuardTest";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND h = CreateWindowW(L"RwGuardTest", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(h, nullptr);
  gGuarded.clear();  // creation messages went through the guard as well
  // The window belongs to this thread, so the procedure has run, and the log is filled, by the
  // time this returns.
  EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 1);
  SetGuardHandler(nullptr);
  ASSERT_GE(gGuarded.size(), 1u);
  EXPECT_EQ(gGuarded[0], L"from the window procedure");

  // Enumeration: kept, enumeration stopped, raised again afterwards.
  std::exception_ptr kept;
  // The popup made above is a window of this thread, so the callback runs at least once.
  EnumThreadWindows(GetCurrentThreadId(), &EnumThrow, reinterpret_cast<LPARAM>(&kept));
  // Empties kept as it raises, so the same exception cannot be raised twice.
  EXPECT_THROW(RethrowKept(kept), EInvalidOperation);
  EXPECT_FALSE(kept);
  // Destroying the window sends messages through the throwing procedure again, so the handler has
  // to be back in place.
  SetGuardHandler(&RecordGuarded);
  DestroyWindow(h);
  SetGuardHandler(nullptr);
  UnregisterClassW(L"RwGuardTest", wc.hInstance);

  // Running out of memory keeps its own code, a toolkit exception becomes E_UNEXPECTED, and a
  // normal result passes unchanged, including S_FALSE.
  EXPECT_EQ(GuardHResult([]() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  EXPECT_EQ(GuardHResult([]() -> HRESULT { throw EConvertError(L"x"); }), E_UNEXPECTED);
  EXPECT_EQ(GuardHResult([]() -> HRESULT { return S_FALSE; }), S_FALSE);
}

TEST(Messages, ASecondHandlerForOneNumberIsReportedAndTheFirstKept) {
  gGuarded.clear();
  // Installed before the first object of the class is made, so the report is caught whether
  // creation or dispatch triggers it. WM_USER is $0400, hence $0401 in the text.
  SetGuardHandler(&RecordGuarded);
  TOwned<TTwiceCls> o(Create<TTwiceCls>());
  TMessage m{};
  m.Msg = WM_TEST_A;
  o->Dispatch(&m);
  SetGuardHandler(nullptr);
  EXPECT_EQ(m.Result, 1);
  ASSERT_EQ(gGuarded.size(), 1u);
  EXPECT_EQ(gGuarded[0], L"TTwiceCls registers two handlers for message $0401; the first one is kept");
}

// ---------------------------------------------------------------------------------------
namespace {
std::vector<std::wstring> gUnits;
}

// Exit procedures run first, the last one added leading, then the finalisers from C back to A. B
// has no finaliser and C no initialiser, and both gaps are passed over. C throws after logging;
// the guard handler receives it and A still runs.
TEST(Units, InitialiseInOrderFinaliseInReverseAfterExitProcs) {
  gUnits.clear();
  InitializeUnits({
      {L"A", [] { gUnits.push_back(L"init A"); }, [] { gUnits.push_back(L"fini A"); }},
      {L"B", [] { gUnits.push_back(L"init B"); }, nullptr},
      {L"C", nullptr, [] {
         gUnits.push_back(L"fini C");
         throw Exception(L"a failing finalisation does not stop the others");
       }},
  });
  AddExitProc([] { gUnits.push_back(L"exit 1"); });
  AddExitProc([] { gUnits.push_back(L"exit 2"); });
  gGuarded.clear();
  SetGuardHandler(&RecordGuarded);
  FinalizeUnits();
  FinalizeUnits();  // once only
  SetGuardHandler(nullptr);
  std::vector<std::wstring> want = {L"init A", L"init B", L"exit 2", L"exit 1", L"fini C", L"fini A"};
  EXPECT_EQ(gUnits, want);
  EXPECT_EQ(gGuarded, std::vector<std::wstring>{L"a failing finalisation does not stop the others"});
}

TEST(Messages, CrackersShareTheMessageLayout) {
  TMessage m{};
  m.Msg = WM_LBUTTONDOWN;
  m.WParam = MK_LBUTTON;
  // -5 is stored as 0xFFFB in the low word, and 300 in the high word. XPos has to read its half as
  // signed, or it would give 65531.
  m.LParam = MAKELPARAM(static_cast<WORD>(-5), 300);
  auto& mouse = reinterpret_cast<TWMMouse&>(m);
  EXPECT_EQ(mouse.XPos, -5);
  EXPECT_EQ(mouse.YPos, 300);
  m.Msg = WM_COMMAND;
  m.WParam = MAKEWPARAM(1001, EN_CHANGE);
  auto& cmd = reinterpret_cast<TWMCommand&>(m);
  EXPECT_EQ(cmd.ItemID, 1001);
  EXPECT_EQ(cmd.NotifyCode, EN_CHANGE);
  // Written through the cracker and read through m: Result must lie at the same offset in both.
  cmd.Result = 7;
  EXPECT_EQ(m.Result, 7);
}
