// TBitmap over a DIB section, with its BMP reader and writer.
#include <algorithm>
#include <cstring>

#include "dcscope.h"
#include "graphics.h"

namespace {

// Largest side we accept from a file or a caller; anything larger is not an image this
// program shows, and the check keeps every size computation inside 32 bits.
constexpr int kMaxSide = 32768;

int FormatBits(TPixelFormat PF) {
  switch (PF) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
  }
}

// Rows are padded to whole 32-bit words: 5 pixels of 24 bits use 15 bytes but take (120 + 31) / 32
// * 4 = 16.
int64_t StrideOf(int W, int Bits) { return ((int64_t(W) * Bits + 31) / 32) * 4; }

// The default colour table of an indexed format: black and white, the 16 VGA colours, or
// the 16 VGA colours followed by a 6x7x6 colour cube.
void DefaultTable(int Bits, RGBQUAD* table) {
  static const uint32_t kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                    0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                    0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  auto put = [&](int i, uint32_t rgb) {
    table[i].rgbRed = uint8_t(rgb >> 16);
    table[i].rgbGreen = uint8_t(rgb >> 8);
    table[i].rgbBlue = uint8_t(rgb);
    table[i].rgbReserved = 0;
  };
  if (Bits == 1) {
    put(0, 0);
    put(1, 0xFFFFFF);
    return;
  }
  for (int i = 0; i < 16; ++i) put(i, kVga[i]);
  if (Bits == 8) {
    int i = 16;
    // The cube has 6 x 7 x 6 = 252 colours but only 240 entries are left after the first 16, so
    // the bound on i ends it at 256.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 7; ++g)
        for (int b = 0; b < 6 && i < 256; ++b) put(i++, uint32_t(r * 51) << 16 | uint32_t(g * 42) << 8 | uint32_t(b * 51));
    for (; i < 256; ++i) put(i, 0);
  }
}

// A BITMAPINFO with room for a full colour table. Masks and colours share the space because both
// follow the header directly, and a format here uses one or the other.
struct TDibInfo {
  BITMAPINFOHEADER Header;
  union {
    RGBQUAD Colors[256];
    DWORD Masks[3];
  };
};

// A bottom-up DIB section; Table (for indexed formats) may be null for the default table.
HBITMAP CreateDib(int W, int H, TPixelFormat PF, const RGBQUAD* Table, void** Bits) {
  int bits = FormatBits(PF);
  if (!bits) throw EInvalidGraphic(SInvalidPixelFormat);
  if (W <= 0 || H <= 0 || W > kMaxSide || H > kMaxSide) throw EInvalidGraphic(SInvalidImageSize);
  TDibInfo bi{};
  bi.Header.biSize = sizeof(BITMAPINFOHEADER);
  bi.Header.biWidth = W;
  bi.Header.biHeight = H;
  bi.Header.biPlanes = 1;
  bi.Header.biBitCount = WORD(bits);
  bi.Header.biCompression = BI_RGB;
  if (bits <= 8) {
    int n = 1 << bits;
    if (Table) std::memcpy(bi.Colors, Table, n * sizeof(RGBQUAD));
    else DefaultTable(bits, bi.Colors);
    bi.Header.biClrUsed = n;
  } else if (PF == pf16bit) {
    // With BI_RGB a 16-bit section is 5-5-5, so 5-6-5 has to be asked for with explicit masks.
    bi.Header.biCompression = BI_BITFIELDS;
    bi.Masks[0] = 0xF800;
    bi.Masks[1] = 0x07E0;
    bi.Masks[2] = 0x001F;
  }
  // The colours are given as RGB values, so no device context is needed; a screen DC
  // would cost a visible-region query of the desktop under Wine for every bitmap.
  void* p = nullptr;
  HBITMAP h = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &p, nullptr, 0);
  if (!h || !p) {
    if (h) DeleteObject(h);
    throw EOutOfResources(SOutOfResources);
  }
  std::memset(p, 0, size_t(StrideOf(W, bits) * H));
  *Bits = p;
  return h;
}

