// Published run-time type information: the properties, methods and fields a class makes
// visible to streaming, translation and skins, and the platform's access routines.
//
// A class fills its tables once, in its RW_REGISTER block:
//
//   RW_REGISTER(TTimeEdit) {
//     b.prop(L"MaxSec", &TTimeEdit::MaxSec, &TTimeEdit::SetMaxSec).def(3600);
//     b.prop(L"Caption", &TTimeEdit::FCaption, &TTimeEdit::SetCaption).stored(&TTimeEdit::IsCaptionStored);
//     b.prop(L"OnChange", &TTimeEdit::FOnChange, &TTimeEdit::FOnChange);
//     b.method(L"ButtonClick", &TTimeEdit::ButtonClick);
//     b.field(L"Button1", &TTimeEdit::Button1);
//     b.message(WM_PAINT, &TTimeEdit::WMPaint);
//   }
//
// The property's kind follows from the C++ type of the getter: integers, char, wchar_t,
// enumerations declared with RW_DECLARE_ENUM or RW_ENUM (bool is Boolean), float/double/long double/Currency,
// std::wstring and std::string, TSet<E>, pointers to TObject classes, TEvent<...>, TIntf<I>
// and 64-bit integers. Getters and setters may be member functions, fields, or callables
// taking the object (T*); a null setter makes the property read-only.
#pragma once

#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "messages.h"
#include "system.h"

RW_EXCEPTION(EPropertyError, Exception);
RW_EXCEPTION(EPropertyConvertError, Exception);

enum TTypeKind {
  tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod,
  tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64,
  tkDynArray, tkUString
};
using TTypeKinds = TSet<TTypeKind>;
enum TOrdType { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

// Fixed-point money value, four decimals, as the platform's Currency.
struct Currency {
  int64_t Scaled = 0;  // value * 10000
  Currency() = default;
  static Currency FromScaled(int64_t v) {
    Currency c;
    c.Scaled = v;
    return c;
  }
  Currency(long double v);
  operator long double() const { return static_cast<long double>(Scaled) / 10000.0L; }
  friend bool operator==(Currency a, Currency b) { return a.Scaled == b.Scaled; }
};

// Date-time as a distinct property type so that it streams as a date.
struct TDateTimeValue {
  TDateTime Value = 0;
};

struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  UnicodeString Name;
  // Ordinal kinds.
  TOrdType OrdType = otSLong;
  int64_t MinValue = 0;
  int64_t MaxValue = 0;
  std::vector<UnicodeString> EnumNames;  // enumeration: the name of each value from 0
  const TTypeInfo* CompType = nullptr;   // set: the element type
  TFloatType FloatType = ftDouble;       // float
  TClass ClassType = nullptr;            // class
  TSignatureId Signature = nullptr;      // method
};
using PTypeInfo = const TTypeInfo*;

enum TStoredKind { skAlways, skNever, skPredicate };
constexpr int64_t NoDefault = INT32_MIN;  // the platform's "nodefault" marker

struct TPropInfo {
  UnicodeString Name;
  PTypeInfo PropType = nullptr;
  TClass Owner = nullptr;  // the class that published it
  int64_t Default = NoDefault;
  // The default is what a new object of the instance's class holds (def() without a value).
  bool DefaultOfNew = false;
  TStoredKind Stored = skAlways;
  std::function<bool(TObject*)> StoredFn;
  bool Writable = false;  // false: read-only (no setter)

  TTypeKind Kind() const { return PropType->Kind; }

