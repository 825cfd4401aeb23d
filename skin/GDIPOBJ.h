// Thin wrappers over the GDI+ flat API. Every call's status is checked: anything but Ok is
// kept as the object's LastStatus and raised as the GDIPlusException subclass that
// GdipStatusException chooses for it.
//
// The wrappers are plain objects (not components): make them with new or the From*
// functions, which hand out std::unique_ptr, and delete them. Each owns its native handle
// (a TGPImage only when OwnsNative is set) and releases it in its destructor.
//
// GDI+ must be started (StartupGdiplus, the unit's initialisation) before any wrapper is
// made; the program's unit table does it at start-up.
#pragma once

#include <objidl.h>

#include <atomic>
#include <memory>

#include "GDIPAPI.h"
#include "classes.h"

// ---------------------------------------------------------------------------------------
class GDIPlusException : public Exception {
public:
  GDIPlusException(const UnicodeString& Msg, TGPStatus AStatus) : Exception(Msg), Status(AStatus) {}
  TGPStatus Status;
};
#define RW_GDIP_EXCEPTION(Name)                                                          \
  class Name : public GDIPlusException {                                                 \
  public:                                                                                \
    Name(const UnicodeString& Msg, TGPStatus AStatus = gpOk) : GDIPlusException(Msg, AStatus) {} \
  }
RW_GDIP_EXCEPTION(ExternalException);
RW_GDIP_EXCEPTION(ArgumentException);
RW_GDIP_EXCEPTION(OutOfMemoryException);
RW_GDIP_EXCEPTION(InvalidOperationException);
RW_GDIP_EXCEPTION(NotImplementedException);
RW_GDIP_EXCEPTION(FileNotFoundException);
RW_GDIP_EXCEPTION(OverflowException);
#undef RW_GDIP_EXCEPTION

// The exception for a status (see the table in GDIPOBJ.cpp); writes
// "GDIPlus Exception: %d - %s" to the debugger output.
std::exception_ptr GdipStatusException(TGPStatus Status);
// Raises GdipStatusException(Status) unless Status is Ok.
void CheckGdipStatus(TGPStatus Status);

// ---------------------------------------------------------------------------------------
// Allocated from GDI+'s heap, as the library's own objects are.
class TGdiplusBase {
public:
  virtual ~TGdiplusBase() = default;
  TGdiplusBase() = default;
  TGdiplusBase(const TGdiplusBase&) = delete;
  TGdiplusBase& operator=(const TGdiplusBase&) = delete;
  static void* operator new(size_t Size);
  static void operator delete(void* P) noexcept;
  TGPStatus LastStatus() const { return FLastStatus; }

protected:
  // Stores a failing status and raises it.
  void Check(TGPStatus Status);

private:
  TGPStatus FLastStatus = gpOk;
};

class TGPImage;
class TGPImageAttributes;

class TGPPen : public TGdiplusBase {
public:
  TGPPen(ARGB Color, float Width = 1.0f);
  ~TGPPen() override;
  void* Native() const { return FNative; }

private:
  void* FNative = nullptr;
};

class TGPBrush : public TGdiplusBase {
public:
  ~TGPBrush() override;
  virtual std::unique_ptr<TGPBrush> Clone();
  void* Native() const { return FNative; }

protected:
  TGPBrush() = default;
  void* FNative = nullptr;
};

class TGPSolidBrush : public TGPBrush {
public:
  explicit TGPSolidBrush(ARGB Color);
};

class TGPImageAttributes : public TGdiplusBase {
public:
  TGPImageAttributes();
  ~TGPImageAttributes() override;
  // A 5x5 colour matrix (row-major, GDI+'s layout), enabled, no grey matrix.
  void SetColorMatrix(const float (&Matrix)[5][5], int Flags = 0, int AdjustType = 0);
  void SetColorKey(ARGB Low, ARGB High, int AdjustType = 0);
  void* Native() const { return FNative; }

private:
  void* FNative = nullptr;
};

class TGPGraphics : public TGdiplusBase {
public:
  static std::unique_ptr<TGPGraphics> FromHDC(HDC DC);
  // A null image gives a wrapper without a native surface.
  static std::unique_ptr<TGPGraphics> FromImage(TGPImage* Image);
  ~TGPGraphics() override;

  HDC GetHDC();
  void ReleaseHDC(HDC DC);
  void SetTextRenderingHint(int Value);
  void SetInterpolationMode(int Value);
  void SetSmoothingMode(int Value);
  void SetPixelOffsetMode(int Value);
  void SetPageUnit(int Value);
  // Rect holds X, Y, Width, Height (RectToGPRect).
  void DrawRectangle(TGPPen* Pen, const RECT& Rect);
  void FillRectangle(TGPSolidBrush* Brush, const RECT& Rect);
  void Clear(ARGB Color);
  void DrawImage(TGPImage* Image, const TGPRectF& Rect);
  void DrawImage(TGPImage* Image, const RECT& Rect);
  void DrawImage(TGPImage* Image, int X, int Y, int W, int H, int SrcX, int SrcY, int SrcW, int SrcH, int Unit,
                 TGPImageAttributes* Attributes);
  uint32_t Save();
  void Restore(uint32_t State);
  void* Native() const { return FNative; }

private:
  TGPGraphics() = default;
  void* FNative = nullptr;
};

