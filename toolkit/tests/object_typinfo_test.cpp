// Published properties of every kind through the type information, with defaults,
// stored-ness, read-only properties, identifier maps and published methods.
#include <gtest/gtest.h>

#include "rw_test.h"

#include "classes.h"

// The order matters: the values 0, 1 and 2 are also the bit positions in a TShades, so shMedium
// counts 2 and shDark 4.
enum TShade { shLight, shMedium, shDark };
RW_ENUM(TShade, shLight, shMedium, shDark);
using TShades = TSet<TShade>;
RW_SET(TShades, TShade);

namespace {

// Made once and kept, because identifier maps are registered and looked up by this pointer; the
// property registration and the tests must all see the same one.
PTypeInfo ToneType() {
  static PTypeInfo t = MakeIntegerTypeInfo(L"TTone");
  return t;
}
// The comma expression assigns first and then returns true. An unknown name returns false and
// leaves v as it was.
bool ToneToInt(const UnicodeString& s, int& v) {
  if (SameText(s, L"toLoud")) return v = 11, true;
  if (SameText(s, L"toQuiet")) return v = 1, true;
  return false;
}
// The reverse of ToneToInt; only 11 and 1 have names, and for other values s stays untouched.
bool IntToTone(int v, UnicodeString& s) {
  if (v == 11) return s = L"toLoud", true;
  if (v == 1) return s = L"toQuiet", true;
  return false;
}

// Nothing implements it: the tests need only the property's kind and a null value.
struct IProbe : public IUnknown {};

class TPart : public TPersistent {
  RW_CLASS(TPart, TPersistent)
  int Size = 0;
};

class TSample : public TPersistent {
  RW_CLASS(TSample, TPersistent)
  // Accessors in the platform's shape: getter, setter, field.
  int Count() const { return FCount; }
  // Counts its own calls, which lets a test tell a write through the setter from one straight into
  // the field.
  void SetCount(int v) {
    FCount = v;
    ++Sets;
  }
  // Asked per object: the text counts as stored unless it is exactly "skip".
  bool IsTextStored() const { return FText != L"skip"; }
  // Has the signature of TNotifyEvent, so it may be bound to OnPing. Only its address matters,
  // hence the empty body.
  void Ping(TObject*) {}
  // Published like Ping but with another signature, to show that binding by name refuses it.
  int Compute(int a) { return a; }

  int FCount = 5;
  char FAnsiChar = 'a';
  wchar_t FWideChar = L'x';
  TShade FShade = shMedium;
  bool FFlag = false;
  float FSingle = 0;
  double FDouble = 0;
  long double FExt = 0;
  Currency FMoney;
  TDateTimeValue FWhen;
  UnicodeString FText;
  AnsiString FAnsi;
  UnicodeString FWide;
  TShades FShades;
  // A plain reference: the test's TOwned keeps the part alive and frees it.
  TPart* FPart = nullptr;
  TNotifyEvent FOnPing;
  TIntf<IProbe> FProbe;
  int64_t FBig = 0;
  int FTone = 0;
  int FFixed = 3;
  int Sets = 0;
};

class TMoreSample : public TSample {
  RW_CLASS(TMoreSample, TSample)
  int FExtra = 0;
};

// Defaults taken from a new object: the initialiser, and a descendant's Init.
class TInitialSample : public TPersistent {
  RW_CLASS(TInitialSample, TPersistent)
public:
  int FWidth = 7;
  bool FShown = true;
};

class TWiderSample : public TInitialSample {
  RW_CLASS(TWiderSample, TInitialSample)
public:
  // Runs after the member initialisers, so a new object of this class ends up with 9 instead of
  // the inherited 7.
  void Init() override {
    inherited::Init();
    FWidth = 9;
  }
};

}  // namespace
__CRT_UUID_DECL(IProbe, 0x0c6f8d02, 0x5a7e, 0x4f55, 0x8a, 0x31, 0x44, 0x19, 0x2b, 0x6c, 0x70, 0x0d)