  // Type-erased access by value category; only the pair for the kind is set.
  std::function<int64_t(TObject*)> GetOrd;  // integer, char, wide char, enumeration, set
  std::function<void(TObject*, int64_t)> SetOrd;
  std::function<long double(TObject*)> GetFloat;
  std::function<void(TObject*, long double)> SetFloat;
  std::function<UnicodeString(TObject*)> GetStr;
  std::function<void(TObject*, const UnicodeString&)> SetStr;
  std::function<TObject*(TObject*)> GetObj;
  std::function<void(TObject*, TObject*)> SetObj;
  std::function<TMethod(TObject*)> GetMethod;
  std::function<void(TObject*, const TMethod&)> SetMethod;
  std::function<IUnknown*(TObject*)> GetIntf;  // not add-ref'ed
  std::function<void(TObject*, IUnknown*)> SetIntf;
  std::function<int64_t(TObject*)> GetInt64;
  std::function<void(TObject*, int64_t)> SetInt64;
};
using PPropInfo = const TPropInfo*;
using TPropList = std::vector<PPropInfo>;

// A published method: makes the method pointer for an instance of the class.
struct TMethodEntry {
  UnicodeString Name;
  TSignatureId Signature = nullptr;
  std::function<TMethod(TObject*)> Make;
};

// A published field holding a component: streaming binds same-named components to it.
struct TFieldEntry {
  UnicodeString Name;
  TClass FieldClass = nullptr;
  std::function<TObject*(TObject*)> Get;
  std::function<void(TObject*, TObject*)> Set;
};

struct TMessageEntry {
  uint32_t Msg = 0;
  TClass Owner = nullptr;
  std::function<void(TObject*, void*)> Call;
};

struct TClassTables {
  std::vector<std::unique_ptr<TPropInfo>> OwnProps;
  std::vector<TMethodEntry> Methods;
  std::vector<TFieldEntry> Fields;
  std::vector<TMessageEntry> Messages;
  // Filled after the class's block ran: every property, ancestors first (a descendant
  // re-publishing a name replaces the ancestor's entry in place), and the nearest handler
  // per message number.
  TPropList AllProps;
  std::unordered_map<uint32_t, const TMessageEntry*> MessageMap;
};

// ---------------------------------------------------------------------------------------
// Type information of C++ types.
template <class T, class = void>
struct TTypeInfoTraits;  // specialised per type; RW_ENUM and RW_SET add their own

template <class T>
PTypeInfo TypeInfo() {
  return TTypeInfoTraits<std::remove_cv_t<std::remove_reference_t<T>>>::Get();
}

PTypeInfo MakeOrdTypeInfo(TTypeKind kind, const wchar_t* name, TOrdType ot, int64_t lo, int64_t hi);
PTypeInfo MakeEnumTypeInfo(const wchar_t* name, const wchar_t* commaNames);
PTypeInfo MakeSetTypeInfo(const wchar_t* name, PTypeInfo comp);
PTypeInfo MakeFloatTypeInfo(const wchar_t* name, TFloatType ft);
PTypeInfo MakeTypeInfo(TTypeKind kind, const wchar_t* name);
PTypeInfo MakeClassTypeInfo(TClass c);
PTypeInfo MakeMethodTypeInfo(TSignatureId sig);

#define RW_ORD_TYPEINFO(CT, KIND, NAME, OT)                                             \
  template <>                                                                           \
  struct TTypeInfoTraits<CT> {                                                          \
    static PTypeInfo Get() {                                                            \
      static PTypeInfo ti = MakeOrdTypeInfo(KIND, NAME, OT, std::numeric_limits<CT>::min(), \
                                            std::numeric_limits<CT>::max());            \
      return ti;                                                                        \
    }                                                                                   \
  }
RW_ORD_TYPEINFO(signed char, tkInteger, L"ShortInt", otSByte);
RW_ORD_TYPEINFO(unsigned char, tkInteger, L"Byte", otUByte);
RW_ORD_TYPEINFO(short, tkInteger, L"SmallInt", otSWord);
RW_ORD_TYPEINFO(unsigned short, tkInteger, L"Word", otUWord);
RW_ORD_TYPEINFO(int, tkInteger, L"Integer", otSLong);
RW_ORD_TYPEINFO(long, tkInteger, L"Integer", otSLong);
RW_ORD_TYPEINFO(unsigned int, tkInteger, L"Cardinal", otULong);
RW_ORD_TYPEINFO(unsigned long, tkInteger, L"Cardinal", otULong);
RW_ORD_TYPEINFO(char, tkChar, L"AnsiChar", otUByte);
RW_ORD_TYPEINFO(wchar_t, tkWChar, L"WideChar", otUWord);
#undef RW_ORD_TYPEINFO

