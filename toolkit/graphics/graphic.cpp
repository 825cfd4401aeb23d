// TGraphic's common behaviour, the icon and the metafile stub.
#include <cstring>

#include "filer.h"
#include "graphics.h"

// The caller must not use the pointer afterwards, since the last release deletes the object.
void TSharedImage::Release() {
  if (--FRefCount <= 0) {
    FreeHandle();
    delete this;
  }
}

RW_REGISTER(TGraphic) {}

void TGraphic::SetSize(int AWidth, int AHeight) {
  SetWidth(AWidth);
  SetHeight(AHeight);
}

void TGraphic::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed(this);
}

void TGraphic::SetModified(bool Value) {
  if (Value) Changed(this);
  else FModified = false;
}

void TGraphic::Changed(TObject*) {
  FModified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const UnicodeString& FileName) {
  TFileStream s(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&s);
}

void TGraphic::SaveToFile(const UnicodeString& FileName) {
  TFileStream s(FileName, fmCreate);
  SaveToStream(&s);
}

void TGraphic::LoadFromClipboardFormat(uint16_t, HANDLE, HPALETTE) {}
void TGraphic::SaveToClipboardFormat(uint16_t&, HANDLE&, HPALETTE&) {}

// Graphics are equal when they have the same class and write the same bytes; two empty ones of a
// class are equal without writing. An icon loaded from a file can differ from one made from a
// handle with the same picture.
bool TGraphic::Equals(TGraphic* Graphic) {
  if (!Graphic || Graphic->ClassType() != ClassType()) return false;
  if (Empty() || Graphic->Empty()) return Empty() && Graphic->Empty();
  TMemoryStream a, b;
  WriteData(&a);
  Graphic->WriteData(&b);
  return a.Size() == b.Size() && std::memcmp(a.Memory(), b.Memory(), size_t(a.Size())) == 0;
}

void TGraphic::ReadData(TStream* Stream) { LoadFromStream(Stream); }
void TGraphic::WriteData(TStream* Stream) { SaveToStream(Stream); }

// The length has to precede the data, so the graphic is first saved to memory. Ten bytes of data
// make 14 in the stream; no data leaves just a zero length.
void TGraphic::WriteCountedData(TStream* Stream) {
  TMemoryStream m;
  SaveToStream(&m);
  int32_t size = int32_t(m.Size());
  Stream->WriteBuffer(&size, 4);
  if (size) Stream->WriteBuffer(m.Memory(), size);
}

void TGraphic::DefineProperties(TFiler* Filer) {
  Filer->DefineBinaryProperty(
      L"Data", [this](TStream& s) { ReadData(&s); }, [this](TStream& s) { WriteData(&s); }, !Empty());
}

// ---------------------------------------------------------------------------------------
namespace {

#pragma pack(push, 1)
// Packed, so these records can be laid over the file bytes at any address: the entries start at
// offset 6, which is not a multiple of 4.
struct TIconDir {
  uint16_t Reserved, Type, Count;
};
struct TIconDirEntry {
  uint8_t Width, Height, Colors, Reserved;
  uint16_t Planes, BitCount;
  uint32_t BytesInRes, ImageOffset;
};
#pragma pack(pop)
static_assert(sizeof(TIconDir) == 6 && sizeof(TIconDirEntry) == 16);

// Largest icon file we read; icons are small, and the cap keeps a hostile size from
// turning into an allocation.
constexpr int64_t kMaxIconFile = 16 << 20;

// Whether one directory entry's image is whole: a PNG whose header matches the entry, or
// a DIB whose header, palette, colour rows and mask fit inside the entry's bytes. The
// system reads these sizes as they stand, so they are checked first.
bool IconImageIsWhole(const TIconDirEntry& e, const uint8_t* p) {
  const int64_t size = e.BytesInRes;
  // A byte cannot hold 256, so the format writes it as 0.
  const int64_t ew = e.Width ? e.Width : 256, eh = e.Height ? e.Height : 256;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [](const uint8_t* q) { return uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3]; };
  // 33 bytes are the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13,
  // checksum 4. Width and height are big-endian.
  if (size >= 8 && std::memcmp(p, kPng, 8) == 0)
    return size >= 33 && be32(p + 8) == 13 && std::memcmp(p + 12, "IHDR", 4) == 0 && be32(p + 16) == ew &&
           be32(p + 20) == eh;
  BITMAPINFOHEADER h{};
  if (size < int64_t(sizeof h)) return false;
  std::memcpy(&h, p, sizeof h);
  if (h.biSize < sizeof h || h.biSize > size || h.biPlanes != 1 || h.biCompression != BI_RGB) return false;
  // The header counts colour rows and mask rows together: a 32 by 32 image has biHeight 64.
  if (h.biWidth != ew || h.biHeight != eh * 2) return false;
  const int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  int64_t colors = 0;
  if (bits <= 8) {
    if (h.biClrUsed > (1u << bits)) return false;
    colors = h.biClrUsed ? h.biClrUsed : (1 << bits);
  } else {
    colors = h.biClrUsed;
  }
  // Rows are padded to 4 bytes. At 32 by 32 and 4 bits a colour row takes 16 bytes and a mask row
  // 4, so with a 40-byte header and 16 palette entries the image needs 40 + 64 + 20 * 32 = 744
  // bytes. The sums are 64-bit, so a huge biClrUsed cannot wrap them.
  const int64_t xorRow = (ew * bits + 31) / 32 * 4, andRow = (ew + 31) / 32 * 4;
  return int64_t(h.biSize) + colors * 4 + (xorRow + andRow) * eh <= size;
}

}  // namespace

