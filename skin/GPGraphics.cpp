/*
 * Turns GDI+ images into toolkit graphics: a load or an assignment puts the picture into a
 * reference-counted record, FData, which drawing, copying out and saving read through Image().
 * NewImageData swaps in a fresh record before new content arrives, so graphics that still share
 * the old one keep their picture. A load that yields an image ends in ImageLoaded, which works out
 * display size and pixel format. Saving picks a route by format, with extra steps for JPEG
 * parameters and GIF colour reduction; the format classes at the end go straight to their own
 * route.
 */
#include "GPGraphics.h"

#include <cmath>
#include <cstring>

#include "BmpUtils.h"
#include "Quantizer.h"

namespace {

inline constexpr const wchar_t* SCannotResize = L"Cannot change the size of This image type";

// 96 stands in when there is no screen DC or the reported value is not positive.
int ScreenLogPixelsY() {
  HDC dc = GetDC(nullptr);
  int v = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return v > 0 ? v : 96;
}

}  // namespace

// Several formats fold into one, so a round trip may change the format: PixelFormat16bppRGB565
// gives pf16bit, which PixelFormatToGdip turns into PixelFormat16bppRGB555.
TPixelFormat PixelFormatFromGdip(TGPPixelFormat Format) {
  switch (Format) {
    case PixelFormat16bppRGB555:
    case PixelFormat16bppRGB565:
    case PixelFormat16bppARGB1555:
    case PixelFormat16bppGrayScale: return pf16bit;
    case PixelFormat24bppRGB: return pf24bit;
    case PixelFormat32bppRGB:
    case PixelFormat32bppPARGB:
    case PixelFormat32bppARGB: return pf32bit;
    case PixelFormat1bppIndexed: return pf1bit;
    case PixelFormat4bppIndexed: return pf4bit;
    case PixelFormat8bppIndexed: return pf8bit;
    default: return pfCustom;
  }
}

TGPPixelFormat PixelFormatToGdip(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return PixelFormat1bppIndexed;
    case pf4bit: return PixelFormat4bppIndexed;
    case pf8bit: return PixelFormat8bppIndexed;
    case pf15bit:
    case pf16bit: return PixelFormat16bppRGB555;
    case pf24bit: return PixelFormat24bppRGB;
    case pf32bit: return PixelFormat32bppARGB;
    case pfCustom: return PixelFormat48bppRGB;
    default: return PixelFormatUndefined;
  }
}

SIZE ImageDisplaySize(uint32_t Flags, int Width, int Height, float HorizontalDpi, float VerticalDpi, int ScreenDpi) {
  if ((Flags & ImageFlagsHasRealDPI) && !(Flags & ImageFlagsHasRealPixelSize)) {
    // At 300 dpi on a 96 dpi screen a width of 1000 becomes MulDiv(1000, 96, 300) = 320. The
    // resolutions are rounded first, so one below 0.5 counts as 0.
    const int h = int(Round(HorizontalDpi)), v = int(Round(VerticalDpi));
    // A resolution of 0 would divide by zero: such an image keeps its own size.
    if (h > 0 && v > 0) return SIZE{MulDiv(Width, ScreenDpi, h), MulDiv(Height, ScreenDpi, v)};
  }
  return SIZE{Width, Height};
}

void JPEGEncoderParameters(TGPEncoderParameters& List, uint8_t Quality, uint8_t Transformation) {
  MakeEncoderParameters(List, Transformation ? 2 : 1);
  SetEncoderParameter(List, 0, EncoderParameterLong(EncoderQuality, Quality));
  if (Transformation) SetEncoderParameter(List, 1, EncoderParameterLong(EncoderTransformation, Transformation));
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TGPGraphic) {}

// From here until Destroy FData is not null, so the loaders use it without a test; an empty
// graphic is a record whose Image is null.
void TGPGraphic::Init() {
  inherited::Init();
  NewImageData();
}

void TGPGraphic::Destroy() {
  if (FData) FData->Release();
  FData = nullptr;
  inherited::Destroy();
}

// The old record is released rather than cleared, because graphics that share it may still show
// it.
void TGPGraphic::NewImageData() {
  auto* d = new TGPImageData();
  d->Reference();
  if (FData) FData->Release();
  FData = d;
}

TGPImage* TGPGraphic::Image() const { return FData ? FData->Image.get() : nullptr; }
bool TGPGraphic::Empty() const { return !Image(); }
// With an image this is the display size, which differs from the pixel size when ImageDisplaySize
// has scaled it.
int TGPGraphic::Width() const { return Image() ? FData->Width : FWidth; }
int TGPGraphic::Height() const { return Image() ? FData->Height : FHeight; }