RW_REGISTER(TPart) { b.prop(L"Size", &TPart::Size, &TPart::Size); }
// The order of these calls is the order in which GetPropList returns the properties. Most entries
// name a field for both reading and writing; Count goes through its accessors.
RW_REGISTER(TSample) {
  b.prop(L"Count", &TSample::Count, &TSample::SetCount).def(5);
  b.prop(L"AnsiChar", &TSample::FAnsiChar, &TSample::FAnsiChar);
  b.prop(L"WideChar", &TSample::FWideChar, &TSample::FWideChar);
  b.prop(L"Shade", &TSample::FShade, &TSample::FShade).def(shMedium);
  b.prop(L"Flag", &TSample::FFlag, &TSample::FFlag).def(false);
  b.prop(L"Single", &TSample::FSingle, &TSample::FSingle);
  b.prop(L"Double", &TSample::FDouble, &TSample::FDouble);
  b.prop(L"Ext", &TSample::FExt, &TSample::FExt);
  b.prop(L"Money", &TSample::FMoney, &TSample::FMoney);
  b.prop(L"When", &TSample::FWhen, &TSample::FWhen);
  b.prop(L"Text", &TSample::FText, &TSample::FText).stored(&TSample::IsTextStored);
  b.prop(L"Ansi", &TSample::FAnsi, &TSample::FAnsi);
  // The field is a UnicodeString, which would be tkUString as Text is; the explicit type makes the
  // property tkWString.
  b.prop(L"Wide", &TSample::FWide, &TSample::FWide).type(MakeTypeInfo(tkWString, L"WideString"));
  b.prop(L"Shades", &TSample::FShades, &TSample::FShades);
  b.prop(L"Part", &TSample::FPart, &TSample::FPart);
  b.prop(L"OnPing", &TSample::FOnPing, &TSample::FOnPing);
  b.prop(L"Probe", &TSample::FProbe, &TSample::FProbe);
  b.prop(L"Big", &TSample::FBig, &TSample::FBig);
  // Still an integer, but its own type information ties it to the identifier map registered for
  // TTone.
  b.prop(L"Tone", &TSample::FTone, &TSample::FTone).type(ToneType());
  b.prop(L"Fixed", &TSample::FFixed).stored(false);  // read-only
  b.method(L"Ping", &TSample::Ping);
  b.method(L"Compute", &TSample::Compute);
}
RW_REGISTER(TInitialSample) {
  // Without an argument the default is not fixed here but read from a new object of the instance's
  // class, so a descendant can change it in Init.
  b.prop(L"Width", &TInitialSample::FWidth, &TInitialSample::FWidth).def();
  b.prop(L"Shown", &TInitialSample::FShown, &TInitialSample::FShown).def();
}
// Publishes nothing itself; Width and Shown are inherited, and only the default of Width differs.
RW_REGISTER(TWiderSample) {}
RW_REGISTER(TMoreSample) {
  b.prop(L"Extra", &TMoreSample::FExtra, &TMoreSample::FExtra);
  // Index-style accessors: callables taking the object.
  b.prop(
      L"Half", [](TMoreSample* o) { return o->FExtra / 2; }, [](TMoreSample* o, int v) { o->FExtra = v * 2; });
  // Replaces the entry taken over from TSample: same name and place in the list, but with this
  // class as owner and 6 as default.
  b.prop(L"Count", &TMoreSample::Count, &TMoreSample::SetCount).def(6);  // re-published
}

