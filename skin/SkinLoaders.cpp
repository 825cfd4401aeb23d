/*
 * Passes the skin code's image work on to the bitmap utilities, converting margins to their record
 * and turning an exception during image loading into a null result. Regions take two steps:
 * SkinRegionData scans pixels into a byte vector, and SkinRegionFromData builds a region from
 * those bytes, so one scan can serve several sizes. No state is kept between calls.
 */
#include "SkinLoaders.h"

#include "BmpUtils.h"

TGraphic* SkinLoadGraphicFile(const UnicodeString& Path, const UnicodeString& Type, int Kind) {
  try {
    if (Kind == 1) {
      if (Type.empty() || SameText(Type, L"bmp")) {
        // A missing bitmap file ends here as null, without the cost of an exception.
        if (GetFileAttributesW(Path.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
        return LoadBitmapFile(Path);
      }
      return LoadPNGAsBitmap(Path);
    }
    return LoadGPGraphicFile(Path);
  } catch (...) {
    // A damaged or missing image draws nothing; the next request tries the disk again.
    return nullptr;
  }
}

void SkinMakeRectOpaque(TBitmap* Bitmap, const RECT& Rect) {
  if (!Bitmap) return;
  SetBitmapRectAlpha(Bitmap, Rect, 255);
}

bool SkinDrawSliced(HDC DC, const RECT& Dest, TBitmap* Bitmap, const RECT& Source, const TSkinSliceMargins& SourceMargins,
                    const TSkinSliceMargins& DestMargins, int Transparency, COLORREF TransparentColor, int SliceMode,
                    const RECT* ClipRect) {
  if (!Bitmap) return false;
  // Filled by position in the order Left, Right, Top, Bottom, which is not the order of a RECT.
  const TBorderMargins s{SourceMargins.Left, SourceMargins.Right, SourceMargins.Top, SourceMargins.Bottom};
  const TBorderMargins d{DestMargins.Left, DestMargins.Right, DestMargins.Top, DestMargins.Bottom};
  // Through the bitmap's own memory DC: a bitmap that a canvas holds cannot be selected
  // into a second DC.
  return DrawSlicedDC(DC, Dest, Bitmap->Canvas()->Handle(), Source, s, d, Transparency, TransparentColor, SliceMode,
                      ClipRect);
}

TBitmap* SkinMakeGrayed(TBitmap* Bitmap, const RECT& Rect, int Transparency) {
  return Bitmap ? MakeGrayedBitmap(Bitmap, Rect, Transparency) : nullptr;
}

std::vector<uint8_t> SkinRegionData(TBitmap* Bitmap, const RECT& Rect, TColor Key) {
  std::vector<uint8_t> out;
  RGNDATA* data = Bitmap ? BitmapToRegionData(Bitmap, Rect, Key) : nullptr;
  if (!data) return out;
  const int size = RegionDataSize(data);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  // The bytes are copied out before the utilities' block is released, so the vector stays valid on
  // its own.
  out.assign(bytes, bytes + size);
  FreeRegionData(data);
  return out;
}

HRGN SkinRegionFromData(const std::vector<uint8_t>& Data, const RECT& Source, const TSkinSliceMargins& SourceMargins,
                        const TSkinSliceMargins& DestMargins, int Width, int Height) {
  // Also catches the empty vector that SkinRegionData answers for no region.
  if (Data.size() < sizeof(RGNDATAHEADER)) return nullptr;
  // A Source of {10, 0, 40, 20} asked for at 30 x 20 takes this path, and the margins play no
  // part.
  if (Width == Source.right - Source.left && Height == Source.bottom - Source.top)
    return ExtCreateRegion(nullptr, static_cast<DWORD>(Data.size()), reinterpret_cast<const RGNDATA*>(Data.data()));
  // Scaling rewrites the rectangles in place, so it works on a copy and the caller's Data can be
  // scaled again to another size.
  std::vector<uint8_t> copy(Data);
  auto* rgn = reinterpret_cast<RGNDATA*>(copy.data());
  const TBorderMargins s{SourceMargins.Left, SourceMargins.Right, SourceMargins.Top, SourceMargins.Bottom};
  const TBorderMargins d{DestMargins.Left, DestMargins.Right, DestMargins.Top, DestMargins.Bottom};
  if (!ScaleRegionData(rgn, Source, s, d, Width, Height)) return nullptr;
  return ExtCreateRegion(nullptr, static_cast<DWORD>(copy.size()), rgn);
}
