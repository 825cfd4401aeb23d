// The graphics unit: fonts, pens and brushes, the canvas, and the graphic classes (bitmap,
// icon, metafile stub) with the picture that holds one of them.
//
// Handles are made lazily: a TFont, TPen or TBrush creates its GDI object when Handle is
// first asked and drops it when a property changes. A TCanvas selects them into its DC only
// when a drawing call needs them (RequiredState) and deselects everything when its Handle
// changes, so a DC can be swapped under a canvas (a memory DC for double buffering) without
// leaving our objects selected in the old one.
//
// TBitmap keeps a DIB section (pfDevice: a device bitmap). Rows are bottom-up, as in a BMP
// file: ScanLine(0) is the top row and sits at the highest address. ScanLine checks its
// index. 32-bit bitmaps hold blue, green, red, alpha, not premultiplied.
//
// Image files are outside input: a reader checks every size against the bytes the stream
// holds before it allocates, and raises EInvalidGraphic on anything it cannot read.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "classes.h"
#include "colors.h"

RW_EXCEPTION(EInvalidGraphic, Exception);
RW_EXCEPTION(EInvalidGraphicOperation, Exception);

inline constexpr const wchar_t* SInvalidBitmap = L"Bitmap image is not valid";
inline constexpr const wchar_t* SInvalidIcon = L"Icon image is not valid";
inline constexpr const wchar_t* SInvalidMetafile = L"Metafile is not valid";
inline constexpr const wchar_t* SScanLine = L"Scan line index out of range";
inline constexpr const wchar_t* SInvalidPixelFormat = L"Invalid pixel format";
inline constexpr const wchar_t* SUnknownExtension = L"Unknown picture file extension (.%s)";
inline constexpr const wchar_t* SChangeIconSize = L"Cannot change the size of an icon";
inline constexpr const wchar_t* SNoCanvasHandle = L"Canvas does not allow drawing";
inline constexpr const wchar_t* SOutOfResources = L"Out of system resources";
inline constexpr const wchar_t* SInvalidImageSize = L"Invalid image size";

// Colour helpers beyond colors.h.
TColor RGBToColor(uint8_t R, uint8_t G, uint8_t B);
inline uint8_t ColorRed(uint32_t rgb) { return uint8_t(rgb); }
inline uint8_t ColorGreen(uint32_t rgb) { return uint8_t(rgb >> 8); }
inline uint8_t ColorBlue(uint32_t rgb) { return uint8_t(rgb >> 16); }
// The type information of TColor for published properties (its names are registered).
PTypeInfo TColorTypeInfo();
PTypeInfo TFontCharsetTypeInfo();

// The screen's pixels per inch that fonts convert Size and Height with; the forms layer
// sets it (the program forces 96). Starts as the screen DC's LOGPIXELSY.
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int Value);

// ---------------------------------------------------------------------------------------
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontQuality { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType,
                    fqClearTypeNatural };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame,
                 psUserStyle, psAlternate };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
                pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor,
                pmNotXor };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
                   bsDiagCross };
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };
enum TBitmapHandleType { bmDIB, bmDDB };
enum TCanvasStates { csHandleValid, csFontValid, csPenValid, csBrushValid };
using TCanvasState = TSet<TCanvasStates>;
enum TFillStyle { fsSurface, fsBorder };

RW_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut);
RW_SET(TFontStyles, TFontStyle);
RW_ENUM(TFontPitch, fpDefault, fpVariable, fpFixed);
RW_ENUM(TFontQuality, fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType,
        fqClearTypeNatural);
RW_ENUM(TPenStyle, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame,
        psUserStyle, psAlternate);
RW_ENUM(TPenMode, pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
        pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor);
RW_ENUM(TBrushStyle, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
        bsDiagCross);
RW_ENUM(TPixelFormat, pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom);

// The PS_* style of each pen style (psUserStyle and psAlternate need ExtCreatePen).
extern const DWORD PenStyles[9];
// The R2_* mix of each pen mode.
extern const int PenModes[16];

