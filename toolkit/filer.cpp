/*
 * Streams a tree of components to and from a tagged binary form, using published property tables
 * to find and set values. TReader pulls bytes through a small buffer and recurses from a root
 * through its properties to its children; TWriter walks the same structure and emits the same
 * layout. References between components travel as names: reading queues them as fixups, resolves
 * them once the outermost component is complete, and parks those naming another root on a
 * process-wide list. Loaded runs last, either when the root is finished or, inside a thread's
 * global-loading bracket, when NotifyGlobalLoading is called.
 */
#include "filer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "collection.h"
#include "consts.h"
#include "streams.h"
#include "threads.h"

RW_REGISTER(TFiler) {}
RW_REGISTER(TReader) {}
RW_REGISTER(TWriter) {}

namespace {

// Component streaming holds the global name space for writing: names made unique and
// fixups resolved against other roots must not interleave with another thread's reading.
// The lock is re-entrant per thread, so nested reads (frames, inherited forms) are fine.
struct TNameSpaceWrite {
  TNameSpaceWrite() { GlobalNameSpace->BeginWrite(); }
  ~TNameSpaceWrite() { GlobalNameSpace->EndWrite(); }
  TNameSpaceWrite(const TNameSpaceWrite&) = delete;
  TNameSpaceWrite& operator=(const TNameSpaceWrite&) = delete;
};

// The global fixup list, shared by every thread.
std::mutex& GlobalFixupLock() {
  static auto* m = new std::mutex;  // outlives static destruction
  return *m;
}
std::vector<TPropFixup>& GlobalFixups() {
  static auto* v = new std::vector<TPropFixup>;  // outlives static destruction
  return *v;
}

std::mutex& FindGlobalLock() {
  static auto* m = new std::mutex;  // outlives static destruction
  return *m;
}
std::vector<TFindGlobalComponent>& FindGlobalProcs() {
  static auto* v = new std::vector<TFindGlobalComponent>;  // outlives static destruction
  return *v;
}

// Open global-loading brackets of this thread, innermost last; each holds the components
// read inside it. A plain pointer: thread-local objects with destructors are not reliable in
// static MinGW builds, so the lists are freed when the last bracket closes.
thread_local std::vector<std::vector<TComponent*>>* tGlobalLoading = nullptr;

std::vector<TComponent*>* GlobalLoaded() {
  return tGlobalLoading && !tGlobalLoading->empty() ? &tGlobalLoading->back() : nullptr;
}

std::u16string ToU16(const UnicodeString& s) { return std::u16string(s.begin(), s.end()); }

void SetLoadingState(TComponent* c, bool on) {
  if (on)
    c->IncludeState(csLoading);
  else
    c->ExcludeState(csLoading);
}

// Sub-components published by c (csSubComponent), which load together with it.
std::vector<TComponent*> SubComponents(TComponent* c) {
  std::vector<TComponent*> r;
  for (PPropInfo p : GetPropList(c->ClassType(), {tkClass})) {
    auto* sub = dynamic_cast<TComponent*>(GetObjectProp(c, p));
    // Only objects flagged csSubComponent count, because an ordinary component property is a
    // reference to something that loads by itself. The duplicate test covers two properties that
    // publish the same object, and the comparison with c keeps a self-reference out.
    if (sub && sub != c && sub->ComponentStyle().Contains(csSubComponent) &&
        std::find(r.begin(), r.end(), sub) == r.end())
      r.push_back(sub);
  }
  return r;
}

}  // namespace

void TFiler::CallDefineProperties(TPersistent* Instance) { Instance->DefineProperties(this); }

// Replaces each %s with the next argument in order. A %s left over after the arguments run out
// produces nothing, and a percent sign before another character is copied as it is.
UnicodeString FilerFormat(const wchar_t* fmt, std::initializer_list<UnicodeString> args) {
  UnicodeString r;
  auto it = args.begin();
  for (const wchar_t* p = fmt; *p; ++p) {
    if (p[0] == L'%' && p[1] == L's') {
      if (it != args.end()) r += *it++;
      ++p;
    } else {
      r += *p;
    }
  }
  return r;
}

UnicodeString ShortStringToString(const std::string& s) {
  UnicodeString r;
  r.reserve(s.size());
  // The step through unsigned char prevents sign extension: byte 0xE9 becomes character 0x00E9,
  // where a signed char would give 0xFFE9. Every byte maps to the character of the same number, so
  // StringToShortString restores it exactly.
  for (char c : s) r += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return r;
}

std::string StringToShortString(const UnicodeString& s) {
  std::string r;
  r.reserve(s.size());
  // Characters of 256 and above have no single-byte form here and become a question mark, so such
  // a name does not survive a round trip.
  for (wchar_t c : s) r += static_cast<char>(c < 256 ? c : '?');
  return r;
}

// ---------------------------------------------------------------------------------------
// Global loading and global components.

void BeginGlobalLoading() {
  // The outer vector exists only while at least one bracket is open on this thread. Each
  // BeginGlobalLoading needs its own EndGlobalLoading, on the failure path too, or later roots
  // read on this thread would keep collecting into the stale bracket and not get their Loaded
  // calls.
  if (!tGlobalLoading) tGlobalLoading = new std::vector<std::vector<TComponent*>>;
  tGlobalLoading->emplace_back();
}

void NotifyGlobalLoading() {
  auto* list = GlobalLoaded();
  if (!list) return;
  // Loaded may read further components into the same bracket; walk by index.
  for (size_t i = 0; i < list->size(); ++i) {
    TComponent* c = (*list)[i];
    // A component that is no longer marked csLoading has nothing left to finish, so it is passed
    // over.
    if (!c->ComponentState().Contains(csLoading)) continue;
    c->Loaded();
  }
  // Comes after the Loaded calls because GlobalFixupReferences ignores roots still marked
  // csLoading.
  GlobalFixupReferences();
}

std::vector<TComponent*>* GlobalLoadingList() { return GlobalLoaded(); }

void EndGlobalLoading() {
  if (!tGlobalLoading) return;
  // Dropping the bracket discards only the list of pointers; the components in it are not touched,
  // and no Loaded call is made here.
  if (!tGlobalLoading->empty()) tGlobalLoading->pop_back();
  if (tGlobalLoading->empty()) {
    delete tGlobalLoading;
    tGlobalLoading = nullptr;
  }
}

void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc) {
  std::lock_guard<std::mutex> lock(FindGlobalLock());
  auto& v = FindGlobalProcs();
  if (std::find(v.begin(), v.end(), Proc) == v.end()) v.push_back(Proc);
}

void UnregisterFindGlobalComponentProc(TFindGlobalComponent Proc) {
  std::lock_guard<std::mutex> lock(FindGlobalLock());
  auto& v = FindGlobalProcs();
  v.erase(std::remove(v.begin(), v.end(), Proc), v.end());
}

TComponent* FindGlobalComponent(const UnicodeString& Name) {
  std::vector<TFindGlobalComponent> procs;
  {
    std::lock_guard<std::mutex> lock(FindGlobalLock());
    // The procedures are called on a copy, outside the lock, because the mutex is not recursive
    // and a procedure may itself register or unregister one.
    procs = FindGlobalProcs();
  }
  // Searched from the newest registration backwards, so a later procedure takes precedence over an
  // earlier one.
  for (auto it = procs.rbegin(); it != procs.rend(); ++it)
    if (TComponent* c = (*it)(Name)) return c;
  return nullptr;
}