// Some GDI implementations report a positive height for top-down sections too: the order
// is found by marking the first pixel in memory and reading the top-left pixel back.
bool SectionIsTopDown(HBITMAP B, const DIBSECTION& Ds) {
  if (Ds.dsBm.bmHeight < 2 || !Ds.dsBm.bmBits || Ds.dsBmih.biBitCount < 8) return false;
  TMemoryDC dc(nullptr, B);
  if (!dc.Ok()) return false;
  GdiFlush();
  auto* first = static_cast<uint8_t*>(Ds.dsBm.bmBits);
  auto* last = first + int64_t(Ds.dsBm.bmHeight - 1) * Ds.dsBm.bmWidthBytes;
  const uint8_t keep = first[0];
  // The two marks differ in every bit whatever last[0] is: 0x10 gives 0x4A, then 0xB5. A
  // difference between the two reads shows that the marked byte belongs to the top-left pixel, so
  // memory starts with the top row; in a bottom-up section both reads see the same untouched
  // pixel. The flushes keep GDI and the direct writes in step.
  first[0] = uint8_t(last[0] ^ 0x5A);
  GdiFlush();
  const COLORREF marked = GetPixel(dc.DC(), 0, 0);
  first[0] = uint8_t(last[0] ^ 0xA5);
  GdiFlush();
  const bool topDown = GetPixel(dc.DC(), 0, 0) != marked;
  first[0] = keep;
  return topDown;
}

// Read takes a 32-bit count, hence the range check. A short read counts as a damaged bitmap
// instead of leaving the buffer partly filled.
void ReadExact(TStream* S, void* Buffer, int64_t Count) {
  if (Count < 0 || Count > INT32_MAX || S->Read(Buffer, int32_t(Count)) != Count)
    throw EInvalidGraphic(SInvalidBitmap);
}

}  // namespace

// The canvas of a bitmap: its DC is a memory DC that holds the bitmap.
class TBitmapCanvas : public TCanvas {
  RW_CLASS(TBitmapCanvas, TCanvas)
public:
  TBitmap* FBitmap = nullptr;

protected:
  void CreateHandle() override;
};

// The DC is lent, not given: the bitmap keeps it, and FreeContext takes it back from the canvas
// before deleting it.
void TBitmapCanvas::CreateHandle() {
  if (FBitmap) SetHandle(FBitmap->MemoryDC());
}

RW_REGISTER(TBitmapCanvas) {}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TBitmap) {}

// A bitmap cannot be deleted while it is selected into a DC, so the context goes before the
// handle.
void TBitmap::Destroy() {
  FreeContext();
  FreeAndNil(FCanvas);
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  FBits = nullptr;
  inherited::Destroy();
}

void TBitmap::Changed(TObject* Sender) { inherited::Changed(Sender); }

// While FDC exists, FHandle is selected into it, and GDI allows a bitmap in only one DC at a time.
// Code that selects FHandle into another DC therefore calls FreeContext first, and the DC is made
// again here on the next use.
HDC TBitmap::MemoryDC() {
  if (!FDC) {
    FDC = CreateCompatibleDC(nullptr);
    if (!FDC) throw EOutOfResources(SOutOfResources);
    FOldBitmap = FHandle ? SelectObject(FDC, FHandle) : nullptr;
  }
  return FDC;
}

// The canvas lets go first, then the original bitmap goes back into the DC, which frees FHandle
// for another DC or for deletion. It may be called with no DC open.
void TBitmap::FreeContext() {
  if (FCanvas) FCanvas->SetHandle(nullptr);
  if (FDC) {
    if (FOldBitmap) SelectObject(FDC, FOldBitmap);
    DeleteDC(FDC);
  }
  FDC = nullptr;
  FOldBitmap = nullptr;
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    auto* c = Create<TBitmapCanvas>();
    c->FBitmap = this;
    FCanvas = c;
  }
  return FCanvas;
}