// ---------------------------------------------------------------------------------------
// The IStream GDI+ reads images from: the toolkit's adapter, but counting positions from the
// stream's position at creation and seeking through the 32-bit seek. Reference counted; made
// with a count of 0 (hold it in a TIntf). Every method answers an HRESULT; none lets an
// exception out.
class TGPStreamAdapter : public TStreamAdapter {
public:
  TGPStreamAdapter(TStream* Stream, TStreamOwnership Ownership);

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* stm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

private:
  int64_t FBase;
};

// A TStream over an IStream; failures raise EOSError with the system's text for the code.
class TOleStream : public TStream {
  RW_CLASS(TOleStream, TStream)
  explicit TOleStream(IStream* AStream);
  ~TOleStream() override;
  using TStream::Seek;
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int32_t Seek(int32_t Offset, uint16_t Origin) override;

private:
  IStream* FStream;
};

// ---------------------------------------------------------------------------------------
class TGPImage : public TGdiplusBase {
public:
  // The image, wrapped as a TGPBitmap or TGPMetafile by its type; GIF, WMF and EMF keep
  // their source bytes.
  static std::unique_ptr<TGPImage> FromFile(const UnicodeString& FileName);
  // Count bytes from the stream's position (0: up to its end), copied first, so the
  // caller's stream is free when this returns.
  static std::unique_ptr<TGPImage> FromStream(TStream* Stream, int64_t Count = 0);
  ~TGPImage() override;

  int Width();
  int Height();
  float HorizontalResolution();
  float VerticalResolution();
  uint32_t Flags();
  TGPPixelFormat PixelFormat();
  GUID RawFormat();
  // Bounds in pixels, truncated.
  SIZE Size();
  int PaletteSize();
  // Palette must be PaletteSize() bytes.
  void GetPalette(TGPColorPalette* Palette, int Size);
  void SetPalette(const TGPColorPalette* Palette);
  int FrameDimensionsCount();
  // Frames along Dimension (FrameDimensionTime, FrameDimensionPage); 0 when the image has
  // no such dimension.
  int FrameCount(const GUID& Dimension);
  void SelectActiveFrame(const GUID& Dimension, int Index);
  void LockBits(const TGPRect& Rect, uint32_t Mode, TGPPixelFormat Format, TBitmapData& Data);
  void UnlockBits(TBitmapData& Data);
  // Key colour becomes transparent (the image turns into a 32-bit ARGB bitmap); icons
  // raise InvalidOperationException "CantMakeIconTransparent".
  void MakeTransparent(ARGB Color);
  // Kept source bytes (GIF, WMF, EMF) are written back unchanged when the encoder is the
  // image's own format or none exists.
  void Save(const UnicodeString& FileName, const GUID& FormatID, const TGPEncoderParameters* Params = nullptr);
  void Save(TStream* Stream, const GUID& FormatID, const TGPEncoderParameters* Params = nullptr);

  void* Native() const { return FNative; }
  bool OwnsNative() const { return FOwnsNative; }
  TMemoryStream* SourceData() const { return FSourceData.get(); }

protected:
  TGPImage() = default;
  void SetNative(void* Native, bool Owns);
  void KeepSourceData(const UnicodeString& FileName);
  void KeepSourceData(TStream* Stream, int64_t Start, int64_t Count);
  // Wraps a freshly loaded native image by its type (owning it).
  static std::unique_ptr<TGPImage> Wrap(void* Native);
  friend class TGPBitmap;

private:
  bool WriteKeptSource(const GUID& FormatID, TStream* Target);
  void* FNative = nullptr;
  bool FOwnsNative = true;
  std::unique_ptr<TMemoryStream> FSourceData;
  // The file format of pixels read without the system's decoder (which would answer it).
  GUID FReadFormat{};
};

class TGPBitmap : public TGPImage {
public:
  // A plain 8-bit RGB or RGBA PNG file read without the system's decoder (which loads its
  // imaging components on first use); null for any other file, or one that cannot be read.
  static std::unique_ptr<TGPBitmap> FromPlainPng(const UnicodeString& FileName);
  explicit TGPBitmap(const UnicodeString& FileName);
  TGPBitmap(TStream* Stream, int64_t Count);
  TGPBitmap(int Width, int Height, TGPPixelFormat Format);
  TGPBitmap(HBITMAP Bitmap, HPALETTE Palette);

private:
  friend class TGPImage;
  TGPBitmap() = default;
};

class TGPMetafile : public TGPImage {
private:
  friend class TGPImage;
  TGPMetafile() = default;
};

// GDI+ start-up and shutdown (the unit's initialisation and finalisation).
void StartupGdiplus();
void ShutdownGdiplus();
bool GdiplusStarted();
inline constexpr TUnitEntry GDIPOBJUnit{L"GDIPOBJ", &StartupGdiplus, &ShutdownGdiplus};
