/*
 * Moves bytes between callers and operating-system handles, files, memory blocks, encoded text and
 * module resources, and presents such a stream to COM. Concrete classes supply the raw Read, Write
 * and Seek; the base builds exact-count transfers, copying and size queries on top of them,
 * turning short transfers into exceptions. The memory forms share a block pointer, a size and a
 * position, and growth runs from Write or SetSize through SetCapacity into a virtual Realloc that
 * picks the storage. The COM adapter forwards to a stream and converts exceptions into HRESULTs,
 * so they do not cross the interface.
 */
#include "streams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "consts.h"

RW_REGISTER(TStream) {}
RW_REGISTER(THandleStream) {}
RW_REGISTER(TFileStream) {}
RW_REGISTER(TCustomMemoryStream) {}
RW_REGISTER(TMemoryStream) {}
RW_REGISTER(TBytesStream) {}
RW_REGISTER(TStringStream) {}
RW_REGISTER(TResourceStream) {}

// ---------------------------------------------------------------------------------------
// TStream

// The defaults of each pair call the other form; a default reached from the other default
// means the class overrides neither.
namespace {
// Raises a flag for the length of a scope and puts the old value back on exit, also when the
// nested call throws. Without that, one failed Seek would leave the flag set and make later valid
// calls fail.
struct TFlagScope {
  explicit TFlagScope(bool& f) : FFlag(f), FOld(f) { FFlag = true; }
  ~TFlagScope() { FFlag = FOld; }
  bool& FFlag;
  bool FOld;
};
}  // namespace

// For a class that overrides neither form, this sets FInSeek64 and calls the 32-bit default, which
// sees the flag and throws; the two would otherwise recurse without end.
int64_t TStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  if (FInSeek32) throw EStreamError(SSeekNotImplemented, {ClassName()});
  // The offset must fit before it is narrowed: an offset of 3,000,000,000 raises ERangeError here,
  // where the cast would turn it into a negative one.
  if (Offset < INT32_MIN || Offset > INT32_MAX) throw ERangeError(SRangeError);
  TFlagScope scope(FInSeek64);
  return Seek((int32_t)Offset, (uint16_t)Origin);
}

int32_t TStream::Seek(int32_t Offset, uint16_t Origin) {
  // Origins above 2 have no TSeekOrigin counterpart, so they are refused before the cast below.
  if (FInSeek64 || Origin > 2) throw EStreamError(SSeekNotImplemented, {ClassName()});
  TFlagScope scope(FInSeek32);
  return (int32_t)Seek((int64_t)Offset, (TSeekOrigin)Origin);
}

int64_t TStream::Position() { return Seek((int64_t)0, soCurrent); }

void TStream::SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }

// Measures by seeking to the end and then back to the saved position, so it needs a seekable
// stream and moves the position for a moment. Classes that know their size override it.
int64_t TStream::Size() {
  int64_t pos = Seek((int64_t)0, soCurrent);
  int64_t size = Seek((int64_t)0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

// Narrows to the 32-bit form under the same guard as Seek, but a size out of range and a class
// with no override both raise EStreamError.
void TStream::SetSize(int64_t NewSize) {
  if (FInSetSize32 || NewSize < INT32_MIN || NewSize > INT32_MAX) throw EStreamError(SStreamSetSize);
  TFlagScope scope(FInSetSize64);
  SetSize((int32_t)NewSize);
}

void TStream::SetSize(int32_t NewSize) {
  if (FInSetSize64) throw EStreamError(SStreamSetSize);
  TFlagScope scope(FInSetSize32);
  SetSize((int64_t)NewSize);
}

// Makes a single Read call and does not retry, so a stream that delivers less than asked counts as
// failed even if more would follow. A Count of 0 never reaches Read.
void TStream::ReadBuffer(void* Buffer, int32_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError(SWriteError);
}

int64_t TStream::CopyFrom(TStream* Source, int64_t Count) {
  constexpr int32_t kMaxBuf = CopyBufferSize;
  if (Count == 0) {
    // Size leaves the position where it found it, so rewinding first means the copy below starts
    // at byte 0.
    Source->SetPosition(0);
    Count = Source->Size();
  }
  int64_t result = Count;
  // The buffer is no larger than the copy needs; the floor of 1 keeps the size valid when Count is
  // zero or negative. With Count 100000 it holds 61440 bytes and the loop moves 61440, then 38560.
  std::vector<uint8_t> buf((size_t)std::min<int64_t>(std::max<int64_t>(Count, 1), kMaxBuf));
  while (Count > 0) {
    int32_t n = (int32_t)std::min<int64_t>(Count, kMaxBuf);
    Source->ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    Count -= n;
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// THandleStream, TFileStream

int32_t THandleStream::Read(void* Buffer, int32_t Count) {
  DWORD n = 0;
  // Count is tested before the cast because a negative value would become a huge DWORD. End of
  // file and a failed read both give 0; ReadBuffer is what turns that into an exception.
  if (Count <= 0 || !ReadFile(FHandle, Buffer, (DWORD)Count, &n, nullptr)) return 0;
  return (int32_t)n;
}

int32_t THandleStream::Write(const void* Buffer, int32_t Count) {
  DWORD n = 0;
  if (Count <= 0 || !WriteFile(FHandle, Buffer, (DWORD)Count, &n, nullptr)) return 0;
  return (int32_t)n;
}

// The origin is passed on as a number: TSeekOrigin's 0, 1 and 2 match FILE_BEGIN, FILE_CURRENT and
// FILE_END, so the enum's order must stay. Failure is reported as -1, not as an exception.
int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  LARGE_INTEGER move, pos;
  move.QuadPart = Offset;
  if (!SetFilePointerEx(FHandle, move, &pos, (DWORD)Origin)) return -1;
  return pos.QuadPart;
}

void THandleStream::SetSize(int64_t NewSize) {
  // SetEndOfFile cuts or extends the file at the current file pointer, so the seek has to come
  // first. The position is left at the new end.
  Seek(NewSize, soBeginning);
  Win32Check(SetEndOfFile(FHandle) != 0);
}

HANDLE FileOpen(const UnicodeString& FileName, uint32_t Mode) {
  static const DWORD access[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static const DWORD share[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  // The low two bits index the access table and bits 4 to 7 the share table. For example,
  // fmOpenRead | fmShareDenyWrite is 0x20, giving a = 0 and s = 2: GENERIC_READ with
  // FILE_SHARE_READ. Share values 0 and 1 both open exclusively.
  uint32_t a = Mode & 3, s = (Mode & 0xF0) >> 4;
  if (a > 2 || s > 4) {
    // A mode outside the tables sets an error code itself, so that callers can report it through
    // GetLastError like a refusal by the system.
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(FileName.c_str(), access[a], share[s], nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE FileCreate(const UnicodeString& FileName) {
  return CreateFileW(FileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

TFileStream::TFileStream(const UnicodeString& AFileName, uint16_t Mode) : TFileStream(AFileName, Mode, 0) {}

TFileStream::TFileStream(const UnicodeString& AFileName, uint16_t Mode, uint32_t /*Rights*/)
    : THandleStream(INVALID_HANDLE_VALUE), FFileName(AFileName) {
  // fmCreate is compared as a whole value before any decoding; its low two bits are 3, which
  // FileOpen would reject as an access mode.
  if (Mode == fmCreate) {
    FHandle = FileCreate(AFileName);
    if (FHandle == INVALID_HANDLE_VALUE) {
      // The code is saved at once, because the calls that build the message may overwrite the
      // thread's last error.
      DWORD e = GetLastError();
      throw EFCreateError(SFCreateError, {ExpandFileName(AFileName), SysErrorMessage(e)});
    }
  } else {
    FHandle = FileOpen(AFileName, Mode);
    if (FHandle == INVALID_HANDLE_VALUE) {
      DWORD e = GetLastError();
      throw EFOpenError(SFOpenError, {ExpandFileName(AFileName), SysErrorMessage(e)});
    }
  }
}

TFileStream::~TFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr) CloseHandle(FHandle);
}

// ---------------------------------------------------------------------------------------
// Memory streams

void TCustomMemoryStream::SetPointer(void* Ptr, int64_t ASize) {
  FMemory = Ptr;
  FSize = ASize;
}

// Moves at most the bytes between the position and FSize: with size 10 and position 7, a request
// for 5 gives 3. A position before the start or past the end gives 0.
int32_t TCustomMemoryStream::Read(void* Buffer, int32_t Count) {
  if (FPosition < 0 || Count <= 0) return 0;
  int64_t avail = FSize - FPosition;
  if (avail <= 0) return 0;
  int32_t n = (int32_t)std::min<int64_t>(avail, Count);
  std::memcpy(Buffer, static_cast<uint8_t*>(FMemory) + FPosition, (size_t)n);
  FPosition += n;
  return n;
}

// The position is not clamped to the block; Read and Write check it when they use it. From the
// end, Offset is added to the size, so -4 lands four bytes before it.
int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::soBeginning: FPosition = Offset; break;
    case TSeekOrigin::soCurrent: FPosition += Offset; break;
    case TSeekOrigin::soEnd: FPosition = FSize + Offset; break;
  }
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream* Stream) {
  if (FSize > 0) Stream->WriteBuffer(FMemory, (int32_t)FSize);
}

void TCustomMemoryStream::SaveToFile(const UnicodeString& FileName) {
  TFileStream f(FileName, fmCreate);
  SaveToStream(&f);
}

// A capacity of 0 with a non-null pointer means the block was not allocated here, so it is not
// freed.
TMemoryStream::~TMemoryStream() {
  // Realloc of a derived class is gone by now; release the block of this class's own kind.
  if (FMemory && FCapacity) std::free(FMemory);
  FMemory = nullptr;
}

// Only returns the block and adjusts NewCapacity; storing both is left to SetCapacity. Since it
// throws before anything is stored, and a failed realloc keeps the old block, the stream stays
// usable after running out of memory.
void* TMemoryStream::Realloc(int64_t& NewCapacity) {
  constexpr int64_t kDelta = 0x2000;
  // Rounds up to a multiple of 8192, so 10000 becomes 16384. A request equal to the current size
  // is kept exact, which lets a caller trim the block to its contents.
  if (NewCapacity > 0 && NewCapacity != FSize) NewCapacity = (NewCapacity + (kDelta - 1)) & ~(kDelta - 1);
  if (NewCapacity == FCapacity) return FMemory;
  if (NewCapacity == 0) {
    std::free(FMemory);
    return nullptr;
  }
  if (NewCapacity > 0x7FFFFFFF) throw EStreamError(SMemoryStreamError);
  void* p = std::realloc(FCapacity == 0 ? nullptr : FMemory, (size_t)NewCapacity);
  if (!p) throw EStreamError(SMemoryStreamError);
  return p;
}

// Realloc may raise NewCapacity through the reference, so FCapacity must be taken from it after
// the call.
void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  void* p = Realloc(NewCapacity);
  FMemory = p;
  FCapacity = NewCapacity;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError(SStreamSetSize);
  int64_t old = FPosition;
  SetCapacity(NewSize);
  FSize = NewSize;
  // A position beyond the new end is pulled back to it. This relies on FSize being updated
  // already, since soEnd is computed from it.
  if (old > NewSize) Seek((int64_t)0, soEnd);
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
  if (FPosition < 0 || Count <= 0) return 0;
  int64_t end = FPosition + Count;
  if (end > FSize) {
    // FSize must still hold the old size here: TMemoryStream::Realloc skips rounding when the
    // request equals FSize, and the block would then grow by exact amounts on every append. A
    // first write of 10 bytes thus reserves 8192, and later ones up to that total only move FSize.
    if (end > FCapacity) SetCapacity(end);
    FSize = end;
  }
  std::memcpy(static_cast<uint8_t*>(FMemory) + FPosition, Buffer, (size_t)Count);
  FPosition = end;
  return Count;
}

// Replaces the contents with the whole of Stream, wherever that was positioned. This stream's own
// position is kept unless it lies past the new end. Sizes above 0x7FFFFFFF are refused while
// growing, so the cast below fits.
void TMemoryStream::LoadFromStream(TStream* Stream) {
  Stream->SetPosition(0);
  int64_t count = Stream->Size();
  SetSize(count);
  if (count) Stream->ReadBuffer(FMemory, (int32_t)count);
}

void TMemoryStream::LoadFromFile(const UnicodeString& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f);
}

TBytesStream::TBytesStream(std::vector<uint8_t> ABytes) : FBytes(std::move(ABytes)) {
  int64_t n = (int64_t)FBytes.size();
  SetPointer(FBytes.empty() ? nullptr : FBytes.data(), n);
  // The vector is the block: capacity as its size, so no Realloc happens until it grows.
  SetCapacity(n);
}

TBytesStream::~TBytesStream() {
  // The block belongs to the vector; keep TMemoryStream's destructor from freeing it.
  FMemory = nullptr;
}

// The vector's size, not its reserve, serves as the stream's capacity, and FSize tracks how much
// of it is in use. With 1000 bytes held, writing one more asks for 1001 and gets 1250. Smaller
// requests shrink the vector. Resizing may move the data, so pointers taken from Memory earlier
// become stale.
void* TBytesStream::Realloc(int64_t& NewCapacity) {
  if (NewCapacity == (int64_t)FBytes.size()) return FBytes.empty() ? nullptr : FBytes.data();
  if (NewCapacity > 0x7FFFFFFF) throw EStreamError(SMemoryStreamError);
  if (NewCapacity > (int64_t)FBytes.size()) {
    // Grow by at least a quarter, so appending byte by byte stays linear.
    int64_t want = std::max<int64_t>(NewCapacity, (int64_t)FBytes.size() + (int64_t)FBytes.size() / 4);
    // Near the limit the extra quarter is dropped, so a request that itself fits is not refused
    // because of the spare room.
    if (want > 0x7FFFFFFF) want = NewCapacity;
    NewCapacity = want;
  }
  try {
    FBytes.resize((size_t)NewCapacity);
  } catch (const std::bad_alloc&) {
    throw EStreamError(SMemoryStreamError);
  }
  return FBytes.empty() ? nullptr : FBytes.data();
}

// Copies FSize bytes, leaving out the spare tail of the vector; later writes do not affect the
// result.
std::vector<uint8_t> TBytesStream::Bytes() const {
  const uint8_t* p = static_cast<const uint8_t*>(FMemory);
  return p ? std::vector<uint8_t>(p, p + FSize) : std::vector<uint8_t>();
}

TStringStream::TStringStream(const UnicodeString& AString, unsigned CodePage) : FCodePage(CodePage) {
  std::string b = CodePage == CP_UTF8 ? StringToUtf8(AString) : StringToAnsi(AString, CodePage);
  WriteBuffer(b.data(), (int32_t)b.size());
  // Writing leaves the position after the text; rewinding lets the first read start at its
  // beginning.
  SetPosition(0);
}

// The bytes are stored unconverted, and FCodePage keeps its UTF-8 default for later decoding.
TStringStream::TStringStream(const std::string& ABytes) {
  WriteBuffer(ABytes.data(), (int32_t)ABytes.size());
  SetPosition(0);
}

std::string TStringStream::DataBytes() const {
  return FMemory ? std::string(static_cast<const char*>(FMemory), (size_t)FSize) : std::string();
}

// Decodes the whole contents whatever the position is, and does not move it.
UnicodeString TStringStream::DataString() const {
  std::string b = DataBytes();
  return FCodePage == CP_UTF8 ? Utf8ToString(b) : AnsiToString(b, FCodePage);
}

// Overwrites what lies at the position and extends the stream if needed; to append, seek to the
// end first. The position advances by encoded bytes, not characters.
void TStringStream::WriteString(const UnicodeString& AString) {
  std::string b = FCodePage == CP_UTF8 ? StringToUtf8(AString) : StringToAnsi(AString, FCodePage);
  WriteBuffer(b.data(), (int32_t)b.size());
}

UnicodeString TStringStream::ReadString(int32_t Count) {
  int64_t avail = FSize - FPosition;
  if (avail < 0) avail = 0;
  // Limiting the length to what is left means ReadBuffer cannot come up short, and a negative
  // Count reads nothing. Count is in bytes, so in UTF-8 it can end inside a character: "é" takes
  // two.
  std::string b((size_t)std::min<int64_t>(avail, std::max(Count, 0)), '\0');
  if (!b.empty()) ReadBuffer(b.data(), (int32_t)b.size());
  return FCodePage == CP_UTF8 ? Utf8ToString(b) : AnsiToString(b, FCodePage);
}

// ---------------------------------------------------------------------------------------
// TResourceStream

TResourceStream::TResourceStream(HINSTANCE Instance, const UnicodeString& ResName, const wchar_t* ResType) {
  Initialize(Instance, ResName.c_str(), ResType, ResName);
}

TResourceStream::TResourceStream(HINSTANCE Instance, int ResID, const wchar_t* ResType) {
  // The ID travels inside the pointer value and is not readable text, so its decimal form is
  // passed separately for the error message.
  Initialize(Instance, MAKEINTRESOURCEW(ResID), ResType, IntToStr(ResID));
}

void TResourceStream::Initialize(HINSTANCE Instance, const wchar_t* Name, const wchar_t* ResType,
                                 const UnicodeString& Shown) {
  HRSRC info = FindResourceW(Instance, Name, ResType);
  if (!info) throw EResNotFound(SResNotFound, {Shown});
  FResource = LoadResource(Instance, info);
  if (!FResource) throw EResNotFound(SResNotFound, {Shown});
  // The stream reads the module's own resource data without copying it, so Instance must stay
  // loaded for as long as the stream is used.
  SetPointer(LockResource(FResource), SizeofResource(Instance, info));
}

TResourceStream::~TResourceStream() {
  if (FResource) FreeResource(FResource);
}

// Throws for any direct call, even with a count of 0, whereas WriteBuffer with 0 returns before
// getting here.
int32_t TResourceStream::Write(const void*, int32_t) { throw EStreamError(SCantWriteResourceStreamError); }

// ---------------------------------------------------------------------------------------
// TStreamAdapter

TStreamAdapter::TStreamAdapter(TStream* Stream, TStreamOwnership Ownership) : FStream(Stream), FOwnership(Ownership) {}

TStreamAdapter::~TStreamAdapter() {
  if (FOwnership == soOwned) delete FStream;
}

HRESULT STDMETHODCALLTYPE TStreamAdapter::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream)) {
    *ppv = static_cast<IStream*>(this);
    // The caller receives a counted reference and owes a matching Release.
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TStreamAdapter::AddRef() { return (ULONG)++FRefCount; }

ULONG STDMETHODCALLTYPE TStreamAdapter::Release() {
  // The count is kept in a local because the object, and FRefCount with it, may be gone by the
  // return.
  LONG n = --FRefCount;
  if (n == 0) {
    try {
      delete this;
    } catch (...) {
    }
  }
  return (ULONG)n;
}

HRESULT STDMETHODCALLTYPE TStreamAdapter::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  try {
    if (!pv) return STG_E_INVALIDPOINTER;
    // The clamp comes before the signed cast: a cb of 0xFFFFFFFF becomes 0x7FFFFFFF and not -1. A
    // short read still answers S_OK, so callers must look at pcbRead.
    int32_t n = FStream->Read(pv, int32_t(std::min<ULONG>(cb, INT32_MAX)));
    if (pcbRead) *pcbRead = (ULONG)n;
    return S_OK;
  } catch (...) {
    return S_FALSE;
  }
}

HRESULT STDMETHODCALLTYPE TStreamAdapter::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  try {
    if (!pv) return STG_E_INVALIDPOINTER;
    int32_t n = FStream->Write(pv, int32_t(std::min<ULONG>(cb, INT32_MAX)));
    if (pcbWritten) *pcbWritten = (ULONG)n;
    return S_OK;
  } catch (...) {
    return STG_E_CANTSAVE;
  }
}

HRESULT STDMETHODCALLTYPE TStreamAdapter::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                               ULARGE_INTEGER* plibNewPosition) {
  try {
    // The values up to STREAM_SEEK_END (2) coincide with TSeekOrigin, which makes the cast below
    // valid.
    if (dwOrigin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    int64_t pos = FStream->Seek((int64_t)dlibMove.QuadPart, (TSeekOrigin)dwOrigin);
    if (plibNewPosition) plibNewPosition->QuadPart = (ULONGLONG)pos;
    return S_OK;
  } catch (...) {
    return STG_E_INVALIDPOINTER;
  }
}

HRESULT STDMETHODCALLTYPE TStreamAdapter::SetSize(ULARGE_INTEGER libNewSize) {
  try {
    FStream->SetSize((int64_t)libNewSize.QuadPart);
    // The stream's SetSize returns nothing, so the result is confirmed by measuring the size
    // afterwards.
    if ((uint64_t)FStream->Size() != libNewSize.QuadPart) return E_FAIL;
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT STDMETHODCALLTYPE TStreamAdapter::CopyTo(IStream* stm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                                 ULARGE_INTEGER* pcbWritten) {
  return CopyThrough(stm, cb.QuadPart, 0xF000, STG_E_MEDIUMFULL, pcbRead, pcbWritten);
}

// The totals are handed back after a failed or short write too, so the caller can tell how far the
// copy got; only an exception leaves them unset. Running out of source data is no error: a Count
// larger than the stream answers S_OK with the smaller totals. A BufferSize of 0 copies nothing.
HRESULT TStreamAdapter::CopyThrough(IStream* Target, uint64_t Count, size_t BufferSize, HRESULT ShortWrite,
                                    ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) {
  try {
    if (!Target) return STG_E_INVALIDPOINTER;
    uint64_t left = Count, totalRead = 0, totalWritten = 0;
    std::vector<uint8_t> buf(BufferSize);
    HRESULT hr = S_OK;
    while (left > 0 && !buf.empty()) {
      int32_t want = (int32_t)std::min<uint64_t>(left, buf.size());
      int32_t got = FStream->Read(buf.data(), want);
      if (got <= 0) break;
      totalRead += (uint64_t)got;
      // Reset on each round, so a target that fails without filling it in adds nothing to the
      // total.
      ULONG written = 0;
      hr = Target->Write(buf.data(), (ULONG)got, &written);
      totalWritten += written;
      if (FAILED(hr) || written != (ULONG)got) {
        // A target may report success yet take fewer bytes; only then does ShortWrite replace its
        // result, while a real failure code is passed on.
        if (SUCCEEDED(hr)) hr = ShortWrite;
        break;
      }
      left -= (uint64_t)got;
    }
    if (pcbRead) pcbRead->QuadPart = totalRead;
    if (pcbWritten) pcbWritten->QuadPart = totalWritten;
    return hr;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Write hands its bytes straight to the stream and the adapter keeps none back, so there is
// nothing to flush.
HRESULT STDMETHODCALLTYPE TStreamAdapter::Commit(DWORD) { return S_OK; }

HRESULT STDMETHODCALLTYPE TStreamAdapter::Revert() { return STG_E_REVERTED; }

HRESULT STDMETHODCALLTYPE TStreamAdapter::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}

HRESULT STDMETHODCALLTYPE TStreamAdapter::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}

HRESULT STDMETHODCALLTYPE TStreamAdapter::Stat(STATSTG* pstatstg, DWORD) {
  try {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    // Clearing the structure leaves pwcsName null whatever the flags ask for, so the caller has no
    // name to free.
    std::memset(pstatstg, 0, sizeof *pstatstg);
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = (ULONGLONG)FStream->Size();
    pstatstg->grfMode = STGM_READWRITE;
    // No lock types are offered, in line with LockRegion and UnlockRegion refusing each call.
    pstatstg->grfLocksSupported = 0;
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT STDMETHODCALLTYPE TStreamAdapter::Clone(IStream** ppstm) {
  // The out pointer is cleared even though cloning is refused, so a caller is not left with an
  // indeterminate interface pointer.
  if (ppstm) *ppstm = nullptr;
  return E_NOTIMPL;
}