// Takes over H and deletes the old image, so anything needed from that image must be copied
// before. Bits points into H, or is null for a device bitmap; a null H leaves the bitmap empty
// with PF as its format. Callers send Changed themselves, once the rest of the new state is set.
void TBitmap::ReplaceImage(HBITMAP H, void* Bits, int W, int Ht, TPixelFormat PF) {
  FreeContext();
  if (FHandle) DeleteObject(FHandle);
  FHandle = H;
  FBits = Bits;
  FWidth = H ? W : 0;
  FHeight = H ? Ht : 0;
  FPixelFormat = PF;
}

HBITMAP TBitmap::NewImage(int W, int H, TPixelFormat PF, void** Bits) {
  *Bits = nullptr;
  if (W <= 0 || H <= 0) return nullptr;
  if (PF == pfDevice) {
    if (W > kMaxSide || H > kMaxSide) throw EInvalidGraphic(SInvalidImageSize);
    // A screen DC is needed because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would be monochrome too.
    HDC screen = GetDC(nullptr);
    HBITMAP h = CreateCompatibleBitmap(screen, W, H);
    ReleaseDC(nullptr, screen);
    if (!h) throw EOutOfResources(SOutOfResources);
    return h;
  }
  return CreateDib(W, H, PF, nullptr, Bits);
}

int TBitmap::BitsPerPixel() const {
  if (FPixelFormat == pfDevice) {
    // A depth read from an adopted handle wins over the screen's, which it need not match.
    if (FDeviceBits) return FDeviceBits;
    HDC screen = GetDC(nullptr);
    int b = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return b;
  }
  return FormatBits(FPixelFormat);
}

int TBitmap::RowBytes() const { return int(StrideOf(FWidth, BitsPerPixel())); }

void TBitmap::SetSize(int AWidth, int AHeight) {
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  if (AWidth == FWidth && AHeight == FHeight) return;
  void* bits = nullptr;
  HBITMAP h = NewImage(AWidth, AHeight, FPixelFormat, &bits);
  if (h && FHandle) {
    if (bits && FBits) {
      // Keep the top-left part of the old picture (rows are bottom-up in both).
      int bpp = FormatBits(FPixelFormat);
      // In the row loop y counts from the top while memory starts at the bottom: growing from 3
      // rows to 5, y = 0 copies memory row 2 to memory row 4.
      int64_t oldStride = StrideOf(FWidth, bpp), newStride = StrideOf(AWidth, bpp);
      int64_t copy = (int64_t(std::min(FWidth, AWidth)) * bpp) / 8;
      for (int y = 0; y < std::min(FHeight, AHeight); ++y)
        std::memcpy(static_cast<uint8_t*>(bits) + (AHeight - 1 - y) * newStride,
                    static_cast<uint8_t*>(FBits) + (FHeight - 1 - y) * oldStride, size_t(copy));
      if (bpp <= 8) {
        // The new section was made with the default colour table. Without the old table the copied
        // indices would show as other colours.
        RGBQUAD table[256];
        FreeContext();
        TMemoryDC from(nullptr, FHandle), to(nullptr, h);
        UINT n = GetDIBColorTable(from.DC(), 0, 256, table);
        if (n) SetDIBColorTable(to.DC(), 0, n, table);
      }
    } else {
      FreeContext();
      TMemoryDC from(nullptr, FHandle), to(nullptr, h);
      BitBlt(to.DC(), 0, 0, std::min(FWidth, AWidth), std::min(FHeight, AHeight), from.DC(), 0, 0, SRCCOPY);
    }
  }
  ReplaceImage(h, bits, AWidth, AHeight, FPixelFormat);
  Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == FPixelFormat) return;
  if (Value == pfCustom) throw EInvalidGraphic(SInvalidPixelFormat);
  // Without an image there is nothing to convert; the format is kept for the next SetSize.
  if (!FHandle) {
    FPixelFormat = Value;
    FDeviceBits = 0;
    Changed(this);
    return;
  }
  void* bits = nullptr;
  HBITMAP h = NewImage(FWidth, FHeight, Value, &bits);
  FreeContext();
  {
    // BitBlt does the colour conversion. The inner block ends before ReplaceImage so that both DCs
    // let go of their bitmaps and the old one can be deleted.
    TMemoryDC from(nullptr, FHandle), to(nullptr, h);
    BitBlt(to.DC(), 0, 0, FWidth, FHeight, from.DC(), 0, 0, SRCCOPY);
  }
  GdiFlush();
  ReplaceImage(h, bits, FWidth, FHeight, Value);
  FDeviceBits = 0;
  Changed(this);
}