void TGPGraphic::ImageLoaded() {
  TGPImage* img = FData->Image.get();
  SIZE s = ImageDisplaySize(img->Flags(), img->Width(), img->Height(), img->HorizontalResolution(),
                            img->VerticalResolution(), ScreenLogPixelsY());
  FData->Width = int(s.cx);
  FData->Height = int(s.cy);
  FPixelFormat = PixelFormatFromGdip(img->PixelFormat());
  // A format set beforehand, as the subclasses do in Init, survives the load; otherwise the
  // image's own format is taken and then stays for later loads.
  if (IsNullGUID(FFormatID) || SameGUID(FFormatID, ImageFormatUndefined)) FFormatID = img->RawFormat();
  // The first frame of a multi-frame image; single-frame images have no time dimension.
  try {
    if (img->FrameDimensionsCount() > 0) img->SelectActiveFrame(FrameDimensionTime, 0);
  } catch (const GDIPlusException&) {
  }
  Changed(this);
}

void TGPGraphic::LoadFromFile(const UnicodeString& FileName) {
  // The record is replaced before the file is read, so a load that raises leaves the graphic empty
  // instead of showing the old picture.
  NewImageData();
  if (FBitmapMode) FData->Image = std::make_unique<TGPBitmap>(FileName);
  else FData->Image = TGPImage::FromFile(FileName);
  ImageLoaded();
}

void TGPGraphic::LoadFromStream(TStream* Stream) {
  NewImageData();
  if (FBitmapMode) FData->Image = std::make_unique<TGPBitmap>(Stream, 0);
  else FData->Image = TGPImage::FromStream(Stream, 0);
  ImageLoaded();
}

void TGPGraphic::ReadData(TStream* Stream) {
  int32_t count = 0;
  Stream->ReadBuffer(&count, 4);
  // The count comes from the file: it must fit what the stream holds.
  if (count < 0 || count > Stream->Size() - Stream->Position()) throw EInvalidGraphic(L"Invalid image data size");
  NewImageData();
  // A count of 0 at the end of the stream stands for a graphic without a picture: the fresh record
  // stays empty.
  if (count == 0 && Stream->Size() == Stream->Position()) {
    Changed(this);
    return;
  }
  if (FBitmapMode) FData->Image = std::make_unique<TGPBitmap>(Stream, count);
  else FData->Image = TGPImage::FromStream(Stream, count);
  ImageLoaded();
}

void TGPGraphic::WriteData(TStream* Stream) { WriteCountedData(Stream); }

TGPImageData::~TGPImageData() {
  if (Premultiplied) DeleteObject(Premultiplied);
}

bool TGPGraphic::DrawPremultiplied(TCanvas* ACanvas, const RECT& Rect) {
  // The copy is blended without scaling, so Rect must have the display size here and the image the
  // same pixel size below; metafiles and scaled images are left to GDI+.
  auto* img = dynamic_cast<TGPBitmap*>(Image());
  const int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  // A bitmap-mode image is drawn on: its pixels may change under the copy.
  if (!img || FBitmapMode || w != FData->Width || h != FData->Height) return false;
  // Marked before the work starts, so an unsuitable image is tested once and not on every draw.
  // The mark sits in the shared record and goes with it when new content is loaded.
  if (!FData->PremultipliedTried) {
    FData->PremultipliedTried = true;
    if (img->Width() != w || img->Height() != h) return false;
    // An image with several frames may have another one selected later, which a fixed copy would
    // not show.
    for (const GUID& d : {FrameDimensionTime, FrameDimensionPage})
      if (img->FrameCount(d) > 1) return false;
    TBitmapData data{};
    try {
      // GDI+ premultiplies while locking, the form AC_SRC_ALPHA expects: a white pixel with alpha
      // 128 arrives with 128 in each colour.
      img->LockBits(TGPRect{0, 0, w, h}, ImageLockModeRead, PixelFormat32bppPARGB, data);
    } catch (const GDIPlusException&) {
      return false;
    }
    // Runs on each way out from here, including a failed NewDib32; an exception leaving a cleanup
    // handler could end the program.
    auto unlock = ScopeExit([&] {
      try {
        img->UnlockBits(data);
      } catch (const GDIPlusException&) {}
    });
    void* bits = nullptr;
    HBITMAP dib = NewDib32(w, h, &bits);
    if (!dib) return false;
    // The locked rows are Stride bytes apart, and Stride may be negative, hence the signed offset;
    // the DIB's 32-bit rows follow each other without gaps.
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * w * 4,
                  static_cast<const uint8_t*>(data.Scan0) + int64_t(y) * data.Stride, size_t(w) * 4);
    FData->Premultiplied = dib;
  }
  if (!FData->Premultiplied) return false;
  HDC dst = ACanvas->Handle();
  HDC src = CreateCompatibleDC(dst);
  if (!src) return false;
  HGDIOBJ old = SelectObject(src, FData->Premultiplied);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  const bool drawn = GdiAlphaBlend(dst, Rect.left, Rect.top, w, h, src, 0, 0, w, h, blend);
  // The DIB is deselected before the DC goes, since the record keeps it for later draws and a
  // bitmap still selected into a DC cannot be deleted.
  SelectObject(src, old);
  DeleteDC(src);
  return drawn;
}