// ---------------------------------------------------------------------------------------
// Base of fonts, pens and brushes: OnChange fires after every property change.
class TGraphicsObject : public TPersistent {
  RW_CLASS(TGraphicsObject, TPersistent)
public:
  TNotifyEvent OnChange;
  // The owner of a published font (a control) so that streaming paths read "Font.Name".
  void SetOwnerObject(TPersistent* AOwner) { FOwnerObject = AOwner; }

protected:
  virtual void Changed();
  TPersistent* GetOwner() override { return FOwnerObject; }

private:
  TPersistent* FOwnerObject = nullptr;
};

// A graphics object owning the GDI handle H: made on first use (by the class's Handle),
// deleted with the object and on every change that reaches Changed (a change the handle
// does not carry calls TGraphicsObject::Changed).
template <class H>
class TGdiGraphicsObject : public TGraphicsObject {
  RW_TEMPLATE_CLASS(TGdiGraphicsObject, TGraphicsObject)
protected:
  void Destroy() override {
    FreeHandle();
    inherited::Destroy();
  }
  void Changed() override {
    FreeHandle();
    inherited::Changed();
  }
  void FreeHandle() {
    if (FHandle) DeleteObject(FHandle);
    FHandle = nullptr;
  }

  H FHandle = nullptr;
};

class TFont : public TGdiGraphicsObject<HFONT> {
  RW_CLASS(TFont, TGdiGraphicsObject<HFONT>)
public:
  TFont();
  void Assign(TPersistent* Source) override;

  // The font handle, made on first use; owned by the font.
  HFONT Handle();
  void SetHandle(HFONT Value);  // takes the face of Value (the handle itself is copied)

  const UnicodeString& Name() const { return FName; }
  void SetName(const UnicodeString& Value);
  // Height in pixels; negative means character height (the usual form), as LOGFONT.
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  // Size in points: -Height * 72 / PixelsPerInch, rounded.
  int Size() const;
  void SetSize(int Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  int Charset() const { return FCharset; }
  void SetCharset(int Value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  int Orientation() const { return FOrientation; }
  void SetOrientation(int Value);
  TFontQuality Quality() const { return FQuality; }
  void SetQuality(TFontQuality Value);
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }

private:
  UnicodeString FName{L"Tahoma"};
  int FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  int FCharset = DEFAULT_CHARSET;
  TFontPitch FPitch = fpDefault;
  int FOrientation = 0;
  TFontQuality FQuality = fqDefault;
  int FPixelsPerInch = 96;
};

class TPen : public TGdiGraphicsObject<HPEN> {
  RW_CLASS(TPen, TGdiGraphicsObject<HPEN>)
public:
  void Assign(TPersistent* Source) override;
  HPEN Handle();
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode Value);

private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

class TBitmap;

class TBrush : public TGdiGraphicsObject<HBRUSH> {
  RW_CLASS(TBrush, TGdiGraphicsObject<HBRUSH>)
public:
  void Assign(TPersistent* Source) override;
  HBRUSH Handle();
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);
  // A pattern bitmap (not owned; the caller keeps it alive while the brush uses it).
  TBitmap* Bitmap() const { return FBitmap; }
  void SetBitmap(TBitmap* Value);

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  TBitmap* FBitmap = nullptr;
};

// ---------------------------------------------------------------------------------------
class TGraphic;

class TCanvas : public TPersistent {
  RW_CLASS(TCanvas, TPersistent)
public:
  void Init() override;