void TBitmap::SetHandleType(TBitmapHandleType Value) {
  if (Value == HandleType()) return;
  if (Value == bmDDB) {
    SetPixelFormat(pfDevice);
    return;
  }
  int b = BitsPerPixel();
  // Depths between two formats go up to the next one, so 15 becomes pf16bit.
  SetPixelFormat(b <= 1 ? pf1bit : b <= 4 ? pf4bit : b <= 8 ? pf8bit : b <= 16 ? pf16bit : b <= 24 ? pf24bit : pf32bit);
}

HBITMAP TBitmap::Handle() {
  // Whoever takes the handle may select it elsewhere: it leaves our canvas's DC first.
  FreeContext();
  return FHandle;
}

void TBitmap::ReadHandleInfo() {
  FBits = nullptr;
  FWidth = FHeight = 0;
  FPixelFormat = pfDevice;
  FDeviceBits = 0;
  if (!FHandle) return;
  DIBSECTION ds{};
  // GetObject fills a whole DIBSECTION for a DIB section and only the BITMAP part for a device
  // bitmap, so the returned size tells them apart.
  int n = GetObjectW(FHandle, sizeof ds, &ds);
  if (n == sizeof(DIBSECTION) && ds.dsBm.bmBits) {
    FWidth = ds.dsBmih.biWidth;
    FHeight = std::abs(ds.dsBmih.biHeight);
    FBits = ds.dsBm.bmBits;
    switch (ds.dsBmih.biBitCount) {
      case 1: FPixelFormat = pf1bit; break;
      case 4: FPixelFormat = pf4bit; break;
      case 8: FPixelFormat = pf8bit; break;
      // The 6-bit green mask sets 5-6-5 apart; other 16-bit sections are taken as 5-5-5.
      case 16: FPixelFormat = ds.dsBmih.biCompression == BI_BITFIELDS && ds.dsBitfields[1] == 0x07E0 ? pf16bit : pf15bit; break;
      case 24: FPixelFormat = pf24bit; break;
      case 32: FPixelFormat = pf32bit; break;
      default: FPixelFormat = pfCustom; break;
    }
    // Our rows are bottom-up; a top-down section is copied into our own layout.
    if ((ds.dsBmih.biHeight < 0 || SectionIsTopDown(FHandle, ds)) && FPixelFormat != pfCustom) {
      void* bits = nullptr;
      HBITMAP h = CreateDib(FWidth, FHeight, FPixelFormat, nullptr, &bits);
      TMemoryDC from(nullptr, FHandle), to(nullptr, h);
      BitBlt(to.DC(), 0, 0, FWidth, FHeight, from.DC(), 0, 0, SRCCOPY);
      if (FormatBits(FPixelFormat) <= 8) {
        RGBQUAD table[256];
        UINT c = GetDIBColorTable(from.DC(), 0, 256, table);
        if (c) SetDIBColorTable(to.DC(), 0, c, table);
      }
      GdiFlush();
      DeleteObject(FHandle);
      FHandle = h;
      FBits = bits;
    }
  } else if (n >= int(sizeof(BITMAP))) {
    FWidth = ds.dsBm.bmWidth;
    FHeight = ds.dsBm.bmHeight;
    FDeviceBits = ds.dsBm.bmBitsPixel * ds.dsBm.bmPlanes;
  }
}