template <>
struct TTypeInfoTraits<bool> {
  static PTypeInfo Get() {
    static PTypeInfo ti = MakeEnumTypeInfo(L"Boolean", L"False, True");
    return ti;
  }
};
template <>
struct TTypeInfoTraits<long long> {
  static PTypeInfo Get() {
    static PTypeInfo ti = MakeOrdTypeInfo(tkInt64, L"Int64", otSLong, INT64_MIN, INT64_MAX);
    return ti;
  }
};
template <>
struct TTypeInfoTraits<unsigned long long> {
  static PTypeInfo Get() {
    static PTypeInfo ti = MakeOrdTypeInfo(tkInt64, L"UInt64", otULong, 0, INT64_MAX);
    return ti;
  }
};
#define RW_FLOAT_TYPEINFO(CT, NAME, FT)                        \
  template <>                                                  \
  struct TTypeInfoTraits<CT> {                                 \
    static PTypeInfo Get() {                                   \
      static PTypeInfo ti = MakeFloatTypeInfo(NAME, FT);       \
      return ti;                                               \
    }                                                          \
  }
RW_FLOAT_TYPEINFO(float, L"Single", ftSingle);
RW_FLOAT_TYPEINFO(double, L"Double", ftDouble);
RW_FLOAT_TYPEINFO(long double, L"Extended", ftExtended);
RW_FLOAT_TYPEINFO(Currency, L"Currency", ftCurr);
RW_FLOAT_TYPEINFO(TDateTimeValue, L"TDateTime", ftDouble);
#undef RW_FLOAT_TYPEINFO

template <>
struct TTypeInfoTraits<std::wstring> {
  static PTypeInfo Get() {
    static PTypeInfo ti = MakeTypeInfo(tkUString, L"UnicodeString");
    return ti;
  }
};
template <>
struct TTypeInfoTraits<std::string> {
  static PTypeInfo Get() {
    static PTypeInfo ti = MakeTypeInfo(tkLString, L"AnsiString");
    return ti;
  }
};
template <class C>
struct TTypeInfoTraits<C*, std::enable_if_t<std::is_base_of_v<TObject, C>>> {
  static PTypeInfo Get() {
    static PTypeInfo ti = MakeClassTypeInfo(C::StaticClass());
    return ti;
  }
};
template <class Sig>
struct TTypeInfoTraits<TEvent<Sig>> {
  static PTypeInfo Get() {
    static PTypeInfo ti = MakeMethodTypeInfo(SignatureId<Sig>());
    return ti;
  }
};
template <class I>
struct TTypeInfoTraits<TIntf<I>> {
  static PTypeInfo Get() {
    static PTypeInfo ti = MakeTypeInfo(tkInterface, L"IInterface");
    return ti;
  }
};
template <class E>
struct TTypeInfoTraits<TSet<E>> {
  static PTypeInfo Get() {
    static PTypeInfo ti = MakeSetTypeInfo(L"set", TypeInfo<E>());
    return ti;
  }
};

