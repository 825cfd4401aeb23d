/*
 * Wraps GDI+ handles for pens, brushes, graphics, image attributes and images in C++ objects, and
 * turns failing GDI+ statuses into typed exceptions. Loading an image from a file tries the
 * built-in PNG reader first, then checks a GIF's structure, and only then calls GDI+; loading from
 * a stream goes through a private memory copy. Images read as GIF, WMF or EMF also keep their
 * source bytes, so that saving in the same format writes those back instead of encoding again. Two
 * adapters translate between TStream and IStream, one in each direction. StartupGdiplus has to run
 * before native objects are made, and they have to be gone before ShutdownGdiplus; both maintain
 * the flag that decides which heap the wrappers come from.
 */
#include "GDIPOBJ.h"

#include "PlainPng.h"

#include <gdiplus.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace gp {
using namespace Gdiplus;
using namespace Gdiplus::DllExports;
}  // namespace gp

namespace {

// The native types behind the opaque handles.
gp::GpImage* Img(void* p) { return static_cast<gp::GpImage*>(p); }
gp::GpBitmap* Bmp(void* p) { return static_cast<gp::GpBitmap*>(p); }
gp::GpGraphics* Gfx(void* p) { return static_cast<gp::GpGraphics*>(p); }

TGPStatus S(gp::GpStatus s) { return TGPStatus(s); }

struct TStatusEntry {
  int Kind;  // 0 External, 1 Argument, 2 OutOfMemory, 3 InvalidOperation, 4 NotImplemented,
             // 5 FileNotFound, 6 Overflow
  const wchar_t* Message;
};
// Indexed directly by the GDI+ status number, so the order must follow that enumeration: status 10
// lands on the file-not-found row. Row 0 only keeps the numbering aligned, because
// GdipStatusException looks up positive values alone.
const TStatusEntry kStatus[] = {
    {0, L""},
    {0, L"GdiplusGenericError"},
    {1, L"GdiplusInvalidParameter"},
    {2, L"GdiplusOutOfMemory"},
    {3, L"GdiplusObjectBusy"},
    {2, L"GdiplusInsufficientBuffer"},
    {4, L"GdiplusNotImplemented"},
    {0, L"GdiplusGenericError"},
    {3, L"GdiplusWrongState"},
    {0, L"GdiplusAborted"},
    {5, L"GdiplusFileNotFound"},
    {6, L"GdiplusOverflow"},
    {0, L"GdiplusAccessDenied"},
    {1, L"GdiplusUnknownImageFormat"},
    {1, L"GdiplusFontFamilyNotFound"},
    {1, L"GdiplusFontStyleNotFound"},
    {1, L"GdiplusNotTrueTypeFont_NoName"},
    {0, L"GdiplusUnsupportedGdiplusVersion"},
    {0, L"GdiplusNotInitialized"},
    {1, L"GdiplusPropertyNotFoundError"},
    {1, L"GdiplusPropertyNotSupportedError"},
};

// Handed back to GdiplusShutdown; non-zero only between a successful start and the shutdown.
ULONG_PTR GToken = 0;
bool GStarted = false;

}  // namespace

// Builds the exception without throwing it, so that callers decide when to rethrow. A status
// outside the table, such as 21, keeps the defaults and becomes an ExternalException with the text
// GdiplusUnknown. The status number travels inside the exception either way.
std::exception_ptr GdipStatusException(TGPStatus Status) {
  int kind = 0;
  const wchar_t* msg = L"GdiplusUnknown";
  if (Status > 0 && Status < int(std::size(kStatus))) {
    kind = kStatus[Status].Kind;
    msg = kStatus[Status].Message;
  }
  OutputDebugStringW(Format(L"GDIPlus Exception: %d - %s", {Status, UnicodeString(msg)}).c_str());
  switch (kind) {
    case 1: return std::make_exception_ptr(ArgumentException(msg, Status));
    case 2: return std::make_exception_ptr(OutOfMemoryException(msg, Status));
    case 3: return std::make_exception_ptr(InvalidOperationException(msg, Status));
    case 4: return std::make_exception_ptr(NotImplementedException(msg, Status));
    case 5: return std::make_exception_ptr(FileNotFoundException(msg, Status));
    case 6: return std::make_exception_ptr(OverflowException(msg, Status));
    default: return std::make_exception_ptr(ExternalException(msg, Status));
  }
}

// For code with no wrapper object at hand; TGdiplusBase::Check does the same but also records the
// status in the object.
void CheckGdipStatus(TGPStatus Status) {
  if (Status != gpOk) std::rethrow_exception(GdipStatusException(Status));
}

// ---------------------------------------------------------------------------------------
void* TGdiplusBase::operator new(size_t Size) {
  // Before start-up (or after shutdown) GDI+'s heap is not there: use ours.
  void* p = nullptr;
  // Eight bytes in front of the object hold a tag naming the heap it came from: a request for 24
  // bytes takes 32, and the caller gets the address 8 further on, which keeps the block's
  // eight-byte alignment. If GdipAlloc returns null, the ordinary heap below is tried.
  if (GStarted && !IsDebuggerPresent()) p = gp::GdipAlloc(Size + 8);
  if (p) {
    *static_cast<uint32_t*>(p) = 0x47445001;  // "from GdipAlloc"
    return static_cast<uint8_t*>(p) + 8;
  }
  p = ::operator new(Size + 8);
  *static_cast<uint32_t*>(p) = 0;
  return static_cast<uint8_t*>(p) + 8;
}