// Takes ownership of Value. Setting the current handle again must do nothing, or it would be
// deleted and then read. A top-down section is swapped for a copy, so Handle() may return
// something else afterwards. A null Value leaves an empty pfDevice bitmap.
void TBitmap::SetHandle(HBITMAP Value) {
  if (Value == FHandle) return;
  FreeContext();
  if (FHandle) DeleteObject(FHandle);
  FHandle = Value;
  ReadHandleInfo();
  Changed(this);
}

// Ownership passes to the caller. The fields are cleared before Changed, so a listener sees an
// empty bitmap and not a handle that has left.
HBITMAP TBitmap::ReleaseHandle() {
  FreeContext();
  HBITMAP h = FHandle;
  FHandle = nullptr;
  FBits = nullptr;
  FWidth = FHeight = 0;
  Changed(this);
  return h;
}

HPALETTE TBitmap::Palette() { return nullptr; }

void* TBitmap::ScanLine(int Row) {
  // A device bitmap gives no pixel memory, so it is turned into a DIB first, which replaces the
  // handle and sends Changed.
  if (FPixelFormat == pfDevice && FHandle) SetHandleType(bmDIB);
  if (!FBits || Row < 0 || Row >= FHeight) throw EInvalidGraphic(SScanLine);
  GdiFlush();
  // Row 0 is the top row and lies last in memory: with 4 rows it starts at 3 * RowBytes(). The
  // pointer holds only until the image is replaced.
  return static_cast<uint8_t*>(FBits) + int64_t(FHeight - 1 - Row) * RowBytes();
}

// Gives the fixed colour, else the bottom-left pixel, or clDefault when there is no picture. The
// result also has 0x02000000 set; Draw and SetTransparentMode mask it off before use.
TColor TBitmap::TransparentColor() {
  if (FTransparentMode == tmFixed && FTransparentColor != clDefault)
    return TColor(ColorToRGB(FTransparentColor) | 0x02000000);
  if (Empty()) return TColor(clDefault | 0x02000000);
  uint32_t rgb;
  if (FBits && (FPixelFormat == pf24bit || FPixelFormat == pf32bit)) {
    GdiFlush();
    // The bottom row is the first in memory.
    const uint8_t* p = static_cast<const uint8_t*>(FBits);
    // Memory holds blue, green, red while TColor has red lowest: the hex bytes 10 20 30 become
    // 0x102030.
    rgb = uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
  } else {
    rgb = uint32_t(GetPixel(MemoryDC(), 0, FHeight - 1)) & 0xFFFFFF;
  }
  return TColor(rgb | 0x02000000);
}

void TBitmap::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  // clDefault and tmAuto go together, which is why SetTransparentMode switches to automatic
  // through this method.
  FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  if (Value == tmAuto) SetTransparentColor(clDefault);
  else {
    // Fixing the mode keeps the colour in use now.
    TColor c = TransparentColor();
    FTransparentMode = tmFixed;
    FTransparentColor = TColor(c & 0xFFFFFF);
    Changed(this);
  }
}

