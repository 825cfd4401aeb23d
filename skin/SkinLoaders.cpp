#include "SkinLoaders.h"

#include "BmpUtils.h"

TGraphic* SkinLoadGraphicFile(const UnicodeString& Path, const UnicodeString& Type, int Kind) {
  try {
    if (Kind == 1) {
      if (Type.empty() || SameText(Type, L"bmp")) {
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
  const TBorderMargins s{SourceMargins.Left, SourceMargins.Right, SourceMargins.Top, SourceMargins.Bottom};
  const TBorderMargins d{DestMargins.Left, DestMargins.Right, DestMargins.Top, DestMargins.Bottom};
  return DrawSlicedBitmap(DC, Dest, Bitmap->Handle(), Source, s, d, Transparency, TransparentColor, SliceMode, ClipRect);
}
