// GDI+ records, constants and small conversions shared by the GDI+ wrappers (GDIPOBJ) and
// their users. The records are laid out as GDI+ defines them (checked below); handles of
// native GDI+ objects are opaque pointers here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

using ARGB = uint32_t;
using TGPStatus = int;
using TGPPixelFormat = int32_t;

// Status values.
enum : TGPStatus {
  gpOk = 0, gpGenericError = 1, gpInvalidParameter = 2, gpOutOfMemory = 3, gpObjectBusy = 4,
  gpInsufficientBuffer = 5, gpNotImplemented = 6, Win32Error = 7, gpWrongState = 8, gpAborted = 9,
  gpFileNotFound = 10, gpValueOverflow = 11, gpAccessDenied = 12, gpUnknownImageFormat = 13,
  gpFontFamilyNotFound = 14, gpFontStyleNotFound = 15, gpNotTrueTypeFont = 16,
  gpUnsupportedGdiplusVersion = 17, gpGdiplusNotInitialized = 18, gpPropertyNotFound = 19,
  gpPropertyNotSupported = 20
};

// Image formats.
inline constexpr GUID ImageFormatUndefined = {0xb96b3ca9, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatMemoryBMP = {0xb96b3caa, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatBMP = {0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatEMF = {0xb96b3cac, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatWMF = {0xb96b3cad, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatJPEG = {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatPNG = {0xb96b3caf, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatGIF = {0xb96b3cb0, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatTIFF = {0xb96b3cb1, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatIcon = {0xb96b3cb5, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
// Encoder parameters and frame dimensions.
inline constexpr GUID EncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
inline constexpr GUID EncoderTransformation = {0x8d0eb2d1, 0xa58e, 0x4ea8, {0xaa, 0x14, 0x10, 0x80, 0x74, 0xb7, 0xb6, 0xf9}};
inline constexpr GUID FrameDimensionTime = {0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};
inline constexpr GUID FrameDimensionPage = {
    0x7462dc86, 0x6180, 0x4c7e, {0x8e, 0x3f, 0xee, 0x73, 0x33, 0xa7, 0xa4, 0x83}};
inline constexpr uint32_t EncoderParameterValueTypeLong = 4;

inline bool SameGUID(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         *reinterpret_cast<const uint64_t*>(a.Data4) == *reinterpret_cast<const uint64_t*>(b.Data4);
}
inline bool IsNullGUID(const GUID& g) { return SameGUID(g, GUID{}); }

// Pixel formats. <gdiplus.h> defines the same names as macros; where it came first, the
// constants below take their place (same values).
#undef PixelFormatUndefined
#undef PixelFormat1bppIndexed
#undef PixelFormat4bppIndexed
#undef PixelFormat8bppIndexed
#undef PixelFormat16bppGrayScale
#undef PixelFormat16bppRGB555
#undef PixelFormat16bppRGB565
#undef PixelFormat16bppARGB1555
#undef PixelFormat24bppRGB
#undef PixelFormat32bppRGB
#undef PixelFormat32bppARGB
#undef PixelFormat32bppPARGB
#undef PixelFormat48bppRGB
inline constexpr TGPPixelFormat PixelFormatUndefined = 0;
inline constexpr TGPPixelFormat PixelFormat1bppIndexed = 0x00030101;
inline constexpr TGPPixelFormat PixelFormat4bppIndexed = 0x00030402;
inline constexpr TGPPixelFormat PixelFormat8bppIndexed = 0x00030803;
inline constexpr TGPPixelFormat PixelFormat16bppGrayScale = 0x00101004;
inline constexpr TGPPixelFormat PixelFormat16bppRGB555 = 0x00021005;
inline constexpr TGPPixelFormat PixelFormat16bppRGB565 = 0x00021006;
inline constexpr TGPPixelFormat PixelFormat16bppARGB1555 = 0x00061007;
inline constexpr TGPPixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr TGPPixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr TGPPixelFormat PixelFormat32bppARGB = 0x0026200A;
inline constexpr TGPPixelFormat PixelFormat32bppPARGB = 0x000E200B;
inline constexpr TGPPixelFormat PixelFormat48bppRGB = 0x0010300C;

// Image flags and units.
inline constexpr uint32_t ImageFlagsHasAlpha = 0x0002;
inline constexpr uint32_t ImageFlagsHasRealDPI = 0x1000;
inline constexpr uint32_t ImageFlagsHasRealPixelSize = 0x2000;
inline constexpr int UnitWorld = 0;
inline constexpr int UnitPixel = 2;
// Lock modes.
inline constexpr uint32_t ImageLockModeRead = 1;
inline constexpr uint32_t ImageLockModeWrite = 2;

// A palette: flags, count, then Count entries (sized from a byte count).
struct TGPColorPalette {
  uint32_t Flags;
  uint32_t Count;
  ARGB Entries[1];
};
// Entries a palette block of Bytes bytes holds.
inline int PaletteEntriesOfSize(int Bytes) { return Bytes >= 8 ? (Bytes - 8) / 4 : 0; }

struct TImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const wchar_t* CodecName;
  const wchar_t* DllName;
  const wchar_t* FormatDescription;
  const wchar_t* FilenameExtension;
  const wchar_t* MimeType;
  uint32_t Flags;
  uint32_t Version;
  uint32_t SigCount;
  uint32_t SigSize;
  const uint8_t* SigPattern;
  const uint8_t* SigMask;
};
static_assert(sizeof(TImageCodecInfo) == 76);
using TImageCodecInfoDynArray = std::vector<TImageCodecInfo>;

struct TEncoderParameter {
  GUID Guid;
  uint32_t NumberOfValues;
  uint32_t Type;
  void* Value;
};
static_assert(sizeof(TEncoderParameter) == 28);
using TEncoderParameterDynArray = std::vector<TEncoderParameter>;

// A list of encoder parameters. Values made by EncoderParameterLong are owned by the list
// entry until FreeEncoderParameterValues (the destructor calls it as well).
struct TGPEncoderParameters {
  TEncoderParameterDynArray Params;
  TGPEncoderParameters() = default;
  TGPEncoderParameters(const TGPEncoderParameters&) = delete;
  TGPEncoderParameters& operator=(const TGPEncoderParameters&) = delete;
  ~TGPEncoderParameters();
};

struct TGPRect {
  int32_t X, Y, Width, Height;
};
struct TGPRectF {
  float X, Y, Width, Height;
};
struct TBitmapData {
  uint32_t Width;
  uint32_t Height;
  int32_t Stride;
  TGPPixelFormat PixelFormat;
  void* Scan0;
  uintptr_t Reserved;
};
static_assert(sizeof(TBitmapData) == 24);

ARGB MakeARGB(uint8_t A, uint8_t R, uint8_t G, uint8_t B);
ARGB ColorRefToARGB(uint8_t Alpha, COLORREF Rgb);
ARGB ColorRefToARGB(COLORREF Rgb);
COLORREF ARGBToColorRef(ARGB Color);
// (Left, Top, Right, Bottom) to a RECT holding (X, Y, Width, Height), and back.
RECT RectToGPRect(const RECT& R);
RECT GPRectToRect(const RECT& XYWH);
TGPRectF RectToGPRectF(const RECT& R);

// The installed encoder for a format id; all zero when there is none or the list cannot
// be read. Never raises.
TImageCodecInfo GetEncoderInfo(const GUID& FormatID);

// Encoder parameter routines.
void MakeEncoderParameters(TGPEncoderParameters& List, int Count);
// Ignored when Index is outside the list.
void SetEncoderParameter(TGPEncoderParameters& List, int Index, const TEncoderParameter& Param);
// One Long value, allocated separately (freed with the list's values).
TEncoderParameter EncoderParameterLong(const GUID& Guid, uint32_t Value);
void FreeEncoderParameterValues(TGPEncoderParameters& List);
// The GDI+ block: a 32-bit count followed by the entries.
std::vector<uint8_t> PackEncoderParameters(const TGPEncoderParameters& List);