  // The DC. Setting it deselects our font, pen and brush from the old DC first and restores
  // the objects that were selected there before.
  HDC Handle();
  void SetHandle(HDC Value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  TFont* Font() const { return FFont; }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  TPen* Pen() const { return FPen; }
  void SetPen(TPen* Value) { FPen->Assign(Value); }
  TBrush* Brush() const { return FBrush; }
  void SetBrush(TBrush* Value) { FBrush->Assign(Value); }
  DWORD CopyMode() const { return FCopyMode; }
  void SetCopyMode(DWORD Value) { FCopyMode = Value; }
  POINT PenPos();
  void SetPenPos(POINT Value);
  int TextFlags() const { return FTextFlags; }
  void SetTextFlags(int Value) { FTextFlags = Value; }
  TCanvasState State() const { return FState; }

  // Cross-thread use: a thread that draws on a canvas shared with the main thread holds
  // its lock (the canvas's own critical section) for the whole drawing.
  void Lock();
  void Unlock();
  bool TryLock();
  int LockCount() const { return FLockCount; }

  // Drawing.
  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const RECT& R) { Rectangle(R.left, R.top, R.right, R.bottom); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const RECT& R) { Ellipse(R.left, R.top, R.right, R.bottom); }
  void Polygon(const POINT* Points, int Count);
  void Polyline(const POINT* Points, int Count);
  void FillRect(const RECT& R);
  void FrameRect(const RECT& R);
  void DrawFocusRect(const RECT& R);
  void FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle);
  void TextOut(int X, int Y, const UnicodeString& Text);
  void TextRect(const RECT& R, int X, int Y, const UnicodeString& Text);
  SIZE TextExtent(const UnicodeString& Text);
  int TextWidth(const UnicodeString& Text) { return TextExtent(Text).cx; }
  int TextHeight(const UnicodeString& Text) { return TextExtent(Text).cy; }
  void Draw(int X, int Y, TGraphic* Graphic);
  void StretchDraw(const RECT& R, TGraphic* Graphic);
  void CopyRect(const RECT& Dest, TCanvas* Canvas, const RECT& Source);
  TColor Pixels(int X, int Y);
  void SetPixel(int X, int Y, TColor Value);
  RECT ClipRect();
  // Deselects our objects (they are selected again on the next drawing call).
  void Refresh();

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  // Makes sure the DC exists and the listed objects are selected; raises
  // EInvalidOperation "Canvas does not allow drawing" when no DC can be had.
  void RequiredState(TCanvasState ReqState);

protected:
  void Destroy() override;
  // Asked for a DC when none is set (a control canvas gets its window's DC here).
  virtual void CreateHandle() {}
  virtual void Changing();
  virtual void Changed();

private:
  void DeselectHandles();
  void CreateFont();
  void CreatePen();
  void CreateBrush();
  // Puts back what the DC held before our object (the Stock object when nothing was kept).
  void DeselectObject(TCanvasStates Valid, HGDIOBJ& Old, int Stock);
  void FontChanged(TObject* Sender);
  void PenChanged(TObject* Sender);
  void BrushChanged(TObject* Sender);

  HDC FHandle = nullptr;
  TCanvasState FState;
  TFont* FFont = nullptr;
  TPen* FPen = nullptr;
  TBrush* FBrush = nullptr;
  POINT FPenPos{0, 0};
  DWORD FCopyMode = SRCCOPY;
  int FTextFlags = 0;
  // What was selected in the DC before our objects, restored on deselect.
  HGDIOBJ FOldFont = nullptr, FOldPen = nullptr, FOldBrush = nullptr;
  CRITICAL_SECTION FLock{};
  bool FLockInit = false;
  int FLockCount = 0;
};

// ---------------------------------------------------------------------------------------
// A reference-counted image record that graphics share on Assign.
class TSharedImage {
public:
  virtual ~TSharedImage() = default;
  void Reference() { ++FRefCount; }
  // Frees the record when the last reference goes.
  void Release();
  int RefCount() const { return FRefCount; }

protected:
  virtual void FreeHandle() {}

private:
  int FRefCount = 0;
};

