/*
 * Builds run-time type records, and finds, reads and writes object properties through them. A
 * property is looked up by name in its class's table, and its accessor is called after a check
 * that the property has one for the kind asked for; the overloads that take a name do the lookup
 * and pass on to those that take a PPropInfo. Values that don't fit are reported in the result by
 * the Try functions and SetPropFromText, and by exception in the plain Set functions, while a
 * missing setter throws in both. Enumerations and sets turn to and from text with the names in the
 * type record. The identifier converters of integer types sit in one mutex-guarded map shared by
 * the whole process.
 */
#include "typinfo.h"

#include <cmath>
#include <map>
#include <mutex>

#include "colors.h"

namespace {

// Type infos live for the whole process; they are made once per type.
PTypeInfo Keep(TTypeInfo* ti) { return ti; }
// A new type record of the kind and name; the caller fills the rest, then keeps it.
TTypeInfo* NewTypeInfo(TTypeKind kind, const UnicodeString& name) {
  auto* ti = new TTypeInfo;
  ti->Kind = kind;
  ti->Name = name;
  return ti;
}

struct TIdentMaps {
  TIdentToInt ToInt = nullptr;
  TIntToIdent ToIdent = nullptr;
};
std::mutex& IdentLock() {
  static auto* m = new std::mutex;  // outlives static destruction
  return *m;
}
// Takes no lock itself, so callers hold IdentLock for as long as they use the map or an iterator
// into it.
std::map<PTypeInfo, TIdentMaps>& IdentMaps() {
  static auto* m = new std::map<PTypeInfo, TIdentMaps>;  // outlives static destruction
  return *m;
}

[[noreturn]] void UnknownProperty(const UnicodeString& name) {
  throw EPropertyError(L"Property " + name + L" does not exist");
}
[[noreturn]] void ReadOnly() { throw EPropertyError(L"Property is read-only"); }
[[noreturn]] void InvalidValue() { throw EPropertyConvertError(L"Invalid property value"); }
[[noreturn]] void WrongKind(PPropInfo p) {
  throw EPropertyError(L"Invalid property type: " + (p->PropType ? p->PropType->Name : UnicodeString()));
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

}  // namespace

// Holds the value as a whole number of ten-thousandths, rounded by the current rounding mode:
// 1.23456 becomes 12345.6 and is kept as 12346.
Currency::Currency(long double v) : Scaled(static_cast<int64_t>(llrintl(v * 10000.0L))) {}

// ---------------------------------------------------------------------------------------
PTypeInfo MakeOrdTypeInfo(TTypeKind kind, const wchar_t* name, TOrdType ot, int64_t lo, int64_t hi) {
  auto* ti = NewTypeInfo(kind, name);
  ti->OrdType = ot;
  ti->MinValue = lo;
  ti->MaxValue = hi;
  return Keep(ti);
}

PTypeInfo MakeIntegerTypeInfo(const wchar_t* name, int64_t lo, int64_t hi) {
  return MakeOrdTypeInfo(tkInteger, name, otSLong, lo, hi);
}

// A name's position in the list is its ordinal, so "a, b" gives a = 0 and b = 1 with a range of 0
// to 1. Blanks around a name are trimmed.
PTypeInfo MakeEnumTypeInfo(const wchar_t* name, const wchar_t* commaNames) {
  auto* ti = NewTypeInfo(tkEnumeration, name);
  ti->OrdType = otUByte;
  UnicodeString cur;
  for (const wchar_t* p = commaNames;; ++p) {
    // The terminating zero counts as a comma, so that the last name is stored before the loop
    // ends. An empty list therefore gives one empty name.
    if (*p == L',' || *p == 0) {
      ti->EnumNames.push_back(Trim(cur));
      cur.clear();
      if (*p == 0) break;
    } else {
      cur += *p;
    }
  }
  ti->MinValue = 0;
  ti->MaxValue = static_cast<int64_t>(ti->EnumNames.size()) - 1;
  // 256 names use the values 0 to 255 and still fit in a byte; one more needs a word.
  if (ti->EnumNames.size() > 256) ti->OrdType = otUWord;
  return Keep(ti);
}

PTypeInfo MakeSetTypeInfo(const wchar_t* name, PTypeInfo comp) {
  auto* ti = NewTypeInfo(tkSet, name);
  ti->CompType = comp;
  // The bare name "set" is replaced by one built from the element type, such as "set of TAlign";
  // any other name is kept.
  if (ti->Name == L"set" && comp) ti->Name = L"set of " + comp->Name;
  return Keep(ti);
}

PTypeInfo MakeFloatTypeInfo(const wchar_t* name, TFloatType ft) {
  auto* ti = NewTypeInfo(tkFloat, name);
  ti->FloatType = ft;
  return Keep(ti);
}

PTypeInfo MakeTypeInfo(TTypeKind kind, const wchar_t* name) { return Keep(NewTypeInfo(kind, name)); }

PTypeInfo MakeClassTypeInfo(TClass c) {
  auto* ti = NewTypeInfo(tkClass, c->Name);
  ti->ClassType = c;
  return Keep(ti);
}

// These records all carry the same name; the signature is what tells them apart when a handler is
// assigned.
PTypeInfo MakeMethodTypeInfo(TSignatureId sig) {
  auto* ti = NewTypeInfo(tkMethod, L"TMethod");
  ti->Signature = sig;
  return Keep(ti);
}

// The key is the address of the type record, not its name. Registering the same record again
// replaces both converters.
void RegisterIntegerConsts(PTypeInfo IntegerType, TIdentToInt IdentToInt, TIntToIdent IntToIdent) {
  std::lock_guard<std::mutex> lock(IdentLock());
  IdentMaps()[IntegerType] = {IdentToInt, IntToIdent};
}

// The function pointer is copied out under the lock, so the caller runs the converter without
// holding it. Null means that none is registered.
TIdentToInt FindIdentToInt(PTypeInfo IntegerType) {
  std::lock_guard<std::mutex> lock(IdentLock());
  auto it = IdentMaps().find(IntegerType);
  return it == IdentMaps().end() ? nullptr : it->second.ToInt;
}

TIntToIdent FindIntToIdent(PTypeInfo IntegerType) {
  std::lock_guard<std::mutex> lock(IdentLock());
  auto it = IdentMaps().find(IntegerType);
  return it == IdentMaps().end() ? nullptr : it->second.ToIdent;
}

// ---------------------------------------------------------------------------------------
PPropInfo GetPropInfo(TClass c, const UnicodeString& PropName) {
  if (!c) return nullptr;
  // Only this class's own AllProps is searched, with no walk through Parent as in FindMethodEntry.
  // The first match wins, ignoring case.
  for (PPropInfo p : c->Tables().AllProps)
    if (SameText(p->Name, PropName)) return p;
  return nullptr;
}

PPropInfo GetPropInfo(const TObject* obj, const UnicodeString& PropName) {
  return obj ? GetPropInfo(obj->ClassType(), PropName) : nullptr;
}

// An empty set of kinds means no filter, so it returns the whole table rather than nothing.
TPropList GetPropList(TClass c, TTypeKinds kinds) {
  TPropList r;
  if (!c) return r;
  for (PPropInfo p : c->Tables().AllProps)
    if (kinds.Empty() || kinds.Contains(p->Kind())) r.push_back(p);
  return r;
}

TPropList GetPropList(const TObject* obj) { return obj ? GetPropList(obj->ClassType()) : TPropList{}; }

bool IsPublishedProp(const TObject* obj, const UnicodeString& PropName) {
  return GetPropInfo(obj, PropName) != nullptr;
}

bool PropIsType(const TObject* obj, const UnicodeString& PropName, TTypeKind kind) {
  PPropInfo p = GetPropInfo(obj, PropName);
  // An unknown name throws; false is kept for a property that exists but has another kind.
  if (!p) UnknownProperty(PropName);
  return p->Kind() == kind;
}

bool IsStoredProp(TObject* obj, PPropInfo prop) {
  switch (prop->Stored) {
    case skAlways: return true;
    case skNever: return false;
    case skPredicate: return prop->StoredFn(obj);
  }
  // Reached only if Stored holds none of the three values above; the property then counts as
  // stored.
  return true;
}

namespace {

// The value of an ordinal property on a new object of Cls, made once per property and
// class; NoDefault for a class that cannot be made on its own.
int64_t OrdOfNew(TClass Cls, PPropInfo prop) {
  static std::mutex lock;
  static std::map<std::pair<TClass, PPropInfo>, int64_t> known;
  {
    // The lock is released before an object is made, because the constructor and the getter may
    // run code that comes back here, and this mutex can't be taken twice by one thread. Two
    // threads may then both work out the value, and the later store replaces the earlier one.
    std::lock_guard<std::mutex> hold(lock);
    auto it = known.find({Cls, prop});
    if (it != known.end()) return it->second;
  }
  int64_t value = NoDefault;
  if (Cls->Factory) {
    TObject* fresh = Cls->CreateInstance();
    // Frees the new object even when the getter throws; in that case nothing is remembered.
    auto drop = ScopeExit([&] { Free(fresh); });
    value = GetOrdProp(fresh, prop);
  }
  std::lock_guard<std::mutex> hold(lock);
  known[{Cls, prop}] = value;
  return value;
}

}  // namespace

// Ordinal kinds compare with a declared default or with the value on a new object; the other
// handled kinds compare with zero, empty or null. Kinds not listed don't count as default.
bool IsDefaultPropValue(TObject* obj, PPropInfo prop) {
  switch (prop->Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet: {
      const int64_t def = prop->DefaultOfNew ? OrdOfNew(obj->ClassType(), prop) : prop->Default;
      // NoDefault is tested first, so a property without a default is not taken for default
      // whatever its value, and its getter isn't called.
      return def != NoDefault && GetOrdProp(obj, prop) == def;
    }
    case tkFloat: return GetFloatProp(obj, prop) == 0;
    case tkInt64: return GetInt64Prop(obj, prop) == 0;
    case tkString: case tkLString: case tkWString: case tkUString:
      return GetStrProp(obj, prop).empty();
    case tkClass: return GetObjectProp(obj, prop) == nullptr;
    case tkMethod: return !GetMethodProp(obj, prop);
    case tkInterface: return GetInterfaceProp(obj, prop) == nullptr;
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------
namespace {
template <class G>
const G& Getter(PPropInfo p, const G& g) {
  if (!g) WrongKind(p);
  return g;
}
// The getter stands for the kind: if it is empty, the property is of another kind. It has to be
// tested before the setter, or writing a string to a property with neither GetStr nor SetStr would
// be reported as read-only instead of as a wrong type.
template <class S, class G>
const S& Setter(PPropInfo p, const S& s, const G& g) {
  if (!g) WrongKind(p);
  if (!s) ReadOnly();
  return s;
}
}  // namespace

int64_t GetOrdProp(TObject* obj, PPropInfo prop) { return Getter(prop, prop->GetOrd)(obj); }
void SetOrdProp(TObject* obj, PPropInfo prop, int64_t value) {
  Setter(prop, prop->SetOrd, prop->GetOrd)(obj, value);
}

UnicodeString GetEnumProp(TObject* obj, PPropInfo prop) {
  return GetEnumName(prop->PropType, static_cast<int>(GetOrdProp(obj, prop)));
}
void SetEnumProp(TObject* obj, PPropInfo prop, const UnicodeString& value) {
  int v = GetEnumValue(prop->PropType, value);
  if (v < 0) InvalidValue();
  SetOrdProp(obj, prop, v);
}

UnicodeString GetSetProp(TObject* obj, PPropInfo prop, bool brackets) {
  return SetToString(prop->PropType, static_cast<uint32_t>(GetOrdProp(obj, prop)), brackets);
}
// The whole text is parsed before the setter runs, so a bad element throws and leaves the property
// unchanged.
void SetSetProp(TObject* obj, PPropInfo prop, const UnicodeString& value) {
  SetOrdProp(obj, prop, StringToSet(prop->PropType, value));
}

long double GetFloatProp(TObject* obj, PPropInfo prop) { return Getter(prop, prop->GetFloat)(obj); }
void SetFloatProp(TObject* obj, PPropInfo prop, long double value) {
  Setter(prop, prop->SetFloat, prop->GetFloat)(obj, value);
}

UnicodeString GetStrProp(TObject* obj, PPropInfo prop) { return Getter(prop, prop->GetStr)(obj); }
void SetStrProp(TObject* obj, PPropInfo prop, const UnicodeString& value) {
  Setter(prop, prop->SetStr, prop->GetStr)(obj, value);
}
UnicodeString GetWideStrProp(TObject* obj, PPropInfo prop) { return GetStrProp(obj, prop); }
void SetWideStrProp(TObject* obj, PPropInfo prop, const UnicodeString& value) { SetStrProp(obj, prop, value); }

TObject* GetObjectProp(TObject* obj, PPropInfo prop) { return Getter(prop, prop->GetObj)(obj); }
void SetObjectProp(TObject* obj, PPropInfo prop, TObject* value) {
  const auto& set = Setter(prop, prop->SetObj, prop->GetObj);
  // Null is accepted, which clears the reference, and a type record without a ClassType takes any
  // object.
  if (value && prop->PropType->ClassType && !value->InheritsFrom(prop->PropType->ClassType)) InvalidValue();
  set(obj, value);
}

TMethod GetMethodProp(TObject* obj, PPropInfo prop) { return Getter(prop, prop->GetMethod)(obj); }
void SetMethodProp(TObject* obj, PPropInfo prop, const TMethod& value) {
  const auto& set = Setter(prop, prop->SetMethod, prop->GetMethod);
  // An empty method passes whatever its signature, so that a handler can be removed; a real one
  // must match the property's signature.
  if (value && value.Signature != prop->PropType->Signature) InvalidValue();
  set(obj, value);
}

IUnknown* GetInterfaceProp(TObject* obj, PPropInfo prop) { return Getter(prop, prop->GetIntf)(obj); }
void SetInterfaceProp(TObject* obj, PPropInfo prop, IUnknown* value) {
  Setter(prop, prop->SetIntf, prop->GetIntf)(obj, value);
}

int64_t GetInt64Prop(TObject* obj, PPropInfo prop) { return Getter(prop, prop->GetInt64)(obj); }
void SetInt64Prop(TObject* obj, PPropInfo prop, int64_t value) {
  Setter(prop, prop->SetInt64, prop->GetInt64)(obj, value);
}

namespace {
// Turns a failed lookup into an exception for the overloads that take a name. A null object also
// ends here, since GetPropInfo answers null for it.
PPropInfo NeedProp(TObject* obj, const UnicodeString& name) {
  PPropInfo p = GetPropInfo(obj, name);
  if (!p) UnknownProperty(name);
  return p;
}
}  // namespace

int64_t GetOrdProp(TObject* obj, const UnicodeString& PropName) { return GetOrdProp(obj, NeedProp(obj, PropName)); }
void SetOrdProp(TObject* obj, const UnicodeString& PropName, int64_t value) {
  SetOrdProp(obj, NeedProp(obj, PropName), value);
}
UnicodeString GetStrProp(TObject* obj, const UnicodeString& PropName) { return GetStrProp(obj, NeedProp(obj, PropName)); }
void SetStrProp(TObject* obj, const UnicodeString& PropName, const UnicodeString& value) {
  SetStrProp(obj, NeedProp(obj, PropName), value);
}

// ---------------------------------------------------------------------------------------
bool TrySetOrdProp(TObject* obj, PPropInfo prop, int64_t value) {
  PTypeInfo type = prop->PropType;
  // Both bounds belong to the range. A value outside leaves the property untouched.
  if (value < type->MinValue || value > type->MaxValue) return false;
  SetOrdProp(obj, prop, value);
  return true;
}

namespace {
// The Translation rules don't reject text: what can't be read becomes 0. The other rules trim the
// text, try the type's registered identifiers, then a number, and report failure in the result
// without touching the property.
TPropTextResult IntegerFromText(TObject* obj, PPropInfo prop, const UnicodeString& text,
                                TPropTextRules rules) {
  PTypeInfo type = prop->PropType;
  if (rules == TPropTextRules::Translation) {
    int v;
    if (!TryStrToInt(text, v)) {
      // Text that is neither a number nor starts with "cl" in either case sets 0, so "abc" gives
      // 0.
      v = 0;
      if (text.size() >= 2 && SameText(text.substr(0, 2), L"cl")) v = StringToColor(text);
    }
    SetOrdProp(obj, prop, v);
    return TPropTextResult::Set;
  }
  const UnicodeString trimmed = Trim(text);
  int v32 = 0;
  int64_t v = 0;
  TIdentToInt toInt = FindIdentToInt(type);
  if (toInt && toInt(trimmed, v32))
    v = v32;
  else if (!TryStrToInt64(trimmed, v))
    return TPropTextResult::NotANumber;
  if (v < type->MinValue || v > type->MaxValue) {
    const bool hex = text.find_first_of(L"$xX") != UnicodeString::npos;
    // Hexadecimal text may spell out all 32 bits of a signed value, so for types whose maximum is
    // INT32_MAX it is folded to the negative number with the same bits: $FFFFFFFF reads as
    // 4294967295 and becomes -1. The same number in decimal stays out of range.
    if (!(hex && type->MaxValue == INT32_MAX && v > INT32_MAX && v <= 0xFFFFFFFFLL))
      return TPropTextResult::OutOfRange;
    v = static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  SetOrdProp(obj, prop, v);
  return TPropTextResult::Set;
}
}  // namespace

TPropTextResult SetPropFromText(TObject* obj, PPropInfo prop, const UnicodeString& text,
                                TPropTextRules rules) {
  switch (prop->PropType->Kind) {
    case tkInteger: return IntegerFromText(obj, prop, text, rules);
    case tkInt64: {
      int64_t v;
      // Only the Form rules trim the text first; strings below are stored untrimmed under either
      // set of rules.
      if (!TryStrToInt64(rules == TPropTextRules::Form ? Trim(text) : text, v))
        return TPropTextResult::NotANumber;
      SetInt64Prop(obj, prop, v);
      return TPropTextResult::Set;
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: SetStrProp(obj, prop, text); return TPropTextResult::Set;
    // Enumerations, sets, floats, classes and the rest are left unchanged for the caller to
    // handle.
    default: return TPropTextResult::OtherKind;
  }
}

bool TrySetIdentProp(TObject* obj, PPropInfo prop, const UnicodeString& ident) {
  TIdentToInt toInt = FindIdentToInt(prop->PropType);
  int v = 0;
  if (!toInt || !toInt(ident, v)) return false;
  SetOrdProp(obj, prop, v);
  return true;
}

bool TrySetCharProp(TObject* obj, PPropInfo prop, wchar_t value) {
  // A tkChar property takes codes up to 255, so 256 is refused here but accepted for a wide
  // character.
  if (prop->Kind() == tkChar && value > 255) return false;
  SetOrdProp(obj, prop, value);
  return true;
}

bool TrySetEnumProp(TObject* obj, PPropInfo prop, const UnicodeString& name) {
  int v = GetEnumValue(prop->PropType, name);
  if (v < 0) return false;
  SetOrdProp(obj, prop, v);
  return true;
}

bool TrySetMethodProp(TObject* obj, PPropInfo prop, const TMethod& value) {
  // Compared here first, so that a mismatch gives false instead of the exception from
  // SetMethodProp.
  if (value.Signature != prop->PropType->Signature) return false;
  SetMethodProp(obj, prop, value);
  return true;
}

// Follows each part before a dot to the object it names. For "Font.Color" the Holder is the object
// in Font and Last is "Color", which is not looked up here. A path without a dot gives Instance
// itself as Holder, null included.
TPropPathEnd WalkPropertyPath(TObject* Instance, const UnicodeString& Path) {
  TPropPathEnd r;
  TObject* obj = Instance;
  size_t start = 0;
  for (;;) {
    size_t dot = Path.find(L'.', start);
    if (dot == UnicodeString::npos) break;
    r.Dotted = true;
    UnicodeString part = Path.substr(start, dot - start);
    PPropInfo p = obj ? GetPropInfo(obj, part) : nullptr;
    if (!p) {
      r.FailedPart = part;
      // Unknown separates a name that doesn't exist from a property that exists but can't be
      // stepped into, where only FailedPart is set.
      r.Unknown = true;
      return r;
    }
    // Only a class property that currently holds a TPersistent can be followed. Another kind, a
    // null reference and an object of another class all give null here.
    auto* sub = dynamic_cast<TPersistent*>(p->Kind() == tkClass ? GetObjectProp(obj, p) : nullptr);
    if (!sub) {
      r.FailedPart = part;
      return r;
    }
    obj = sub;
    start = dot + 1;
  }
  r.Holder = obj;
  r.Last = Path.substr(start);
  return r;
}

// ---------------------------------------------------------------------------------------
int GetEnumValue(PTypeInfo enumType, const UnicodeString& Name) {
  if (!enumType) return -1;
  if (enumType->Kind == tkInteger) {  // the platform answers the number for integer types
    int v = 0;
    return TryStrToInt(Name, v) ? v : -1;
  }
  for (size_t i = 0; i < enumType->EnumNames.size(); ++i)
    if (SameText(enumType->EnumNames[i], Name)) return static_cast<int>(i);
  return -1;
}

UnicodeString GetEnumName(PTypeInfo enumType, int Value) {
  if (!enumType) return {};
  if (enumType->Kind == tkInteger) return IntToStr(Value);
  // The sign is tested before the cast, since a negative number would turn into a huge index. The
  // empty result tells SetToString that the value has no name.
  if (Value < 0 || static_cast<size_t>(Value) >= enumType->EnumNames.size()) return {};
  return enumType->EnumNames[static_cast<size_t>(Value)];
}

UnicodeString SetToString(PTypeInfo setType, uint32_t bits, bool brackets) {
  UnicodeString r;
  PTypeInfo comp = setType ? setType->CompType : nullptr;
  // Bit i stands for the element with ordinal i, lowest first: bits 5 is binary 101 and lists
  // elements 0 and 2. A bit without a name is written as its number.
  for (int i = 0; i < 32; ++i) {
    if (!(bits & (uint32_t(1) << i))) continue;
    if (!r.empty()) r += L',';
    UnicodeString n = comp ? GetEnumName(comp, i) : UnicodeString();
    r += n.empty() ? IntToStr(i) : n;
  }
  return brackets ? L"[" + r + L"]" : r;
}

uint32_t StringToSet(PTypeInfo setType, const UnicodeString& text) {
  PTypeInfo comp = setType ? setType->CompType : nullptr;
  uint32_t bits = 0;
  UnicodeString cur;
  auto flush = [&] {
    // Empty elements are skipped, so "[]" gives 0 and doubled or trailing commas do no harm.
    if (cur.empty()) return;
    int v = GetEnumValue(comp, cur);
    // The result has 32 bits, so 31 is the highest ordinal it can hold; shifting by more would be
    // undefined.
    if (v < 0 || v > 31) throw EPropertyConvertError(L"Invalid property element: " + cur);
    bits |= uint32_t(1) << v;
    cur.clear();
  };
  for (wchar_t c : text) {
    // Brackets and blanks are dropped wherever they stand, even within a name: "a b" is looked up
    // as "ab".
    if (c == L'[' || c == L']' || IsBlank(c)) continue;
    if (c == L',') {
      flush();
      continue;
    }
    cur += c;
  }
  // The last element has no comma after it, so it is added here.
  flush();
  return bits;
}

// ---------------------------------------------------------------------------------------
const TMethodEntry* FindMethodEntry(TClass c, const UnicodeString& Name) {
  // The search goes from the class up through its parents, so an entry in a descendant hides one
  // of the same name above it. The result points into the class's own table.
  for (; c; c = c->Parent)
    for (const auto& m : c->Tables().Methods)
      if (SameText(m.Name, Name)) return &m;
  return nullptr;
}

const TFieldEntry* FindFieldEntry(TClass c, const UnicodeString& Name) {
  // Uses the same nearest-class-first order as FindMethodEntry, and a null class gives null.
  for (; c; c = c->Parent)
    for (const auto& f : c->Tables().Fields)
      if (SameText(f.Name, Name)) return &f;
  return nullptr;
}
