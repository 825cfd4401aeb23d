// Graphics over GDI+ images: TGPGraphic is a TGraphic that loads, draws, streams and saves
// through the GDIPOBJ wrappers; TJPEGImage, TPNGImage, TGIFImage and TTIFImage fix the save
// format and are registered with TPicture for their file extensions.
//
// Assign between TGPGraphic objects shares the image (a reference-counted record); a load
// or an assignment replaces the record as a whole. Saving a GIF quantizes the image to 255
// colours (Quantizer) unless it still holds the GIF bytes it was loaded from.
#pragma once

#include <memory>

#include "GDIPOBJ.h"
#include "graphics.h"

// The image record that graphics share.
class TGPImageData : public TSharedImage {
public:
  ~TGPImageData() override;
  std::unique_ptr<TGPImage> Image;
  int Width = 0;
  int Height = 0;
  // A single-frame bitmap premultiplied into a 32-bit DIB on its first draw at its own
  // size: GDI+ blends it pixel by pixel on every draw, the DIB is one alpha blend.
  HBITMAP Premultiplied = nullptr;
  bool PremultipliedTried = false;
};

class TGPGraphic : public TGraphic {
  RW_CLASS(TGPGraphic, TGraphic)
public:
  void Init() override;
  void Assign(TPersistent* Source) override;
  bool Equals(TGraphic* Graphic) override;

  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  // Only in bitmap mode or while empty; otherwise EInvalidGraphicOperation
  // "Cannot change the size of This image type". A non-zero size in bitmap mode makes a
  // blank bitmap (the old picture is dropped).
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  void SetSize(int AWidth, int AHeight) override;

  void LoadFromFile(const UnicodeString& FileName) override;
  void SaveToFile(const UnicodeString& FileName) override;
  // The bytes from the stream's position to its end.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromClipboardFormat(uint16_t, HANDLE, HPALETTE) override {}
  void SaveToClipboardFormat(uint16_t&, HANDLE&, HPALETTE&) override {}
  // A 32-bit count, then that many bytes as SaveToStream writes them.
  void ReadData(TStream* Stream) override;
  void WriteData(TStream* Stream) override;
  // Never raises; nothing is drawn when the surface cannot be made.
  void Draw(TCanvas* ACanvas, const RECT& Rect) override;

  TGPImage* Image() const;
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value) { FPixelFormat = Value; }
  bool BitmapMode() const { return FBitmapMode; }
  void SetBitmapMode(bool Value);
  const GUID& FormatID() const { return FFormatID; }
  void SetFormatID(const GUID& Value) { FFormatID = Value; }
  uint8_t Quality() const { return FQuality; }
  void SetQuality(uint8_t Value) { FQuality = Value; }
  uint8_t Transformation() const { return FTransformation; }
  void SetTransformation(uint8_t Value) { FTransformation = Value; }

protected:
  void Destroy() override;
  void AssignTo(TPersistent* Dest) override;
  // The save rules by format.
  void SaveTo(TStream* Stream, const UnicodeString* FileName);
  void SaveJPEG(TStream* Stream, const UnicodeString* FileName);
  void SaveGIF(TStream* Stream, const UnicodeString* FileName);
  void SaveWithEncoder(const GUID& Format, TStream* Stream, const UnicodeString* FileName);

private:
  // The premultiplied copy blended into Rect of the image's own size; false when the image
  // has none (drawn by GDI+ then).
  bool DrawPremultiplied(TCanvas* ACanvas, const RECT& Rect);
  void NewImageData();
  void ImageLoaded();
  void NewBlankBitmap();

  TGPImageData* FData = nullptr;
  TPixelFormat FPixelFormat = pf32bit;
  bool FBitmapMode = false;
  GUID FFormatID = ImageFormatUndefined;
  uint8_t FQuality = 0;
  uint8_t FTransformation = 0;
  // Size stored while empty or in bitmap mode.
  int FWidth = 0;
  int FHeight = 0;
};

class TJPEGImage : public TGPGraphic {
  RW_CLASS(TJPEGImage, TGPGraphic)
public:
  void Init() override;
  void SaveToFile(const UnicodeString& FileName) override;
  void SaveToStream(TStream* Stream) override;
};

class TPNGImage : public TGPGraphic {
  RW_CLASS(TPNGImage, TGPGraphic)
public:
  void Init() override;
  void SaveToFile(const UnicodeString& FileName) override;
  void SaveToStream(TStream* Stream) override;
};

class TGIFImage : public TGPGraphic {
  RW_CLASS(TGIFImage, TGPGraphic)
public:
  void Init() override;
  void SaveToFile(const UnicodeString& FileName) override;
  void SaveToStream(TStream* Stream) override;
};

class TTIFImage : public TGPGraphic {
  RW_CLASS(TTIFImage, TGPGraphic)
public:
  void Init() override;
  void SaveToFile(const UnicodeString& FileName) override;
  void SaveToStream(TStream* Stream) override;
};

// The VCL pixel format of a GDI+ one and back (pfDevice gives PixelFormatUndefined).
TPixelFormat PixelFormatFromGdip(TGPPixelFormat Format);
TGPPixelFormat PixelFormatToGdip(TPixelFormat Format);
// The size a loaded image shows at: metafile-like images (real DPI without a real pixel
// size) are scaled from their resolution to the screen's; others keep their own size.
SIZE ImageDisplaySize(uint32_t Flags, int Width, int Height, float HorizontalDpi, float VerticalDpi, int ScreenDpi);
// The JPEG encoder's parameters: Quality, then Transformation when it is not 0.
void JPEGEncoderParameters(TGPEncoderParameters& List, uint8_t Quality, uint8_t Transformation);

// Registers the seven extensions (jfif, jpeg, jpg, png, gif, tif, tiff) with TPicture, and
// unregisters the four classes (the unit's initialisation and finalisation).
void RegisterPictureFormats();
void UnregisterPictureFormats();
inline constexpr TUnitEntry GPGraphicsUnit{L"GPGraphics", &RegisterPictureFormats, &UnregisterPictureFormats};