void TBitmap::Assign(TPersistent* Source) {
  if (!Source) {
    ReplaceImage(nullptr, nullptr, 0, 0, FPixelFormat);
    Changed(this);
    return;
  }
  if (auto* src = dynamic_cast<TBitmap*>(Source)) {
    if (src == this) return;
    void* bits = nullptr;
    HBITMAP h = nullptr;
    if (!src->Empty()) {
      h = NewImage(src->FWidth, src->FHeight, src->FPixelFormat, &bits);
      // The source's handle has to leave its own DC before a TMemoryDC here can select it.
      src->FreeContext();
      if (bits && src->FBits) {
        GdiFlush();
        // Same size and format mean the same stride, so the rows go over as one block. The flush
        // before it lets pending drawing reach the source's memory.
        std::memcpy(bits, src->FBits, size_t(int64_t(src->RowBytes()) * src->FHeight));
        if (FormatBits(src->FPixelFormat) <= 8) {
          RGBQUAD table[256];
          TMemoryDC from(nullptr, src->FHandle), to(nullptr, h);
          UINT n = GetDIBColorTable(from.DC(), 0, 256, table);
          if (n) SetDIBColorTable(to.DC(), 0, n, table);
        }
      } else {
        TMemoryDC from(nullptr, src->FHandle), to(nullptr, h);
        BitBlt(to.DC(), 0, 0, src->FWidth, src->FHeight, from.DC(), 0, 0, SRCCOPY);
      }
    }
    // The old picture is given up only after the copy is complete, so a failed allocation leaves
    // this bitmap as it was.
    ReplaceImage(h, bits, src->FWidth, src->FHeight, src->FPixelFormat);
    FDeviceBits = src->FDeviceBits;
    FTransparentColor = src->FTransparentColor;
    FTransparentMode = src->FTransparentMode;
    SetTransparent(src->Transparent());
    Changed(this);
    return;
  }
  inherited::Assign(Source);
}

void TBitmap::Draw(TCanvas* ACanvas, const RECT& Rect) {
  if (Empty()) return;
  HDC dst = ACanvas->Handle();
  HDC src = MemoryDC();
  int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  if (Transparent()) {
    const COLORREF key = ColorToRGB(TransparentColor() & 0xFFFFFF);
    if (FPixelFormat == pf32bit) {
      // The key is compared with whole pixels, alpha included: a 24-bit copy drops it.
      TOwned<TBitmap> plain(Create<TBitmap>());
      // Assign frees this bitmap's memory DC, so src is dead from here on; this branch draws from
      // plain's DC and returns.
      plain->Assign(this);
      plain->SetTransparent(false);
      plain->SetPixelFormat(pf24bit);
      GdiTransparentBlt(dst, Rect.left, Rect.top, w, h, plain->MemoryDC(), 0, 0, FWidth, FHeight, key);
      return;
    }
    GdiTransparentBlt(dst, Rect.left, Rect.top, w, h, src, 0, 0, FWidth, FHeight, key);
  } else {
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their bits.
    // The old mode is put back because the DC belongs to the caller's canvas.
    int old = SetStretchBltMode(dst, COLORONCOLOR);
    StretchBlt(dst, Rect.left, Rect.top, w, h, src, 0, 0, FWidth, FHeight, ACanvas->CopyMode());
    SetStretchBltMode(dst, old);
  }
}