RW_REGISTER(TIcon) {}

void TIcon::Destroy() {
  FreeIcon();
  inherited::Destroy();
}

void TIcon::FreeIcon() {
  if (FHandle) DestroyIcon(FHandle);
  FHandle = nullptr;
}

// An icon is held as file bytes in FData, as a system handle in FHandle, or as both once Handle
// has built one from the bytes.
bool TIcon::Empty() const { return !FHandle && FData.empty(); }
int TIcon::Width() const { return FWidth; }
int TIcon::Height() const { return FHeight; }
void TIcon::SetWidth(int Value) {
  if (Value != FWidth) throw EInvalidGraphicOperation(SChangeIconSize);
}
void TIcon::SetHeight(int Value) {
  if (Value != FHeight) throw EInvalidGraphicOperation(SChangeIconSize);
}

void TIcon::Assign(TPersistent* Source) {
  if (!Source) {
    FreeIcon();
    FData.clear();
    FWidth = FHeight = 0;
    Changed(this);
    return;
  }
  if (auto* src = dynamic_cast<TIcon*>(Source)) {
    // Without this return FreeIcon would destroy the handle that is about to be copied.
    if (src == this) return;
    FreeIcon();
    FData = src->FData;
    FWidth = src->FWidth;
    FHeight = src->FHeight;
    // With file bytes the copy builds its own handle on demand; a bare handle is duplicated, as
    // each icon destroys its own.
    if (FData.empty() && src->FHandle) FHandle = CopyIcon(src->FHandle);
    Changed(this);
    return;
  }
  inherited::Assign(Source);
}

// Builds the handle at first use and keeps it; an empty icon gives null. Entry offsets are used
// without a test here, because LoadFromStream has verified them before storing FData.
HICON TIcon::Handle() {
  if (!FHandle && !FData.empty()) {
    // The largest, deepest image of the file.
    const auto* dir = reinterpret_cast<const TIconDir*>(FData.data());
    const auto* entries = reinterpret_cast<const TIconDirEntry*>(FData.data() + sizeof(TIconDir));
    int best = 0, bestArea = -1, bestBits = -1;
    for (int i = 0; i < dir->Count; ++i) {
      int w = entries[i].Width ? entries[i].Width : 256, h = entries[i].Height ? entries[i].Height : 256;
      // Of 16x16 at 32 bits, 32x32 at 4 and 32x32 at 32, the last wins: equal area of 1024, more
      // bits. A full tie keeps the earlier entry.
      if (w * h > bestArea || (w * h == bestArea && entries[i].BitCount > bestBits)) {
        best = i;
        bestArea = w * h;
        bestBits = entries[i].BitCount;
      }
    }
    const TIconDirEntry& e = entries[best];
    FHandle = CreateIconFromResourceEx(const_cast<uint8_t*>(FData.data()) + e.ImageOffset, e.BytesInRes, TRUE,
                                       0x00030000, e.Width ? e.Width : 256, e.Height ? e.Height : 256,
                                       LR_DEFAULTCOLOR);
    if (!FHandle) throw EInvalidGraphic(SInvalidIcon);
  }
  return FHandle;
}

// Takes ownership: the icon later destroys Value unless ReleaseHandle hands it out.
void TIcon::SetHandle(HICON Value) {
  FreeIcon();
  FData.clear();
  FHandle = Value;
  FWidth = FHeight = 0;
  ICONINFO ii{};
  if (Value && GetIconInfo(Value, &ii)) {
    BITMAP bm{};
    if (GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm)) {
      FWidth = bm.bmWidth;
      // Without a colour bitmap the mask holds two images, one above the other, so its height is
      // halved.
      FHeight = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    }
    // GetIconInfo makes these bitmaps for the caller, who has to delete them.
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
  }
  Changed(this);
}

// The caller now owns the handle; clearing FHandle keeps FreeIcon from destroying it, and the icon
// is left empty.
HICON TIcon::ReleaseHandle() {
  HICON h = Handle();
  FHandle = nullptr;
  FData.clear();
  FWidth = FHeight = 0;
  Changed(this);
  return h;
}

