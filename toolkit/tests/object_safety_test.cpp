// Mistakes the object model makes loud at run time: Init and Destroy chains that stop short,
// a Destroy that raises, components made outside Create; WaitFor keeping queued errors for
// their owner; several interfaces on one counted object; the guard's forms and reports.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "classes.h"
#include "rw_test.h"
#include "toolkit_test_checks.h"

namespace {

// Filled in the order reports arrive and cleared only when a TReportsScope opens, so an index such
// as gReports[1] counts from the start of the current scope.
std::vector<std::wstring> gReports;
void RecordReport(std::exception_ptr e) { gReports.push_back(ExceptionText(e)); }

// Collects what reaches the guard handler while it lives.
struct TReportsScope {
  // Clears before installing the handler, so that a report left by an earlier test is not counted
  // here.
  TReportsScope() {
    gReports.clear();
    SetGuardHandler(&RecordReport);
  }
  // DefaultHandlerCountsWhatItReports expects the default handler, so ours must not stay installed
  // after the test that wanted it.
  ~TReportsScope() { SetGuardHandler(nullptr); }
};

// With start position 0, rfind can match only at index 0, so the rest of the string is not
// searched. An empty prefix matches every string.
bool StartsWith(const std::wstring& s, const std::wstring& prefix) { return s.rfind(prefix, 0) == 0; }

// Each flag breaks the chain one way.
class TFaulty : public TObject {
  RW_CLASS(TFaulty, TObject)
public:
  // The flags are static because Init runs inside Create, before a test holds the object on which
  // it could set them. The price is that they outlive the test, hence TFaultyReset.
  static inline bool SkipInheritedInit = false;
  static inline bool SkipInheritedDestroy = false;
  static inline bool RaiseInDestroy = false;
  // Raised on entry to Destroy, so runs that raise or skip the base are counted too.
  static inline int DestroyRuns = 0;

  void Init() override {
    if (!SkipInheritedInit) inherited::Init();
  }
  // Tests release what a refused Free left alive.
  static void Release(TFaulty* p) { delete p; }

protected:
  void Destroy() override {
    ++DestroyRuns;
    // Thrown before the inherited call, so the base Destroy is not reached in this case either.
    if (RaiseInDestroy) throw EInvalidOperation(L"raised by Destroy");
    if (!SkipInheritedDestroy) inherited::Destroy();
  }
};

class TPlainComponent : public TComponent {
  RW_CLASS(TPlainComponent, TComponent)
public:
  static void Release(TPlainComponent* p) { delete p; }
};

// Resets on entry and on exit: the destructor also covers a test that an ASSERT ends early, so no
// flag leaks into the next test.
struct TFaultyReset {
  TFaultyReset() { Reset(); }
  ~TFaultyReset() { Reset(); }
  static void Reset() {
    TFaulty::SkipInheritedInit = TFaulty::SkipInheritedDestroy = TFaulty::RaiseInDestroy = false;
    TFaulty::DestroyRuns = 0;
  }
};

}  // namespace

// An empty body registers the class without published properties of its own.
RW_REGISTER(TFaulty) {}
RW_REGISTER(TPlainComponent) {}

TEST(ObjectSafety, InitChainThatStopsShortMakesCreateRaise) {
  TFaultyReset reset;
  int live = TObject::LiveInstances();
  TFaulty::SkipInheritedInit = true;
  ExpectRaises<EInvalidOperation>([] { Create<TFaulty>(); },
                                  L"TFaulty.Init did not reach TObject::Init (missing inherited::Init)");
  // By class too; the half-made object went through its Destroy and is gone.
  ExpectRaises<EInvalidOperation>([] { TFaulty::StaticClass()->CreateInstance(); });
  // One attempt through Create and one through the class reference, each running Destroy once: 0 +
  // 1 + 1 = 2.
  EXPECT_EQ(TFaulty::DestroyRuns, 2);
  EXPECT_EQ(TObject::LiveInstances(), live);
}