// Base of every picture format. Streams as the "Data" binary property, written only when
// the graphic is not empty.
class TGraphic : public TPersistent {
  RW_CLASS(TGraphic, TPersistent)
public:
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;
  virtual void SetSize(int AWidth, int AHeight);
  virtual bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value);
  virtual HPALETTE Palette() { return nullptr; }
  virtual void SetPalette(HPALETTE) {}
  bool Modified() const { return FModified; }
  void SetModified(bool Value);

  virtual void LoadFromFile(const UnicodeString& FileName);
  virtual void SaveToFile(const UnicodeString& FileName);
  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;
  virtual void LoadFromClipboardFormat(uint16_t AFormat, HANDLE AData, HPALETTE APalette);
  virtual void SaveToClipboardFormat(uint16_t& AFormat, HANDLE& AData, HPALETTE& APalette);
  // True when both save the same bytes (or both are empty).
  virtual bool Equals(TGraphic* Graphic);

  TNotifyEvent OnChange;

  // The platform's protected drawing entry, called by TCanvas::Draw/StretchDraw.
  virtual void Draw(TCanvas* ACanvas, const RECT& Rect) = 0;
  // The stream form used inside pictures and form files: by default SaveToStream's bytes.
  virtual void ReadData(TStream* Stream);
  virtual void WriteData(TStream* Stream);

protected:
  virtual void Changed(TObject* Sender);
  void DefineProperties(TFiler* Filer) override;
  // SaveToStream's bytes after their 32-bit count (a WriteData whose reader needs the size).
  void WriteCountedData(TStream* Stream);

private:
  bool FTransparent = false;
  bool FModified = false;
};
using TGraphicClass = TClass;

// ---------------------------------------------------------------------------------------
class TBitmap : public TGraphic {
  RW_CLASS(TBitmap, TGraphic)
public:
  void Assign(TPersistent* Source) override;

  bool Empty() const override { return FWidth == 0 || FHeight == 0; }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int Value) override { SetSize(Value, FHeight); }
  void SetHeight(int Value) override { SetSize(FWidth, Value); }
  // A new image of this size and format; the old pixels that fit are kept, new ones are 0.
  void SetSize(int AWidth, int AHeight) override;
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels into the new format (through GDI; 32-bit gets alpha 0 from GDI
  // unless the old image was 32-bit too).
  void SetPixelFormat(TPixelFormat Value);
  TBitmapHandleType HandleType() const { return FPixelFormat == pfDevice ? bmDDB : bmDIB; }
  // bmDIB turns a device bitmap into a DIB section of the screen's depth.
  void SetHandleType(TBitmapHandleType Value);

  // The bitmap's handle (made for an empty bitmap too: a 0x0 bitmap has none).
  HBITMAP Handle();
  // Takes ownership of Value; its size and format are read from it.
  void SetHandle(HBITMAP Value);
  // Gives the handle to the caller; the bitmap becomes empty.
  HBITMAP ReleaseHandle();
  HPALETTE Palette() override;

  // Row Row (0 = top) of a DIB; EInvalidGraphic "Scan line index out of range" for a row
  // outside 0..Height-1 or an empty bitmap.
  void* ScanLine(int Row);
  // Bytes from one row to the next (rows are 32-bit aligned).
  int RowBytes() const;
  // Bits per pixel of the format (pfDevice: the DDB's, pfCustom: 0).
  int BitsPerPixel() const;

  // A canvas over a memory DC holding the bitmap; made on first use.
  TCanvas* Canvas();
  bool HandleAllocated() const { return FHandle != nullptr; }

  // Auto: the bottom-left pixel (flagged 0x02000000, as the platform does); fixed: the
  // colour set. Users compare it on RGB only.
  TColor TransparentColor();
  void SetTransparentColor(TColor Value);
  TTransparentMode TransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode Value);

  void LoadFromStream(TStream* Stream) override;
  // Writes a BMP file: 32-bit images keep their alpha bytes.
  void SaveToStream(TStream* Stream) override;
  void LoadFromResourceName(HINSTANCE Instance, const UnicodeString& ResName);
  void Draw(TCanvas* ACanvas, const RECT& Rect) override;
  // Inside pictures and form files a bitmap is a 32-bit byte count and a BMP file.
  void ReadData(TStream* Stream) override;
  void WriteData(TStream* Stream) override;
  void Dormant() {}
  void FreeImage() {}

protected:
  void Destroy() override;
  void Changed(TObject* Sender) override;