TEST(TypeInfo, EveryKindReadAndWrittenThroughPropertyInformation) {
  TOwned<TSample> s(Create<TSample>());
  TSample* o = s.get();
  // Uses EXPECT because ASSERT cannot be used in a lambda that returns a value. A missing property
  // is therefore named in the output, but the null pointer still goes back to the caller.
  auto prop = [&](const wchar_t* n) {
    PPropInfo p = GetPropInfo(o, n);
    EXPECT_NE(p, nullptr) << n;
    return p;
  };
  struct KindCase {
    const wchar_t* name;
    TTypeKind kind;
  };
  const KindCase kinds[] = {
      {L"Count", tkInteger}, {L"AnsiChar", tkChar}, {L"WideChar", tkWChar}, {L"Shade", tkEnumeration},
      {L"Flag", tkEnumeration}, {L"Single", tkFloat}, {L"Money", tkFloat}, {L"Text", tkUString},
      {L"Ansi", tkLString}, {L"Wide", tkWString}, {L"Shades", tkSet}, {L"Part", tkClass},
      {L"OnPing", tkMethod}, {L"Probe", tkInterface}, {L"Big", tkInt64}, {L"Tone", tkInteger},
  };
  for (const auto& k : kinds) EXPECT_EQ(prop(k.name)->Kind(), k.kind) << k.name;

  SetOrdProp(o, prop(L"Count"), 42);
  EXPECT_EQ(o->FCount, 42);
  EXPECT_EQ(o->Sets, 1);  // through the setter
  // The lower-case name finds the same property: lookup ignores case.
  EXPECT_EQ(GetOrdProp(o, prop(L"count")), 42);

  SetOrdProp(o, prop(L"AnsiChar"), 'Z');
  SetOrdProp(o, prop(L"WideChar"), 0x20AC);
  EXPECT_EQ(o->FAnsiChar, 'Z');
  EXPECT_EQ(o->FWideChar, L'\u20AC');

  // The identifier is matched without regard to case, while reading it back below gives the
  // declared spelling.
  SetEnumProp(o, prop(L"Shade"), L"shdark");
  EXPECT_EQ(o->FShade, shDark);
  EXPECT_EQ(GetEnumProp(o, prop(L"Shade")), L"shDark");
  EXPECT_THROW(SetEnumProp(o, prop(L"Shade"), L"shNone"), EPropertyConvertError);
  SetEnumProp(o, prop(L"Flag"), L"True");
  EXPECT_TRUE(o->FFlag);
  EXPECT_EQ(prop(L"Flag")->PropType->Name, L"Boolean");

  SetFloatProp(o, prop(L"Single"), 2.5L);
  SetFloatProp(o, prop(L"Double"), 0.1L);
  // One third has no exact binary form, so any narrowing on the way through would show in the
  // comparison below.
  SetFloatProp(o, prop(L"Ext"), 1.0L / 3.0L);
  SetFloatProp(o, prop(L"Money"), 12.34567L);
  SetFloatProp(o, prop(L"When"), 45000.25L);
  EXPECT_EQ(o->FSingle, 2.5f);
  EXPECT_EQ(o->FDouble, 0.1);
  EXPECT_EQ(o->FExt, 1.0L / 3.0L);  // no loss through the carrier
  // Currency keeps four decimals as a scaled integer: 12.34567 * 10000 = 123456.7, rounded to
  // 123457.
  EXPECT_EQ(o->FMoney.Scaled, 123457);
  EXPECT_EQ(o->FWhen.Value, 45000.25);
  EXPECT_EQ(prop(L"Money")->PropType->FloatType, ftCurr);

  SetStrProp(o, prop(L"Text"), L"Gr\u00FC\u00DFe");
  SetStrProp(o, prop(L"Ansi"), L"plain");
  SetWideStrProp(o, prop(L"Wide"), L"\u4E2D");
  EXPECT_EQ(o->FText, L"Gr\u00FC\u00DFe");
  EXPECT_EQ(o->FAnsi, "plain");
  EXPECT_EQ(GetWideStrProp(o, prop(L"Wide")), L"\u4E2D");

  SetSetProp(o, prop(L"Shades"), L"[shLight, shDark]");
  EXPECT_TRUE(o->FShades.Contains(shLight) && o->FShades.Contains(shDark) && !o->FShades.Contains(shMedium));
  // The last argument asks for the brackets. The blank after the comma in the input is accepted
  // but not written back.
  EXPECT_EQ(GetSetProp(o, prop(L"Shades"), true), L"[shLight,shDark]");
  EXPECT_THROW(SetSetProp(o, prop(L"Shades"), L"[shBright]"), EPropertyConvertError);

  TOwned<TPart> part(Create<TPart>());
  SetObjectProp(o, prop(L"Part"), part.get());
  EXPECT_EQ(o->FPart, part.get());
  EXPECT_EQ(prop(L"Part")->PropType->ClassType, TPart::StaticClass());
  // A TSample is a persistent but not a TPart, so the setter must refuse it by class.
  TOwned<TSample> wrong(Create<TSample>());
  EXPECT_THROW(SetObjectProp(o, prop(L"Part"), wrong.get()), EPropertyConvertError);

  // Needs more than 32 bits, so a detour through an int would change it.
  SetInt64Prop(o, prop(L"Big"), INT64_C(-9000000000));
  EXPECT_EQ(o->FBig, INT64_C(-9000000000));

  SetInterfaceProp(o, prop(L"Probe"), nullptr);
  EXPECT_EQ(GetInterfaceProp(o, prop(L"Probe")), nullptr);

  // Wrong kind and read-only.
  EXPECT_THROW(GetStrProp(o, prop(L"Count")), EPropertyError);
  EXPECT_THROW(SetOrdProp(o, prop(L"Fixed"), 1), EPropertyError);
  EXPECT_EQ(GetOrdProp(o, prop(L"Fixed")), 3);
  EXPECT_FALSE(prop(L"Fixed")->Writable);
  // Written out instead of EXPECT_THROW because the message is checked too; FAIL covers the case
  // where nothing is raised.
  try {
    GetOrdProp(o, L"Missing");
    FAIL();
  } catch (const EPropertyError& e) {
    EXPECT_EQ(e.Message(), L"Property Missing does not exist");
  }
}

