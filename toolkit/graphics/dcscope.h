// Device contexts held for one piece of work outside a canvas: a memory DC with a bitmap
// selected, a DC's saved state, and the screen DC with a font selected for measuring before
// any window exists.
#pragma once

#include <windows.h>

// Whether a TMemoryDC deletes its bitmap when it goes.
enum TBitmapOwnership { boBorrowed, boOwned };

// A memory DC (compatible with Like; nil: the screen) with Bitmap selected; on scope exit the
// bitmap leaves the DC, the DC is deleted and an owned bitmap too.
class TMemoryDC {
public:
  TMemoryDC(HDC Like, HBITMAP Bitmap, TBitmapOwnership Ownership = boBorrowed)
      : FDC(CreateCompatibleDC(Like)), FBitmap(Bitmap), FOwned(Ownership == boOwned) {
    if (FDC && FBitmap) FOld = SelectObject(FDC, FBitmap);
  }
  ~TMemoryDC() {
    if (FDC) {
      if (FOld) SelectObject(FDC, FOld);
      DeleteDC(FDC);
    }
    if (FOwned && FBitmap) DeleteObject(FBitmap);
  }
  TMemoryDC(const TMemoryDC&) = delete;
  TMemoryDC& operator=(const TMemoryDC&) = delete;
  // The DC exists and holds the bitmap.
  bool Ok() const { return FDC && FBitmap && FOld; }
  HDC DC() const { return FDC; }

private:
  HDC FDC;
  HBITMAP FBitmap;
  bool FOwned;
  HGDIOBJ FOld = nullptr;
};

// Saves a DC's state and gives it back on scope exit, also when an exception passes.
class TSavedDC {
public:
  explicit TSavedDC(HDC DC) : FDC(DC), FSaved(SaveDC(DC)) {}
  ~TSavedDC() { RestoreDC(FDC, FSaved); }
  TSavedDC(const TSavedDC&) = delete;
  TSavedDC& operator=(const TSavedDC&) = delete;

private:
  HDC FDC;
  int FSaved;
};

// The screen DC with Font selected, both given back on scope exit.
class TScreenFontDC {
public:
  explicit TScreenFontDC(HFONT Font) : FDC(GetDC(nullptr)), FOld(SelectObject(FDC, Font)) {}
  ~TScreenFontDC() {
    SelectObject(FDC, FOld);
    ReleaseDC(nullptr, FDC);
  }
  TScreenFontDC(const TScreenFontDC&) = delete;
  TScreenFontDC& operator=(const TScreenFontDC&) = delete;
  HDC DC() const { return FDC; }

private:
  HDC FDC;
  HGDIOBJ FOld;
};

inline TEXTMETRICW ScreenFontMetrics(HFONT Font) {
  TScreenFontDC dc(Font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc.DC(), &tm);
  return tm;
}

inline SIZE ScreenTextExtent(HFONT Font, const wchar_t* Text, int Length) {
  TScreenFontDC dc(Font);
  SIZE s{0, 0};
  GetTextExtentPoint32W(dc.DC(), Text, Length, &s);
  return s;
}
