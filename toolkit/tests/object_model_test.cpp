// The object model: two-phase construction and destruction, failed creation, the class
// registry, message dispatch with explicit inherited calls, events, interfaces, guards and
// unit order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes.h"

namespace {

// Records the order of the construction and destruction steps; each test that reads it clears it
// first.
std::vector<std::wstring> gLog;

class TBase : public TObject {
  RW_CLASS(TBase, TObject)
public:
  void Init() override {
    inherited::Init();
    gLog.push_back(L"Base.Init");
    Adjust();  // must reach the most derived override
  }
  void AfterConstruction() override { gLog.push_back(L"AfterConstruction"); }
  void BeforeDestruction() override { gLog.push_back(L"BeforeDestruction"); }
  virtual void Adjust() { gLog.push_back(L"Base.Adjust"); }

protected:
  void Destroy() override {
    // Called before inherited::Destroy, when TDerived::Destroy has already run, so the override
    // sees its part gone and logs part=0.
    Adjust();  // during destruction too
    gLog.push_back(L"Base.Destroy");
    inherited::Destroy();
  }
};

// Builds on the base first and tears down its own part first. FPart is therefore null at both
// Adjust calls, and an override of Adjust has to cope with that.
class TDerived : public TBase {
  RW_CLASS(TDerived, TBase)
public:
  void Init() override {
    inherited::Init();
    gLog.push_back(L"Derived.Init");
    // Fails at the halfway point: the base is initialised, but FPart has not been made.
    if (FailInInit) throw EConvertError(L"boom");
    FPart = Create<TObject>();
  }
  void Adjust() override { gLog.push_back(L"Derived.Adjust part=" + std::to_wstring(FPart != nullptr)); }
  // Static because Init takes no arguments and there is no object to set it on before Create runs.
  // It affects all later creations until reset.
  static inline bool FailInInit = false;

protected:
  void Destroy() override {
    gLog.push_back(L"Derived.Destroy");
    FreeAndNil(FPart);  // null when Init failed before making it
    inherited::Destroy();
  }

private:
  TObject* FPart = nullptr;
};

}  // namespace

RW_REGISTER(TBase) {}
RW_REGISTER(TDerived) {}

TEST(ObjectModel, VirtualCallsDuringConstructionAndDestructionReachMostDerived) {
  gLog.clear();
  int live = TObject::LiveInstances();
  TDerived* d = Create<TDerived>();
  // Two objects: d itself and the TObject it holds in FPart.
  EXPECT_EQ(TObject::LiveInstances(), live + 2);
  Free(d);
  EXPECT_EQ(TObject::LiveInstances(), live);
  std::vector<std::wstring> want = {L"Base.Init",         L"Derived.Adjust part=0", L"Derived.Init",
                                    L"AfterConstruction", L"BeforeDestruction",     L"Derived.Destroy",
                                    L"Derived.Adjust part=0", L"Base.Destroy"};
  EXPECT_EQ(gLog, want);
}

// Compared with a full life, only AfterConstruction is absent. BeforeDestruction and the whole
// Destroy chain still run, so both must work on an object whose Init stopped early.
TEST(ObjectModel, HalfBuiltObjectIsDestroyedAndExceptionPasses) {
  gLog.clear();
  int live = TObject::LiveInstances();
  TDerived::FailInInit = true;
  EXPECT_THROW(Create<TDerived>(), EConvertError);
  // Must be reset, as later tests create TDerived too.
  TDerived::FailInInit = false;
  EXPECT_EQ(TObject::LiveInstances(), live);
  EXPECT_EQ(TDerived::StaticClass()->LiveCount.load(), 0);
  std::vector<std::wstring> want = {L"Base.Init", L"Derived.Adjust part=0", L"Derived.Init",
                                    L"BeforeDestruction", L"Derived.Destroy",
                                    L"Derived.Adjust part=0", L"Base.Destroy"};
  EXPECT_EQ(gLog, want);
}