TEST(TypeInfo, MethodsBindByNameOnlyToTheirSignature) {
  TOwned<TSample> o(Create<TSample>());
  PPropInfo onPing = GetPropInfo(o.get(), L"OnPing");
  TMethod ping = o->MethodAddress(L"ping");
  ASSERT_TRUE(static_cast<bool>(ping));
  SetMethodProp(o.get(), onPing, ping);
  // Equal only if both the object and the method agree, so this shows that the name led to Ping on
  // this very instance.
  EXPECT_TRUE(o->FOnPing == Bind(o.get(), &TSample::Ping));
  EXPECT_EQ(o->MethodName(GetMethodProp(o.get(), onPing)), L"Ping");
  EXPECT_THROW(SetMethodProp(o.get(), onPing, o->MethodAddress(L"Compute")), EPropertyConvertError);
  EXPECT_FALSE(static_cast<bool>(o->MethodAddress(L"Nothing")));
  // An empty method is accepted and clears the event.
  SetMethodProp(o.get(), onPing, TMethod{});
  EXPECT_FALSE(static_cast<bool>(o->FOnPing));
}

TEST(TypeInfo, DefaultsStoredAndInheritance) {
  TOwned<TMoreSample> o(Create<TMoreSample>());
  TPropList list = GetPropList(o.get());
  // Ancestor properties first, in registration order; a re-published one stays in place.
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0]->Name, L"Count");
  EXPECT_EQ(list[0]->Owner, TMoreSample::StaticClass());
  EXPECT_EQ(list[0]->Default, 6);
  // Count was registered after Half, yet Half is last, because the re-published property kept its
  // ancestor's place.
  EXPECT_EQ(list.back()->Name, L"Half");
  // The setter doubles and the getter halves: 21 is kept as 42 and read back as 21.
  SetOrdProp(o.get(), L"Half", 21);
  EXPECT_EQ(o->FExtra, 42);
  EXPECT_EQ(GetOrdProp(o.get(), L"half"), 21);
  // The kind filter leaves only Shades, the one set among the inherited and own properties.
  EXPECT_EQ(GetPropList(TMoreSample::StaticClass(), {tkSet}).size(), 1u);

  PPropInfo count = GetPropInfo(o.get(), L"Count");
  o->FCount = 6;
  EXPECT_TRUE(IsDefaultPropValue(o.get(), count));
  // The 5 a new object starts with is no longer the default here: the declared 6 decides, not the
  // initial value.
  o->FCount = 5;
  EXPECT_FALSE(IsDefaultPropValue(o.get(), count));

  PPropInfo text = GetPropInfo(o.get(), L"Text");
  o->FText = L"skip";
  EXPECT_FALSE(IsStoredProp(o.get(), text));
  o->FText = L"keep";
  EXPECT_TRUE(IsStoredProp(o.get(), text));
  EXPECT_FALSE(IsStoredProp(o.get(), GetPropInfo(o.get(), L"Fixed")));
  // Looking in the ancestor does not find what only a descendant publishes.
  EXPECT_EQ(GetPropInfo(TSample::StaticClass(), L"Extra"), nullptr);
}