// At global scope, after an unscoped enumeration whose values run 0, 1, 2...:
//   RW_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom)
#define RW_ENUM(E, ...)                                                    \
  template <>                                                              \
  struct TTypeInfoTraits<E> {                                              \
    static PTypeInfo Get() {                                               \
      static PTypeInfo ti = MakeEnumTypeInfo(L"" #E, L"" #__VA_ARGS__);    \
      return ti;                                                           \
    }                                                                      \
  }
// Declares a published enumeration and its type information from one list, at global
// scope: RW_DECLARE_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom)
#define RW_DECLARE_ENUM(E, ...) \
  enum E { __VA_ARGS__ };       \
  RW_ENUM(E, __VA_ARGS__)

// A named set type over an RW_ENUM element: RW_SET(TAnchors, TAnchorKind)
#define RW_SET(S, E)                                                       \
  template <>                                                              \
  struct TTypeInfoTraits<TSet<E>> {                                        \
    static PTypeInfo Get() {                                               \
      static PTypeInfo ti = MakeSetTypeInfo(L"" #S, TypeInfo<E>());        \
      return ti;                                                           \
    }                                                                      \
  }

// Identifier maps of integer types (colour, cursor and charset names).
using TIdentToInt = bool (*)(const UnicodeString& Ident, int& Int);
using TIntToIdent = bool (*)(int Int, UnicodeString& Ident);
void RegisterIntegerConsts(PTypeInfo IntegerType, TIdentToInt IdentToInt, TIntToIdent IntToIdent);
TIdentToInt FindIdentToInt(PTypeInfo IntegerType);
TIntToIdent FindIntToIdent(PTypeInfo IntegerType);
// A named integer type (e.g. TColor) for RegisterIntegerConsts and prop(...).type(...).
PTypeInfo MakeIntegerTypeInfo(const wchar_t* name, int64_t lo = INT32_MIN, int64_t hi = INT32_MAX);

// ---------------------------------------------------------------------------------------
// Value carriers: how each C++ property type travels through the generic accessors.
namespace rwprop {

enum TCategory { cOrd, cFloat, cStr, cObj, cMethod, cIntf, cInt64 };

template <class V, class = void>
struct Carrier;

template <class V>
struct Carrier<V, std::enable_if_t<(std::is_integral_v<V> && sizeof(V) <= 4) || std::is_enum_v<V>>> {
  static constexpr TCategory Cat = cOrd;
  static int64_t Out(const V& v) { return static_cast<int64_t>(v); }
  static V In(int64_t v) {
    if constexpr (std::is_same_v<V, bool>)
      return v != 0;
    else
      return static_cast<V>(v);
  }
};
template <class E>
struct Carrier<TSet<E>> {
  static constexpr TCategory Cat = cOrd;
  static int64_t Out(const TSet<E>& v) { return v.Bits(); }
  static TSet<E> In(int64_t v) { return TSet<E>::FromBits(static_cast<uint32_t>(v)); }
};
template <class V>
struct Carrier<V, std::enable_if_t<std::is_integral_v<V> && sizeof(V) == 8>> {
  static constexpr TCategory Cat = cInt64;
  static int64_t Out(const V& v) { return static_cast<int64_t>(v); }
  static V In(int64_t v) { return static_cast<V>(v); }
};
template <class V>
struct Carrier<V, std::enable_if_t<std::is_floating_point_v<V>>> {
  static constexpr TCategory Cat = cFloat;
  static long double Out(const V& v) { return v; }
  static V In(long double v) { return static_cast<V>(v); }
};
template <>
struct Carrier<Currency> {
  static constexpr TCategory Cat = cFloat;
  static long double Out(const Currency& v) { return v; }
  static Currency In(long double v) { return Currency(v); }
};
template <>
struct Carrier<TDateTimeValue> {
  static constexpr TCategory Cat = cFloat;
  static long double Out(const TDateTimeValue& v) { return v.Value; }
  static TDateTimeValue In(long double v) { return TDateTimeValue{static_cast<double>(v)}; }
};
template <>
struct Carrier<std::wstring> {
  static constexpr TCategory Cat = cStr;
  static UnicodeString Out(const std::wstring& v) { return v; }
  static std::wstring In(const UnicodeString& v) { return v; }
};
template <>
struct Carrier<std::string> {
  static constexpr TCategory Cat = cStr;
  static UnicodeString Out(const std::string& v) { return AnsiToString(v); }
  static std::string In(const UnicodeString& v) { return StringToAnsi(v); }
};
template <class C>
struct Carrier<C*, std::enable_if_t<std::is_base_of_v<TObject, C>>> {
  static constexpr TCategory Cat = cObj;
  static TObject* Out(C* v) { return v; }
  static C* In(TObject* v) { return static_cast<C*>(v); }
};
template <class Sig>
struct Carrier<TEvent<Sig>> {
  static constexpr TCategory Cat = cMethod;
  static TMethod Out(const TEvent<Sig>& v) { return v.Method(); }
  static TEvent<Sig> In(const TMethod& m) { return TEvent<Sig>::FromMethod(m); }
};
template <class I>
struct Carrier<TIntf<I>> {
  static constexpr TCategory Cat = cIntf;
  static IUnknown* Out(const TIntf<I>& v) { return v.Get(); }
  static TIntf<I> In(IUnknown* p) {
    TIntf<I> r;
    if (p) p->QueryInterface(__uuidof(I), reinterpret_cast<void**>(r.Put()));
    return r;
  }
};

// The value type a getter yields.
template <class T, class G, class = void>
struct GetterValue;
template <class T, class B, class R>
struct GetterValue<T, R (B::*)() const> {
  using type = std::decay_t<R>;
};
template <class T, class B, class R>
struct GetterValue<T, R (B::*)()> {
  using type = std::decay_t<R>;
};
template <class T, class B, class R>
struct GetterValue<T, R B::*, std::enable_if_t<!std::is_function_v<R>>> {
  using type = std::decay_t<R>;
};
template <class T, class G>
struct GetterValue<T, G, std::enable_if_t<std::is_invocable_v<G, T*> && !std::is_member_pointer_v<G>>> {
  using type = std::decay_t<std::invoke_result_t<G, T*>>;
};

template <class T, class G>
auto MakeGet(G g) {
  using V = typename GetterValue<T, G>::type;
  return [g](TObject* o) -> V {
    T* self = static_cast<T*>(o);
    if constexpr (std::is_member_function_pointer_v<G>)
      return (self->*g)();
    else if constexpr (std::is_member_object_pointer_v<G>)
      return self->*g;
    else
      return g(self);
  };
}

template <class T, class V, class S>
auto MakeSet(S s) {
  return [s](TObject* o, const V& v) {
    T* self = static_cast<T*>(o);
    if constexpr (std::is_member_function_pointer_v<S>)
      (self->*s)(v);
    else if constexpr (std::is_member_object_pointer_v<S>)
      self->*s = v;
    else
      s(self, v);
  };
}

}  // namespace rwprop

// Options of one property being registered.
class TPropBuilder {
public:
  explicit TPropBuilder(TPropInfo& p) : FProp(p) {}
  TPropBuilder& def(int64_t value) {
    FProp.Default = value;
    FProp.DefaultOfNew = false;
    return *this;
  }
  // The default is the value a new object of the class has (its member's initialiser, or
  // what Init sets), read once per class from an object made for the purpose when a writer
  // first asks: the value is written in one place. Ordinal properties only.
  TPropBuilder& def() {
    FProp.Default = NoDefault;
    FProp.DefaultOfNew = true;
    return *this;
  }
  TPropBuilder& nodefault() {
    FProp.Default = NoDefault;
    FProp.DefaultOfNew = false;
    return *this;
  }
  TPropBuilder& stored(bool always) {
    FProp.Stored = always ? skAlways : skNever;
    FProp.StoredFn = nullptr;
    return *this;
  }
  template <class B>
  TPropBuilder& stored(bool (B::*pred)() const) {
    FProp.Stored = skPredicate;
    FProp.StoredFn = [pred](TObject* o) { return (static_cast<B*>(o)->*pred)(); };
    return *this;
  }
  template <class B>
  TPropBuilder& stored(bool (B::*pred)()) {
    FProp.Stored = skPredicate;
    FProp.StoredFn = [pred](TObject* o) { return (static_cast<B*>(o)->*pred)(); };
    return *this;
  }
  // A named type in place of the deduced one (TColor over int, wide string over string).
  TPropBuilder& type(PTypeInfo ti) {
    FProp.PropType = ti;
    return *this;
  }

private:
  TPropInfo& FProp;
};

template <class T>
class TClassBuilder {
public:
  TClassBuilder(TClassTables& t, TClass c) : FTables(t), FClass(c) {}

  template <class G, class S>
  TPropBuilder prop(const UnicodeString& name, G getter, S setter) {
    using V = typename rwprop::GetterValue<T, G>::type;
    using C = rwprop::Carrier<V>;
    auto p = std::make_unique<TPropInfo>();
    p->Name = name;
    p->PropType = TypeInfo<V>();
    p->Owner = FClass;
    auto get = rwprop::MakeGet<T>(getter);
    constexpr bool readOnly = std::is_same_v<S, std::nullptr_t>;
    std::function<void(TObject*, const V&)> set;
    if constexpr (!readOnly) set = rwprop::MakeSet<T, V>(setter);
    p->Writable = !readOnly;
    if constexpr (C::Cat == rwprop::cOrd) {
      p->GetOrd = [get](TObject* o) { return C::Out(get(o)); };
      if constexpr (!readOnly) p->SetOrd = [set](TObject* o, int64_t v) { set(o, C::In(v)); };
    } else if constexpr (C::Cat == rwprop::cInt64) {
      p->GetInt64 = [get](TObject* o) { return C::Out(get(o)); };
      if constexpr (!readOnly) p->SetInt64 = [set](TObject* o, int64_t v) { set(o, C::In(v)); };
    } else if constexpr (C::Cat == rwprop::cFloat) {
      p->GetFloat = [get](TObject* o) { return C::Out(get(o)); };
      if constexpr (!readOnly) p->SetFloat = [set](TObject* o, long double v) { set(o, C::In(v)); };
    } else if constexpr (C::Cat == rwprop::cStr) {
      p->GetStr = [get](TObject* o) { return C::Out(get(o)); };
      if constexpr (!readOnly) p->SetStr = [set](TObject* o, const UnicodeString& v) { set(o, C::In(v)); };
    } else if constexpr (C::Cat == rwprop::cObj) {
      p->GetObj = [get](TObject* o) { return C::Out(get(o)); };
      if constexpr (!readOnly) p->SetObj = [set](TObject* o, TObject* v) { set(o, C::In(v)); };
    } else if constexpr (C::Cat == rwprop::cMethod) {
      p->GetMethod = [get](TObject* o) { return C::Out(get(o)); };
      if constexpr (!readOnly) p->SetMethod = [set](TObject* o, const TMethod& v) { set(o, C::In(v)); };
    } else if constexpr (C::Cat == rwprop::cIntf) {
      p->GetIntf = [get](TObject* o) { return C::Out(get(o)); };
      if constexpr (!readOnly) p->SetIntf = [set](TObject* o, IUnknown* v) { set(o, C::In(v)); };
    }
    TPropInfo& ref = *p;
    FTables.OwnProps.push_back(std::move(p));
    return TPropBuilder(ref);
  }
  template <class G>
  TPropBuilder prop(const UnicodeString& name, G getter) {
    return prop(name, getter, nullptr);
  }

  // A published method, bindable by name to an event property of the same signature.
  template <class B, class R, class... A>
  void method(const UnicodeString& name, R (B::*pm)(A...)) {
    TMethodEntry m;
    m.Name = name;
    m.Signature = SignatureId<R(A...)>();
    m.Make = [pm](TObject* o) { return TEvent<R(A...)>(static_cast<T*>(o), pm).Method(); };
    FTables.Methods.push_back(std::move(m));
  }

  // A published component field: TReader binds the same-named component to it.
  template <class B, class C>
  void field(const UnicodeString& name, C* B::*pf) {
    RW_REQUIRE_CLASS_DECLARATION(C);  // else the field would be recorded as C's parent class
    TFieldEntry f;
    f.Name = name;
    f.FieldClass = C::StaticClass();
    f.Get = [pf](TObject* o) -> TObject* { return static_cast<T*>(o)->*pf; };
    f.Set = [pf](TObject* o, TObject* v) { static_cast<T*>(o)->*pf = static_cast<C*>(v); };
    FTables.Fields.push_back(std::move(f));
  }

  // A message handler: void Handler(TMessage&), or void Handler(TWMPaint&) with the cracker
  // of that message number (checked while compiling; see messages.h).
  template <class B, class M>
  void message(std::type_identity_t<TMessageNumber<M>> msg, void (B::*handler)(M&)) {
    static_assert(std::is_base_of_v<B, T>, "the handler must be a method of this class or an ancestor");
    static_assert(sizeof(M) <= sizeof(TMessage), "a message record is at most as large as TMessage");
    TMessageEntry e;
    e.Msg = msg.Value;
    e.Owner = FClass;
    e.Call = [handler](TObject* o, void* m) { (static_cast<T*>(o)->*handler)(*static_cast<M*>(m)); };
    FTables.Messages.push_back(std::move(e));
  }

private:
  TClassTables& FTables;
  TClass FClass;
};

// ---------------------------------------------------------------------------------------
// The platform's access routines. Names are matched without regard to case.
PPropInfo GetPropInfo(TClass c, const UnicodeString& PropName);
PPropInfo GetPropInfo(const TObject* obj, const UnicodeString& PropName);
TPropList GetPropList(TClass c, TTypeKinds kinds = {});  // empty kinds: all
TPropList GetPropList(const TObject* obj);
bool IsPublishedProp(const TObject* obj, const UnicodeString& PropName);
bool PropIsType(const TObject* obj, const UnicodeString& PropName, TTypeKind kind);
bool IsStoredProp(TObject* obj, PPropInfo prop);
// True when the property holds its default (integers, enumerations, sets, chars) or is
// empty/zero/unassigned (the others): the writer leaves such values out.
bool IsDefaultPropValue(TObject* obj, PPropInfo prop);

// Per kind; wrong kinds raise EPropertyError, read-only properties EPropertyError
// "Property is read-only".
int64_t GetOrdProp(TObject* obj, PPropInfo prop);
void SetOrdProp(TObject* obj, PPropInfo prop, int64_t value);
UnicodeString GetEnumProp(TObject* obj, PPropInfo prop);
void SetEnumProp(TObject* obj, PPropInfo prop, const UnicodeString& value);
UnicodeString GetSetProp(TObject* obj, PPropInfo prop, bool brackets = false);
void SetSetProp(TObject* obj, PPropInfo prop, const UnicodeString& value);
long double GetFloatProp(TObject* obj, PPropInfo prop);
void SetFloatProp(TObject* obj, PPropInfo prop, long double value);
UnicodeString GetStrProp(TObject* obj, PPropInfo prop);
void SetStrProp(TObject* obj, PPropInfo prop, const UnicodeString& value);
UnicodeString GetWideStrProp(TObject* obj, PPropInfo prop);
void SetWideStrProp(TObject* obj, PPropInfo prop, const UnicodeString& value);
TObject* GetObjectProp(TObject* obj, PPropInfo prop);
void SetObjectProp(TObject* obj, PPropInfo prop, TObject* value);  // checks the class
TMethod GetMethodProp(TObject* obj, PPropInfo prop);
void SetMethodProp(TObject* obj, PPropInfo prop, const TMethod& value);  // checks the signature
IUnknown* GetInterfaceProp(TObject* obj, PPropInfo prop);
void SetInterfaceProp(TObject* obj, PPropInfo prop, IUnknown* value);
int64_t GetInt64Prop(TObject* obj, PPropInfo prop);
void SetInt64Prop(TObject* obj, PPropInfo prop, int64_t value);
// By name (EPropertyError "Property %s does not exist" for an unknown name).
int64_t GetOrdProp(TObject* obj, const UnicodeString& PropName);
void SetOrdProp(TObject* obj, const UnicodeString& PropName, int64_t value);
UnicodeString GetStrProp(TObject* obj, const UnicodeString& PropName);
void SetStrProp(TObject* obj, const UnicodeString& PropName, const UnicodeString& value);

// ---------------------------------------------------------------------------------------
// Setting properties from values read as text or from a stream, shared by the readers
// (binary forms, XML forms, translations, skins). Each answers false when the value does not
// fit the property, so that the caller raises its own error; a read-only property raises
// EPropertyError as the plain setters do.
//
// An integer within the type's range (ordinal kinds).
bool TrySetOrdProp(TObject* obj, PPropInfo prop, int64_t value);
// An integer property by an identifier of its type's map (colour, cursor and charset names).
bool TrySetIdentProp(TObject* obj, PPropInfo prop, const UnicodeString& ident);
// A char (at most 255) or wide char property.
bool TrySetCharProp(TObject* obj, PPropInfo prop, wchar_t value);
// An enumeration property by the name of a value (case ignored).
bool TrySetEnumProp(TObject* obj, PPropInfo prop, const UnicodeString& name);
// A method property, when the method's signature is the property's.
bool TrySetMethodProp(TObject* obj, PPropInfo prop, const TMethod& value);

// Text into an integer, 64-bit integer or string property, by the rules of one reader:
enum class TPropTextRules {
  // Translations: an integer is a decimal number, else a colour name ("clRed"), else 0.
  Translation,
  // Form files: an integer is an identifier of its type's map (colour, cursor and charset
  // names) or a number (decimal or $hex; a 32-bit $hex above the type's maximum wraps, as the
  // platform reads it) within the type's range; the text is trimmed.
  Form,
};
// What became of the text: set, no number where one was needed, a number outside the
// type's range (Form rules), or a property of another kind (left alone).
enum class TPropTextResult { Set, NotANumber, OutOfRange, OtherKind };
TPropTextResult SetPropFromText(TObject* obj, PPropInfo prop, const UnicodeString& text,
                                TPropTextRules rules);

// The end of a dotted property path ("Font.Style") below Instance: every part but the last
// names a published property holding a TPersistent. On success Holder is that object (the
// instance itself for a plain name) and Last the final part; otherwise Holder is null and
// FailedPart is the part that stopped the walk, Unknown telling whether it names no
// published property (else its value is no persistent object).
struct TPropPathEnd {
  TObject* Holder = nullptr;
  UnicodeString Last;
  UnicodeString FailedPart;
  bool Unknown = false;
  bool Dotted = false;  // the path has more than one part
};
TPropPathEnd WalkPropertyPath(TObject* Instance, const UnicodeString& Path);

// Enumeration names: -1 for an unknown name (case ignored).
int GetEnumValue(PTypeInfo enumType, const UnicodeString& Name);
UnicodeString GetEnumName(PTypeInfo enumType, int Value);
// Set text "[a,b]" / "a, b" both ways; unknown names raise EPropertyConvertError.
UnicodeString SetToString(PTypeInfo setType, uint32_t bits, bool brackets = false);
uint32_t StringToSet(PTypeInfo setType, const UnicodeString& text);

// Published methods and fields by name (with inheritance), null/unassigned when absent.
const TMethodEntry* FindMethodEntry(TClass c, const UnicodeString& Name);
const TFieldEntry* FindFieldEntry(TClass c, const UnicodeString& Name);