void TGPGraphic::Draw(TCanvas* ACanvas, const RECT& Rect) {
  if (Empty() || Rect.right <= Rect.left || Rect.bottom <= Rect.top || !ACanvas) return;
  try {
    if (DrawPremultiplied(ACanvas, Rect)) return;
    auto g = TGPGraphics::FromHDC(ACanvas->Handle());
    uint32_t state = g->Save();
    g->SetInterpolationMode(0);
    g->SetSmoothingMode(0);
    g->SetPixelOffsetMode(4);
    g->DrawImage(Image(), RectToGPRectF(Rect));
    g->Restore(state);
  } catch (...) {
    // Drawing never raises: a picture that cannot be drawn shows nothing.
  }
}

void TGPGraphic::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TGPGraphic*>(Source)) {
    if (src == this) return;
    // Shares the record instead of copying pixels. FFormatID, FQuality and FTransformation stay as
    // they are, so a TPNGImage assigned to a TJPEGImage is saved as JPEG.
    src->FData->Reference();
    if (FData) FData->Release();
    FData = src->FData;
    FPixelFormat = src->FPixelFormat;
    Changed(this);
    return;
  }
  if (auto* bmp = dynamic_cast<TBitmap*>(Source)) {
    NewImageData();
    if (!bmp->Empty()) {
      // Held in a local until complete: if MakeTransparent raises, the record has no Image and the
      // graphic counts as empty.
      auto img = std::make_unique<TGPBitmap>(bmp->Handle(), bmp->Palette());
      FData->Width = bmp->Width();
      FData->Height = bmp->Height();
      FPixelFormat = PixelFormatFromGdip(img->PixelFormat());
      if (bmp->Transparent()) img->MakeTransparent(ColorRefToARGB(255, ColorToRGB(bmp->TransparentColor() & 0xFFFFFF)));
      FData->Image = std::move(img);
    }
    Changed(this);
    return;
  }
  inherited::Assign(Source);
}

void TGPGraphic::AssignTo(TPersistent* Dest) {
  if (auto* bmp = dynamic_cast<TBitmap*>(Dest)) {
    if (Empty()) return;
    // The pixels straight from the image: a BMP written by the encoder may lose the alpha
    // bytes, which a 32-bit bitmap must keep.
    TGPImage* img = Image();
    // The pixel size, not the display size, because LockBits works in image pixels.
    const int w = img->Width(), h = img->Height();
    const TGPPixelFormat f = img->PixelFormat();
    const bool alpha = (img->Flags() & ImageFlagsHasAlpha) != 0 || f == PixelFormat32bppARGB ||
                       f == PixelFormat32bppPARGB || f == PixelFormat32bppRGB;
    TBitmapData data{};
    img->LockBits(TGPRect{0, 0, w, h}, ImageLockModeRead, alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB, data);
    {
      auto restoreState = ScopeExit([&] { img->UnlockBits(data); });
      // Emptied first, so that the change of format has no old pixels to convert.
      bmp->SetSize(0, 0);
      bmp->SetPixelFormat(alpha ? pf32bit : pf24bit);
      bmp->SetSize(w, h);
      const size_t bytes = size_t(w) * (alpha ? 4 : 3);
      for (int y = 0; y < h; ++y)
        std::memcpy(bmp->ScanLine(y), static_cast<const uint8_t*>(data.Scan0) + int64_t(y) * data.Stride,
                    bytes);
    }
    return;
  }
  if (auto* g = dynamic_cast<TGPGraphic*>(Dest)) {
    g->Assign(this);
    return;
  }
  inherited::AssignTo(Dest);
}

bool TGPGraphic::Equals(TGraphic* Graphic) {
  auto* other = dynamic_cast<TGPGraphic*>(Graphic);
  if (!other) return false;
  // Two graphics with pictures go to the inherited comparison. Otherwise only a shared record
  // counts as equal, so two empty graphics with records of their own are not.
  if (Image() && other->Image()) return inherited::Equals(Graphic);
  return FData == other->FData;
}