TEST(ObjectSafety, FreeNeverRaisesAndLeavesAHalfDestroyedObjectAlive) {
  TFaultyReset reset;
  struct Case {
    const wchar_t* name;
    bool skipDestroy, raise;
    const wchar_t* report;
  };
  const Case cases[] = {
      {L"missing inherited::Destroy", true, false,
       L"Destroy chain did not reach TObject::Destroy (missing inherited::Destroy) (TFaulty)"},
      {L"Destroy raises", false, true, L"Exception while freeing: raised by Destroy (TFaulty)"},
  };
  for (const Case& c : cases) {
    // Opened anew in each round, so the expected report counts of 1 and then 2 hold for both
    // cases.
    TReportsScope scope;
    int live = TObject::LiveInstances();
    TFaulty* p = Create<TFaulty>();
    // The flags are set after Create, so the object is whole and only its destruction goes wrong.
    TFaulty::SkipInheritedDestroy = c.skipDestroy;
    TFaulty::RaiseInDestroy = c.raise;
    Free(p);  // noexcept: a raise would end the process
    // ASSERT, since the next line indexes the list and would read past its end if nothing was
    // reported.
    ASSERT_EQ(gReports.size(), 1u) << c.name;
    // The table holds the part that differs between the cases; the ending is common to both and is
    // appended here.
    EXPECT_EQ(gReports[0], std::wstring(c.report) + L"; the object is left alive") << c.name;
    EXPECT_EQ(TObject::LiveInstances(), live + 1) << c.name;
    // A second Free of the same object is refused as well, and does not run Destroy again.
    int runs = TFaulty::DestroyRuns;
    Free(p);
    EXPECT_EQ(TFaulty::DestroyRuns, runs) << c.name;
    ASSERT_EQ(gReports.size(), 2u) << c.name;
    EXPECT_TRUE(StartsWith(gReports[1], L"Object freed again")) << c.name;
    // Brings the live count back to where the round began; the object would otherwise leak into
    // the next round's starting count.
    TFaulty::Release(p);
    TFaultyReset::Reset();
  }
}

TEST(ObjectSafety, ComponentMadeOutsideCreateIsRefusedByOwnerAndFree) {
  TReportsScope scope;
  int live = TObject::LiveInstances();
  TOwned<TComponent> owner(Create<TComponent>(nullptr));
  auto* stray = ::new TPlainComponent;  // skipped Init (a plain `new` does not compile)
  // The refusal has to come before the owner changes its list, which the count of 0 on the next
  // line confirms.
  ExpectRaises<EComponentError>([&] { owner->InsertComponent(stray); },
                                L"A TPlainComponent made outside Create cannot be owned");
  EXPECT_EQ(owner->ComponentCount(), 0);
  Free(stray);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0],
            L"Component made outside Create cannot be freed (TPlainComponent); the object is left alive");
  // Delete raises a second report by itself, since the Destroy chain of this object never ran.
  TPlainComponent::Release(stray);
  ASSERT_EQ(gReports.size(), 2u) << "deleted without its Destroy chain";
  // Freed by hand because the count taken at the top precedes the owner. Left to the end of the
  // scope, it would still be alive at the comparison.
  owner.reset();
  EXPECT_EQ(TObject::LiveInstances(), live);
}

TEST(ObjectSafety, ComponentOnTheStackIsReportedWhenItDies) {
  TReportsScope scope;
  int live = TObject::LiveInstances();
  {
    TPlainComponent onStack;  // compiles: its destructor is public
    // This name is what the report shows in its closing parentheses.
    onStack.SetName(L"Stacked");
  }
  // The inner block has ended the component's life by now, so its destructor has already reported.
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0],
            L"A component made outside Create (on the stack?) died without Free: its Destroy chain "
            L"did not run and what it owns leaks (Stacked)");
  // The object leaves the live count even without its Destroy chain, so the count alone would not
  // reveal the leak; the report does.
  EXPECT_EQ(TObject::LiveInstances(), live);
}

TEST(ObjectSafety, ParameterlessInitOfAComponentGoesThroughTheOwnerInit) {
  // Made by class without an owner (TObject's CreateInstance): TComponent's Init(nullptr).
  TOwned<TObject> made(CreateFromClass<TObject>(TPlainComponent::StaticClass()));
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->ClassNameIs(L"TPlainComponent"));
  // Held as a TObject, so reaching Owner takes a cast; it is valid because the object was made
  // from TPlainComponent's class.
  EXPECT_EQ(static_cast<TComponent*>(made.get())->Owner(), nullptr);
}

// ---------------------------------------------------------------------------------------
namespace {

class TFnThread : public TThread {
  RW_CLASS(TFnThread, TThread)
public:
  // Assign it before Start: Execute calls it unchecked on the new thread, and an empty
  // std::function throws when called.
  std::function<void(TFnThread*)> Body;
  // Lets a body, which is a lambda outside the class, ask whether the thread was told to stop.
  bool IsTerminated() const { return Terminated(); }

protected:
  void Execute() override { Body(this); }
};

}  // namespace
RW_REGISTER(TFnThread) {}