// ---------------------------------------------------------------------------------------
// BMP reading. Sizes come from the file: each is checked against what the stream holds
// before anything is allocated.
namespace {

// Parses the headers, maps the format to a TPixelFormat and checks the sizes; only then does it
// make the section and read the pixels. Install runs last and takes over the handle, so a bad file
// leaves Target with its old picture.
void LoadDib(TBitmap* Target, TStream* Stream, bool HasFileHeader,
             void (*Install)(TBitmap*, HBITMAP)) {
  const int64_t start = Stream->Position();
  const int64_t avail = Stream->Size() - start;
  uint32_t offBits = 0;
  if (HasFileHeader) {
    BITMAPFILEHEADER fh{};
    ReadExact(Stream, &fh, sizeof fh);
    if (fh.bfType != 0x4D42) throw EInvalidGraphic(SInvalidBitmap);
    offBits = fh.bfOffBits;
  }
  uint32_t hsize = 0;
  ReadExact(Stream, &hsize, 4);
  int32_t width = 0, height = 0;
  uint16_t bitCount = 0;
  uint32_t compression = BI_RGB, clrUsed = 0;
  uint32_t masks[3] = {0, 0, 0};
  bool core = false;
  if (hsize == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER ch{};
    ReadExact(Stream, reinterpret_cast<uint8_t*>(&ch) + 4, sizeof ch - 4);
    width = ch.bcWidth;
    height = ch.bcHeight;
    bitCount = ch.bcBitCount;
    core = true;
  } else if (hsize >= sizeof(BITMAPINFOHEADER) && hsize <= 256) {
    uint8_t raw[256] = {};
    ReadExact(Stream, raw + 4, hsize - 4);
    BITMAPINFOHEADER ih;
    std::memcpy(&ih, raw, sizeof ih);
    width = ih.biWidth;
    height = ih.biHeight;
    bitCount = ih.biBitCount;
    compression = ih.biCompression;
    clrUsed = ih.biClrUsed;
    if (compression == BI_BITFIELDS) {
      // Headers of 52 bytes and up carry the masks at offset 40; after a 40-byte header they come
      // next in the stream.
      if (hsize >= 52) std::memcpy(masks, raw + 40, 12);
      else ReadExact(Stream, masks, 12);
    }
  } else {
    throw EInvalidGraphic(SInvalidBitmap);
  }
  const int32_t rows = height < 0 ? -height : height;
  if (width <= 0 || width > kMaxSide || rows <= 0 || rows > kMaxSide) throw EInvalidGraphic(SInvalidBitmap);

  TPixelFormat pf;
  switch (bitCount) {
    case 1: pf = pf1bit; break;
    case 4: pf = pf4bit; break;
    case 8: pf = pf8bit; break;
    // Plain 16-bit data is 5-5-5; the mask check below changes this to pf16bit for 5-6-5.
    case 16: pf = pf15bit; break;
    case 24: pf = pf24bit; break;
    case 32: pf = pf32bit; break;
    default: throw EInvalidGraphic(SInvalidBitmap);
  }
  if (compression == BI_BITFIELDS) {
    if (bitCount == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x1F) pf = pf16bit;
    else if (bitCount == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x1F) pf = pf15bit;
    else if (!(bitCount == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF))
      throw EInvalidGraphic(SInvalidBitmap);
  } else if (compression != BI_RGB) {
    // Run-length and embedded JPEG/PNG bitmaps are not read.
    throw EInvalidGraphic(SInvalidBitmap);
  }

  RGBQUAD table[256] = {};
  if (bitCount <= 8) {
    const uint32_t maxColors = 1u << bitCount;
    // Zero means a full table. For 4 bits, 0 gives 16 entries, 5 gives 5, and 17 is refused.
    uint32_t n = clrUsed ? clrUsed : maxColors;
    if (n > maxColors) throw EInvalidGraphic(SInvalidBitmap);
    // Entries past the file's table stay black, so an index beyond it is harmless.
    if (core) {
      RGBTRIPLE t[256];
      ReadExact(Stream, t, int64_t(n) * sizeof(RGBTRIPLE));
      for (uint32_t i = 0; i < n; ++i) table[i] = {t[i].rgbtBlue, t[i].rgbtGreen, t[i].rgbtRed, 0};
    } else {
      ReadExact(Stream, table, int64_t(n) * sizeof(RGBQUAD));
    }
  }

  const int64_t stride = StrideOf(width, bitCount);
  const int64_t needed = stride * rows;
  // Positions count from where the bitmap starts, as the stream may hold other data before it. A
  // file offset that points inside the headers is refused, and zero means the pixels follow
  // directly.
  int64_t dataPos = Stream->Position() - start;
  if (HasFileHeader && offBits) {
    if (offBits < dataPos) throw EInvalidGraphic(SInvalidBitmap);
    dataPos = offBits;
  }
  // Testing dataPos first keeps the subtraction from going negative. A 10 x 10 picture of 24 bits
  // has a stride of 32 and needs 320 bytes, so after 54 bytes of headers the stream must hold at
  // least 374.
  if (dataPos > avail || needed > avail - dataPos) throw EInvalidGraphic(SInvalidBitmap);
  Stream->SetPosition(start + dataPos);

  void* bits = nullptr;
  HBITMAP h = CreateDib(width, rows, pf, bitCount <= 8 ? table : nullptr, &bits);
  try {
    uint8_t* dst = static_cast<uint8_t*>(bits);
    if (height > 0) {
      ReadExact(Stream, dst, needed);
    } else {
      // Top-down file rows go into our bottom-up layout.
      for (int32_t y = 0; y < rows; ++y) ReadExact(Stream, dst + (rows - 1 - y) * stride, stride);
    }
  } catch (...) {
    // Until Install runs, this function is the section's only holder.
    DeleteObject(h);
    throw;
  }
  Install(Target, h);
}

}  // namespace

