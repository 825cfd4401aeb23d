// Streams in the platform's shape: TStream and its file, handle, memory, string and resource
// forms, plus TStreamAdapter, which shows a TStream to COM as an IStream.
//
// Streams are plain objects: make them with new (or std::unique_ptr) and delete them, or
// Free them; either way the destructor releases everything.
//
// Seek and SetSize come in a 64-bit and a 32-bit form, as on the platform. A stream class
// overrides one of each pair; the default of each calls the other. A class that overrides
// only one form should say `using TStream::Seek;` so that both stay callable on it.
#pragma once

#include <objidl.h>

#include <cstdint>
#include <vector>

#include "system.h"
#include "typinfo.h"

// Origins of the 64-bit Seek. Scoped so that Seek(0, soBeginning) never mistakes the origin
// for the 16-bit one of the 32-bit Seek.
enum class TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };
inline constexpr TSeekOrigin soBeginning = TSeekOrigin::soBeginning;
inline constexpr TSeekOrigin soCurrent = TSeekOrigin::soCurrent;
inline constexpr TSeekOrigin soEnd = TSeekOrigin::soEnd;
// Origins of the 32-bit Seek.
inline constexpr uint16_t soFromBeginning = 0;
inline constexpr uint16_t soFromCurrent = 1;
inline constexpr uint16_t soFromEnd = 2;

// File modes: one open mode or'ed with one share mode; fmCreate creates or truncates.
inline constexpr uint16_t fmCreate = 0xFFFF;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

RW_EXCEPTION(EFileStreamError, EStreamError);
RW_EXCEPTION(EFCreateError, EFileStreamError);
RW_EXCEPTION(EFOpenError, EFileStreamError);

// The platform's file primitives behind TFileStream: INVALID_HANDLE_VALUE on failure, the
// reason in GetLastError.
HANDLE FileOpen(const UnicodeString& FileName, uint32_t Mode);
HANDLE FileCreate(const UnicodeString& FileName);

class TStream : public TObject {
  RW_CLASS(TStream, TObject)
  TStream() = default;
  ~TStream() override = default;

  // Up to Count bytes; answers how many were moved (0 at the end or on failure).
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  // Both answer the new position.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin);
  virtual int32_t Seek(int32_t Offset, uint16_t Origin);

  // Exactly Count bytes, else EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* Buffer, int32_t Count);
  void WriteBuffer(const void* Buffer, int32_t Count);
  // Copies Count bytes from Source's position; Count 0 copies all of Source from its start.
  // Answers the bytes copied. Copies go through a buffer of at most CopyBufferSize bytes.
  int64_t CopyFrom(TStream* Source, int64_t Count);
  static constexpr int32_t CopyBufferSize = 0xF000;

  int64_t Position();
  void SetPosition(int64_t Pos);
  virtual int64_t Size();
  virtual void SetSize(int64_t NewSize);
  virtual void SetSize(int32_t NewSize);

private:
  // Set while a default form runs (they call each other).
  bool FInSeek64 = false, FInSeek32 = false, FInSetSize64 = false, FInSetSize32 = false;
};

// A stream over an operating-system handle, which it does not own.
class THandleStream : public TStream {
  RW_CLASS(THandleStream, TStream)
  explicit THandleStream(HANDLE AHandle) : FHandle(AHandle) {}
  using TStream::Seek;
  using TStream::SetSize;
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // Ends the file at NewSize (EOSError when the system refuses).
  void SetSize(int64_t NewSize) override;
  HANDLE Handle() const { return FHandle; }

protected:
  HANDLE FHandle = INVALID_HANDLE_VALUE;
};

// A file opened by name; Mode is fmCreate or fmOpen* | fmShare*. Failures raise EFCreateError
// "Cannot create file "%s". %s" or EFOpenError "Cannot open file "%s". %s" with the expanded
// name and the system's reason.
class TFileStream : public THandleStream {
  RW_CLASS(TFileStream, THandleStream)
  TFileStream(const UnicodeString& AFileName, uint16_t Mode);
  TFileStream(const UnicodeString& AFileName, uint16_t Mode, uint32_t Rights);
  ~TFileStream() override;
  const UnicodeString& FileName() const { return FFileName; }

private:
  UnicodeString FFileName;
};