TComponent* FindNestedComponent(TComponent* Root, const UnicodeString& NamePath) {
  TComponent* cur = Root;
  size_t start = 0;
  bool first = true;
  for (;;) {
    size_t dot = NamePath.find(L'.', start);
    UnicodeString part = NamePath.substr(start, dot == UnicodeString::npos ? UnicodeString::npos : dot - start);
    TComponent* next = cur ? cur->FindComponent(part) : nullptr;
    // Only the first part of the path may leave the given root. For "DM.Query1", when Root has no
    // component DM, the global lookup supplies DM, and Query1 is then searched inside DM alone.
    // This also makes a null Root usable for paths that start with a global name.
    if (!next && first) next = FindGlobalComponent(part);
    if (!next) return nullptr;
    cur = next;
    first = false;
    if (dot == UnicodeString::npos) return cur;
    start = dot + 1;
  }
}

void GlobalFixupReferences() {
  // Resolve outside the lock: setting a property may run arbitrary code.
  std::vector<TPropFixup> ready;
  {
    std::lock_guard<std::mutex> lock(GlobalFixupLock());
    auto& v = GlobalFixups();
    for (auto it = v.begin(); it != v.end();) {
      // The registered lookup procedures run here while the fixup lock is held. They must not call
      // anything that takes it again, such as RemoveFixups or GlobalFixupCount, because a
      // std::mutex cannot be locked twice by one thread.
      TComponent* root = FindGlobalComponent(it->RootName);
      if (root && !root->ComponentState().Contains(csLoading)) {
        ready.push_back(*it);
        it = v.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const TPropFixup& f : ready) {
    // The root is looked up again by name instead of being kept from the first pass, since a
    // setter called earlier in this loop may have changed which roots exist. An empty Name refers
    // to the root itself.
    TComponent* root = FindGlobalComponent(f.RootName);
    TComponent* ref = root ? (f.Name.empty() ? root : FindNestedComponent(root, f.Name)) : nullptr;
    if (ref) SetObjectProp(f.Instance, f.PropInfo, ref);
  }
}

// Null Root and empty RootName each act as a wildcard, so passing both empties the list for the
// whole process. Callers that mean one particular root must make sure the pointer is not null.
void RemoveFixupReferences(TComponent* Root, const UnicodeString& RootName) {
  std::lock_guard<std::mutex> lock(GlobalFixupLock());
  auto& v = GlobalFixups();
  v.erase(std::remove_if(v.begin(), v.end(),
                         [&](const TPropFixup& f) {
                           return (!Root || f.InstanceRoot == Root) &&
                                  (RootName.empty() || SameText(f.RootName, RootName));
                         }),
          v.end());
}

// With a null PropInfo the pending references of every property of Instance are dropped; otherwise
// only those of the one property.
void RemoveFixups(TPersistent* Instance, PPropInfo PropInfo) {
  std::lock_guard<std::mutex> lock(GlobalFixupLock());
  auto& v = GlobalFixups();
  v.erase(std::remove_if(v.begin(), v.end(),
                         [&](const TPropFixup& f) {
                           return f.Instance == Instance && (!PropInfo || f.PropInfo == PropInfo);
                         }),
          v.end());
}

int GlobalFixupCount() {
  std::lock_guard<std::mutex> lock(GlobalFixupLock());
  return static_cast<int>(GlobalFixups().size());
}

// ---------------------------------------------------------------------------------------
// TReader

TReader::TReader(TStream* Stream, int BufSize) : TFiler(Stream) {
  // The lower limit keeps the buffer from being empty: a zero-length read would look like the end
  // of the stream in FillBuffer and fail at once.
  FBuf.resize(static_cast<size_t>(std::max(BufSize, 16)));
}

TReader::~TReader() {
  try {
    FlushBuffer();
  } catch (...) {
    // A stream that cannot seek back leaves its position after the buffered bytes.
  }
  FreeFixups();
}

// Gives read-ahead bytes back to the stream, so that its position is where parsing stopped. With
// 4096 bytes buffered and 100 consumed, it seeks back 3996. The end of the stream is not an error
// here.
void TReader::FlushBuffer() {
  if (FStream && FBufEnd > FBufPos)
    FStream->Seek(-static_cast<int64_t>(FBufEnd - FBufPos), soCurrent);
  FBufPos = FBufEnd = 0;
}

int64_t TReader::Position() { return FStream->Position() - static_cast<int64_t>(FBufEnd - FBufPos); }

// Call this only when the buffer is used up, since it overwrites the contents. No bytes from the
// stream means the data ended inside a value, which is reported as a read error.
void TReader::FillBuffer() {
  int32_t n = FStream->Read(FBuf.data(), static_cast<int32_t>(FBuf.size()));
  FBufPos = 0;
  FBufEnd = n > 0 ? static_cast<size_t>(n) : 0;
  if (FBufEnd == 0) throw EReadError(SReadError);
}

void TReader::CheckAvailable(uint64_t Count) {
  // A damaged length must not turn into a huge allocation before the read fails.
  int64_t left = FStream->Size() - Position();
  // The negative case is ruled out first because the cast would turn it into a huge unsigned
  // number that lets any count pass.
  if (left < 0 || Count > static_cast<uint64_t>(left)) throw EReadError(SReadError);
}

void TReader::Read(void* Buf, int Count) {
  auto* dst = static_cast<uint8_t*>(Buf);
  while (Count > 0) {
    if (FBufPos == FBufEnd) FillBuffer();
    size_t n = std::min(static_cast<size_t>(Count), FBufEnd - FBufPos);
    std::memcpy(dst, FBuf.data() + FBufPos, n);
    FBufPos += n;
    dst += n;
    Count -= static_cast<int>(n);
  }
}

TValueType TReader::ReadValue() {
  uint8_t v;
  Read(&v, 1);
  if (v >= tpf0::kValueTypeCount) ReadError(SInvalidImage);
  return static_cast<TValueType>(v);
}

TValueType TReader::NextValue() {
  // Not checked: a component's prefix byte also comes here (EndOfList between children).
  uint8_t v;
  Read(&v, 1);
  // Stepping back one byte is valid after any read, even one that refilled the buffer: the byte
  // came from this buffer, so FBufPos is at least 1. The error paths below rely on the same fact
  // when they return to a type byte.
  --FBufPos;  // the byte just read is still in the buffer
  return static_cast<TValueType>(v);
}

void TReader::CheckValue(TValueType Value) {
  if (ReadValue() != Value) {
    // On a mismatch the type byte is put back and the whole value is skipped before the error is
    // raised. The stream then stands at the next item, and that is what lets ReadProperty continue
    // when OnError declares the error handled.
    --FBufPos;
    SkipValue();
    PropValueError();
  }
}

bool TReader::EndOfList() { return NextValue() == vaNull; }
void TReader::ReadListBegin() { CheckValue(vaList); }
void TReader::ReadListEnd() { CheckValue(vaNull); }

void TReader::ReadSignature() {
  char sig[4];
  Read(sig, 4);
  if (std::memcmp(sig, tpf0::kSignature, 4) != 0) ReadError(SInvalidImage);
}

void TReader::ReadPrefix(TFilerFlags& Flags, int& AChildPos) {
  Flags = {};
  AChildPos = 0;
  uint8_t b;
  Read(&b, 1);
  // The prefix is optional and recognised by its high four bits; the low three carry the flags.
  // Without it the byte is already the length of the class name, such as 5 for TForm, and must be
  // put back for ReadStr.
  if ((b & 0xF0) == tpf0::kPrefixMark) {
    Flags = TFilerFlags::FromBits(b & 0x07);
    if (Flags.Contains(ffChildPos)) AChildPos = ReadInteger();
  } else {
    --FBufPos;
  }
}

namespace {
template <class T>
T ReadLE(TReader& r) {
  uint8_t b[sizeof(T)];
  r.Read(b, sizeof(T));
  uint64_t v = 0;
  // The lowest byte comes first: 0x34 0x12 gives 0x1234. The bits are then copied instead of
  // converted, so the same helper serves float and double as well as integers. The copy takes the
  // first bytes of v, which are the low ones on a little-endian host.
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
  T out;
  std::memcpy(&out, &v, sizeof(T));
  return out;
}
}  // namespace

int64_t TReader::ReadInt64() {
  TValueType t = ReadValue();
  switch (t) {
    case vaInt8: return ReadLE<int8_t>(*this);
    case vaInt16: return ReadLE<int16_t>(*this);
    case vaInt32: return ReadLE<int32_t>(*this);
    case vaInt64: return ReadLE<int64_t>(*this);
    default:
      --FBufPos;
      SkipValue();
      PropValueError();
  }
}

int TReader::ReadInteger() {
  // Only the 64-bit form can exceed an int, so it alone gets the range check. The narrower forms
  // fit, and a non-integer value is rejected inside ReadInt64.
  if (NextValue() == vaInt64) {
    int64_t v = ReadInt64();
    if (v < INT32_MIN || v > INT32_MAX) PropValueError();
    return static_cast<int>(v);
  }
  return static_cast<int>(ReadInt64());
}

Extended TReader::ReadFloat() {
  TValueType t = ReadValue();
  switch (t) {
    case vaExtended: {
      uint8_t b[10];
      Read(b, 10);
      return tpf0::DecodeExtended(b);
    }
    case vaDouble: case vaDate: return ReadLE<double>(*this);
    case vaSingle: return ReadLE<float>(*this);
    // Currency is stored as an integer count of ten-thousandths: 125000 reads as 12.5.
    case vaCurrency: return static_cast<Extended>(ReadLE<int64_t>(*this)) / 10000.0L;
    case vaInt8: case vaInt16: case vaInt32: case vaInt64:
      // Whole numbers are accepted where a float is expected. The type byte goes back first
      // because ReadInt64 reads it again to learn the width.
      --FBufPos;
      return static_cast<Extended>(ReadInt64());
    default:
      --FBufPos;
      SkipValue();
      PropValueError();
  }
}

float TReader::ReadSingle() { return static_cast<float>(ReadFloat()); }

Currency TReader::ReadCurrency() {
  // A currency value is taken over as its scaled integer, so it does not pass through floating
  // point. Other numeric forms go through ReadFloat and are converted.
  if (NextValue() == vaCurrency) {
    ReadValue();
    return Currency::FromScaled(ReadLE<int64_t>(*this));
  }
  return Currency(ReadFloat());
}

TDateTime TReader::ReadDate() { return static_cast<TDateTime>(ReadFloat()); }

std::string TReader::ReadStr() {
  uint8_t n;
  Read(&n, 1);
  CheckAvailable(static_cast<uint64_t>(n));
  std::string s(n, '\0');
  if (n) Read(s.data(), n);
  return s;
}

UnicodeString TReader::ReadString() {
  TValueType t = ReadValue();
  switch (t) {
    case vaString: case vaLString: {
      uint32_t n = t == vaString ? ReadLE<uint8_t>(*this) : ReadLE<uint32_t>(*this);
      CheckAvailable(static_cast<uint64_t>(n));
      std::string s(n, '\0');
      if (n) Read(s.data(), static_cast<int>(n));
      // 8-bit form text is in the system's ANSI code page.
      return AnsiToString(s);
    }
    case vaWString: {
      uint32_t n = ReadLE<uint32_t>(*this);
      // The count is in 16-bit units, so the byte length is twice that, worked out in 64 bits so a
      // large count cannot wrap round and slip past the check.
      CheckAvailable(static_cast<uint64_t>(n) * 2);
      UnicodeString s(n, L'\0');
      for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<wchar_t>(ReadLE<uint16_t>(*this));
      return s;
    }
    case vaUTF8String: {
      uint32_t n = ReadLE<uint32_t>(*this);
      CheckAvailable(static_cast<uint64_t>(n));
      std::string s(n, '\0');
      if (n) Read(s.data(), static_cast<int>(n));
      return Utf8ToString(s);
    }
    default:
      --FBufPos;
      SkipValue();
      PropValueError();
  }
}

// The predefined words have type tags of their own instead of text, so they are turned back into
// names here. This is the inverse of WriteIdent, and it lets enumeration properties read Boolean
// values by name.
UnicodeString TReader::ReadIdent() {
  TValueType t = ReadValue();
  switch (t) {
    case vaIdent: return ShortStringToString(ReadStr());
    case vaFalse: return L"False";
    case vaTrue: return L"True";
    case vaNil: return L"nil";
    case vaNull: return L"Null";
    default:
      --FBufPos;
      SkipValue();
      PropValueError();
  }
}

bool TReader::ReadBoolean() {
  TValueType t = ReadValue();
  if (t == vaTrue) return true;
  if (t == vaFalse) return false;
  --FBufPos;
  SkipValue();
  PropValueError();
}

wchar_t TReader::ReadChar() {
  TValueType t = NextValue();
  // A character may be stored as its ordinal or as a string. An empty string gives the null
  // character, and a string longer than one character is a value error.
  if (t == vaInt8 || t == vaInt16 || t == vaInt32) return static_cast<wchar_t>(ReadInteger());
  UnicodeString s = ReadString();
  if (s.size() > 1) PropValueError();
  return s.empty() ? L'\0' : s[0];
}

uint32_t TReader::ReadSet(PTypeInfo SetType) {
  CheckValue(vaSet);
  // Read every name first so that the stream stays in step whatever the names are.
  std::vector<UnicodeString> names;
  for (;;) {
    std::string s = ReadStr();
    if (s.empty()) break;
    names.push_back(ShortStringToString(s));
  }
  uint32_t bits = 0;
  PTypeInfo comp = SetType ? SetType->CompType : nullptr;
  for (const UnicodeString& n : names) {
    int v = GetEnumValue(comp, n);
    // The set is held in 32 bits, so an ordinal outside 0 to 31 cannot be represented, and an
    // unknown name is refused with it. Elements with ordinals 0 and 2 give 1 + 4 = 5.
    if (v < 0 || v > 31) PropValueError();
    bits |= uint32_t(1) << v;
  }
  return bits;
}

std::string TReader::ReadBinary() {
  CheckValue(vaBinary);
  uint32_t n = ReadLE<uint32_t>(*this);
  CheckAvailable(static_cast<uint64_t>(n));
  std::string data(n, '\0');
  if (n) Read(data.data(), static_cast<int>(n));
  return data;
}

// Consumes one whole value of any type without interpreting it, recursing through lists and
// collections. The sizes here must match the Read methods exactly; one byte of difference would
// make everything after the skipped value unreadable.
void TReader::SkipValue() {
  auto skipBytes = [&](uint32_t n) {
    uint8_t tmp[256];
    while (n) {
      uint32_t k = std::min<uint32_t>(n, sizeof tmp);
      Read(tmp, static_cast<int>(k));
      n -= k;
    }
  };
  TValueType t = ReadValue();
  switch (t) {
    case vaNull: case vaFalse: case vaTrue: case vaNil: break;
    case vaList:
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      break;
    case vaInt8: skipBytes(1); break;
    case vaInt16: skipBytes(2); break;
    case vaInt32: case vaSingle: skipBytes(4); break;
    case vaInt64: case vaDouble: case vaDate: case vaCurrency: skipBytes(8); break;
    case vaExtended: skipBytes(10); break;
    case vaString: case vaIdent: skipBytes(ReadLE<uint8_t>(*this)); break;
    case vaLString: case vaBinary: case vaUTF8String: skipBytes(ReadLE<uint32_t>(*this)); break;
    case vaWString: skipBytes(ReadLE<uint32_t>(*this) * 2); break;
    case vaSet:
      while (!ReadStr().empty()) {
      }
      break;
    case vaCollection:
      while (!EndOfList()) {
        TValueType n = NextValue();
        // An item may start with an integer index. After it comes a list of pairs, each an
        // untagged property name followed by a tagged value, which is why ReadStr and SkipValue
        // alternate below.
        if (n == vaInt8 || n == vaInt16 || n == vaInt32) SkipValue();
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      break;
  }
}

// Call this while the property's value is still unread, since it skips that value itself.
// PropValueError is the counterpart for a value that has already been consumed.
[[noreturn]] void TReader::PropertyError(const UnicodeString& Name) {
  SkipValue();
  throw EReadError(FilerFormat(SUnknownProperty, {Name}));
}

[[noreturn]] void TReader::PropValueError() { throw EReadError(SInvalidPropertyValue); }

[[noreturn]] void TReader::ReadError(const UnicodeString& Message) { throw EReadError(Message); }

bool TReader::Error(const UnicodeString& Message) {
  bool handled = false;
  if (OnError) OnError(this, Message, handled);
  return handled;
}

TMethod TReader::FindMethod(TComponent* Root, const UnicodeString& MethodName) {
  TMethod m = Root ? Root->MethodAddress(MethodName) : TMethod{};
  // The error flag starts out set when the lookup failed, and the handler gets both the flag and
  // the method. To rescue an unknown name it must supply a method and clear the flag; it can also
  // reject a method that was found.
  bool error = !m;
  if (OnFindMethod) OnFindMethod(this, MethodName, m, error);
  if (error || !m) PropValueError();
  return m;
}

void TReader::SetName(TComponent* Component, UnicodeString& Name) {
  if (OnSetName) OnSetName(this, Component, Name);
  Component->SetName(Name);
}

void TReader::ReferenceName(UnicodeString& Name) {
  if (OnReferenceName) OnReferenceName(this, Name);
}

TClass TReader::FindComponentClass(const UnicodeString& ClassName) {
  auto fromFields = [&](TComponent* root) -> TClass {
    if (!root) return nullptr;
    // The field tables of the root's class and its ancestors are tried before the registered
    // classes, so a class used for a declared field is found without being registered. The walk
    // ends at TPersistent.
    for (TClass c = root->ClassType(); c && c != TPersistent::StaticClass(); c = c->Parent)
      for (const TFieldEntry& f : c->Tables().Fields)
        if (SameText(f.FieldClass->Name, ClassName)) return f.FieldClass;
    return nullptr;
  };
  TClass result = fromFields(FRoot);
  if (!result) result = GetClass(ClassName);
  if (!result && FLookupRoot && FLookupRoot != FRoot) result = fromFields(FLookupRoot);
  // The handler is called even when a class was found and can replace it. The check after it
  // therefore applies to the handler's answer too.
  if (OnFindComponentClass) OnFindComponentClass(this, ClassName, result);
  if (!result || !result->InheritsFrom(TComponent::StaticClass()))
    throw EClassNotFound(FilerFormat(SClassNotFound, {ClassName}));
  return result;
}

TComponent* TReader::CreateComponent(TClass ComponentClass) {
  TComponent* c = nullptr;
  // A handler may supply the instance itself; only when it leaves c null is one created from the
  // class, with the current FOwner.
  if (OnCreateComponent) OnCreateComponent(this, ComponentClass, c);
  if (!c) c = ComponentClass->CreateInstance(FOwner);
  return c;
}

void TReader::AddLoaded(TComponent* Component) {
  // The list holds each component once, so that Loaded is not called twice for a component reached
  // by two routes. With no list active the call does nothing.
  if (FLoaded && std::find(FLoaded->begin(), FLoaded->end(), Component) == FLoaded->end())
    FLoaded->push_back(Component);
}

void TReader::AddFixup(TPersistent* Instance, PPropInfo PropInfo, const UnicodeString& Name) {
  TPropFixup f;
  f.Instance = Instance;
  // The root is recorded now because FRoot changes while an inline component is read. When the
  // name is resolved later, it is searched from the root that was current when the property was
  // read.
  f.InstanceRoot = FRoot;
  f.PropInfo = PropInfo;
  f.Name = Name;
  if (FFixups)
    FFixups->push_back(f);
}

// Lets a caller keep references pending over several reads: BeginReferences, the reads,
// FixupReferences, then EndReferences, which frees both lists. Lists that already exist are kept.
void TReader::BeginReferences() {
  if (!FLoaded) FLoaded = new std::vector<TComponent*>;
  if (!FFixups) FFixups = new std::vector<TPropFixup>;
}

void TReader::FixupReferences() {
  // References are set before any Loaded call, so Loaded can rely on them. The loop goes by index
  // because Loaded may add components to the list.
  DoFixupReferences();
  if (FLoaded)
    for (size_t i = 0; i < FLoaded->size(); ++i) (*FLoaded)[i]->Loaded();
}

void TReader::EndReferences() {
  FreeFixups();
  delete FLoaded;
  FLoaded = nullptr;
}

void TReader::FreeFixups() {
  delete FFixups;
  FFixups = nullptr;
}

void TReader::DoFixupReferences() {
  if (!FFixups) return;
  // Taken out first: a setter may read further components through this reader.
  std::vector<TPropFixup> fixups;
  fixups.swap(*FFixups);
  for (TPropFixup& f : fixups) {
    UnicodeString name = f.Name;
    ReferenceName(name);
    TComponent* ref = FindNestedComponent(f.InstanceRoot, name);
    if (OnFindComponentInstance) OnFindComponentInstance(this, name, ref);
    // An older reference for the same property may still be waiting on the global list. Without
    // this, it would be applied later and overwrite the value set now.
    RemoveFixups(f.Instance, f.PropInfo);
    // An unresolved plain name sets the property to null, since it can only mean a component that
    // is absent. An unresolved dotted name may belong to a root not loaded yet: "DM.Query1" waits
    // as RootName DM and Name Query1.
    if (ref || name.find(L'.') == UnicodeString::npos) {
      if (f.PropInfo->Kind() == tkInterface)
        SetInterfaceProp(f.Instance, f.PropInfo, ref ? ref->AsUnknown() : nullptr);
      else
        SetObjectProp(f.Instance, f.PropInfo, ref);
    } else {
      // A component of another root: resolved when that root has been loaded.
      size_t dot = name.find(L'.');
      f.RootName = name.substr(0, dot);
      f.Name = name.substr(dot + 1);
      if (f.InstanceRoot) f.InstanceRoot->IncludeState(csFixups);
      if (auto* c = dynamic_cast<TComponent*>(f.Instance)) c->IncludeState(csFixups);
      // The lock is taken only for the append. RemoveFixups above takes the same mutex, and the
      // setters run arbitrary code, so neither may happen while it is held.
      std::lock_guard<std::mutex> lock(GlobalFixupLock());
      GlobalFixups().push_back(f);
    }
  }
}

void TReader::DefineProperty(const UnicodeString& Name, const TReaderProc& ReadData, const TWriterProc&, bool) {
  // FPropName is the agreement with ReadProperty: it holds the name looking for a taker, and
  // clearing it reports that the value was read. Later definitions in the same DefineProperties
  // call then no longer match.
  if (ReadData && !FPropName.empty() && SameText(Name, FPropName)) {
    ReadData(*this);
    FPropName.clear();
  }
}

void TReader::DefineBinaryProperty(const UnicodeString& Name, const TStreamProc& ReadData, const TStreamProc&,
                                   bool) {
  if (ReadData && !FPropName.empty() && SameText(Name, FPropName)) {
    if (NextValue() != vaBinary) {
      SkipValue();
      // The wrong value has been skipped completely, so the stream position is known again and the
      // error may be handled, although ReadProperty had ruled that out for defined properties.
      FCanHandleExcepts = true;
      ReadError(SInvalidBinary);
    }
    std::string data = ReadBinary();
    TMemoryStream ms;
    if (!data.empty()) ms.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    ms.SetPosition(0);
    ReadData(ms);
    FPropName.clear();
  }
}

// Reads one name and its value. For "Font.Size" the path walk ends with the Font object as holder
// and Size as the last name. Returning normally after a handled error lets the caller's loop go on
// with the next property, so the value must have been consumed by then.
void TReader::ReadProperty(TPersistent* AInstance) {
  UnicodeString path = ShortStringToString(ReadStr());
  FErrorPassing = false;
  try {
    // Errors found before the value is read skip it, so reading can go on if handled.
    FCanHandleExcepts = true;
    TPropPathEnd end = WalkPropertyPath(AInstance, path);
    if (!end.Holder) {
      if (end.Unknown) PropertyError(end.FailedPart);
      SkipValue();
      ReadError(SInvalidPropertyPath);
    }
    // A plain name leaves the instance; every step of a dotted one is a persistent.
    auto* instance = static_cast<TPersistent*>(end.Holder);
    UnicodeString name = end.Last;
    PPropInfo p = GetPropInfo(instance, name);
    if (p) {
      FCanHandleExcepts = true;
      ReadPropValue(instance, p);
    } else {
      // Not published: the object's own definitions may take it. An error inside one
      // leaves the stream position unknown, so it cannot be declared handled.
      FPropName = name;
      FCanHandleExcepts = false;
      instance->DefineProperties(this);
      FCanHandleExcepts = true;
      if (!FPropName.empty()) {
        UnicodeString missing = FPropName;
        FPropName.clear();
        PropertyError(missing);
      }
    }
  } catch (const Exception& e) {
    FPropName.clear();
    // Collection items call ReadProperty recursively, so one failure can pass through several of
    // these handlers. The flag makes the outer ones rethrow it as it is; otherwise OnError would
    // be asked again and the message wrapped once per level.
    if (FErrorPassing) throw;  // an inner property's error, already offered to OnError
    UnicodeString objName;
    if (auto* c = dynamic_cast<TComponent*>(AInstance)) objName = c->Name();
    if (objName.empty()) objName = AInstance->ClassName();
    UnicodeString message = FilerFormat(SPropertyException, {objName, L".", path, e.Message()});
    // OnError receives the bare message, while the exception that leaves this method also carries
    // the object name and the property path.
    if (!FCanHandleExcepts || !Error(e.Message())) {
      FErrorPassing = true;
      throw EReadError(message);
    }
  }
}

void TReader::ReadPropValue(TPersistent* Instance, PPropInfo PropInfo) {
  TTypeKind kind = PropInfo->Kind();
  if (!PropInfo->Writable) {
    // Read-only object properties are filled in place: sub-components and collections.
    TObject* cur = kind == tkClass ? GetObjectProp(Instance, PropInfo) : nullptr;
    auto* sub = dynamic_cast<TComponent*>(cur);
    // A collection is acceptable only if the stream really holds collection items, because only
    // then is the existing object filled instead of replaced.
    bool inPlace = (sub && sub->ComponentStyle().Contains(csSubComponent)) ||
                   (dynamic_cast<TCollection*>(cur) && NextValue() == vaCollection);
    if (!inPlace) {
      SkipValue();
      ReadError(SReadOnlyProperty);
    }
  }
  PTypeInfo type = PropInfo->PropType;
  switch (kind) {
    case tkInteger:
      // An integer may be stored under a symbolic name, as WriteProperty does when the type has an
      // identifier table.
      if (NextValue() == vaIdent) {
        if (!TrySetIdentProp(Instance, PropInfo, ReadIdent())) PropValueError();
      } else {
        if (!TrySetOrdProp(Instance, PropInfo, ReadInt64())) PropValueError();
      }
      break;
    case tkChar: case tkWChar:
      if (!TrySetCharProp(Instance, PropInfo, ReadChar())) PropValueError();
      break;
    case tkEnumeration:
      if (!TrySetEnumProp(Instance, PropInfo, ReadIdent())) PropValueError();
      break;
    case tkFloat:
      SetFloatProp(Instance, PropInfo, ReadFloat());
      break;
    case tkString: case tkLString: case tkWString: case tkUString:
      SetStrProp(Instance, PropInfo, ReadString());
      break;
    case tkSet:
      SetOrdProp(Instance, PropInfo, ReadSet(type));
      break;
    case tkInt64:
      SetInt64Prop(Instance, PropInfo, ReadInt64());
      break;
    case tkClass:
      switch (NextValue()) {
        case vaNil:
          ReadValue();
          SetObjectProp(Instance, PropInfo, nullptr);
          break;
        case vaCollection: {
          ReadValue();
          auto* coll = dynamic_cast<TCollection*>(GetObjectProp(Instance, PropInfo));
          if (!coll) {
            --FBufPos;
            SkipValue();
            PropValueError();
          }
          ReadCollection(coll);
          break;
        }
        default:
          // The named component may come later in the stream, so the name is queued and the
          // property stays unset until DoFixupReferences runs.
          AddFixup(Instance, PropInfo, ReadIdent());
          break;
      }
      break;
    case tkMethod:
      if (NextValue() == vaNil) {
        ReadValue();
        SetMethodProp(Instance, PropInfo, TMethod{});
      } else {
        UnicodeString name = ReadIdent();
        // Handlers are searched in the current FRoot, which is the inline component itself while
        // one is being read.
        if (!TrySetMethodProp(Instance, PropInfo, FindMethod(FRoot, name))) PropValueError();
      }
      break;
    case tkInterface:
      if (NextValue() == vaNil) {
        ReadValue();
        SetInterfaceProp(Instance, PropInfo, nullptr);
      } else {
        AddFixup(Instance, PropInfo, ReadIdent());
      }
      break;
    default:
      SkipValue();
      break;
  }
}

void TReader::ReadCollection(TCollection* Collection) {
  Collection->BeginUpdate();
  auto restoreState = ScopeExit([&] { Collection->EndUpdate(); });
  // Existing items are removed only when the stream brings new ones. An empty stored collection
  // leaves the present items in place.
  if (!EndOfList()) Collection->Clear();
  while (!EndOfList()) {
    TValueType n = NextValue();
    // The stored index is read to keep the stream in step and then discarded; items are added in
    // stream order.
    if (n == vaInt8 || n == vaInt16 || n == vaInt32) ReadInteger();  // the item index
    TCollectionItem* item = Collection->Add();
    ReadListBegin();
    while (!EndOfList()) ReadProperty(item);
    ReadListEnd();
  }
  ReadListEnd();
}

void TReader::ReadData(TComponent* Instance) {
  // The outermost call owns the fixup list and resolves it after its whole subtree has been read,
  // when forward references have their targets. Nested calls find the list present and only add to
  // it. The scope guard frees it on failure too.
  if (!FFixups) {
    FFixups = new std::vector<TPropFixup>;
    {
      auto restoreState = ScopeExit([&] { FreeFixups(); });
      ReadDataInner(Instance);
      DoFixupReferences();
    }
  } else {
    ReadDataInner(Instance);
  }
}

void TReader::ReadDataInner(TComponent* Instance) {
  while (!EndOfList()) ReadProperty(Instance);
  ReadListEnd();
  TComponent* oldParent = FParent;
  TComponent* oldOwner = FOwner;
  // The layout is properties, a terminator, children, a terminator. Parent and owner are switched
  // only for the children and restored by the guard even on an exception, so siblings read
  // afterwards see the previous values.
  FParent = Instance->GetChildParent();
  auto restoreState = ScopeExit([&] {
    FParent = oldParent;
    FOwner = oldOwner;
  });
  FOwner = Instance->GetChildOwner();
  // A component that names no owner for its children leaves them to the current root.
  if (!FOwner) FOwner = FRoot;
  while (!EndOfList()) ReadComponent(nullptr);
  ReadListEnd();
}

TComponent* TReader::ReadComponent(TComponent* Component) {
  TFilerFlags flags;
  int childPos = 0;
  ReadPrefix(flags, childPos);
  UnicodeString className = ShortStringToString(ReadStr());
  UnicodeString compName = ShortStringToString(ReadStr());
  TComponent* result = Component;
  bool created = false;
  TComponent* oldParent = FParent;
  TComponent* oldLookupRoot = FLookupRoot;
  TComponent* oldRoot = FRoot;
  std::vector<TComponent*> subs;
  try {
    if (!result) {
      if (flags.Contains(ffInherited)) {
        // Written by an ancestor form: the component exists already.
        result = FOwner ? FOwner->FindComponent(compName) : nullptr;
        if (!result && FRoot) result = FRoot->FindComponent(compName);
        if (!result) ReadError(FilerFormat(SAncestorNotFound, {compName}));
      } else {
        TClass cls = FindComponentClass(className);
        result = CreateComponent(cls);
        created = true;
      }
    }
    subs = SubComponents(result);
    SetLoadingState(result, true);
    for (TComponent* s : subs) SetLoadingState(s, true);
    if (!flags.Contains(ffInherited)) {
      // An inherited component already has its parent and name from the ancestor form, so only the
      // others are given them.
      result->SetParentComponent(FParent);
      UnicodeString name = compName;
      SetName(result, name);
    }
    if (flags.Contains(ffInline)) {
      result->SetInline(true);
      // From here on, references and handler names inside the inline component refer to it and not
      // to the surrounding form. Both roots are put back after ReadState and in the error path.
      FRoot = result;
      FLookupRoot = result;
    }
    result->IncludeState(csReading);
    for (TComponent* s : subs) s->IncludeState(csReading);
    result->ReadState(*this);
    result->ExcludeState(csReading);
    for (TComponent* s : subs) s->ExcludeState(csReading);
    FRoot = oldRoot;
    FLookupRoot = oldLookupRoot;
    if (flags.Contains(ffChildPos) && FParent) FParent->SetChildOrder(result, childPos);
    // Sub-components are listed before the component that publishes them, so their Loaded runs
    // first.
    for (TComponent* s : subs) AddLoaded(s);
    AddLoaded(result);
  } catch (...) {
    FRoot = oldRoot;
    FLookupRoot = oldLookupRoot;
    FParent = oldParent;
    if (created && result) {
      // Its pending references and its place in the loading list go with it.
      if (FLoaded) {
        auto dead = [&](TComponent* c) {
          // Follows the owner chain, so components owned indirectly by the failed one are removed
          // too. This has to happen before Free, since the list holds bare pointers and the test
          // itself needs live objects.
          for (TComponent* p = c; p; p = p->Owner())
            if (p == result) return true;
          return false;
        };
        FLoaded->erase(std::remove_if(FLoaded->begin(), FLoaded->end(), dead), FLoaded->end());
      }
      if (FFixups) {
        FFixups->erase(std::remove_if(FFixups->begin(), FFixups->end(),
                                      [&](const TPropFixup& f) {
                                        auto* c = dynamic_cast<TComponent*>(f.Instance);
                                        for (TComponent* p = c; p; p = p->Owner())
                                          if (p == result) return true;
                                        return false;
                                      }),
                       FFixups->end());
      }
      TObject::Free(result);
    }
    throw;
  }
  return result;
}

TComponent* TReader::ReadRootComponent(TComponent* Root) {
  ReadSignature();
  TComponent* result = nullptr;
  // Held until the root is complete, because choosing a unique name and then taking it must be one
  // step as seen by other threads. The signature is checked before that, without the lock.
  TNameSpaceWrite nameSpace;
  try {
    TFilerFlags flags;
    int childPos = 0;
    ReadPrefix(flags, childPos);
    if (!Root) {
      TClass cls = FindClass(ShortStringToString(ReadStr()));
      if (!cls->InheritsFrom(TComponent::StaticClass())) throw EClassNotFound(FilerFormat(SClassNotFound, {cls->Name}));
      result = cls->CreateInstance(nullptr);
      result->IncludeState(csLoading);
      result->IncludeState(csReading);
      UnicodeString name = ShortStringToString(ReadStr());
      // Another root of the process may carry the name already.
      UnicodeString unique = name;
      // If Form1 is taken, Form1_1 is tried, then Form1_2, until a free name is found. An empty
      // name stays empty.
      for (int i = 1; !unique.empty() && FindGlobalComponent(unique); ++i) unique = name + L"_" + IntToStr(i);
      result->SetName(unique);
    } else {
      result = Root;
      ReadStr();  // the class name
      result->IncludeState(csLoading);
      result->IncludeState(csReading);
      UnicodeString name = ShortStringToString(ReadStr());
      UnicodeString unique = name;
      for (int i = 1; !unique.empty(); ++i) {
        TComponent* other = FindGlobalComponent(unique);
        // An existing instance may already be registered under this name, and finding itself is
        // not a clash. Without this test, reading a form again would rename it.
        if (!other || other == result) break;
        unique = name + L"_" + IntToStr(i);
      }
      result->SetName(unique);
    }
    FRoot = result;
    FLookupRoot = result;
    // Inside a bracket the components join the shared list, and Loaded waits for
    // NotifyGlobalLoading. An inherited form is read from several resources and must not be told
    // it is loaded after the first. Without a bracket, a local list is used and finished below.
    std::vector<TComponent*>* global = GlobalLoaded();
    std::unique_ptr<std::vector<TComponent*>> own;
    if (global) {
      FLoaded = global;
    } else {
      own = std::make_unique<std::vector<TComponent*>>();
      FLoaded = own.get();
    }
    {
      // FLoaded is only borrowed here, from the bracket or from the local list, so it is cleared
      // on every way out. EndReferences would otherwise delete a vector the reader does not own.
      auto restoreState = ScopeExit([&] { FLoaded = nullptr; });
      AddLoaded(FRoot);
      FOwner = FRoot;
      FRoot->ReadState(*this);
      FRoot->ExcludeState(csReading);
      if (!global)
        for (size_t i = 0; i < FLoaded->size(); ++i) (*FLoaded)[i]->Loaded();
    }
    GlobalFixupReferences();
  } catch (...) {
    TComponent* root = result ? result : Root;
    // The null test matters: if the class lookup fails, no root exists yet, and a null root would
    // remove the pending references of the entire process.
    if (root) RemoveFixupReferences(root, UnicodeString());
    if (!Root && result) {
      if (auto* g = GlobalLoaded()) {
        auto dead = [&](TComponent* c) {
          for (TComponent* p = c; p; p = p->Owner())
            if (p == result) return true;
          return false;
        };
        g->erase(std::remove_if(g->begin(), g->end(), dead), g->end());
      }
      TObject::Free(result);
    }
    throw;
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// TWriter

TWriter::TWriter(TStream* Stream, int) : TFiler(Stream) {}

TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (...) {
    // Destructors do not throw; a failing stream reported its error on the last write.
  }
}

void TWriter::FlushBuffer() {
  // The buffer is cleared only after WriteBuffer returns, so an exception leaves the bytes in
  // place for another flush.
  if (FStream && !FBuf.empty()) FStream->WriteBuffer(FBuf.data(), static_cast<int32_t>(FBuf.size()));
  FBuf.clear();
}

void TWriter::WriteValue(TValueType Value) { FOut.Value(Value); }
void TWriter::WriteListBegin() { FOut.Value(vaList); }
void TWriter::WriteListEnd() { FOut.Value(vaNull); }
void TWriter::WriteInteger(int64_t Value) { FOut.Integer(Value); }
void TWriter::WriteFloat(Extended Value) { FOut.Extended(Value); }
void TWriter::WriteDouble(double Value) { FOut.DoubleOf(vaDouble, Value); }
void TWriter::WriteSingle(float Value) { FOut.Single(Value); }
void TWriter::WriteCurrency(Currency Value) { FOut.Currency(Value.Scaled); }
void TWriter::WriteDate(TDateTime Value) { FOut.DoubleOf(vaDate, Value); }
void TWriter::WriteString(const UnicodeString& Value) { FOut.Text(ToU16(Value)); }
void TWriter::WriteWideString(const UnicodeString& Value) { FOut.WString(ToU16(Value)); }
void TWriter::WriteUTF8String(const std::string& Value) {
  FOut.Value(vaUTF8String);
  // The length counts bytes, not characters, in four bytes with the lowest first, as ReadString
  // expects.
  FOut.LE(Value.size(), 4);
  FOut.Raw(Value.data(), Value.size());
}
void TWriter::WriteBoolean(bool Value) { FOut.Value(Value ? vaTrue : vaFalse); }
// Stored as a string of one character, which is one of the two forms ReadChar accepts.
void TWriter::WriteChar(wchar_t Value) { WriteString(UnicodeString(1, Value)); }
void TWriter::WriteStr(const std::string& Value) { FOut.ShortStr(Value); }
void TWriter::WriteBinary(const std::string& Bytes) { FOut.Binary(Bytes); }

void TWriter::WriteIdent(const UnicodeString& Ident) {
  if (SameText(Ident, L"False")) FOut.Value(vaFalse);
  else if (SameText(Ident, L"True")) FOut.Value(vaTrue);
  else if (SameText(Ident, L"nil")) FOut.Value(vaNil);
  else if (SameText(Ident, L"Null")) FOut.Value(vaNull);
  else {
    FOut.Value(vaIdent);
    FOut.ShortStr(StringToShortString(Ident));
  }
}

void TWriter::WriteSet(PTypeInfo SetType, uint32_t Bits) {
  FOut.Value(vaSet);
  PTypeInfo comp = SetType ? SetType->CompType : nullptr;
  // Each set bit is written as its element name: 5 gives the names of ordinals 0 and 2. An empty
  // name ends the list, which is where ReadSet stops.
  for (int i = 0; i < 32; ++i)
    if (Bits & (uint32_t(1) << i)) FOut.ShortStr(StringToShortString(GetEnumName(comp, i)));
  FOut.U8(0);
}

void TWriter::WriteSignature() { FOut.Raw(tpf0::kSignature, 4); }

void TWriter::WritePrefix(TFilerFlags Flags, int AChildPos) {
  // Without flags nothing at all is written, and the component starts directly with its class
  // name. ReadPrefix recognises that case and puts the byte back.
  if (Flags.Empty()) return;
  FOut.U8(static_cast<uint8_t>(tpf0::kPrefixMark | Flags.Bits()));
  if (Flags.Contains(ffChildPos)) WriteInteger(AChildPos);
}

// FPropPath is the dotted prefix of the sub-object being written, or empty, so a nested property
// comes out under a name such as Font.Size.
void TWriter::WritePropName(const UnicodeString& Name) { FOut.ShortStr(StringToShortString(FPropPath + Name)); }

void TWriter::DefineProperty(const UnicodeString& Name, const TReaderProc&, const TWriterProc& WriteData,
                             bool HasData) {
  if (HasData && WriteData) {
    WritePropName(Name);
    WriteData(*this);
  }
}

void TWriter::DefineBinaryProperty(const UnicodeString& Name, const TStreamProc&, const TStreamProc& WriteData,
                                   bool HasData) {
  if (HasData && WriteData) {
    WritePropName(Name);
    TMemoryStream ms;
    WriteData(ms);
    std::string bytes(static_cast<size_t>(ms.Size()), '\0');
    ms.SetPosition(0);
    if (!bytes.empty()) ms.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    FOut.Binary(bytes);
  }
}

void TWriter::WriteCollection(TCollection* Value) {
  FOut.Value(vaCollection);
  if (Value) {
    UnicodeString saved = FPropPath;
    // The items' properties are read back relative to the item, so the outer prefix must not
    // appear in their names. A null collection is written as an empty one.
    FPropPath.clear();
    for (int i = 0; i < Value->Count(); ++i) {
      WriteListBegin();
      WriteProperties(Value->Items(i));
      WriteListEnd();
    }
    FPropPath = saved;
  }
  WriteListEnd();
}

void TWriter::WriteProperty(TPersistent* Instance, PPropInfo PropInfo) {
  if (!IsStoredProp(Instance, PropInfo)) return;
  TTypeKind kind = PropInfo->Kind();
  if (kind == tkClass) {
    TObject* value = GetObjectProp(Instance, PropInfo);
    if (auto* coll = dynamic_cast<TCollection*>(value)) {
      WritePropName(PropInfo->Name);
      WriteCollection(coll);
      return;
    }
    auto* comp = dynamic_cast<TComponent*>(value);
    if (comp && !comp->ComponentStyle().Contains(csSubComponent)) {
      // A reference by name; components of another root by their root's name.
      UnicodeString name = comp->Name();
      // A component with a different named owner is written with that owner's name, as in
      // DM.Query1, which FindNestedComponent and the global fixups can resolve. A component
      // without a name cannot be referred to, and its property is left out.
      if (comp->Owner() && comp->Owner() != FLookupRoot && !comp->Owner()->Name().empty())
        name = comp->Owner()->Name() + L"." + name;
      if (!name.empty()) {
        WritePropName(PropInfo->Name);
        WriteIdent(name);
      }
      return;
    }
    if (auto* sub = dynamic_cast<TPersistent*>(value)) {
      // A sub-object: its properties under dotted names.
      UnicodeString saved = FPropPath;
      // Sub-objects add to the prefix and get no value of their own; only their properties appear
      // in the output. The saved prefix is restored afterwards for the remaining properties of
      // this instance.
      FPropPath += PropInfo->Name + L".";
      WriteProperties(sub);
      FPropPath = saved;
    }
    return;
  }
  if (IsDefaultPropValue(Instance, PropInfo)) return;
  WritePropName(PropInfo->Name);
  PTypeInfo type = PropInfo->PropType;
  switch (kind) {
    case tkInteger: {
      int64_t v = GetOrdProp(Instance, PropInfo);
      UnicodeString ident;
      TIntToIdent toIdent = FindIntToIdent(type);
      if (toIdent && toIdent(static_cast<int>(v), ident))
        WriteIdent(ident);
      else
        WriteInteger(v);
      break;
    }
    case tkChar: case tkWChar: WriteChar(static_cast<wchar_t>(GetOrdProp(Instance, PropInfo))); break;
    case tkEnumeration: WriteIdent(GetEnumProp(Instance, PropInfo)); break;
    case tkSet: WriteSet(type, static_cast<uint32_t>(GetOrdProp(Instance, PropInfo))); break;
    case tkInt64: WriteInteger(GetInt64Prop(Instance, PropInfo)); break;
    case tkFloat: {
      long double v = GetFloatProp(Instance, PropInfo);
      // The first match wins, so the order matters: TDateTime is tested by name before the double
      // type, because a date held as a double would otherwise be written without its date tag.
      if (type->FloatType == ftSingle) WriteSingle(static_cast<float>(v));
      else if (type->FloatType == ftCurr) WriteCurrency(Currency(v));
      else if (type->Name == L"TDateTime") WriteDate(static_cast<double>(v));
      else if (type->FloatType == ftDouble) WriteDouble(static_cast<double>(v));
      else WriteFloat(v);
      break;
    }
    case tkString: case tkLString: case tkWString: case tkUString:
      WriteString(GetStrProp(Instance, PropInfo));
      break;
    case tkMethod: {
      TMethod m = GetMethodProp(Instance, PropInfo);
      UnicodeString name = m.Data ? m.Data->MethodName(m) : UnicodeString();
      // A method is stored by name alone, so one its object cannot name has no stored form and
      // must stop the writing.
      if (name.empty()) throw EWriteError(L"Cannot write a method that is not published: " + PropInfo->Name);
      WriteIdent(name);
      break;
    }
    case tkInterface: {
      // Interfaces of components are written as references by name.
      IUnknown* u = GetInterfaceProp(Instance, PropInfo);
      TComponent* owner = FLookupRoot;
      UnicodeString name;
      // An interface pointer does not lead back to its component, so the components of the lookup
      // root are compared by their own interface until one matches. If none does, nil is written.
      for (int i = 0; owner && i < owner->ComponentCount() && name.empty(); ++i)
        if (IUnknown* cu = owner->Components(i)->AsUnknown(); cu && cu == u) name = owner->Components(i)->Name();
      WriteIdent(name.empty() ? UnicodeString(L"nil") : name);
      break;
    }
    default:
      break;
  }
}

void TWriter::WriteProperties(TPersistent* Instance) {
  for (PPropInfo p : GetPropList(Instance->ClassType())) WriteProperty(Instance, p);
  Instance->DefineProperties(this);
}

void TWriter::WriteData(TComponent* Instance) {
  TFilerFlags flags;
  if (Instance->ComponentState().Contains(csInline)) flags.Include(ffInline);
  WritePrefix(flags, 0);
  WriteStr(StringToShortString(Instance->ClassName()));
  WriteStr(StringToShortString(Instance->Name()));
  WriteProperties(Instance);
  WriteListEnd();
  TComponent* oldRoot = FRoot;
  TComponent* oldLookup = FLookupRoot;
  // The inline component becomes the root only after its own properties are out, so this change
  // affects just its children. Components it owns are then written by plain name.
  if (Instance->ComponentState().Contains(csInline)) {
    FRoot = Instance;
    FLookupRoot = Instance;
  }
  if (!IgnoreChildren) Instance->GetChildren([this](TComponent* c) { WriteComponent(c); }, FRoot);
  FRoot = oldRoot;
  FLookupRoot = oldLookup;
  WriteListEnd();
}

void TWriter::WriteComponent(TComponent* Component) {
  Component->IncludeState(csWriting);
  // The guard clears csWriting even if WriteState throws.
  auto restoreState = ScopeExit([&] { Component->ExcludeState(csWriting); });
  Component->WriteState(*this);
}

void TWriter::WriteRootComponent(TComponent* Root) {
  WriteSignature();
  FRoot = Root;
  FLookupRoot = Root;
  WriteComponent(Root);
  // Flushed explicitly so that a stream error reaches the caller; the destructor would swallow it.
  FlushBuffer();
}

// ---------------------------------------------------------------------------------------

TComponent* ReadComponentFromStream(TStream* Stream, TComponent* Instance) {
  // Destroying the reader returns the unread bytes, so a stream that can seek is left just after
  // the component and a following one can be read from there.
  TReader reader(Stream, 4096);
  return reader.ReadRootComponent(Instance);
}

void WriteComponentToStream(TStream* Stream, TComponent* Instance) {
  TWriter writer(Stream, 4096);
  writer.WriteRootComponent(Instance);
}

bool ReadComponentRes(const UnicodeString& ResName, TComponent* Instance, HINSTANCE Module) {
  if (!Module) Module = GetModuleHandleW(nullptr);
  // Tested beforehand so that a class without a stored form gives false, which InitComponent
  // treats as normal. A null Module means the running executable.
  if (!FindResourceW(Module, ResName.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */)) return false;
  TResourceStream rs(Module, ResName, MAKEINTRESOURCEW(10));
  ReadComponentFromStream(&rs, Instance);
  return true;
}

namespace {
bool InitComponent(TComponent* Instance, TClass c, TClass RootAncestor) {
  if (!c || c == TComponent::StaticClass() || c == RootAncestor) return false;
  // Ancestors are read first, so each derived class's resource finds the inherited components in
  // place and overrides their values. With TMain derived from TBase and TBase from RootAncestor,
  // TBase is read, then TMain; RootAncestor itself is not.
  bool result = InitComponent(Instance, c->Parent, RootAncestor);
  // The read stands on the left of the operator on purpose: with result first, a successful
  // ancestor would short-circuit it and the derived class's resource would not be read.
  return ReadComponentRes(c->Name, Instance) || result;
}
}  // namespace

bool InitInheritedComponent(TComponent* Instance, TClass RootAncestor) {
  TNameSpaceWrite nameSpace;
  TComponentState st = Instance->ComponentState();
  // An instance that is already loading or inline belongs to a larger read, so no bracket is
  // opened for it here and the Loaded calls are left to that read.
  if (st.Contains(csLoading) || st.Contains(csInline)) return InitComponent(Instance, Instance->ClassType(), RootAncestor);
  BeginGlobalLoading();
  bool result = false;
  {
    auto restoreState = ScopeExit([&] { EndGlobalLoading(); });
    result = InitComponent(Instance, Instance->ClassType(), RootAncestor);
    // Runs once after all class levels have been read, and before the guard closes the bracket and
    // discards the list. If a level throws, this is skipped and the bracket is still closed.
    NotifyGlobalLoading();
  }
  return result;
}