void TGPGraphic::NewBlankBitmap() {
  // A zero width or height, or pfDevice, which has no GDI+ format, leaves the current record in
  // place, picture included.
  if (FWidth != 0 && FHeight != 0 && FPixelFormat != pfDevice) {
    NewImageData();
    FData->Image = std::make_unique<TGPBitmap>(FWidth, FHeight, PixelFormatToGdip(FPixelFormat));
    FData->Width = FWidth;
    FData->Height = FHeight;
  }
}

void TGPGraphic::SetSize(int AWidth, int AHeight) {
  if (!Empty() && !FBitmapMode) throw EInvalidGraphicOperation(SCannotResize);
  FWidth = AWidth;
  FHeight = AHeight;
  // An empty graphic gets a blank bitmap outside bitmap mode too. SetWidth(10) on a new one only
  // stores 10 by 0; SetHeight(10) then makes the 10 by 10 bitmap, after which a further change
  // needs bitmap mode.
  NewBlankBitmap();
  Changed(this);
}

void TGPGraphic::SetWidth(int Value) { SetSize(Value, Height()); }
void TGPGraphic::SetHeight(int Value) { SetSize(Width(), Value); }

void TGPGraphic::SetBitmapMode(bool Value) {
  if (Value == FBitmapMode) return;
  FBitmapMode = Value;
  // Switching on replaces the picture by a blank bitmap of its display size, which must be read
  // before NewBlankBitmap swaps the record. Switching off keeps the picture.
  if (FBitmapMode) {
    if (Image()) {
      FWidth = FData->Width;
      FHeight = FData->Height;
    }
    NewBlankBitmap();
    Changed(this);
  }
}

// ---------------------------------------------------------------------------------------
// Saving. Stream or FileName names the target.
void TGPGraphic::SaveToStream(TStream* Stream) { SaveTo(Stream, nullptr); }
void TGPGraphic::SaveToFile(const UnicodeString& FileName) { SaveTo(nullptr, &FileName); }

void TGPGraphic::SaveTo(TStream* Stream, const UnicodeString* FileName) {
  if (Empty()) return;
  const GUID raw = Image()->RawFormat();
  // A set FFormatID wins over the image's format: a loaded PNG with ImageFormatBMP set is written
  // as BMP. A format without a branch below falls back to the raw one.
  const GUID format = IsNullGUID(FFormatID) || SameGUID(FFormatID, ImageFormatUndefined) ? raw : FFormatID;
  if (SameGUID(format, ImageFormatJPEG)) SaveJPEG(Stream, FileName);
  else if (SameGUID(format, ImageFormatGIF)) SaveGIF(Stream, FileName);
  else if (SameGUID(format, ImageFormatPNG) || SameGUID(format, ImageFormatBMP) ||
           SameGUID(format, ImageFormatIcon) || SameGUID(format, ImageFormatTIFF))
    SaveWithEncoder(format, Stream, FileName);
  else SaveWithEncoder(raw, Stream, FileName);
}

// FileName is dereferenced when Stream is null, so one of the two must be given. An empty graphic
// returns first and creates no file.
void TGPGraphic::SaveWithEncoder(const GUID& Format, TStream* Stream, const UnicodeString* FileName) {
  if (Empty()) return;
  if (Stream) Image()->Save(Stream, Format);
  else Image()->Save(*FileName, Format);
}

void TGPGraphic::SaveJPEG(TStream* Stream, const UnicodeString* FileName) {
  if (Empty()) return;
  TGPEncoderParameters params;
  JPEGEncoderParameters(params, FQuality, FTransformation);
  if (Stream) Image()->Save(Stream, ImageFormatJPEG, &params);
  else Image()->Save(*FileName, ImageFormatJPEG, &params);
}

namespace {

// A GIF the encoder wrote must read back at the image's size: some encoders answer Ok for
// input they cannot write and leave a stub.
void CheckWrittenGIF(TStream& Written, int Width, int Height) {
  bool ok = false;
  try {
    auto back = TGPImage::FromStream(&Written, 0);
    ok = back->Width() == Width && back->Height() == Height;
  } catch (const Exception&) {
  }
  if (!ok) throw ExternalException(L"GdiplusGenericError", gpGenericError);
}

}  // namespace