TEST(TypeInfo, DefaultsReadFromANewObjectOfTheInstancesClass) {
  TOwned<TInitialSample> plain(Create<TInitialSample>());
  TOwned<TWiderSample> wider(Create<TWiderSample>());
  // Both descriptors come from the base class object and are used on the descendant too, so any
  // difference in the default must come from the instance passed in.
  PPropInfo width = GetPropInfo(plain.get(), L"Width");
  PPropInfo shown = GetPropInfo(plain.get(), L"Shown");
  EXPECT_TRUE(IsDefaultPropValue(plain.get(), width));
  EXPECT_TRUE(IsDefaultPropValue(plain.get(), shown));
  EXPECT_TRUE(IsDefaultPropValue(wider.get(), width)) << "9 is the descendant's own default";
  plain->FWidth = 9;
  plain->FShown = false;
  EXPECT_FALSE(IsDefaultPropValue(plain.get(), width));
  EXPECT_FALSE(IsDefaultPropValue(plain.get(), shown));
  // 7 is the default for the ancestor only; on this class it counts as a change.
  wider->FWidth = 7;
  EXPECT_FALSE(IsDefaultPropValue(wider.get(), width));
}

TEST(TypeInfo, IdentifierMapsAndEnumerationNames) {
  RegisterIntegerConsts(ToneType(), &ToneToInt, &IntToTone);
  EXPECT_EQ(FindIdentToInt(ToneType()), &ToneToInt);
  EXPECT_EQ(FindIntToIdent(ToneType()), &IntToTone);
  // Plain int has type information of its own, so the map registered for TTone is not found there.
  EXPECT_EQ(FindIdentToInt(TypeInfo<int>()), nullptr);
  PTypeInfo shade = TypeInfo<TShade>();
  EXPECT_EQ(shade->Name, L"TShade");
  EXPECT_EQ(shade->MaxValue, 2);
  EXPECT_EQ(GetEnumValue(shade, L"SHLIGHT"), 0);
  // An unknown name gives -1 and, two lines on, an ordinal out of range gives an empty name;
  // neither raises.
  EXPECT_EQ(GetEnumValue(shade, L"shNope"), -1);
  EXPECT_EQ(GetEnumName(shade, 2), L"shDark");
  EXPECT_EQ(GetEnumName(shade, 9), L"");
  EXPECT_EQ(TypeInfo<TShades>()->Name, L"TShades");
  // Blanks and line breaks around the names are skipped. Bits 1 and 2 are set: 2 + 4 = 6.
  EXPECT_EQ(StringToSet(TypeInfo<TShades>(), L" [ shMedium ,\r\n shDark ] "), 6u);
  EXPECT_EQ(SetToString(TypeInfo<TShades>(), 0), L"");
}