// The tag decides which heap gets the block back, not the present value of GStarted, so an object
// made before start-up is still freed correctly after it. The offset must stay equal to the one in
// operator new.
void TGdiplusBase::operator delete(void* P) noexcept {
  if (!P) return;
  void* block = static_cast<uint8_t*>(P) - 8;
  if (*static_cast<uint32_t*>(block) == 0x47445001) gp::GdipFree(block);
  else ::operator delete(block);
}

void TGdiplusBase::Check(TGPStatus Status) {
  if (Status == gpOk) return;
  // Not reset on success, so it holds the latest failure rather than the latest result.
  FLastStatus = Status;
  std::rethrow_exception(GdipStatusException(Status));
}

// ---------------------------------------------------------------------------------------
TGPPen::TGPPen(ARGB Color, float Width) {
  gp::GpPen* p = nullptr;
  // The handle is stored only once the check has passed. A throwing constructor runs no destructor
  // of its own class, so nothing may be left to release at this point. UnitWorld makes the pen
  // width scale with the world transform.
  Check(S(gp::GdipCreatePen1(Color, Width, gp::UnitWorld, &p)));
  FNative = p;
}

TGPPen::~TGPPen() {
  if (FNative) gp::GdipDeletePen(static_cast<gp::GpPen*>(FNative));
}

TGPBrush::~TGPBrush() {
  if (FNative) gp::GdipDeleteBrush(static_cast<gp::GpBrush*>(FNative));
}

std::unique_ptr<TGPBrush> TGPBrush::Clone() {
  gp::GpBrush* c = nullptr;
  Check(S(gp::GdipCloneBrush(static_cast<gp::GpBrush*>(FNative), &c)));
  // The copy is a plain TGPBrush even when the source is a TGPSolidBrush. It has its own native
  // brush, which its destructor deletes.
  std::unique_ptr<TGPBrush> b(new TGPBrush());
  b->FNative = c;
  return b;
}

TGPSolidBrush::TGPSolidBrush(ARGB Color) {
  gp::GpSolidFill* f = nullptr;
  Check(S(gp::GdipCreateSolidFill(Color, &f)));
  FNative = f;
}

TGPImageAttributes::TGPImageAttributes() {
  gp::GpImageAttributes* a = nullptr;
  Check(S(gp::GdipCreateImageAttributes(&a)));
  FNative = a;
}

TGPImageAttributes::~TGPImageAttributes() {
  if (FNative) gp::GdipDisposeImageAttributes(static_cast<gp::GpImageAttributes*>(FNative));
}

void TGPImageAttributes::SetColorMatrix(const float (&Matrix)[5][5], int Flags, int AdjustType) {
  gp::ColorMatrix m;
  // Copies all 25 floats in one go, row by row; the native matrix has the same 5 by 5 layout.
  std::memcpy(m.m, Matrix, sizeof m.m);
  Check(S(gp::GdipSetImageAttributesColorMatrix(static_cast<gp::GpImageAttributes*>(FNative),
                                                gp::ColorAdjustType(AdjustType), TRUE, &m, nullptr,
                                                gp::ColorMatrixFlags(Flags))));
}

// Pixels whose channels all lie between Low and High are drawn as transparent. With Low equal to
// High, as MakeTransparent passes them, just that one colour is keyed out.
void TGPImageAttributes::SetColorKey(ARGB Low, ARGB High, int AdjustType) {
  Check(S(gp::GdipSetImageAttributesColorKeys(static_cast<gp::GpImageAttributes*>(FNative),
                                              gp::ColorAdjustType(AdjustType), TRUE, Low, High)));
}

// ---------------------------------------------------------------------------------------
std::unique_ptr<TGPGraphics> TGPGraphics::FromHDC(HDC DC) {
  std::unique_ptr<TGPGraphics> g(new TGPGraphics());
  gp::GpGraphics* n = nullptr;
  // Checked through the new wrapper, so a failure is recorded there, and the unique_ptr frees the
  // wrapper as the exception leaves.
  g->Check(S(gp::GdipCreateFromHDC(DC, &n)));
  g->FNative = n;
  return g;
}

std::unique_ptr<TGPGraphics> TGPGraphics::FromImage(TGPImage* Image) {
  std::unique_ptr<TGPGraphics> g(new TGPGraphics());
  // A null image gives a wrapper with no native graphics behind it, not an exception.
  if (!Image) return g;
  gp::GpGraphics* n = nullptr;
  g->Check(S(gp::GdipGetImageGraphicsContext(Img(Image->Native()), &n)));
  g->FNative = n;
  return g;
}

TGPGraphics::~TGPGraphics() {
  if (FNative) gp::GdipDeleteGraphics(Gfx(FNative));
}

// Until ReleaseHDC is called with this DC, GDI+ treats the graphics as busy, and drawing through
// it fails with the status that the table maps to InvalidOperationException.
HDC TGPGraphics::GetHDC() {
  HDC dc = nullptr;
  Check(S(gp::GdipGetDC(Gfx(FNative), &dc)));
  return dc;
}

void TGPGraphics::ReleaseHDC(HDC DC) { Check(S(gp::GdipReleaseDC(Gfx(FNative), DC))); }
void TGPGraphics::SetTextRenderingHint(int Value) {
  Check(S(gp::GdipSetTextRenderingHint(Gfx(FNative), gp::TextRenderingHint(Value))));
}
void TGPGraphics::SetInterpolationMode(int Value) {
  Check(S(gp::GdipSetInterpolationMode(Gfx(FNative), gp::InterpolationMode(Value))));
}
void TGPGraphics::SetSmoothingMode(int Value) {
  Check(S(gp::GdipSetSmoothingMode(Gfx(FNative), gp::SmoothingMode(Value))));
}
void TGPGraphics::SetPixelOffsetMode(int Value) {
  Check(S(gp::GdipSetPixelOffsetMode(Gfx(FNative), gp::PixelOffsetMode(Value))));
}
void TGPGraphics::SetPageUnit(int Value) { Check(S(gp::GdipSetPageUnit(Gfx(FNative), gp::Unit(Value)))); }