// Memory streams read from a block; the position may pass the end (reads then give 0).
class TCustomMemoryStream : public TStream {
  RW_CLASS(TCustomMemoryStream, TStream)
  using TStream::Seek;
  using TStream::SetSize;
  int32_t Read(void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FSize; }
  void SaveToStream(TStream* Stream);
  void SaveToFile(const UnicodeString& FileName);
  void* Memory() const { return FMemory; }

protected:
  // Shows the block; the memory stays its owner's.
  void SetPointer(void* Ptr, int64_t ASize);

  void* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// A memory stream owning its block, which grows in steps of 8 KiB.
class TMemoryStream : public TCustomMemoryStream {
  RW_CLASS(TMemoryStream, TCustomMemoryStream)
  TMemoryStream() = default;
  ~TMemoryStream() override;
  using TStream::SetSize;
  int32_t Write(const void* Buffer, int32_t Count) override;
  void SetSize(int64_t NewSize) override;
  void Clear();
  void LoadFromStream(TStream* Stream);
  void LoadFromFile(const UnicodeString& FileName);
  int64_t Capacity() const { return FCapacity; }
  void SetCapacity(int64_t NewCapacity);

protected:
  // Gives a block of NewCapacity bytes holding the old contents (which may be changed to
  // the capacity actually used), or null for 0; raises EStreamError "Out of memory while
  // expanding memory stream" when none can be had.
  virtual void* Realloc(int64_t& NewCapacity);

private:
  int64_t FCapacity = 0;
};

// A memory stream over a byte vector.
class TBytesStream : public TMemoryStream {
  RW_CLASS(TBytesStream, TMemoryStream)
  TBytesStream() = default;
  explicit TBytesStream(std::vector<uint8_t> ABytes);
  ~TBytesStream() override;
  // The bytes written, Size() of them (the vector may hold spare capacity beyond).
  std::vector<uint8_t> Bytes() const;

protected:
  void* Realloc(int64_t& NewCapacity) override;

private:
  std::vector<uint8_t> FBytes;
};

// A stream of text bytes: made from a string in the given code page (UTF-8 by default; 0 is
// the system ANSI code page), or from raw bytes. DataString decodes the bytes the same way.
class TStringStream : public TBytesStream {
  RW_CLASS(TStringStream, TBytesStream)
  TStringStream() = default;
  explicit TStringStream(const UnicodeString& AString, unsigned CodePage = CP_UTF8);
  explicit TStringStream(const std::string& ABytes);
  UnicodeString DataString() const;
  std::string DataBytes() const;
  // Writes the string's bytes at the position.
  void WriteString(const UnicodeString& AString);
  // Up to Count bytes from the position, decoded.
  UnicodeString ReadString(int32_t Count);
  unsigned CodePage() const { return FCodePage; }

private:
  unsigned FCodePage = CP_UTF8;
};

// A read-only stream over a resource of a module. An absent resource raises EResNotFound
// "Resource %s not found"; writing raises EStreamError.
class TResourceStream : public TCustomMemoryStream {
  RW_CLASS(TResourceStream, TCustomMemoryStream)
  TResourceStream(HINSTANCE Instance, const UnicodeString& ResName, const wchar_t* ResType);
  TResourceStream(HINSTANCE Instance, int ResID, const wchar_t* ResType);
  ~TResourceStream() override;
  int32_t Write(const void* Buffer, int32_t Count) override;

private:
  void Initialize(HINSTANCE Instance, const wchar_t* Name, const wchar_t* ResType, const UnicodeString& Shown);
  HGLOBAL FResource = nullptr;
};

// Whether the adapter frees its stream when it dies.
enum TStreamOwnership { soReference, soOwned };

// An IStream over a TStream, for COM consumers (image decoders, the preview filter). Made with
// new and a count of 0; the first AddRef (or a TIntf) takes it. Every method catches and
// answers an HRESULT; Clone, LockRegion and UnlockRegion are not supported.
class TStreamAdapter : public IStream {
public:
  TStreamAdapter(TStream* Stream, TStreamOwnership Ownership = soReference);
  virtual ~TStreamAdapter();
  TStream* Stream() const { return FStream; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // ISequentialStream
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  // IStream
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* stm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) override;
  HRESULT STDMETHODCALLTYPE Revert() override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override;

protected:
  // Copies up to Count bytes from the stream to Target through a buffer of BufferSize bytes,
  // stopping at the stream's end or the first failure; a short write answers ShortWrite.
  HRESULT CopyThrough(IStream* Target, uint64_t Count, size_t BufferSize, HRESULT ShortWrite,
                      ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten);

private:
  TStream* FStream;
  TStreamOwnership FOwnership;
  std::atomic<LONG> FRefCount{0};
};