void TBitmap::LoadFromStream(TStream* Stream) {
  LoadDib(this, Stream, true, [](TBitmap* b, HBITMAP h) { b->SetHandle(h); });
}

void TBitmap::LoadFromResourceName(HINSTANCE Instance, const UnicodeString& ResName) {
  // RT_BITMAP resources are stored without the file header, so the reader is told not to expect
  // one.
  TResourceStream s(Instance, ResName, RT_BITMAP);
  LoadDib(this, &s, false, [](TBitmap* b, HBITMAP h) { b->SetHandle(h); });
}

void TBitmap::SaveToStream(TStream* Stream) {
  if (Empty()) return;
  if (FPixelFormat == pfDevice || !FBits) {
    // A device bitmap is written as a 32-bit copy.
    TOwned<TBitmap> copy(Create<TBitmap>());
    copy->Assign(this);
    // Only the copy is converted, so this bitmap stays as it is. The nested call takes the direct
    // path because the copy now has pixel memory.
    copy->SetPixelFormat(pf32bit);
    copy->SaveToStream(Stream);
    return;
  }
  const int bpp = FormatBits(FPixelFormat);
  const int stride = RowBytes();
  RGBQUAD table[256] = {};
  uint32_t colors = 0;
  if (bpp <= 8) {
    colors = 1u << bpp;
    FreeContext();
    TMemoryDC dc(nullptr, FHandle);
    GetDIBColorTable(dc.DC(), 0, colors, table);
  }
  const uint32_t masksBytes = FPixelFormat == pf16bit ? 12 : 0;
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = FWidth;
  ih.biHeight = FHeight;
  ih.biPlanes = 1;
  ih.biBitCount = WORD(bpp);
  ih.biCompression = masksBytes ? BI_BITFIELDS : BI_RGB;
  ih.biSizeImage = DWORD(stride) * DWORD(FHeight);
  ih.biClrUsed = colors;
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  // The pixels start after all that is written before them: 14 + 40 + 1024 = 1078 for 8 bits, 14 +
  // 40 + 12 = 66 for pf16bit.
  fh.bfOffBits = DWORD(sizeof fh + sizeof ih + masksBytes + colors * sizeof(RGBQUAD));
  fh.bfSize = fh.bfOffBits + ih.biSizeImage;
  Stream->WriteBuffer(&fh, sizeof fh);
  Stream->WriteBuffer(&ih, sizeof ih);
  if (masksBytes) {
    const DWORD m[3] = {0xF800, 0x07E0, 0x001F};
    Stream->WriteBuffer(m, sizeof m);
  }
  if (colors) Stream->WriteBuffer(table, int32_t(colors * sizeof(RGBQUAD)));
  GdiFlush();
  Stream->WriteBuffer(FBits, int32_t(ih.biSizeImage));
}

void TBitmap::ReadData(TStream* Stream) {
  int32_t size = 0;
  Stream->ReadBuffer(&size, 4);
  // The size is read from the stream, so it is held against what is left there before anything is
  // copied.
  if (size < 0 || size > Stream->Size() - Stream->Position()) throw EInvalidGraphic(SInvalidBitmap);
  if (size == 0) {
    Assign(nullptr);
    return;
  }
  TMemoryStream m;
  // Loading from a copy keeps the reader inside the counted bytes, and the outer stream ends up
  // just past them even if the picture is shorter.
  m.CopyFrom(Stream, size);
  m.SetPosition(0);
  LoadFromStream(&m);
}

void TBitmap::WriteData(TStream* Stream) { WriteCountedData(Stream); }