// Takes everything from the current position to the end of the stream. Until the new data has
// passed the checks the old icon stays untouched.
void TIcon::LoadFromStream(TStream* Stream) {
  const int64_t avail = Stream->Size() - Stream->Position();
  TIconDir dir{};
  if (avail < int64_t(sizeof dir) || avail > kMaxIconFile) throw EInvalidGraphic(SInvalidIcon);
  std::vector<uint8_t> data(static_cast<size_t>(avail));
  if (Stream->Read(data.data(), int32_t(avail)) != avail) throw EInvalidGraphic(SInvalidIcon);
  std::memcpy(&dir, data.data(), sizeof dir);
  if (dir.Reserved != 0 || dir.Type != 1 || dir.Count == 0 ||
      int64_t(sizeof dir) + int64_t(dir.Count) * int64_t(sizeof(TIconDirEntry)) > avail)
    throw EInvalidGraphic(SInvalidIcon);
  const auto* entries = reinterpret_cast<const TIconDirEntry*>(data.data() + sizeof dir);
  int maxW = 0, maxH = 0;
  for (int i = 0; i < dir.Count; ++i) {
    const TIconDirEntry& e = entries[i];
    // The offset is compared first, so the subtraction cannot go below zero.
    if (e.BytesInRes == 0 || e.ImageOffset > avail || e.BytesInRes > avail - e.ImageOffset ||
        !IconImageIsWhole(e, data.data() + e.ImageOffset))
      throw EInvalidGraphic(SInvalidIcon);
    int w = e.Width ? e.Width : 256, h = e.Height ? e.Height : 256;
    if (w * h > maxW * maxH) {
      maxW = w;
      maxH = h;
    }
  }
  FreeIcon();
  FData = std::move(data);
  FWidth = maxW;
  FHeight = maxH;
  // Building the handle now reports an unusable image at load time, not at first drawing. By then
  // the old icon is gone, so a failure leaves this one empty.
  try {
    Handle();
  } catch (...) {
    FData.clear();
    FWidth = FHeight = 0;
    throw;
  }
  Changed(this);
}

// File bytes go back out as they came, with each of their images. An empty icon writes nothing.
void TIcon::SaveToStream(TStream* Stream) {
  if (!FData.empty()) {
    Stream->WriteBuffer(FData.data(), int32_t(FData.size()));
    return;
  }
  if (!FHandle) return;
  // An icon made from a handle: one 32-bit image with its AND mask.
  ICONINFO ii{};
  if (!GetIconInfo(FHandle, &ii)) throw EInvalidGraphic(SInvalidIcon);
  const int w = FWidth, h = FHeight;
  std::vector<uint8_t> color(size_t(w) * h * 4), mask(size_t((w + 31) / 32 * 4) * h);
  HDC dc = GetDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  if (ii.hbmColor) GetDIBits(dc, ii.hbmColor, 0, h, color.data(), &bi, DIB_RGB_COLORS);
  // A 1-bit DIB has two palette entries and GetDIBits fills both, while BITMAPINFO has room for
  // one.
  struct {
    BITMAPINFOHEADER H;
    RGBQUAD C[2];
  } mi{};
  mi.H = bi.bmiHeader;
  mi.H.biBitCount = 1;
  GetDIBits(dc, ii.hbmMask, 0, h, mask.data(), reinterpret_cast<BITMAPINFO*>(&mi), DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  BITMAPINFOHEADER ih = bi.bmiHeader;
  ih.biHeight = h * 2;
  ih.biSizeImage = DWORD(color.size() + mask.size());
  TIconDir dir{0, 1, 1};
  // For 32 by 32 the entry states 40 + 4096 + 128 = 4264 bytes at offset 22, right behind the two
  // records.
  TIconDirEntry e{uint8_t(w >= 256 ? 0 : w), uint8_t(h >= 256 ? 0 : h), 0, 0, 1, 32,
                  uint32_t(sizeof ih + color.size() + mask.size()), uint32_t(sizeof dir + sizeof e)};
  Stream->WriteBuffer(&dir, sizeof dir);
  Stream->WriteBuffer(&e, sizeof e);
  Stream->WriteBuffer(&ih, sizeof ih);
  Stream->WriteBuffer(color.data(), int32_t(color.size()));
  Stream->WriteBuffer(mask.data(), int32_t(mask.size()));
}

void TIcon::Draw(TCanvas* ACanvas, const RECT& Rect) {
  if (Empty()) return;
  DrawIconEx(ACanvas->Handle(), Rect.left, Rect.top, Handle(), Rect.right - Rect.left, Rect.bottom - Rect.top, 0,
             nullptr, DI_NORMAL);
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TMetafile) {}

void TMetafile::Assign(TPersistent* Source) {
  if (auto* m = dynamic_cast<TMetafile*>(Source)) {
    FData = m->FData;
    FWidth = m->FWidth;
    FHeight = m->FHeight;
    Changed(this);
    return;
  }
  inherited::Assign(Source);
}

// The bytes are kept as read and not interpreted. An empty stream is refused, so what SaveToStream
// writes for an empty metafile cannot be loaded again.
void TMetafile::LoadFromStream(TStream* Stream) {
  const int64_t avail = Stream->Size() - Stream->Position();
  if (avail <= 0 || avail > (64 << 20)) throw EInvalidGraphic(SInvalidMetafile);
  std::vector<uint8_t> data(static_cast<size_t>(avail));
  Stream->ReadBuffer(data.data(), int32_t(avail));
  FData = std::move(data);
  Changed(this);
}

void TMetafile::SaveToStream(TStream* Stream) {
  if (!FData.empty()) Stream->WriteBuffer(FData.data(), int32_t(FData.size()));
}
