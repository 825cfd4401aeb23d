/*
 * Converts colours and rectangles between GDI and GDI+ forms, looks up an image encoder by format
 * and builds the parameter block for it. Parameters go in a fixed order: size the list, fill its
 * entries by index, then pack it. The packed block copies the value pointers and not the values,
 * so the list must outlive every use of the block.
 */
#include "GDIPAPI.h"

#include <gdiplus.h>

#include <cstring>

// GetEncoderInfo copies a native record bytewise, so the sizes must agree.
static_assert(sizeof(TImageCodecInfo) == sizeof(Gdiplus::ImageCodecInfo));
static_assert(sizeof(TEncoderParameter) == sizeof(Gdiplus::EncoderParameter));
static_assert(sizeof(TBitmapData) == sizeof(Gdiplus::BitmapData));

ARGB MakeARGB(uint8_t A, uint8_t R, uint8_t G, uint8_t B) {
  return ARGB(A) << 24 | ARGB(R) << 16 | ARGB(G) << 8 | ARGB(B);
}

// COLORREF keeps red in its low byte where ARGB keeps blue: red 0x000000FF at alpha 255 becomes
// 0xFFFF0000.
ARGB ColorRefToARGB(uint8_t Alpha, COLORREF Rgb) {
  return MakeARGB(Alpha, GetRValue(Rgb), GetGValue(Rgb), GetBValue(Rgb));
}

ARGB ColorRefToARGB(COLORREF Rgb) { return ColorRefToARGB(255, Rgb); }

COLORREF ARGBToColorRef(ARGB Color) { return RGB((Color >> 16) & 0xFF, (Color >> 8) & 0xFF, Color & 0xFF); }

// The result's right and bottom hold width and height: (10, 20, 110, 70) becomes (10, 20, 100,
// 50).
RECT RectToGPRect(const RECT& R) { return RECT{R.left, R.top, R.right - R.left, R.bottom - R.top}; }

RECT GPRectToRect(const RECT& XYWH) {
  return RECT{XYWH.left, XYWH.top, XYWH.left + XYWH.right, XYWH.top + XYWH.bottom};
}

TGPRectF RectToGPRectF(const RECT& R) {
  return TGPRectF{float(R.left), float(R.top), float(R.right - R.left), float(R.bottom - R.top)};
}

TImageCodecInfo GetEncoderInfo(const GUID& FormatID) {
  TImageCodecInfo none{};
  UINT count = 0, size = 0;
  if (Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0 || size == 0) return none;
  // The size exceeds count records because the strings they point to share the block.
  std::vector<uint8_t> block(size);
  auto* list = reinterpret_cast<Gdiplus::ImageCodecInfo*>(block.data());
  if (Gdiplus::DllExports::GdipGetImageEncoders(count, size, list) != Gdiplus::Ok) return none;
  for (UINT i = 0; i < count; ++i)
    if (SameGUID(list[i].FormatID, FormatID)) {
      TImageCodecInfo found;
      std::memcpy(&found, &list[i], sizeof found);
      // The strings point into the block, which is gone after return.
      found.CodecName = found.DllName = found.FormatDescription = found.FilenameExtension = found.MimeType = nullptr;
      found.SigPattern = found.SigMask = nullptr;
      return found;
    }
  return none;
}

TGPEncoderParameters::~TGPEncoderParameters() { FreeEncoderParameterValues(*this); }

void MakeEncoderParameters(TGPEncoderParameters& List, int Count) {
  // Must precede assign, which would discard the entries and leak their values.
  FreeEncoderParameterValues(List);
  List.Params.assign(Count > 0 ? size_t(Count) : 0, TEncoderParameter{});
}

void SetEncoderParameter(TGPEncoderParameters& List, int Index, const TEncoderParameter& Param) {
  if (Index < 0 || size_t(Index) >= List.Params.size()) return;
  List.Params[size_t(Index)] = Param;
}

TEncoderParameter EncoderParameterLong(const GUID& Guid, uint32_t Value) {
  return TEncoderParameter{Guid, 1, EncoderParameterValueTypeLong, new uint32_t(Value)};
}

void FreeEncoderParameterValues(TGPEncoderParameters& List) {
  for (TEncoderParameter& p : List.Params) {
    // Type and count mark a value allocated by EncoderParameterLong; other values are not deleted.
    // Clearing the pointer lets the destructor run this again harmlessly.
    if (p.Type == EncoderParameterValueTypeLong && p.NumberOfValues == 1) delete static_cast<uint32_t*>(p.Value);
    p.Value = nullptr;
  }
}

std::vector<uint8_t> PackEncoderParameters(const TGPEncoderParameters& List) {
  uint32_t count = uint32_t(List.Params.size());
  // Two entries take 4 + 2 * 28 = 60 bytes.
  std::vector<uint8_t> block(4 + count * sizeof(TEncoderParameter));
  std::memcpy(block.data(), &count, 4);
  if (count) std::memcpy(block.data() + 4, List.Params.data(), count * sizeof(TEncoderParameter));
  return block;
}