void TGPGraphic::SaveGIF(TStream* Stream, const UnicodeString* FileName) {
  if (Empty()) return;
  TGPImage* img = Image();
  // The loaded bytes of a GIF go out as they came in.
  if (img->SourceData() && img->SourceData()->Size() > 0 && SameGUID(img->RawFormat(), ImageFormatGIF)) {
    SaveWithEncoder(ImageFormatGIF, Stream, FileName);
    return;
  }
  // Remembered so that the second attempt below can write over a half-written GIF.
  const int64_t start = Stream ? Stream->Position() : 0;
  try {
    TOctreeQuantizer quantizer(255, 8);
    std::unique_ptr<TGPBitmap> indexed = quantizer.Quantize(img);
    if (Stream) indexed->Save(Stream, ImageFormatGIF);
    else indexed->Save(*FileName, ImageFormatGIF);
    return;
  } catch (const std::exception&) {
    // GDI+ errors, and a tree too large for memory on a huge picture, alike.
    if (Stream) Stream->SetPosition(start);
  }
  // Unquantized, through the encoder's own reduction; its output is checked.
  TMemoryStream out;
  // Goes to memory first, so a stub that fails the check never reaches the target; errors from
  // here on reach the caller.
  img->Save(&out, ImageFormatGIF);
  out.SetPosition(0);
  CheckWrittenGIF(out, img->Width(), img->Height());
  if (Stream) {
    Stream->WriteBuffer(out.Memory(), int32_t(out.Size()));
  } else {
    TFileStream f(*FileName, fmCreate);
    f.WriteBuffer(out.Memory(), int32_t(out.Size()));
  }
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TJPEGImage) {}
void TJPEGImage::Init() {
  inherited::Init();
  SetFormatID(ImageFormatJPEG);
  SetQuality(90);
  SetTransformation(0);
}
// The save overrides of the format classes bypass SaveTo, so a later SetFormatID does not change
// what they write.
void TJPEGImage::SaveToFile(const UnicodeString& FileName) { SaveJPEG(nullptr, &FileName); }
void TJPEGImage::SaveToStream(TStream* Stream) { SaveJPEG(Stream, nullptr); }

RW_REGISTER(TPNGImage) {}
void TPNGImage::Init() {
  inherited::Init();
  SetFormatID(ImageFormatPNG);
}
void TPNGImage::SaveToFile(const UnicodeString& FileName) { SaveWithEncoder(ImageFormatPNG, nullptr, &FileName); }
void TPNGImage::SaveToStream(TStream* Stream) { SaveWithEncoder(ImageFormatPNG, Stream, nullptr); }

RW_REGISTER(TGIFImage) {}
void TGIFImage::Init() {
  inherited::Init();
  SetFormatID(ImageFormatGIF);
}
void TGIFImage::SaveToFile(const UnicodeString& FileName) { SaveGIF(nullptr, &FileName); }
void TGIFImage::SaveToStream(TStream* Stream) { SaveGIF(Stream, nullptr); }

RW_REGISTER(TTIFImage) {}
void TTIFImage::Init() {
  inherited::Init();
  SetFormatID(ImageFormatTIFF);
}
void TTIFImage::SaveToFile(const UnicodeString& FileName) { SaveWithEncoder(ImageFormatTIFF, nullptr, &FileName); }
void TTIFImage::SaveToStream(TStream* Stream) { SaveWithEncoder(ImageFormatTIFF, Stream, nullptr); }

void RegisterPictureFormats() {
  TPicture::RegisterFileFormat(L"jfif", L"JPEG Image File", TJPEGImage::StaticClass());
  TPicture::RegisterFileFormat(L"jpeg", L"JPEG Image File", TJPEGImage::StaticClass());
  TPicture::RegisterFileFormat(L"jpg", L"JPEG Image File", TJPEGImage::StaticClass());
  TPicture::RegisterFileFormat(L"png", L"Portable Network Graphics", TPNGImage::StaticClass());
  TPicture::RegisterFileFormat(L"gif", L"GIF CompuServe GIF", TGIFImage::StaticClass());
  TPicture::RegisterFileFormat(L"tif", L"Tag Image File Format", TTIFImage::StaticClass());
  TPicture::RegisterFileFormat(L"tiff", L"Tag Image File Format", TTIFImage::StaticClass());
}

// Works by class, so four calls cover the seven extensions; a class added to the registration
// needs its line here too.
void UnregisterPictureFormats() {
  TPicture::UnregisterGraphicClass(TJPEGImage::StaticClass());
  TPicture::UnregisterGraphicClass(TPNGImage::StaticClass());
  TPicture::UnregisterGraphicClass(TGIFImage::StaticClass());
  TPicture::UnregisterGraphicClass(TTIFImage::StaticClass());
}
