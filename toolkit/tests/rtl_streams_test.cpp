/*
 * Exercises the stream classes against exact byte counts, positions and error texts: memory,
 * string, bytes, file and resource streams, and the adapter that presents a stream as a COM
 * IStream. ReadAll is the common content check; it rewinds the stream and leaves the position at
 * the end, which matters to calls that follow. File tests work in the temporary folder and close
 * their streams in inner blocks, because sharing modes and deletion depend on which handles are
 * still open. Stub streams check how the base class copes when one or both Seek forms are not
 * overridden.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "typinfo.h"
#include "rw_test.h"
#include "consts.h"
#include "streams.h"

namespace {

// A file in the temporary folder, removed at the end of the test.
struct TTempFile {
  UnicodeString Name;
  explicit TTempFile(const wchar_t* base) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // The process id keeps test runs at the same time apart; two helpers alive in one run need
    // different base names.
    Name = UnicodeString(dir) + base + IntToStr(GetCurrentProcessId()) + L".bin";
    // Process ids are reused, so a file left by an earlier run could otherwise carry the same
    // name.
    DeleteFileW(Name.c_str());
  }
  ~TTempFile() { DeleteFileW(Name.c_str()); }
};

std::string ReadAll(TStream& s) {
  std::string r((size_t)s.Size(), '\0');
  s.SetPosition(0);
  // ReadBuffer raises on a short read, so a stream that delivers less than its Size claims fails
  // the test. An empty stream has nothing to read.
  if (!r.empty()) s.ReadBuffer(r.data(), (int32_t)r.size());
  return r;
}

}  // namespace

TEST(Streams, MemoryStreamWriteSeekReadAndGrowth) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Size(), 6);
  EXPECT_EQ(m.Position(), 6);
  EXPECT_EQ(m.Capacity(), 0x2000);  // grows in 8 KiB steps
  // Both Seek forms, without ambiguity between the origins.
  EXPECT_EQ(m.Seek((int64_t)2, soBeginning), 2);
  EXPECT_EQ(m.Seek(1, soFromCurrent), 3);
  // One before the end of 6 bytes is position 5, where the f is.
  EXPECT_EQ(m.Seek(-1, soFromEnd), 5);
  char c = 0;
  EXPECT_EQ(m.Read(&c, 1), 1);
  EXPECT_EQ(c, 'f');
  EXPECT_EQ(m.Read(&c, 1), 0);  // at the end
  // Writing past the end extends the stream over the gap.
  m.SetPosition(10);
  // One byte at position 10 makes the size 11. Bytes 6 to 9 are the gap, and their content is not
  // checked here.
  m.WriteBuffer("Z", 1);
  EXPECT_EQ(m.Size(), 11);
  // Shrinking moves a position beyond the new end to the end.
  m.SetSize((int64_t)3);
  // The position was 11, behind the byte just written.
  EXPECT_EQ(m.Position(), 3);
  EXPECT_EQ(ReadAll(m), "abc");
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Memory(), nullptr);
}

TEST(Streams, ReadBufferAndWriteBufferRaiseThePlatformErrors) {
  TMemoryStream m;
  m.WriteBuffer("ab", 2);
  m.SetPosition(0);
  char buf[4];
  // Two bytes are there and three are asked for.
  ExpectRaises<EReadError>([&] { m.ReadBuffer(buf, 3); }, L"Stream read error");
  m.ReadBuffer(buf, 0);  // nothing asked, nothing raised
  TMemoryStream src;
  src.WriteBuffer("xyz", 3);
  EXPECT_THROW(TResourceStream(GetModuleHandleW(nullptr), L"NO_SUCH_RESOURCE", RT_RCDATA), EResNotFound);
  ExpectRaises<EResNotFound>([] { TResourceStream r(GetModuleHandleW(nullptr), L"NOPE", RT_RCDATA); },
                             L"Resource NOPE not found");
}

TEST(Streams, CopyFromZeroCopiesEverythingFromTheStart) {
  TStringStream src(std::string("0123456789"));
  src.SetPosition(7);
  TMemoryStream dst;
  // A count of 0 ignores the source's position of 7, so all ten bytes arrive and not just the last
  // three.
  EXPECT_EQ(dst.CopyFrom(&src, 0), 10);
  EXPECT_EQ(ReadAll(dst), "0123456789");
  // A count copies from the source's position.
  src.SetPosition(4);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(&src, 3), 3);
  EXPECT_EQ(ReadAll(part), "456");
  // More than is left raises.
  src.SetPosition(8);
  // Only two bytes are left behind position 8.
  EXPECT_THROW(part.CopyFrom(&src, 5), EReadError);
}

TEST(Streams, CopyFromLargerThanOneBuffer) {
  // Sizes at the copy buffer's edges and across several fills of it.
  constexpr int32_t b = TStream::CopyBufferSize;
  for (int32_t size : {b - 1, b, b + 1, 3 * b + 17}) {
    TMemoryStream src;
    std::string big(static_cast<size_t>(size), '\0');
    // The pattern runs through all 256 byte values before it repeats, so data shifted by less than
    // that shows up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = (char)(i * 7);
    src.WriteBuffer(big.data(), size);
    TMemoryStream dst;
    EXPECT_EQ(dst.CopyFrom(&src, 0), size);
    EXPECT_EQ(ReadAll(dst), big) << size;
  }
}

TEST(Streams, FileStreamCreateOpenShareAndErrors) {
  TTempFile tmp(L"rw_fs_");
  {
    TFileStream f(tmp.Name, fmCreate);
    f.WriteBuffer("hello world", 11);
  }
  {
    // The creating stream is closed by now; an exclusive open would fail while it still held the
    // file.
    TFileStream f(tmp.Name, fmOpenReadWrite | fmShareExclusive);
    EXPECT_EQ(f.Size(), 11);
    EXPECT_EQ(ReadAll(f), "hello world");
    f.SetSize((int64_t)5);  // truncates the file
    EXPECT_EQ(f.Size(), 5);
    // Exclusive: a second open fails with the platform's message.
    EXPECT_THROW(TFileStream(tmp.Name, fmOpenRead | fmShareDenyNone), EFOpenError);
  }
  {
    TFileStream r(tmp.Name, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(ReadAll(r), "hello");
    TFileStream r2(tmp.Name, fmOpenRead | fmShareDenyNone);  // both share
    EXPECT_EQ(r2.Size(), 5);
    EXPECT_EQ(r.Write("x", 1), 0);  // read-only handle: nothing written
  }
  {
    TFileStream deny(tmp.Name, fmOpenRead | fmShareDenyWrite);
    // The second open asks for write access, which the first handle's sharing mode denies,
    // although its own mode denies nothing.
    EXPECT_THROW(TFileStream(tmp.Name, fmOpenWrite | fmShareDenyNone), EFOpenError);
  }
  // fmCreate truncates an existing file.
  {
    TFileStream f(tmp.Name, fmCreate);
    EXPECT_EQ(f.Size(), 0);
  }
  UnicodeString missing = tmp.Name + L".missing";
  // The text is built from the expanded path and the system's own message, so the test holds for
  // any temporary folder and system language.
  ExpectRaises<EFOpenError>([&] { TFileStream f(missing, fmOpenRead); },
                            L"Cannot open file \"" + ExpandFileName(missing) + L"\". " +
                                SysErrorMessage(ERROR_FILE_NOT_FOUND));
  auto e = ExpectRaises<EFCreateError>([] { TFileStream f(L"Z:\\no\\such\\folder\\x.bin", fmCreate); });
  if (e) {
    // rfind with start 0 tests for a prefix. The system text after it is left out, as it depends
    // on why the folder cannot be reached.
    EXPECT_EQ(e->Message().rfind(L"Cannot create file \"Z:\\no\\such\\folder\\x.bin\". ", 0), 0u) << e->what();
    EXPECT_TRUE(dynamic_cast<const EFileStreamError*>(&*e));
  }
}

TEST(Streams, MemoryStreamFileRoundTrip) {
  TTempFile tmp(L"rw_ms_");
  TMemoryStream m;
  // The length is given because the data starts with a zero byte, which would end a C string at
  // once.
  m.WriteBuffer("\x00\x01\x02\xff", 4);
  m.SaveToFile(tmp.Name);
  TMemoryStream back;
  back.LoadFromFile(tmp.Name);
  EXPECT_EQ(ReadAll(back), std::string("\x00\x01\x02\xff", 4));
}

TEST(Streams, StringAndBytesStreams) {
  TStringStream s(L"gr\u00FC\u00DF \u20AC");
  // The g, r and blank take one byte each, the two accented letters two each and the euro sign
  // three: 3 + 4 + 3 = 10.
  EXPECT_EQ(s.Size(), 10);  // UTF-8 bytes
  EXPECT_EQ(s.DataString(), L"gr\u00FC\u00DF \u20AC");
  s.Seek((int64_t)0, soEnd);
  s.WriteString(L"!");
  EXPECT_EQ(s.DataString(), L"gr\u00FC\u00DF \u20AC!");
  s.SetPosition(0);
  EXPECT_EQ(s.ReadString(2), L"gr");
  TStringStream ansi(L"caf\u00E9", 1252);
  // In code page 1252 the accented letter is the single byte E9, where UTF-8 would need two.
  EXPECT_EQ(ansi.DataBytes(), "caf\xE9");

  TBytesStream b(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(b.Size(), 3);
  // Writes go to the current position, so it is first moved behind the three initial bytes. The
  // total is then 3 + 1000 = 1003.
  b.Seek((int64_t)0, soEnd);
  for (int i = 0; i < 1000; ++i) b.WriteBuffer("\x07", 1);
  std::vector<uint8_t> v = b.Bytes();
  ASSERT_EQ(v.size(), 1003u);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(v[1002], 7);
}

namespace {
// A stream of the old shape: only the 32-bit Seek.
class TOldSeekStream : public TStream {
  // The using line keeps the base's 64-bit Seek visible, which the 32-bit override would otherwise
  // hide.
  RW_CLASS(TOldSeekStream, TStream)
public:
  using TStream::Seek;
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t) override { return 0; }
  // Acts as a stream of 42 bytes without storing data: an offset of 0 from the end answers 42,
  // which the test expects as the Size.
  int32_t Seek(int32_t Offset, uint16_t Origin) override {
    if (Origin == soFromBeginning) FPos = Offset;
    else if (Origin == soFromCurrent) FPos += Offset;
    else FPos = 42 + Offset;
    return FPos;
  }
  int32_t FPos = 0;
};
RW_REGISTER(TOldSeekStream) {}
// Overrides no Seek at all.
class TNoSeekStream : public TStream {
  RW_CLASS(TNoSeekStream, TStream)
public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t) override { return 0; }
};
RW_REGISTER(TNoSeekStream) {}
}  // namespace

TEST(Streams, EitherSeekFormServesTheOther) {
  TOldSeekStream s;
  EXPECT_EQ(s.Size(), 42);  // through the 64-bit default
  s.SetPosition(7);
  EXPECT_EQ(s.Position(), 7);
  TNoSeekStream n;
  EXPECT_THROW(n.Position(), EStreamError);
  // With no override to reach, either form has to end in an EStreamError instead of the defaults
  // calling each other.
  EXPECT_THROW(n.Seek(0, soFromBeginning), EStreamError);
  EXPECT_THROW(n.SetSize((int64_t)1), EStreamError);
}

TEST(Streams, ResourceStreamReadsAModuleResource) {
  // kernel32 carries a version resource (id 1); its block starts with the lengths, then the key.
  HMODULE k = GetModuleHandleW(L"kernel32.dll");
  TResourceStream r(k, 1, RT_VERSION);
  // The reads below take 6 bytes of head and 30 bytes of key, 36 in all.
  ASSERT_GT(r.Size(), 40);
  uint16_t head[3];
  r.ReadBuffer(head, sizeof head);
  EXPECT_LE(head[0], r.Size());
  // One element more than the 15 characters read, so the zeroed last one ends the string.
  wchar_t key[16] = {};
  r.ReadBuffer(key, 15 * 2);
  EXPECT_EQ(UnicodeString(key), L"VS_VERSION_INFO");
  EXPECT_THROW(r.Write("x", 1), EStreamError);
}

namespace {
int gDestroyed = 0;
class TCountedStream : public TMemoryStream {
  RW_CLASS(TCountedStream, TMemoryStream)
public:
  ~TCountedStream() override { ++gDestroyed; }
};
RW_REGISTER(TCountedStream) {}
}  // namespace

TEST(Streams, StreamAdapterIsAnIStreamOverTheStream) {
  gDestroyed = 0;
  auto* mem = new TCountedStream;
  IStream* st = new TStreamAdapter(mem, soOwned);
  // The adapter starts without a reference. This one is balanced by the final Release, which
  // destroys it.
  st->AddRef();
  ULONG n = 0;
  EXPECT_EQ(st->Write("abcdef", 6, &n), S_OK);
  EXPECT_EQ(n, 6u);
  LARGE_INTEGER move;
  move.QuadPart = 2;
  ULARGE_INTEGER pos;
  EXPECT_EQ(st->Seek(move, STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 2u);
  char buf[8] = {};
  // Only four bytes follow position 2; the short read still answers S_OK and reports the real
  // count. The zeroed buffer ends the text.
  EXPECT_EQ(st->Read(buf, 8, &n), S_OK);
  EXPECT_EQ(n, 4u);
  EXPECT_STREQ(buf, "cdef");
  STATSTG stat;
  // STATFLAG_NONAME asks for no name, so there is no string to free afterwards.
  EXPECT_EQ(st->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 6u);
  EXPECT_EQ(stat.type, (DWORD)STGTY_STREAM);
  EXPECT_EQ(st->Seek(move, 7, &pos), STG_E_INVALIDFUNCTION);
  IStream* clone = nullptr;
  EXPECT_EQ(st->Clone(&clone), E_NOTIMPL);

  // CopyTo another adapter.
  TMemoryStream target;
  IStream* dst = new TStreamAdapter(&target);
  dst->AddRef();
  move.QuadPart = 0;
  // The read above left the position at the end, and CopyTo starts from the current position.
  st->Seek(move, STREAM_SEEK_SET, nullptr);
  ULARGE_INTEGER cb, rd, wr;
  // More than the stream holds, so the copy has to stop at the end and report 6 bytes rather than
  // 100.
  cb.QuadPart = 100;
  EXPECT_EQ(st->CopyTo(dst, cb, &rd, &wr), S_OK);
  EXPECT_EQ(rd.QuadPart, 6u);
  EXPECT_EQ(wr.QuadPart, 6u);
  EXPECT_EQ(ReadAll(target), "abcdef");
  dst->Release();  // a reference adapter leaves its stream alone

  IUnknown* unk = nullptr;
  EXPECT_EQ(st->QueryInterface(IID_IUnknown, (void**)&unk), S_OK);
  // Gives back the reference that QueryInterface added; the adapter must survive this.
  unk->Release();
  EXPECT_EQ(gDestroyed, 0);
  st->Release();  // the owned stream dies with the adapter
  EXPECT_EQ(gDestroyed, 1);
}

TEST(Streams, StreamAdapterTurnsExceptionsIntoResults) {
  HMODULE k = GetModuleHandleW(L"kernel32.dll");
  TResourceStream r(k, 1, RT_VERSION);
  IStream* st = new TStreamAdapter(&r);
  st->AddRef();
  ULONG n = 0;
  EXPECT_EQ(st->Write("x", 1, &n), STG_E_CANTSAVE);  // the resource stream raised inside
  // A nil buffer is told apart from a failed write by its own result code.
  EXPECT_EQ(st->Write(nullptr, 1, &n), STG_E_INVALIDPOINTER);
  st->Release();
}