TEST(TypeInfo, TextIntoPropertiesByTheTranslationAndFormRules) {
  // Registered here as well, so that the toLoud case does not depend on another test having run
  // first.
  RegisterIntegerConsts(ToneType(), &ToneToInt, &IntToTone);
  using R = TPropTextResult;
  constexpr TPropTextRules kTr = TPropTextRules::Translation, kForm = TPropTextRules::Form;
  struct Case {
    const wchar_t* Prop;
    const wchar_t* Text;
    TPropTextRules Rules;
    R Result;
    // Checked only when the expected result is Set; for the refusals the 0 in the table has no
    // meaning.
    int64_t Value;  // read back when set (integers)
  } const cases[] = {
      {L"Count", L"42", kTr, R::Set, 42},
      {L"Count", L"clRed", kTr, R::Set, 0x0000FF},  // a colour name
      {L"Count", L"junk", kTr, R::Set, 0},          // translations never fail
      {L"Count", L" 42 ", kForm, R::Set, 42},
      {L"Count", L"junk", kForm, R::NotANumber, 0},
      {L"Count", L"$FFFFFFFF", kForm, R::Set, -1},  // 32-bit hex wraps
      {L"Count", L"4294967295", kForm, R::OutOfRange, 0},
      {L"Count", L"$100000000", kForm, R::OutOfRange, 0},
      {L"Tone", L"toLoud", kForm, R::Set, 11},  // the type's identifier map
      {L"Big", L"x", kTr, R::NotANumber, 0},
      {L"Big", L" 9000000000 ", kForm, R::Set, 9000000000LL},
      {L"Flag", L"1", kForm, R::OtherKind, 0},
  };
  // In the form rules, $FFFFFFFF fills exactly 32 bits and is taken as -1, while the same value in
  // decimal, 4294967295, exceeds the largest int and is refused; $100000000 needs a 33rd bit.
  for (const Case& c : cases) {
    // A new object per case: Count starts at 5, so the 0 expected for "junk" shows that the
    // property was written.
    TOwned<TSample> o(Create<TSample>());
    PPropInfo p = GetPropInfo(o.get(), c.Prop);
    ASSERT_NE(p, nullptr) << rwtest_detail::Narrow(c.Prop);
    const std::string what = rwtest_detail::Narrow(c.Prop) + " <- \"" + rwtest_detail::Narrow(c.Text) + "\"";
    EXPECT_EQ(SetPropFromText(o.get(), p, c.Text, c.Rules), c.Result) << what;
    if (c.Result == R::Set) {
      EXPECT_EQ(p->Kind() == tkInt64 ? GetInt64Prop(o.get(), p) : GetOrdProp(o.get(), p), c.Value) << what;
    }
  }
  TOwned<TSample> o(Create<TSample>());
  EXPECT_EQ(SetPropFromText(o.get(), GetPropInfo(o.get(), L"Text"), L" as is ", kForm), R::Set);
  // Text is taken with its blanks, unlike the numbers above, where " 42 " gives 42.
  EXPECT_EQ(o->FText, L" as is ");
}

// ---------------------------------------------------------------------------------------
RW_DECLARE_ENUM(TGauge, gaLow, gaMid, gaHigh);

namespace {

class TLeaf : public TPersistent {
  RW_CLASS(TLeaf, TPersistent)
public:
  int Level = 0;
  TGauge Gauge = gaLow;
  wchar_t Mark = L'a';
  char Narrow = 'a';
};

class TBranch : public TPersistent {
  RW_CLASS(TBranch, TPersistent)
public:
  // Embedded, not created: it lives and dies with the branch, and the address the property hands
  // out is valid just as long.
  TLeaf Leaf;
  TLeaf* Leaf2 = nullptr;  // published but unassigned
  // Declared as TObject, which is not a persistent, so a path cannot lead through it.
  TObject* Plain = nullptr;
  int Count = 0;
};

}  // namespace

RW_REGISTER(TLeaf) {
  b.prop(L"Level", &TLeaf::Level, &TLeaf::Level);
  b.prop(L"Gauge", &TLeaf::Gauge, &TLeaf::Gauge);
  b.prop(L"Mark", &TLeaf::Mark, &TLeaf::Mark);
  b.prop(L"Narrow", &TLeaf::Narrow, &TLeaf::Narrow);
}
RW_REGISTER(TBranch) {
  // A getter alone makes the property read-only; it returns the address of the embedded leaf, not
  // a copy.
  b.prop(L"Leaf", [](TBranch* t) { return &t->Leaf; });
  b.prop(L"Leaf2", &TBranch::Leaf2, &TBranch::Leaf2);
  b.prop(L"Plain", &TBranch::Plain, &TBranch::Plain);
  b.prop(L"Count", &TBranch::Count, &TBranch::Count);
}

TEST(TypeInfo, DeclaredEnumerationNamesEveryValue) {
  PTypeInfo t = TypeInfo<TGauge>();
  EXPECT_EQ(t->Name, L"TGauge");
  EXPECT_EQ(t->EnumNames, (std::vector<UnicodeString>{L"gaLow", L"gaMid", L"gaHigh"}));
  EXPECT_EQ(static_cast<int>(gaHigh), 2);
}