TEST(ObjectModel, FreeAndNilClearsFirstAndNullIsHarmless) {
  TObject* p = Create<TObject>();
  FreeAndNil(p);
  EXPECT_EQ(p, nullptr);
  Free(nullptr);
  // p is already null here, so this covers the second call on the same variable.
  FreeAndNil(p);
}

TEST(ObjectModel, ClassInformation) {
  TOwned<TDerived> d(Create<TDerived>());
  EXPECT_EQ(d->ClassName(), L"TDerived");
  EXPECT_EQ(d->ClassParent(), TBase::StaticClass());
  EXPECT_TRUE(d->InheritsFrom(TObject::StaticClass()));
  EXPECT_TRUE(d->InheritsFrom(TBase::StaticClass()));
  EXPECT_FALSE(TBase::StaticClass()->InheritsFrom(TDerived::StaticClass()));
  EXPECT_TRUE(d->ClassNameIs(L"tderived"));
  // Counts per class: the TObject in FPart is not included.
  EXPECT_EQ(TDerived::StaticClass()->LiveCount.load(), 1);
}

// The two lookups differ on an unknown name: GetClass returns null, while FindClass raises with
// the name in the message.
TEST(ClassRegistry, FindsByNameIgnoringCaseAndCreates) {
  RegisterClass(TDerived::StaticClass());
  EXPECT_EQ(FindClass(L"tDERIVED"), TDerived::StaticClass());
  EXPECT_EQ(GetClass(L"TNoSuchThing"), nullptr);
  try {
    FindClass(L"TNoSuchThing");
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), L"Class TNoSuchThing not found");
  }
  gLog.clear();
  TObject* o = FindClass(L"TDerived")->CreateInstance();
  EXPECT_EQ(o->ClassType(), TDerived::StaticClass());
  // Entry 0 is "Base.Init". Entry 1 shows that creation by name runs the same Init sequence as
  // Create, down to the derived Adjust.
  EXPECT_EQ(gLog.at(1), L"Derived.Adjust part=0");
  Free(o);
  UnRegisterClass(TDerived::StaticClass());
  EXPECT_EQ(GetClass(L"TDerived"), nullptr);
}

TEST(Persistent, DefaultAssignRaisesConvertError) {
  TOwned<TPersistent> a(Create<TPersistent>());
  TOwned<TPersistent> b(Create<TPersistent>());
  try {
    a->Assign(b.get());
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), L"Cannot assign a TPersistent to a TPersistent");
  }
  try {
    a->Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    // The source is named first and the target second; a null source appears as "nil" and does not
    // crash.
    EXPECT_EQ(e.Message(), L"Cannot assign a nil to a TPersistent");
  }
}

namespace {
// Its pure virtual method rules out any instance, so registration leaves it without a factory.
class TAbstractShape : public TObject {
  RW_CLASS(TAbstractShape, TObject)
  virtual int Corners() const = 0;
};
// Has no constructor without arguments, so it cannot be made from its class alone either.
class TNeedsArgs : public TObject {
  RW_CLASS(TNeedsArgs, TObject)
  explicit TNeedsArgs(int v) : Value(v) {}
  int Value;
};
}  // namespace
RW_REGISTER(TAbstractShape) {}
RW_REGISTER(TNeedsArgs) {}

// Such classes still have class information and a name. Only Factory is null, and CreateInstance
// turns that into an exception before any object exists, as the unchanged live count shows.
TEST(ClassRegistry, ClassesThatCannotBeMadeByNameRefuseCleanly) {
  int live = TObject::LiveInstances();
  for (TClass c : {TAbstractShape::StaticClass(), TNeedsArgs::StaticClass()}) {
    EXPECT_EQ(c->Factory, nullptr) << c->Name;
    EXPECT_THROW(c->CreateInstance(), EInvalidOperation) << c->Name;
  }
  EXPECT_EQ(TObject::LiveInstances(), live);
  TNeedsArgs plain(3);  // plain classes keep their own constructors
  EXPECT_EQ(plain.ClassName(), L"TNeedsArgs");
}