TEST(ObjectSafety, FreeingAThreadKeepsOtherThreadsQueuedErrorsForCheckSynchronize) {
  TSimpleEvent queued;
  // Atomic because the queued call sets it on one thread while the worker polls it on another.
  std::atomic<bool> ran{false};
  int live = TObject::LiveInstances();
  // Another thread queues a call that raises.
  auto* other = Create<TFnThread>(true);
  other->Body = [&](TFnThread* self) {
    // The queued call may run after this body has returned. It refers to the test's own local, so
    // it has to run before the test ends.
    TThread::Queue(self, [&] {
      ran = true;
      throw EConvertError(L"queued by another thread");
    });
    // Signalled after Queue, so once the main thread's wait succeeds the call is certain to have
    // been queued.
    queued.SetEvent();
  };
  other->Start();
  ASSERT_EQ(queued.WaitFor(10000), wrSignaled);
  // The thread being freed runs until the main thread, waiting for it, ran that call.
  auto* worker = Create<TFnThread>(true);
  // Both conditions matter: without the check of ran, the worker could end before the queued call
  // ran, and the error would not arise during Free.
  worker->Body = [&](TFnThread* self) { WaitUntil([&] { return self->IsTerminated() && ran; }); };
  worker->Start();
  // The call's error must neither stop Destroy half way nor escape Free.
  Free(worker);
  EXPECT_TRUE(ran);
  // The thread that queued the call is freed before the error is collected, so the error must
  // survive its sender as well.
  Free(other);
  EXPECT_EQ(TObject::LiveInstances(), live);
  // The error goes to the one who runs the calls, once.
  ExpectRaises<EConvertError>([] { CheckSynchronize(); }, L"queued by another thread");
  EXPECT_FALSE(CheckSynchronize());
}

// ---------------------------------------------------------------------------------------
namespace {

// Each interface derives from IUnknown separately, so an object with several of them holds several
// IUnknown subobjects. The identity checks below depend on that.
struct ITestLeft : public IUnknown {
  virtual int STDMETHODCALLTYPE Left() = 0;
};
struct ITestRight : public IUnknown {
  virtual int STDMETHODCALLTYPE Right() = 0;
};
struct ITestExtra : public IUnknown {
  virtual int STDMETHODCALLTYPE Extra() = 0;
};

}  // namespace
// These specialisations give __uuidof its answers and belong at global scope, which is why the
// unnamed namespace closes before them and opens again after.
__CRT_UUID_DECL(ITestLeft, 0x1c7e0a51, 0x55d2, 0x4f0e, 0x8a, 0x61, 0x0d, 0x2b, 0x9e, 0x44, 0x10, 0x01)
__CRT_UUID_DECL(ITestRight, 0x1c7e0a51, 0x55d2, 0x4f0e, 0x8a, 0x61, 0x0d, 0x2b, 0x9e, 0x44, 0x10, 0x02)
__CRT_UUID_DECL(ITestExtra, 0x1c7e0a51, 0x55d2, 0x4f0e, 0x8a, 0x61, 0x0d, 0x2b, 0x9e, 0x44, 0x10, 0x03)

namespace {

class TTwoFaced : public TInterfaced<ITestLeft, ITestRight> {
  RW_CLASS(TTwoFaced, TInterfaced<ITestLeft, ITestRight>)
public:
  int STDMETHODCALLTYPE Left() override { return 1; }
  int STDMETHODCALLTYPE Right() override { return 2; }
  static inline int Destroyed = 0;

protected:
  void Destroy() override {
    ++Destroyed;
    inherited::Destroy();
  }
};

// A further interface through GetInterface, as a descendant adds one.
class TThreeFaced : public TTwoFaced, public ITestExtra {
  RW_CLASS(TThreeFaced, TTwoFaced)
public:
  // ITestExtra brings its own pure IUnknown methods beside those of TTwoFaced. These three
  // overrides settle both sets and forward to one implementation, so a call through any interface
  // changes the same count.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return TTwoFaced::QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return TTwoFaced::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TTwoFaced::Release(); }
  int STDMETHODCALLTYPE Extra() override { return 3; }

protected:
  bool GetInterface(REFIID riid, void** ppv) override {
    // Only the pointer is set here, adjusted to the ITestExtra subobject. The reference for it is
    // added by the caller, as the count of 5 in the test below requires.
    if (IsEqualIID(riid, __uuidof(ITestExtra))) {
      *ppv = static_cast<ITestExtra*>(this);
      return true;
    }
    return inherited::GetInterface(riid, ppv);
  }
};

}  // namespace
RW_REGISTER(TTwoFaced) {}
RW_REGISTER(TThreeFaced) {}