TEST(TypeInfo, DottedPathsEndAtTheHolderOfTheLastPart) {
  TOwned<TBranch> root(Create<TBranch>());
  struct Case {
    const wchar_t* path;
    TObject* holder;
    const wchar_t* last;
    const wchar_t* failed;
    // Tells a name that does not exist from a property that exists but cannot be followed:
    // Nope.Level sets it, Count.Level does not. The empty part in Leaf..Level counts as an unknown
    // name.
    bool unknown;
  };
  const Case cases[] = {
      {L"Count", root.get(), L"Count", L"", false},
      {L"Leaf.Level", &root->Leaf, L"Level", L"", false},
      {L"leaf.gauge", &root->Leaf, L"gauge", L"", false},  // names ignore case
      {L"Leaf.Nothing", &root->Leaf, L"Nothing", L"", false},  // the last part is the caller's
      {L"Nope.Level", nullptr, L"", L"Nope", true},
      {L"Count.Level", nullptr, L"", L"Count", false},  // not an object
      {L"Leaf2.Level", nullptr, L"", L"Leaf2", false},  // unassigned
      {L"Plain.Level", nullptr, L"", L"Plain", false},  // not a persistent
      {L"Leaf..Level", nullptr, L"", L"", true},
  };
  for (const Case& c : cases) {
    TPropPathEnd end = WalkPropertyPath(root.get(), c.path);
    EXPECT_EQ(end.Holder, c.holder) << c.path;
    EXPECT_EQ(end.Last, c.last) << c.path;
    EXPECT_EQ(end.FailedPart, c.failed) << c.path;
    EXPECT_EQ(end.Unknown, c.unknown) << c.path;
  }
  // A null root is allowed and gives no holder.
  EXPECT_EQ(WalkPropertyPath(nullptr, L"Count").Holder, nullptr);
}

TEST(TypeInfo, TypedSettersRefuseValuesThatDoNotFit) {
  TOwned<TLeaf> leaf(Create<TLeaf>());
  auto prop = [&](const wchar_t* n) { return GetPropInfo(leaf.get(), n); };
  EXPECT_TRUE(TrySetEnumProp(leaf.get(), prop(L"Gauge"), L"GAHIGH"));
  EXPECT_EQ(leaf->Gauge, gaHigh);
  EXPECT_FALSE(TrySetEnumProp(leaf.get(), prop(L"Gauge"), L"gaNone"));
  // The refused name has left the earlier value in place.
  EXPECT_EQ(leaf->Gauge, gaHigh);
  EXPECT_TRUE(TrySetOrdProp(leaf.get(), prop(L"Level"), INT32_MIN));
  // Widened before the addition, since INT32_MAX + 1 in int would overflow. The result,
  // 2147483648, is the first value that does not fit.
  EXPECT_FALSE(TrySetOrdProp(leaf.get(), prop(L"Level"), int64_t(INT32_MAX) + 1));
  EXPECT_EQ(leaf->Level, INT32_MIN);
  EXPECT_TRUE(TrySetCharProp(leaf.get(), prop(L"Mark"), L'\x263A'));
  EXPECT_EQ(leaf->Mark, L'\x263A');
  EXPECT_TRUE(TrySetCharProp(leaf.get(), prop(L"Narrow"), 255));
  // 255 is the largest code one byte holds; 256 needs a ninth bit.
  EXPECT_FALSE(TrySetCharProp(leaf.get(), prop(L"Narrow"), 256));
  // Where plain char is signed, the stored byte reads as -1, so it is compared as unsigned.
  EXPECT_EQ(static_cast<unsigned char>(leaf->Narrow), 255);
  // Registered so that the refusal below means something: a map for TTone exists, but Level has
  // the plain integer type.
  RegisterIntegerConsts(ToneType(), &ToneToInt, &IntToTone);
  EXPECT_FALSE(TrySetIdentProp(leaf.get(), prop(L"Level"), L"toLoud"));  // Integer has no map
}