// GDI+ takes a width and a height here, and right and bottom are passed in those places. A RECT of
// {10, 20, 30, 40} therefore draws from (10, 20), 30 wide and 40 high. FillRectangle and the RECT
// form of DrawImage read their RECT in the same way.
void TGPGraphics::DrawRectangle(TGPPen* Pen, const RECT& Rect) {
  Check(S(gp::GdipDrawRectangleI(Gfx(FNative), static_cast<gp::GpPen*>(Pen->Native()), Rect.left, Rect.top,
                                 Rect.right, Rect.bottom)));
}

void TGPGraphics::FillRectangle(TGPSolidBrush* Brush, const RECT& Rect) {
  Check(S(gp::GdipFillRectangleI(Gfx(FNative), static_cast<gp::GpBrush*>(Brush->Native()), Rect.left, Rect.top,
                                 Rect.right, Rect.bottom)));
}

void TGPGraphics::Clear(ARGB Color) { Check(S(gp::GdipGraphicsClear(Gfx(FNative), Color))); }

void TGPGraphics::DrawImage(TGPImage* Image, const TGPRectF& R) {
  Check(S(gp::GdipDrawImageRect(Gfx(FNative), Image ? Img(Image->Native()) : nullptr, R.X, R.Y, R.Width, R.Height)));
}

void TGPGraphics::DrawImage(TGPImage* Image, const RECT& R) {
  Check(S(gp::GdipDrawImageRectI(Gfx(FNative), Image ? Img(Image->Native()) : nullptr, R.left, R.top, R.right,
                                 R.bottom)));
}

void TGPGraphics::DrawImage(TGPImage* Image, int X, int Y, int W, int H, int SrcX, int SrcY, int SrcW, int SrcH,
                            int Unit, TGPImageAttributes* Attributes) {
  // Unit applies to the source rectangle; the destination is in the page unit of the graphics. The
  // last two nulls leave out the abort callback and its data.
  Check(S(gp::GdipDrawImageRectRectI(
      Gfx(FNative), Image ? Img(Image->Native()) : nullptr, X, Y, W, H, SrcX, SrcY, SrcW, SrcH, gp::Unit(Unit),
      Attributes ? static_cast<gp::GpImageAttributes*>(Attributes->Native()) : nullptr, nullptr, nullptr)));
}

// The number returned identifies the saved state and is meant for Restore on the same graphics.
// Restoring an outer state also drops the states saved after it.
uint32_t TGPGraphics::Save() {
  gp::GraphicsState s = 0;
  Check(S(gp::GdipSaveGraphics(Gfx(FNative), &s)));
  return s;
}

void TGPGraphics::Restore(uint32_t State) { Check(S(gp::GdipRestoreGraphics(Gfx(FNative), State))); }

// ---------------------------------------------------------------------------------------
TGPStreamAdapter::TGPStreamAdapter(TStream* Stream, TStreamOwnership Ownership)
    : TStreamAdapter(Stream, Ownership), FBase(Stream ? Stream->Position() : 0) {}

// Callers see a stream that begins at FBase, the position the base stream had when the adapter was
// made. With FBase 100, a seek to 10 from the start goes to 110 and reports 10.
HRESULT TGPStreamAdapter::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  if (dwOrigin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
  try {
    int64_t target;
    // Only an offset from the start needs FBase added. The other two origins begin from absolute
    // values of the base stream, and the subtraction below converts the result for all three.
    if (dwOrigin == STREAM_SEEK_SET) target = FBase + dlibMove.QuadPart;
    else if (dwOrigin == STREAM_SEEK_CUR)
      target = Stream()->Position() + dlibMove.QuadPart;
    else
      target = Stream()->Size() + dlibMove.QuadPart;
    // Positions pass through the 32-bit seek.
    int64_t pos = Stream()->Seek(int32_t(target), soFromBeginning);
    if (plibNewPosition) plibNewPosition->QuadPart = uint64_t(pos - FBase);
    return S_OK;
  } catch (...) {
    // Exceptions must not cross a COM call, so each failure leaves as an HRESULT.
    return STG_E_INVALIDPOINTER;
  }
}