TEST(ObjectSafety, SeveralInterfacesShareOneCountAndIdentity) {
  int live = TObject::LiveInstances();
  TTwoFaced::Destroyed = 0;
  TThreeFaced* obj = Create<TThreeFaced>();
  EXPECT_TRUE(obj->ClassNameIs(L"TThreeFaced"));
  EXPECT_TRUE(obj->InheritsFrom(TInterfacedObject::StaticClass()));
  {
    // The cast names the branch to use, as the object has more than one path to IUnknown. From
    // here on the references decide how long obj lives.
    TIntf<ITestLeft> left(static_cast<ITestLeft*>(obj));
    TIntf<ITestRight> right;
    TIntf<ITestExtra> extra;
    ASSERT_EQ(left->QueryInterface(__uuidof(ITestRight), reinterpret_cast<void**>(right.Put())), S_OK);
    ASSERT_EQ(right->QueryInterface(__uuidof(ITestExtra), reinterpret_cast<void**>(extra.Put())), S_OK);
    EXPECT_EQ(left->Left() + right->Right() + extra->Extra(), 6);
    TIntf<IUnknown> u1, u2;
    ASSERT_EQ(left->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(u1.Put())), S_OK);
    ASSERT_EQ(extra->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(u2.Put())), S_OK);
    EXPECT_EQ(u1.Get(), u2.Get());  // one COM identity
    EXPECT_EQ(u1.Get(), obj->AsUnknown());
    // The five holders are left, right, extra, u1 and u2; AsUnknown above added none.
    EXPECT_EQ(obj->RefCount(), 5);
    void* none = nullptr;
    EXPECT_EQ(left->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
  }
  // The holders were released at the closing brace and the last one ran Destroy, so obj must not
  // be used from here on.
  EXPECT_EQ(TTwoFaced::Destroyed, 1);
  EXPECT_EQ(TObject::LiveInstances(), live);
}

// ---------------------------------------------------------------------------------------
TEST(Guards, ResultFormAnswersTheFallbackAndAbortIsSilent) {
  TReportsScope scope;
  EXPECT_EQ(GuardResult<LRESULT>(-1, [] { return LRESULT(5); }), 5);
  EXPECT_EQ(GuardResult<LRESULT>(-1, []() -> LRESULT { throw EConvertError(L"in the body"); }), -1);
  // The fallback differs from the -1 above, so 7 can only come from this call.
  EXPECT_EQ(GuardResult<LRESULT>(7, []() -> LRESULT { throw EAbort(L"silent"); }), 7);
  EXPECT_FALSE(Guard([] { throw EAbort(L"silent"); }));
  // Compares the whole list: of the three kinds of raise above, only the conversion error may
  // appear, and only once.
  EXPECT_EQ(gReports, std::vector<std::wstring>{L"in the body"});  // EAbort never arrives
}

TEST(Guards, DefaultHandlerCountsWhatItReports) {
  // No TReportsScope here, so reports go to the default handler. Its count is compared by
  // difference, as it may not start at zero.
  int before = DefaultGuardReports();
  EXPECT_FALSE(Guard([] { throw EConvertError(L"nobody listens"); }));
  EXPECT_FALSE(Guard([] { throw EAbort(L"silent"); }));
  EXPECT_EQ(DefaultGuardReports(), before + 1);
  EXPECT_EQ(LastDefaultGuardReport(), L"Exception at a callback edge: nobody listens\n");
  AcknowledgeGuardReports();  // expected here; elsewhere it fails the test
}

// ---------------------------------------------------------------------------------------
namespace {

template <class T>
class TBoxOf : public TPersistent {
  RW_TEMPLATE_CLASS(TBoxOf, TPersistent)
public:
  T Value{};
  void Init() override {
    inherited::Init();
    // Set in Init rather than as the member's initialiser, so a 7 proves that Init ran; without it
    // Value would stay 0.
    Value = T(7);
  }
};

class TIntBox : public TBoxOf<int> {
  RW_CLASS(TIntBox, TBoxOf<int>)
};

}  // namespace
RW_REGISTER(TIntBox) {}

TEST(ObjectSafety, ClassTemplatesReportTheirBaseAndTheirDescendantsThemselves) {
  TOwned<TBoxOf<double>> box(Create<TBoxOf<double>>());
  EXPECT_EQ(box->Value, 7.0);  // the two-phase path ran
  EXPECT_TRUE(box->ClassNameIs(L"TPersistent"));
  TOwned<TIntBox> intBox(Create<TIntBox>());
  EXPECT_EQ(intBox->Value, 7);
  EXPECT_TRUE(intBox->ClassNameIs(L"TIntBox"));
  // The template is not a class of its own in the type information, so the parent reported is the
  // template's base.
  EXPECT_EQ(intBox->ClassParent(), TPersistent::StaticClass());
}