private:
  friend class TBitmapCanvas;
  // A new DIB section (or DDB for pfDevice) of this size and format, pixels zeroed.
  static HBITMAP NewImage(int W, int H, TPixelFormat PF, void** Bits);
  void FreeContext();
  void ReplaceImage(HBITMAP H, void* Bits, int W, int Height, TPixelFormat PF);
  // Reads the size, format and bits of the bitmap handle.
  void ReadHandleInfo();
  HDC MemoryDC();

  HBITMAP FHandle = nullptr;
  void* FBits = nullptr;
  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  int FDeviceBits = 0;  // bits per pixel of a DDB
  TCanvas* FCanvas = nullptr;
  HDC FDC = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  TColor FTransparentColor = clDefault;
  TTransparentMode FTransparentMode = tmAuto;
};

// ---------------------------------------------------------------------------------------
// An icon: kept as its file bytes; the handle is made from the first (largest) image.
class TIcon : public TGraphic {
  RW_CLASS(TIcon, TGraphic)
public:
  void Assign(TPersistent* Source) override;
  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  HICON Handle();
  // Takes ownership of Value.
  void SetHandle(HICON Value);
  HICON ReleaseHandle();
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  void Draw(TCanvas* ACanvas, const RECT& Rect) override;

protected:
  void Destroy() override;

private:
  void FreeIcon();
  std::vector<uint8_t> FData;  // the .ico file, when loaded from one
  HICON FHandle = nullptr;
  int FWidth = 0;
  int FHeight = 0;
};

// Metafiles are not drawn by this program; the class exists so that pictures holding one
// stream through. It keeps the bytes it was given.
class TMetafile : public TGraphic {
  RW_CLASS(TMetafile, TGraphic)
public:
  bool Empty() const override { return FData.empty(); }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int Value) override { FWidth = Value; }
  void SetHeight(int Value) override { FHeight = Value; }
  void Assign(TPersistent* Source) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  void Draw(TCanvas*, const RECT&) override {}

private:
  std::vector<uint8_t> FData;
  int FWidth = 0;
  int FHeight = 0;
};

// ---------------------------------------------------------------------------------------
// A picture holds one graphic of any registered format. Streams as "Data": the graphic's
// class name as a short string, then the graphic's own data.
class TPicture : public TPersistent {
  RW_CLASS(TPicture, TPersistent)
public:
  void Assign(TPersistent* Source) override;

  TGraphic* Graphic() const { return FGraphic; }
  // Copies Value (null clears the picture).
  void SetGraphic(TGraphic* Value);
  // The graphic as that type, replacing any other graphic by an empty one.
  TBitmap* Bitmap();
  TIcon* Icon();
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // By the file's extension; EInvalidGraphic "Unknown picture file extension (.%s)".
  void LoadFromFile(const UnicodeString& FileName);
  void SaveToFile(const UnicodeString& FileName);

  TNotifyEvent OnChange;
  void SetOwnerObject(TPersistent* AOwner) { FOwnerObject = AOwner; }

  // Format registry (process-wide; registration happens at start-up on the main thread).
  // Extensions are given without the dot and compared ignoring case; a later registration
  // of the same extension replaces the earlier one.
  static void RegisterFileFormat(const UnicodeString& AExtension, const UnicodeString& ADescription,
                                 TGraphicClass AGraphicClass);
  static void UnregisterGraphicClass(TGraphicClass AClass);
  // The class registered for an extension (with or without the dot), or null.
  static TGraphicClass FindGraphicClass(const UnicodeString& AExtension);
  // A graphic class registered for any extension, found by class name; null when none.
  static TGraphicClass FindGraphicClassByName(const UnicodeString& AClassName);

  void ReadData(TStream* Stream);
  void WriteData(TStream* Stream);

protected:
  void Destroy() override;
  void DefineProperties(TFiler* Filer) override;
  TPersistent* GetOwner() override { return FOwnerObject; }
  virtual void Changed(TObject* Sender);

private:
  void SetGraphicOwned(TGraphic* Value);
  TGraphic* FGraphic = nullptr;
  TPersistent* FOwnerObject = nullptr;
};