HRESULT TGPStreamAdapter::SetSize(ULARGE_INTEGER libNewSize) {
  try {
    // The new size counts from FBase: with FBase 100, a size of 50 makes the base stream 150 bytes
    // long. Reading the size back catches a stream that did not take it, or a value changed by the
    // narrowing to 32 bits.
    int64_t want = FBase + int64_t(libNewSize.QuadPart);
    Stream()->SetSize(int32_t(want));
    return Stream()->Size() == want ? S_OK : E_FAIL;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT TGPStreamAdapter::CopyTo(IStream* stm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                 ULARGE_INTEGER* pcbWritten) {
  // The buffer holds the whole count, up to 1 MiB.
  return CopyThrough(stm, cb.QuadPart, size_t(std::min<uint64_t>(cb.QuadPart, 0x100000)), E_FAIL, pcbRead,
                     pcbWritten);
}

HRESULT TGPStreamAdapter::Stat(STATSTG* pstatstg, DWORD) {
  if (!pstatstg) return S_OK;
  try {
    // Zeroing first leaves the name pointer null whatever the flag argument asks for, so the
    // caller has no string to free.
    std::memset(pstatstg, 0, sizeof *pstatstg);
    pstatstg->type = STGTY_STREAM;
    // Bytes ahead of FBase are left out: a 500-byte stream with FBase 100 reports 400.
    pstatstg->cbSize.QuadPart = uint64_t(Stream()->Size() - FBase);
    pstatstg->grfLocksSupported = LOCK_WRITE;
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TOleStream) {}

// Takes its own reference, released in the destructor, so the caller keeps and releases its own.
// Null is accepted here, but Read, Write and Seek need a real stream.
TOleStream::TOleStream(IStream* AStream) : FStream(AStream) {
  if (FStream) FStream->AddRef();
}

TOleStream::~TOleStream() {
  if (FStream) FStream->Release();
}

namespace {
void OleCheck(HRESULT hr) {
  // Tests the severity bit alone, so success codes other than S_OK pass. S_FALSE (1) from a read
  // at the end is no error; the short byte count tells the caller instead.
  if (hr & 0x80000000u) throw EOSError(SysErrorMessage(uint32_t(hr)), uint32_t(hr));
}
}  // namespace

int32_t TOleStream::Read(void* Buffer, int32_t Count) {
  ULONG n = 0;
  OleCheck(FStream->Read(Buffer, ULONG(Count), &n));
  return int32_t(n);
}

int32_t TOleStream::Write(const void* Buffer, int32_t Count) {
  ULONG n = 0;
  OleCheck(FStream->Write(Buffer, ULONG(Count), &n));
  return int32_t(n);
}

// Origin goes through unchanged, which relies on the TStream origins having the same numbers as
// STREAM_SEEK_SET, CUR and END. The result is 32 bits wide, so positions have to stay below 2 GiB.
int32_t TOleStream::Seek(int32_t Offset, uint16_t Origin) {
  LARGE_INTEGER move;
  move.QuadPart = Offset;
  ULARGE_INTEGER pos{};
  OleCheck(FStream->Seek(move, Origin, &pos));
  return int32_t(pos.QuadPart);
}

// ---------------------------------------------------------------------------------------
namespace {

// The platform's adapter over a caller's stream (not owning it), for saving.
IStream* SaveAdapter(TStream* Stream) {
  auto* a = new TStreamAdapter(Stream, soReference);
  // The caller receives this reference and must release it; in Save the TIntf it is put into does
  // so.
  a->AddRef();
  return a;
}

}  // namespace

TGPImage::~TGPImage() {
  // A wrapper that does not own its handle leaves the native image alone.
  if (FNative && FOwnsNative) gp::GdipDisposeImage(Img(FNative));
}

// Does not release a handle already held, so call it on a wrapper that has none yet.
void TGPImage::SetNative(void* Native, bool Owns) {
  FNative = Native;
  FOwnsNative = Owns;
}

// Takes over Native whatever its type: a bitmap or metafile moves into the returned wrapper, and
// any other type is disposed of here before the throw. Callers must not dispose of it themselves
// after either outcome.
std::unique_ptr<TGPImage> TGPImage::Wrap(void* Native) {
  gp::ImageType type = gp::ImageTypeUnknown;
  gp::GpStatus s = gp::GdipGetImageType(Img(Native), &type);
  std::unique_ptr<TGPImage> out;
  if (s == gp::Ok && type == gp::ImageTypeBitmap) out.reset(new TGPBitmap());
  else if (s == gp::Ok && type == gp::ImageTypeMetafile) out.reset(new TGPMetafile());
  if (!out) {
    gp::GdipDisposeImage(Img(Native));
    throw ArgumentException(L"InvalidImage", gpInvalidParameter);
  }
  out->SetNative(Native, true);
  return out;
}

namespace {

// Whether a GIF's blocks are whole: a screen and frames of some size, and each frame's LZW
// data giving all its pixels. The platform's decoder keeps about 20 KB for good on every
// GIF it refuses while decoding, so these are refused before.
bool GifIsWhole(const uint8_t* P, size_t N) {
  // The signature takes 6 bytes and the screen descriptor 7, so the first block or the global
  // colour table starts at 13.
  size_t at = 13;
  // Little-endian and without a bounds check; the length tests before each use must cover both
  // bytes.
  auto u16 = [&](size_t i) { return unsigned(P[i]) | unsigned(P[i + 1]) << 8; };
  if (N < at) return false;
  if (u16(6) == 0 || u16(8) == 0) return false;
  // The low three bits give the table size: 0 means 2 colours or 6 bytes, 7 means 256 colours or
  // 768 bytes. If this runs past the end, the loop below never starts and the zero frame count
  // refuses the data.
  if (P[10] & 0x80) at += 3u << ((P[10] & 7) + 1);
  // Steps over sub-blocks, each a length byte followed by that many bytes, and leaves the position
  // just behind the zero-length one that ends them. Data that stops earlier gives false.
  auto skipBlocks = [&]() {
    while (at < N && P[at] != 0) at += 1 + P[at];
    if (at >= N) return false;
    ++at;
    return true;
  };
  int frames = 0;
  // Ends at the trailer byte 0x3B or at the end of the data, so a missing trailer alone is not a
  // reason to refuse.
  while (at < N && P[at] != 0x3B) {
    if (P[at] == 0x21) {
      // Skips the extension's introducer and label bytes; the rest is ordinary sub-blocks.
      at += 2;
      if (at > N || !skipBlocks()) return false;
      continue;
    }
    // An image descriptor is 10 bytes and at least the code size byte must follow, hence 11. This
    // also covers the width, height and flag reads below.
    if (P[at] != 0x2C || at + 11 > N) return false;
    const unsigned w = u16(at + 5), h = u16(at + 7), flags = P[at + 9];
    if (w == 0 || h == 0) return false;
    at += 10;
    if (flags & 0x80) at += 3u << ((flags & 7) + 1);
    if (at >= N) return false;
    const int minSize = P[at++];
    if (minSize < 2 || minSize > 8) return false;
    // Counts the pixels the codes give, string lengths only.
    uint16_t len[4096];
    // With a minimum size of 8, codes 0 to 255 are single pixels, 256 resets the table, 257 ends
    // the data, and new strings start at 258 with 9-bit codes. The table needs no lengths for 256
    // and 257, since both are handled before any lookup.
    const int clear = 1 << minSize, eoi = clear + 1;
    int next = clear + 2, size = minSize + 1, prev = -1;
    // Kept outside the block loop because a code can straddle two bytes or two sub-blocks.
    uint32_t bits = 0;
    int nbits = 0;
    uint64_t pixels = 0;
    const uint64_t need = uint64_t(w) * h;
    for (int i = 0; i < clear; ++i) len[i] = 1;
    bool done = false;
    while (at < N && P[at] != 0) {
      // Once enough pixels are counted, decoding stops but this loop still walks the remaining
      // sub-blocks and checks their bounds. It leaves the position on the terminator, which
      // skipBlocks then steps over.
      size_t blockEnd = at + 1 + P[at];
      if (blockEnd > N) return false;
      for (size_t i = at + 1; i < blockEnd && !done; ++i) {
        // Codes are packed from the lowest bit up. At most 11 bits are left over from before, so
        // 19 is the most held here and 32 bits suffice.
        bits |= uint32_t(P[i]) << nbits;
        nbits += 8;
        while (nbits >= size && !done) {
          const int code = int(bits & ((1u << size) - 1));
          bits >>= size;
          nbits -= size;
          if (code == clear) {
            next = clear + 2, size = minSize + 1, prev = -1;
            continue;
          }
          if (code == eoi) {
            done = true;
            break;
          }
          if (prev < 0) {
            // The first code after a reset has no string before it, so it must be a single pixel,
            // and it adds no table entry.
            if (code >= clear) return false;
            pixels += 1;
          } else if (code < next || (code == next && next < 4096)) {
            // The new entry must be written before the lookup, because a code equal to next names
            // the string being defined right now. With minimum size 2, codes 1 and 6 after a reset
            // give 1 pixel, then set len[6] to 2 and give 2 more, 3 in all. A full table of 4096
            // takes no new entries, but its codes stay valid.
            if (next < 4096) len[next] = uint16_t(len[prev] + 1), ++next;
            pixels += len[code];
          } else {
            return false;
          }
          // Codes widen as soon as the next free entry no longer fits: when next reaches 8, 3-bit
          // codes become 4-bit. The width stays at 12 once it gets there.
          if (next == (1 << size) && size < 12) ++size;
          prev = code;
          if (pixels >= need) done = true;
        }
      }
      at = blockEnd;
    }
    // A 10 by 10 frame whose codes give only 99 pixels is refused here, with or without an end
    // code. Pixels beyond the needed count do no harm.
    if (pixels < need || !skipBlocks()) return false;
    ++frames;
  }
  return frames > 0;
}

// Four bytes are compared, which covers both GIF87a and GIF89a.
bool IsGif(const uint8_t* P, size_t N) { return N >= 6 && std::memcmp(P, "GIF8", 4) == 0; }

void RefuseBrokenGif(const uint8_t* P, size_t N) {
  if (IsGif(P, N) && !GifIsWhole(P, N)) CheckGdipStatus(gpInvalidParameter);
}

void RefuseBrokenGifFile(const UnicodeString& FileName) {
  HANDLE f = CreateFileW(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;  // the platform reports it
  std::vector<uint8_t> data(6);
  DWORD got = 0;
  LARGE_INTEGER size{};
  // Six bytes are read first, so files of other formats are not loaded twice. GIFs of 256 MiB or
  // more skip the check and go straight to GDI+.
  if (ReadFile(f, data.data(), 6, &got, nullptr) && IsGif(data.data(), got) && GetFileSizeEx(f, &size) &&
      size.QuadPart < (256 << 20)) {
    data.resize(size_t(size.QuadPart));
    DWORD rest = 0;
    ReadFile(f, data.data() + 6, DWORD(data.size() - 6), &rest, nullptr);
    // Cut to what was really read, so a short read is judged on those bytes and not on the zeros
    // that resize filled in.
    data.resize(6 + rest);
    // Closed before the check, because the check may throw.
    CloseHandle(f);
    RefuseBrokenGif(data.data(), data.size());
    return;
  }
  CloseHandle(f);
}

}  // namespace

std::unique_ptr<TGPImage> TGPImage::FromFile(const UnicodeString& FileName) {
  // Null means the reader did not take the file, for whatever reason, and GDI+ gets its turn.
  if (auto plain = TGPBitmap::FromPlainPng(FileName)) return plain;
  RefuseBrokenGifFile(FileName);
  gp::GpImage* n = nullptr;
  CheckGdipStatus(S(gp::GdipLoadImageFromFile(FileName.c_str(), &n)));
  auto img = Wrap(n);
  // Must follow Wrap, since it asks the native image for its format.
  img->KeepSourceData(FileName);
  return img;
}

namespace {

// A fresh copy of Count bytes (0: to the end) from the stream's position, in a system
// memory stream that frees its bytes on its last release. GDI+ may keep a reference after
// a refused load; then it keeps only these bytes, never our objects.
TIntf<IStream> CopySource(TStream* Stream, int64_t Count, int64_t& Used) {
  int64_t avail = Stream->Size() - Stream->Position();
  // With 60 bytes left in the stream, a Count of 0, of -1 and of 80 all mean 60.
  if (Count <= 0 || Count > avail) Count = avail;
  // At least one byte is requested, because a movable block of size zero comes back marked as
  // discarded.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(std::max<int64_t>(Count, 1)));
  if (!mem) throw OutOfMemoryException(L"GdiplusOutOfMemory", gpOutOfMemory);
  if (Count > 0) {
    void* p = GlobalLock(mem);
    try {
      Stream->ReadBuffer(p, int32_t(Count));
      // Inside the try, so a refused GIF frees the memory on its way out, just as a failed read
      // does.
      RefuseBrokenGif(static_cast<const uint8_t*>(p), size_t(Count));
    } catch (...) {
      GlobalUnlock(mem);
      GlobalFree(mem);
      throw;
    }
    GlobalUnlock(mem);
  }
  TIntf<IStream> out;
  // TRUE gives the memory to the stream, which frees it on its last release. If the call fails, it
  // is still ours to free.
  if (FAILED(CreateStreamOnHGlobal(mem, TRUE, out.Put()))) {
    GlobalFree(mem);
    throw OutOfMemoryException(L"GdiplusOutOfMemory", gpOutOfMemory);
  }
  ULARGE_INTEGER size;
  size.QuadPart = uint64_t(Count);
  // The heap may round the block up, and a new stream takes the whole block as its size. This cuts
  // it back to the real byte count.
  out->SetSize(size);
  Used = Count;
  return out;
}

}  // namespace

std::unique_ptr<TGPImage> TGPImage::FromStream(TStream* Stream, int64_t Count) {
  // Noted before CopySource moves the position. KeepSourceData goes back to it for its own copy
  // and then returns, so the caller's stream ends just behind the bytes used.
  const int64_t start = Stream->Position();
  int64_t used = 0;
  TIntf<IStream> source = CopySource(Stream, Count, used);
  gp::GpImage* n = nullptr;
  CheckGdipStatus(S(gp::GdipLoadImageFromStream(source.Get(), &n)));
  auto img = Wrap(n);
  img->KeepSourceData(Stream, start, used);
  return img;
}

void TGPImage::KeepSourceData(const UnicodeString& FileName) {
  GUID f = RawFormat();
  // GDI+ has no WMF or EMF encoder, and its GIF encoder writes a single frame, so these formats
  // keep their original bytes for saving. Other formats are encoded afresh.
  if (!SameGUID(f, ImageFormatGIF) && !SameGUID(f, ImageFormatWMF) && !SameGUID(f, ImageFormatEMF)) return;
  FSourceData.reset();
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  auto m = std::make_unique<TMemoryStream>();
  m->CopyFrom(&file, 0);
  FSourceData = std::move(m);
}

void TGPImage::KeepSourceData(TStream* Stream, int64_t Start, int64_t Count) {
  GUID f = RawFormat();
  if (!SameGUID(f, ImageFormatGIF) && !SameGUID(f, ImageFormatWMF) && !SameGUID(f, ImageFormatEMF)) return;
  FSourceData.reset();
  const int64_t pos = Stream->Position();
  auto m = std::make_unique<TMemoryStream>();
  Stream->SetPosition(Start);
  // A count of 0 would ask CopyFrom for the whole stream, as the file version above does, so an
  // empty range skips the call.
  if (Count > 0) m->CopyFrom(Stream, Count);
  Stream->SetPosition(pos);
  FSourceData = std::move(m);
}

int TGPImage::Width() {
  UINT w = 0;
  Check(S(gp::GdipGetImageWidth(Img(FNative), &w)));
  return int(w);
}

int TGPImage::Height() {
  UINT h = 0;
  Check(S(gp::GdipGetImageHeight(Img(FNative), &h)));
  return int(h);
}

float TGPImage::HorizontalResolution() {
  gp::REAL r = 0;
  Check(S(gp::GdipGetImageHorizontalResolution(Img(FNative), &r)));
  return r;
}

float TGPImage::VerticalResolution() {
  gp::REAL r = 0;
  Check(S(gp::GdipGetImageVerticalResolution(Img(FNative), &r)));
  return r;
}

uint32_t TGPImage::Flags() {
  UINT f = 0;
  Check(S(gp::GdipGetImageFlags(Img(FNative), &f)));
  return f;
}

TGPPixelFormat TGPImage::PixelFormat() {
  gp::PixelFormat f = 0;
  Check(S(gp::GdipGetImagePixelFormat(Img(FNative), &f)));
  return TGPPixelFormat(f);
}

GUID TGPImage::RawFormat() {
  // FromPlainPng sets this, because GDI+ would describe a bitmap built from pixels as an in-memory
  // one and not as a PNG.
  if (!IsNullGUID(FReadFormat)) return FReadFormat;
  GUID g{};
  Check(S(gp::GdipGetImageRawFormat(Img(FNative), &g)));
  return g;
}

SIZE TGPImage::Size() {
  gp::GpRectF r;
  gp::GpUnit unit = gp::UnitPixel;
  Check(S(gp::GdipGetImageBounds(Img(FNative), &r, &unit)));
  // Fractions are cut off, so a width of 100.7 becomes 100. The unit GDI+ reports is not passed
  // on, and for a metafile it need not be pixels.
  return SIZE{LONG(r.Width), LONG(r.Height)};
}

int TGPImage::PaletteSize() {
  INT n = 0;
  Check(S(gp::GdipGetImagePaletteSize(Img(FNative), &n)));
  return n;
}

// Size is in bytes and should be the value from PaletteSize. The cast requires TGPColorPalette to
// have the same layout as the GDI+ structure.
void TGPImage::GetPalette(TGPColorPalette* Palette, int Size) {
  Check(S(gp::GdipGetImagePalette(Img(FNative), reinterpret_cast<gp::ColorPalette*>(Palette), Size)));
}

void TGPImage::SetPalette(const TGPColorPalette* Palette) {
  Check(S(gp::GdipSetImagePalette(Img(FNative), reinterpret_cast<const gp::ColorPalette*>(Palette))));
}

int TGPImage::FrameDimensionsCount() {
  UINT n = 0;
  Check(S(gp::GdipImageGetFrameDimensionsCount(Img(FNative), &n)));
  return int(n);
}

int TGPImage::FrameCount(const GUID& Dimension) {
  UINT n = 0;
  // A refused query reads as no frames; it neither throws nor records a status.
  if (gp::GdipImageGetFrameCount(Img(FNative), &Dimension, &n) != gp::Ok) return 0;
  return int(n);
}

void TGPImage::SelectActiveFrame(const GUID& Dimension, int Index) {
  Check(S(gp::GdipImageSelectActiveFrame(Img(FNative), &Dimension, UINT(Index))));
}

// Valid only when the handle is a bitmap. Pass the same Data to UnlockBits afterwards, since GDI+
// keeps its own bookkeeping in it; its layout must match the native structure.
void TGPImage::LockBits(const TGPRect& Rect, uint32_t Mode, TGPPixelFormat Format, TBitmapData& Data) {
  gp::GpRect r(Rect.X, Rect.Y, Rect.Width, Rect.Height);
  Check(S(gp::GdipBitmapLockBits(Bmp(FNative), &r, Mode, gp::PixelFormat(Format),
                                 reinterpret_cast<gp::BitmapData*>(&Data))));
}

void TGPImage::UnlockBits(TBitmapData& Data) {
  Check(S(gp::GdipBitmapUnlockBits(Bmp(FNative), reinterpret_cast<gp::BitmapData*>(&Data))));
}

void TGPImage::MakeTransparent(ARGB Color) {
  if (SameGUID(RawFormat(), ImageFormatIcon))
    throw InvalidOperationException(L"CantMakeIconTransparent", gpInvalidParameter);
  SIZE sz = Size();
  TGPBitmap keyed(int(sz.cx), int(sz.cy), PixelFormat32bppARGB);
  {
    // The graphics and the attributes end with this block, so nothing is still drawing on the new
    // bitmap when its handle changes hands.
    auto g = TGPGraphics::FromImage(&keyed);
    // Fully transparent white is what remains wherever the keyed colour is left undrawn.
    g->Clear(0x00FFFFFF);
    TGPImageAttributes attr;
    attr.SetColorKey(Color, Color);
    g->DrawImage(this, 0, 0, int(sz.cx), int(sz.cy), 0, 0, int(sz.cx), int(sz.cy), UnitPixel, &attr);
  }
  // The wrapper takes the keyed image; the temporary disposes of the old one.
  std::swap(FNative, keyed.FNative);
  // The ownership flag has to move with its handle, or the temporary would dispose by the wrong
  // rule.
  std::swap(FOwnsNative, keyed.FOwnsNative);
}

// True means the kept bytes serve for this format and the caller must not encode. With a null
// Target it only answers the question.
bool TGPImage::WriteKeptSource(const GUID& FormatID, TStream* Target) {
  if (!FSourceData || FSourceData->Size() == 0) return false;
  TImageCodecInfo enc = GetEncoderInfo(FormatID);
  // Asking for PNG from a kept GIF gives false. A lookup that yields a null format id counts as a
  // match.
  if (!IsNullGUID(enc.FormatID) && !SameGUID(enc.FormatID, RawFormat())) return false;
  if (Target) Target->WriteBuffer(FSourceData->Memory(), int32_t(FSourceData->Size()));
  return true;
}

void TGPImage::Save(const UnicodeString& FileName, const GUID& FormatID, const TGPEncoderParameters* Params) {
  if (FSourceData && FSourceData->Size() > 0) {
    TImageCodecInfo enc = GetEncoderInfo(FormatID);
    // The same rule as in WriteKeptSource; on this path Params has no effect.
    if (IsNullGUID(enc.FormatID) || SameGUID(enc.FormatID, RawFormat())) {
      TFileStream f(FileName, fmCreate);
      f.WriteBuffer(FSourceData->Memory(), int32_t(FSourceData->Size()));
      return;
    }
  }
  TImageCodecInfo enc = GetEncoderInfo(FormatID);
  std::vector<uint8_t> packed;
  // GDI+ gets a pointer into this buffer, so it has to live until the save call returns.
  if (Params) packed = PackEncoderParameters(*Params);
  Check(S(gp::GdipSaveImageToFile(Img(FNative), FileName.c_str(), &enc.Clsid,
                                  Params ? reinterpret_cast<const gp::EncoderParameters*>(packed.data()) : nullptr)));
}

void TGPImage::Save(TStream* Stream, const GUID& FormatID, const TGPEncoderParameters* Params) {
  if (WriteKeptSource(FormatID, Stream)) return;
  TImageCodecInfo enc = GetEncoderInfo(FormatID);
  std::vector<uint8_t> packed;
  if (Params) packed = PackEncoderParameters(*Params);
  // Releases the adapter on return or throw; the caller's stream stays open.
  TIntf<IStream> adapter;
  *adapter.Put() = SaveAdapter(Stream);
  Check(S(gp::GdipSaveImageToStream(Img(FNative), adapter.Get(), &enc.Clsid,
                                    Params ? reinterpret_cast<const gp::EncoderParameters*>(packed.data()) : nullptr)));
}

// ---------------------------------------------------------------------------------------
std::unique_ptr<TGPBitmap> TGPBitmap::FromPlainPng(const UnicodeString& FileName) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  HANDLE f = CreateFileW(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  std::vector<uint8_t> data;
  {
    // Closes the handle on each way out of this block, the early returns included, and before the
    // decoding starts.
    auto close = ScopeExit([&] { CloseHandle(f); });
    LARGE_INTEGER size{};
    uint8_t head[8];
    DWORD got = 0;
    if (!GetFileSizeEx(f, &size) || size.QuadPart < 8 || size.QuadPart > 64 * 1024 * 1024 ||
        !ReadFile(f, head, 8, &got, nullptr) || got != 8 || std::memcmp(head, kSignature, 8) != 0)
      return nullptr;
    data.resize(size_t(size.QuadPart));
    std::memcpy(data.data(), head, 8);
    // Continues behind the 8 signature bytes already read; anything short of the full size leaves
    // the file to GDI+.
    if (!ReadFile(f, data.data() + 8, DWORD(data.size() - 8), &got, nullptr) || got != data.size() - 8)
      return nullptr;
  }
  TPlainPngPixels pixels;
  if (!ReadPlainPng(data.data(), data.size(), pixels)) return nullptr;
  const TGPPixelFormat format = pixels.Alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
  std::unique_ptr<TGPBitmap> bmp(new TGPBitmap(pixels.Width, pixels.Height, format));
  TBitmapData d{};
  bmp->LockBits(TGPRect{0, 0, pixels.Width, pixels.Height}, ImageLockModeWrite, format, d);
  // The reader's rows are the decoder's bytes: B, G, R (and A), top row first.
  const size_t row = size_t(pixels.Width) * (pixels.Alpha ? 4 : 3);
  // Rows are copied one at a time because GDI+ pads them to multiples of 4 bytes: at width 5
  // without alpha a row holds 15 bytes and Stride is 16.
  for (int y = 0; y < pixels.Height; ++y)
    std::memcpy(static_cast<uint8_t*>(d.Scan0) + int64_t(y) * d.Stride, pixels.Bytes.data() + y * row, row);
  // The pixels count as written only after the unlock, so it comes before the bitmap is handed
  // out.
  bmp->UnlockBits(d);
  bmp->FReadFormat = ImageFormatPNG;
  return bmp;
}

TGPBitmap::TGPBitmap(const UnicodeString& FileName) {
  RefuseBrokenGifFile(FileName);
  gp::GpBitmap* n = nullptr;
  Check(S(gp::GdipCreateBitmapFromFile(FileName.c_str(), &n)));
  // Stored before KeepSourceData, which needs the handle to read the format. If that call throws,
  // the finished base class still disposes of the image.
  SetNative(n, true);
  KeepSourceData(FileName);
}

TGPBitmap::TGPBitmap(TStream* Stream, int64_t Count) {
  const int64_t start = Stream->Position();
  int64_t used = 0;
  TIntf<IStream> source = CopySource(Stream, Count, used);
  gp::GpBitmap* n = nullptr;
  Check(S(gp::GdipCreateBitmapFromStream(source.Get(), &n)));
  SetNative(n, true);
  KeepSourceData(Stream, start, used);
}

TGPBitmap::TGPBitmap(int Width, int Height, TGPPixelFormat Format) {
  gp::GpBitmap* n = nullptr;
  // Stride 0 and a null pixel pointer make GDI+ allocate and own the pixel memory.
  Check(S(gp::GdipCreateBitmapFromScan0(Width, Height, 0, gp::PixelFormat(Format), nullptr, &n)));
  SetNative(n, true);
}

TGPBitmap::TGPBitmap(HBITMAP Bitmap, HPALETTE Palette) {
  gp::GpBitmap* n = nullptr;
  // The HBITMAP and the palette stay the caller's to delete.
  Check(S(gp::GdipCreateBitmapFromHBITMAP(Bitmap, Palette, &n)));
  SetNative(n, true);
}

// ---------------------------------------------------------------------------------------
void StartupGdiplus() {
  // Calls are not counted: after several starts, a single ShutdownGdiplus ends GDI+ for everyone.
  if (GStarted) return;
  gp::GdiplusStartupInput input;
  input.GdiplusVersion = 1;
  input.DebugEventCallback = nullptr;
  input.SuppressBackgroundThread = FALSE;
  input.SuppressExternalCodecs = FALSE;
  ULONG_PTR token = 0;
  // A failed start leaves the flag false and GToken at 0, so a later call tries again. The output
  // argument may be null because the background thread is not suppressed.
  GStarted = gp::GdiplusStartup(&token, &input, nullptr) == gp::Ok;
  if (GStarted) GToken = token;
}

void ShutdownGdiplus() {
  // Cleared first, so wrappers created from here on no longer ask GdipAlloc for memory. The token
  // test makes a second call harmless.
  GStarted = false;
  if (GToken) {
    gp::GdiplusShutdown(GToken);
    GToken = 0;
  }
}

bool GdiplusStarted() { return GStarted; }
