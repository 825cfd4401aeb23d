/*
 * Turns images into window regions, draws them stretched or sliced into cells, edits raw pixels
 * and loads image files. A sliced drawing goes from DrawSlicedBitmap to DrawSlicedDC, which
 * settles the margins and the readable part of the source, then to PaintCells, which picks the
 * cells, and TCellPainter, which clips and paints them. A region goes from BitmapToRegion through
 * BitmapToRegionData to ScaleRegionData, which shrinks margins by the same routine as the drawing,
 * so that shape and picture stay in step. The pixel routines cut their rectangle to the bitmap
 * first and then walk ScanLine rows. No state is kept between calls.
 */
#include "BmpUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ColorBlend.h"
#include "PlainPng.h"
#include "dcscope.h"

namespace {

bool Is24or32(TBitmap* B) { return B && (B->PixelFormat() == pf24bit || B->PixelFormat() == pf32bit); }

// Rectangles that do not meet give a zero width or height, never a negative one: 0..10 against
// 20..30 becomes 20..20. Loops and size sums on the result therefore need no check of their own.
RECT Intersect(const RECT& A, const RECT& B) {
  RECT r{std::max(A.left, B.left), std::max(A.top, B.top), std::min(A.right, B.right), std::min(A.bottom, B.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool IsEmptyRect(const RECT& R) { return R.right <= R.left || R.bottom <= R.top; }

RECT BoundsOf(TBitmap* B) { return RECT{0, 0, B->Width(), B->Height()}; }

int RoundInt(long double v) { return int(Round(v)); }

// The RGB of a pixel in BGR(A) memory order as a COLORREF-style 0x00BBGGRR value.
inline uint32_t PixelRGB(const uint8_t* p) { return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16; }

// Margins shrunk when the target is narrower than them (the same rule for regions and
// drawing). S1, S2 source margins, D1, D2 target margins, SC the source centre, DC the
// target centre (negative on entry when the margins do not fit), Size the target length.
void ShrinkMargins(int& S1, int& S2, int& D1, int& D2, int& SC, int& DC, int Size) {
  // k is the share of the target margins that does not fit, and the callers make sure D1 + D2 is
  // above zero before the division. With margins of 6 and 6 on both sides and Size 9, DC is -3 and
  // k is 0.25, so each margin loses 1.5, rounded to 2, and becomes 4.
  const long double k = (long double)(-DC) / (long double)(D1 + D2);
  S1 -= RoundInt(S1 * k);
  S2 -= RoundInt(S2 * k);
  // DC is still negative here, so the source centre grows by the missing length. This has to come
  // before DC is set to 0 below.
  SC -= DC;
  D2 -= RoundInt(D2 * k);
  D1 -= RoundInt(D1 * k);
  // Rounding can take one pixel too many; the first margin gets it back. In the example above 9 -
  // 4 - 4 is 1, so the first margin becomes 5 and 5 + 4 fills the 9 pixels again.
  if (Size - S1 - S2 >= 1) {
    ++S1;
    ++D1;
  }
  DC = 0;
}

// Width and height of the bitmap selected into DC (0, 0 when none).
SIZE SelectedBitmapSize(HDC DC) {
  BITMAP bm{};
  HGDIOBJ b = GetCurrentObject(DC, OBJ_BITMAP);
  if (!b || !GetObjectW(b, sizeof bm, &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// Moves a DC's window origin by (X, Y) and restores it on scope exit. Relative to the
// origin the DC already has: a parent painting a window-less child has moved it there.
class TOriginGuard {
public:
  // The origin is subtracted from logical coordinates, so callers pass the negated corner of their
  // rectangle: with an old origin of 0 and X = -30, logical 0 lands where 30 was before.
  TOriginGuard(HDC DC, int X, int Y) : FDC(DC) {
    GetWindowOrgEx(DC, &FOld);
    SetWindowOrgEx(DC, FOld.x + X, FOld.y + Y, nullptr);
  }
  ~TOriginGuard() { SetWindowOrgEx(FDC, FOld.x, FOld.y, nullptr); }
  TOriginGuard(const TOriginGuard&) = delete;
  TOriginGuard& operator=(const TOriginGuard&) = delete;

private:
  HDC FDC;
  POINT FOld{};
};

// A top-down DIB section of BitCount bits; nil for an empty size.
HBITMAP NewTopDownDib(int W, int H, WORD BitCount, void** Bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = W;
  // A negative height makes row 0 the top row in memory; a positive one would store the image
  // bottom-up.
  bi.bmiHeader.biHeight = -H;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = BitCount;
  void* bits = nullptr;
  HBITMAP dib = W > 0 && H > 0 ? CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  // The caller's pointer is set on failure too, to null, so it never keeps an old value. The
  // pixels belong to the DIB section and last only as long as the bitmap does.
  if (Bits) *Bits = dib ? bits : nullptr;
  return dib;
}

// The colour-key copies: 24-bit, so that an alpha byte never takes part in the key test.
HBITMAP NewDib24(int W, int H) { return NewTopDownDib(W, H, 24, nullptr); }

}  // namespace

HBITMAP NewDib32(int W, int H, void** Bits) { return NewTopDownDib(W, H, 32, Bits); }

// ---------------------------------------------------------------------------------------
HRGN BitmapToRegion(TBitmap* Bitmap, const RECT& Rect, TColor Color) {
  // Rows are read below as 3 or 4 bytes per pixel, which holds for these two formats only.
  if (!Is24or32(Bitmap) || Bitmap->Empty()) return nullptr;
  const bool alphaTest = Bitmap->PixelFormat() == pf32bit && Color == clNone;
  // ColorToRGB turns a system colour into its actual RGB value, which is what PixelRGB yields for
  // a pixel.
  const uint32_t key = alphaTest ? 0 : ColorToRGB(Color);
  const RECT r = Intersect(Rect, BoundsOf(Bitmap));
  const int W = r.right - r.left, H = r.bottom - r.top;
  const int bpp = Bitmap->PixelFormat() == pf32bit ? 4 : 3;
  // The region is (0, 0, W + 1, H + 1) without the transparent runs: built here as the
  // opaque runs of each row plus the extra column and row, in one call.
  std::vector<RECT> rects;
  rects.reserve(size_t(H) + 1);
  for (int y = 0; y < H; ++y) {
    // The row pointer starts at the rectangle's left edge, so x counts from 0 and the region comes
    // out relative to the rectangle, not to the bitmap.
    const auto* row = static_cast<const uint8_t*>(Bitmap->ScanLine(r.top + y)) + r.left * bpp;
    int x = 0;
    while (x < W) {
      auto transparent = [&](int i) {
        const uint8_t* p = row + i * bpp;
        return alphaTest ? p[3] == 0 : PixelRGB(p) == key;
      };
      // Each pass takes one opaque run, perhaps of no length, and the transparent run after it.
      // With W = 5 and the row opaque, opaque, transparent, opaque, transparent, the first pass
      // adds 0..2, the second adds 3..4 and then 5..6 for the extra column.
      int a = x;
      while (x < W && !transparent(x)) ++x;
      const int opaqueEnd = x;
      while (x < W && transparent(x)) ++x;
      if (opaqueEnd == W) {
        rects.push_back(RECT{a, y, W + 1, y + 1});  // runs on into the extra column
      } else {
        // A row that starts with a transparent pixel has an opaque run of no length, which must
        // not become an empty rectangle.
        if (opaqueEnd > a) rects.push_back(RECT{a, y, opaqueEnd, y + 1});
        if (x == W) rects.push_back(RECT{W, y, W + 1, y + 1});
      }
    }
    // With no width the loop above never runs, yet the extra column still belongs to the region.
    if (W == 0) rects.push_back(RECT{0, y, 1, y + 1});
  }
  // The extra row spans the extra column as well. It also means the list holds at least one
  // rectangle, even for a wholly transparent image.
  rects.push_back(RECT{0, H, W + 1, H + 1});
  // ExtCreateRegion expects one block with the header first and the rectangles straight after it.
  // It builds its own region from the data, so the block may go when the function returns.
  std::vector<uint8_t> block(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  auto* data = reinterpret_cast<RGNDATA*>(block.data());
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = DWORD(rects.size());
  data->rdh.nRgnSize = DWORD(rects.size() * sizeof(RECT));
  data->rdh.rcBound = RECT{0, 0, W + 1, H + 1};
  std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
  return ExtCreateRegion(nullptr, DWORD(block.size()), data);
}

RGNDATA* BitmapToRegionData(TBitmap* Bitmap, const RECT& Rect, TColor Color) {
  HRGN rgn = BitmapToRegion(Bitmap, Rect, Color);
  if (!rgn) return nullptr;
  RGNDATA* out = nullptr;
  RECT box;
  if (GetRgnBox(rgn, &box) != NULLREGION) {
    // The first call, without a buffer, only asks for the byte count; the second one fills the
    // block and must report the same size, or the block is dropped.
    DWORD size = GetRegionData(rgn, 0, nullptr);
    if (size) {
      // The block comes from malloc because FreeRegionData gives it back with free; the two must
      // change together.
      out = static_cast<RGNDATA*>(std::malloc(size));
      if (out && GetRegionData(rgn, size, out) != size) {
        std::free(out);
        out = nullptr;
      }
    }
  }
  DeleteObject(rgn);
  if (out && out->rdh.nCount == 0) {
    std::free(out);
    out = nullptr;
  }
  return out;
}

void FreeRegionData(RGNDATA* Data) { std::free(Data); }

int RegionDataSize(const RGNDATA* Data) {
  if (!Data || Data->rdh.iType != RDH_RECTANGLES) return 0;
  // 32 is the size of RGNDATAHEADER and 16 that of a RECT, so three rectangles give 80.
  return int(32 + 16 * Data->rdh.nCount);
}

namespace {

// One axis of the region mapping.
struct TAxisMap {
  int S1, S2, D1, D2, SC, DC;
  long double Left = 1, Centre = 1, Right = 1;
  // The members are initialised in the order they are declared, and a target shorter than its
  // margins starts with a negative DC, which ShrinkMargins brings to 0. A zero margin or centre
  // keeps the factor 1, which avoids a division by zero.
  TAxisMap(int SourceLen, int M1, int M2, int T1, int T2, int DestLen)
      : S1(M1), S2(M2), D1(T1), D2(T2), SC(std::max(0, SourceLen - M1 - M2)), DC(DestLen - T1 - T2) {
    if (DC < 0 && D1 + D2 > 0) ShrinkMargins(S1, S2, D1, D2, SC, DC, DestLen);
    if (S1) Left = (long double)D1 / S1;
    if (SC) Centre = (long double)DC / SC;
    if (S2) Right = (long double)D2 / S2;
  }
  // Maps one edge by the band it lies in. For a source of 20 and a target of 40, all margins 5,
  // the centre factor is 30 / 10 = 3: edge 3 stays 3, edge 8 becomes 3 * 3 + 5 = 14, and edge 18
  // becomes 40 - 2 = 38.
  LONG Map(LONG x) const {
    if (x < S1) return RoundInt(x * Left);
    if (x < S1 + SC) return RoundInt((x - S1) * Centre) + D1;
    // The right band is measured back from the far end, so it stays attached to the target's edge.
    // An edge past the source's end lands past the target's end: 21 gives 41 in the example above,
    // which carries the extra column of BitmapToRegion along.
    return D1 + DC + D2 - RoundInt((S1 + SC + S2 - x) * Right);
  }
};

}  // namespace

bool ScaleRegionData(RGNDATA* Data, const RECT& SourceRect, const TMarginValues& SourceMargins,
                     const TMarginValues& DestMargins, int DestWidth, int DestHeight) {
  if (!Data) return true;
  // Only the lengths of SourceRect are used, since the rectangles in Data are already relative to
  // its top-left corner.
  const TAxisMap h(SourceRect.right - SourceRect.left, SourceMargins.Left, SourceMargins.Right, DestMargins.Left,
                   DestMargins.Right, DestWidth);
  const TAxisMap v(SourceRect.bottom - SourceRect.top, SourceMargins.Top, SourceMargins.Bottom, DestMargins.Top,
                   DestMargins.Bottom, DestHeight);
  auto* rects = reinterpret_cast<RECT*>(Data->Buffer);
  for (DWORD i = 0; i < Data->rdh.nCount; ++i) {
    RECT& r = rects[i];
    // Edges are mapped, not widths, so two rectangles that share an edge still share it afterwards
    // and no gap opens between them. The count stays the same, even when a rectangle shrinks to
    // nothing.
    r = RECT{h.Map(r.left), v.Map(r.top), h.Map(r.right), v.Map(r.bottom)};
  }
  RECT& b = Data->rdh.rcBound;
  b = RECT{h.Map(b.left), v.Map(b.top), h.Map(b.right), v.Map(b.bottom)};
  return true;
}

// ---------------------------------------------------------------------------------------
bool StretchBltTransparent(HDC DestDC, int X, int Y, int Width, int Height, HDC SourceDC, int XSrc, int YSrc,
                           int WSrc, int HSrc, COLORREF TransparentColor) {
  if (Width == 0 || Height == 0 || WSrc <= 0 || HSrc <= 0) return false;
  // A negative width or height counts by its absolute value; the image is painted from (X, Y) to
  // the right and down, without mirroring.
  const int aw = std::abs(Width), ah = std::abs(Height);
  TMemoryDC copy(DestDC, NewDib24(WSrc, HSrc), boOwned);
  TMemoryDC mask(DestDC, CreateBitmap(WSrc, HSrc, 1, 1, nullptr), boOwned);
  TMemoryDC bigMask(DestDC, NewDib24(aw, ah), boOwned);
  TMemoryDC bigCopy(DestDC, NewDib24(aw, ah), boOwned);
  if (!copy.Ok() || !mask.Ok() || !bigMask.Ok() || !bigCopy.Ok()) return false;
  if (!BitBlt(copy.DC(), 0, 0, WSrc, HSrc, SourceDC, XSrc, YSrc, SRCCOPY)) return false;
  // Key-coloured pixels become 1 in the mask, all others 0.
  SetBkColor(mask.DC(), RGB(0, 0, 0));
  SetTextColor(mask.DC(), RGB(255, 255, 255));
  // A bitmap created without bits has undefined contents, and SRCINVERT combines the source with
  // what is already there. The mask must be all 0 first for the result to equal the source.
  BitBlt(mask.DC(), 0, 0, WSrc, HSrc, nullptr, 0, 0, BLACKNESS);
  // When GDI copies colour to monochrome, pixels equal to the source DC's background colour become
  // 1 and the rest 0, so the background colour acts as the key. The top byte is cut off because
  // only red, green and blue are to be compared.
  SetBkColor(copy.DC(), TransparentColor & 0xFFFFFF);
  BitBlt(mask.DC(), 0, 0, WSrc, HSrc, copy.DC(), 0, 0, SRCINVERT);
  // Key pixels of the copy become black.
  SetBkColor(copy.DC(), RGB(0, 0, 0));
  SetTextColor(copy.DC(), RGB(255, 255, 255));
  BitBlt(copy.DC(), 0, 0, WSrc, HSrc, mask.DC(), 0, 0, SRCAND);
  // Stretched: mask 1 becomes white, 0 black (the DC's default colours).
  SetStretchBltMode(bigMask.DC(), COLORONCOLOR);
  StretchBlt(bigMask.DC(), 0, 0, aw, ah, mask.DC(), 0, 0, WSrc, HSrc, SRCCOPY);
  StretchBlt(bigCopy.DC(), 0, 0, aw, ah, copy.DC(), 0, 0, WSrc, HSrc, SRCCOPY);
  // The AND keeps the destination under key pixels (white) and blackens it elsewhere; the OR that
  // follows then puts the image into the black places. The key pixels of the copy are black, so
  // the OR adds nothing there. Swapping the two steps would wipe out the image.
  BitBlt(DestDC, X, Y, aw, ah, bigMask.DC(), 0, 0, SRCAND);
  return BitBlt(DestDC, X, Y, aw, ah, bigCopy.DC(), 0, 0, SRCPAINT) != FALSE;
}

namespace {

// One cell: a stretch of a source rectangle onto a destination rectangle (X, Y, W, H each),
// both clipped to their limits with the other side cut in proportion.
struct TCellPainter {
  HDC Dest;
  HDC Source;
  int Kind;
  COLORREF Key;
  RECT SourceLimit;  // readable part of the source, relative to SourceRect
  RECT DestLimit;    // the destination rectangle, relative
  bool Result = true;
  // Cells wholly outside this part are skipped; the others are drawn whole.
  RECT Wanted{-32768, -32768, 32767, 32767};

  // The arguments are working copies that ClipAxis changes in place. Cells without size, such as
  // those of a zero margin, are left out without touching Result.
  void Cell(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    // Clip each axis on both sides.
    if (!ClipAxis(dx, dw, sx, sw, DestLimit.left, DestLimit.right, SourceLimit.left, SourceLimit.right)) return;
    if (!ClipAxis(dy, dh, sy, sh, DestLimit.top, DestLimit.bottom, SourceLimit.top, SourceLimit.bottom)) return;
    const RECT cell{dx, dy, dx + dw, dy + dh};
    RECT meet;
    // Wanted only decides whether the cell is drawn at all. Cutting the cell to it would change
    // which source pixel each target pixel gets.
    if (!IntersectRect(&meet, &cell, &Wanted)) return;
    switch (Kind) {
      case stOpaque: Result = StretchBlt(Dest, dx, dy, dw, dh, Source, sx, sy, sw, sh, SRCCOPY) != FALSE; break;
      case stColorKey: Result = StretchBltTransparent(Dest, dx, dy, dw, dh, Source, sx, sy, sw, sh, Key); break;
      default: Result = AlphaBlendDC(Dest, dx, dy, dw, dh, Source, sx, sy, sw, sh, SliceBlendFunction); break;
    }
  }

  // Cuts [d, d + dl) to [dmin, dmax) and [s, s + sl) to [smin, smax), each cut carried over
  // to the other side in proportion; false when nothing is left.
  static bool ClipAxis(int& d, int& dl, int& s, int& sl, LONG dmin, LONG dmax, LONG smin, LONG smax) {
    // Cuts the span (a, al) to its limits and takes the matching share, rounded by MulDiv, off the
    // span (b, bl). A source of 20 drawn 40 wide with only 15 readable loses 5, so the target
    // loses 5 * 40 / 20 = 10 and the scale stays at 2.
    auto cut = [](int& a, int& al, int& b, int& bl, LONG amin, LONG amax) {
      if (a < amin) {
        const int lost = int(amin) - a;
        const int other = MulDiv(lost, bl, al);
        a += lost;
        al -= lost;
        b += other;
        bl -= other;
      }
      if (a + al > amax) {
        const int lost = a + al - int(amax);
        const int other = MulDiv(lost, bl, al);
        al -= lost;
        bl -= other;
      }
    };
    if (dl <= 0 || sl <= 0) return false;
    cut(d, dl, s, sl, dmin, dmax);
    // The second cut divides by the source length, so a first cut that used up either side has to
    // end here.
    if (dl <= 0 || sl <= 0) return false;
    cut(s, sl, d, dl, smin, smax);
    return dl > 0 && sl > 0;
  }
};

bool InModes(int Mode, std::initializer_list<int> Modes) {
  return std::find(Modes.begin(), Modes.end(), Mode) != Modes.end();
}

// The cells of one slice mode (all coordinates relative to the two rectangles).
void PaintCells(TCellPainter& P, int Mode, int W, int H, int SL, int SR, int ST, int SB, int SCW, int SCH, int DL,
                int DR, int DT, int DB) {
  // Mode 0 paints all nine cells, 1 the frame without the centre, and 2 the centre over the whole
  // target. Modes 3, 4 and 5 paint the left, middle and right column, and 6, 7 and 8 the top,
  // middle and bottom row. The outer columns and rows fill only a strip as wide or high as their
  // margin, the middle ones the full target.
  RECT area{0, 0, W, H};
  if (Mode == 3) area = RECT{0, 0, DL, H};
  else if (Mode == 5) area = RECT{W - DR, 0, W, H};
  else if (Mode == 6) area = RECT{0, 0, W, DT};
  else if (Mode == 8) area = RECT{0, H - DB, W, H};
  const int left = area.left, top = area.top, right = area.right, bottom = area.bottom;

  const bool tl = InModes(Mode, {0, 1, 3, 6}), tr = InModes(Mode, {0, 1, 5, 6});
  const bool bl = InModes(Mode, {0, 1, 3, 8}), br = InModes(Mode, {0, 1, 5, 8});
  if (tl) P.Cell(left, top, DL, DT, 0, 0, SL, ST);
  if (tr) P.Cell(right - DR, top, DR, DT, SL + SCW, 0, SR, ST);
  if (bl) P.Cell(left, bottom - DB, DL, DB, 0, ST + SCH, SL, SB);
  if (br) P.Cell(right - DR, bottom - DB, DR, DB, SL + SCW, ST + SCH, SR, SB);

  // These are the insets that the corner cells take at the left, top, right and bottom; a side
  // without corners gives its room to the cells between.
  int e = (tl || bl) ? DL : 0, f = (tl || tr) ? DT : 0, l = (tr || br) ? DR : 0, o = (bl || br) ? DB : 0;
  // The middle column has no corners but does paint its top and bottom edges, so the centre must
  // still leave room for them. Mode 7 needs the same at the left and right.
  if (Mode == 4) {
    f = DT;
    o = DB;
  }
  if (Mode == 7) {
    e = DL;
    l = DR;
  }
  // What remains between the insets. In mode 3 with H = 50 and top and bottom margins of 8, the
  // left edge cell gets 34 rows starting at row 8.
  const int CW = std::max(0, W - e - l), CH = std::max(0, H - f - o);
  if (InModes(Mode, {0, 1, 4, 6})) P.Cell(left + e, top, CW, DT, SL, 0, SCW, ST);
  if (InModes(Mode, {0, 1, 3, 7})) P.Cell(left, top + f, DL, CH, 0, ST, SL, SCH);
  if (InModes(Mode, {0, 1, 5, 7})) P.Cell(right - DR, top + f, DR, CH, SL + SCW, ST, SR, SCH);
  if (InModes(Mode, {0, 1, 4, 8})) P.Cell(left + e, bottom - DB, CW, DB, SL, ST + SCH, SCW, SB);
  if (InModes(Mode, {0, 2, 4, 7})) P.Cell(left + e, top + f, CW, CH, SL, ST, SCW, SCH);
}

// The parts of Area (logical coordinates) that DC can show: the rectangles of its clip
// region, or its clip box when the region is plain or has many rectangles.
std::vector<RECT> VisibleParts(HDC DC, const RECT& Area) {
  std::vector<RECT> parts;
  RECT box, cut;
  const int kind = GetClipBox(DC, &box);
  // Nothing is visible, so there is nothing to compose; the caller's loop does not run and the
  // drawing counts as done.
  if (kind == NULLREGION) return parts;
  // Without a usable clip box the whole area is taken as visible, which costs work but leaves
  // nothing out.
  if (kind == ERROR) box = Area;
  if (kind == COMPLEXREGION) {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    auto drop = ScopeExit([&] { DeleteObject(rgn); });
    // GetClipRgn returns 1 only when the DC has a clip region of its own. Otherwise the size is 0
    // and the clip box below serves instead.
    const DWORD size = GetClipRgn(DC, rgn) == 1 ? GetRegionData(rgn, 0, nullptr) : 0;
    std::vector<uint8_t> bytes(size);
    auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
    if (size && GetRegionData(rgn, size, data) && data->rdh.nCount <= 16) {
      const RECT* r = reinterpret_cast<const RECT*>(data->Buffer);
      for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        POINT corners[2] = {{r[i].left, r[i].top}, {r[i].right, r[i].bottom}};
        // Region rectangles are in device units while the clip box and Area are logical, so the
        // corners are converted before they are intersected.
        DPtoLP(DC, corners, 2);
        const RECT part{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        if (IntersectRect(&cut, &part, &box) && IntersectRect(&cut, &cut, &Area)) parts.push_back(cut);
      }
      return parts;
    }
  }
  if (IntersectRect(&cut, &box, &Area)) parts.push_back(cut);
  return parts;
}

bool DrawUnsliced(HDC DestDC, const RECT& D, HDC SourceDC, const RECT& S, int Kind, COLORREF Key) {
  const int dw = D.right - D.left, dh = D.bottom - D.top, sw = S.right - S.left, sh = S.bottom - S.top;
  switch (Kind) {
    case stOpaque: return StretchBlt(DestDC, D.left, D.top, dw, dh, SourceDC, S.left, S.top, sw, sh, SRCCOPY) != FALSE;
    case stColorKey: return StretchBltTransparent(DestDC, D.left, D.top, dw, dh, SourceDC, S.left, S.top, sw, sh, Key);
    case stAlpha: {
      if (sw <= 0 || sh <= 0) return false;
      // Blend at the source's size, over the destination shrunk to it, then stretch back.
      TMemoryDC tmp(SourceDC, NewDib32(sw, sh), boOwned);
      if (!tmp.Ok()) return false;
      // StretchBlt follows the mode of the DC it draws on, so the temporary DC needs its own
      // setting; DestDC was given the same one in DrawSlicedDC.
      SetStretchBltMode(tmp.DC(), COLORONCOLOR);
      if (!StretchBlt(tmp.DC(), 0, 0, sw, sh, DestDC, D.left, D.top, dw, dh, SRCCOPY)) return false;
      if (!AlphaBlendDC(tmp.DC(), 0, 0, sw, sh, SourceDC, S.left, S.top, sw, sh, SliceBlendFunction)) return false;
      return StretchBlt(DestDC, D.left, D.top, dw, dh, tmp.DC(), 0, 0, sw, sh, SRCCOPY) != FALSE;
    }
    default: return false;
  }
}

}  // namespace

bool DrawSlicedDC(HDC DestDC, const RECT& DestRect, HDC SourceDC, const RECT& SourceRect,
                  const TMarginValues& SourceMargins, const TMarginValues& DestMargins, int Transparency,
                  COLORREF TransparentColor, int SliceMode, const RECT* ClipRect) {
  if (!DestDC || !SourceDC) return false;
  SetStretchBltMode(DestDC, COLORONCOLOR);
  const int W = DestRect.right - DestRect.left, H = DestRect.bottom - DestRect.top;
  if (W < 1 || H < 1) return false;
  if (Transparency < stOpaque || Transparency > stAlpha || SliceMode < 0 || SliceMode > 8) return false;

  // What of the source may be read: SourceRect cut to the selected bitmap.
  const SIZE bmp = SelectedBitmapSize(SourceDC);
  // A SourceRect that reaches past the bitmap is allowed: cells are later cut to this part and
  // their targets shrink in proportion. Only a rectangle wholly outside fails.
  const RECT readable = Intersect(SourceRect, RECT{0, 0, bmp.cx, bmp.cy});
  if (IsEmptyRect(readable)) return false;

  const bool noMargins = SourceMargins.Left == 0 && SourceMargins.Right == 0 && SourceMargins.Top == 0 &&
                         SourceMargins.Bottom == 0;
  // Without source margins the nine cells come down to the centre alone, so one stretch does the
  // work and the target margins play no part.
  if (SliceMode == 0 && noMargins) {
    // Whole image: only the readable part, mapped onto its share of the destination.
    RECT d = DestRect;
    int dx = d.left, dw = W, sx = SourceRect.left, sw = SourceRect.right - SourceRect.left;
    int dy = d.top, dh = H, sy = SourceRect.top, sh = SourceRect.bottom - SourceRect.top;
    if (sw <= 0 || sh <= 0) return false;
    if (!TCellPainter::ClipAxis(dx, dw, sx, sw, d.left, d.right, readable.left, readable.right) ||
        !TCellPainter::ClipAxis(dy, dh, sy, sh, d.top, d.bottom, readable.top, readable.bottom))
      return false;
    return DrawUnsliced(DestDC, RECT{dx, dy, dx + dw, dy + dh}, SourceDC, RECT{sx, sy, sx + sw, sy + sh}, Transparency,
                        TransparentColor);
  }

  int SL = SourceMargins.Left, SR = SourceMargins.Right, ST = SourceMargins.Top, SB = SourceMargins.Bottom;
  int DL = DestMargins.Left, DR = DestMargins.Right, DT = DestMargins.Top, DB = DestMargins.Bottom;
  int SCW = std::max(0, int(SourceRect.right - SourceRect.left) - SL - SR);
  int SCH = std::max(0, int(SourceRect.bottom - SourceRect.top) - ST - SB);
  int DCW = W - DL - DR, DCH = H - DT - DB;
  // Margins shrink only on an axis where the mode uses both of them. Mode 3, for instance, paints
  // just the left column, so its width stays DL, while its top and bottom corners may have to
  // share a low target.
  if (DCW < 0 && DL + DR > 0 && InModes(SliceMode, {0, 1, 6, 7, 8})) ShrinkMargins(SL, SR, DL, DR, SCW, DCW, W);
  if (DCH < 0 && DT + DB > 0 && InModes(SliceMode, {0, 1, 3, 4, 5})) ShrinkMargins(ST, SB, DT, DB, SCH, DCH, H);

  // IntersectClipRect reads logical coordinates, so it must run before the guard below moves the
  // destination's origin.
  if (ClipRect) IntersectClipRect(DestDC, ClipRect->left, ClipRect->top, ClipRect->right, ClipRect->bottom);

  // Both rectangles' corners become (0, 0) for the cell arithmetic.
  TOriginGuard srcOrigin(SourceDC, -SourceRect.left, -SourceRect.top);
  TOriginGuard dstOrigin(DestDC, -DestRect.left, -DestRect.top);
  // The limits are shifted to the same zero-based coordinates as the cells. Wanted is not given
  // and keeps its wide default, so the opaque and colour-key kinds skip no cell on its account.
  TCellPainter p{DestDC, SourceDC, Transparency, TransparentColor,
                 RECT{readable.left - SourceRect.left, readable.top - SourceRect.top, readable.right - SourceRect.left,
                      readable.bottom - SourceRect.top},
                 RECT{0, 0, W, H}};
  if (Transparency != stAlpha) {
    PaintCells(p, SliceMode, W, H, SL, SR, ST, SB, SCW, SCH, DL, DR, DT, DB);
    return p.Result;
  }
  // Per-pixel alpha: compose in a 32-bit copy of the destination, only of the parts it
  // shows (a frame's strips, say, not the whole window behind them).
  bool done = true;
  for (const RECT& r : VisibleParts(DestDC, RECT{0, 0, W, H})) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Each visible part gets its own copy, sized to that part only.
    TMemoryDC work(SourceDC, NewDib32(w, h), boOwned);
    if (!work.Ok()) return false;
    SetStretchBltMode(work.DC(), GetStretchBltMode(DestDC));
    // The copy stands at the part's place: the cells are drawn whole and the copy's edges
    // cut them, so each pixel is what the whole composition would give.
    SetWindowOrgEx(work.DC(), r.left, r.top, nullptr);
    // The blend needs what lies behind the image, so the destination's pixels must be in the copy
    // before any cell is painted.
    if (!BitBlt(work.DC(), r.left, r.top, w, h, DestDC, r.left, r.top, SRCCOPY)) return false;
    p.Dest = work.DC();
    p.Wanted = r;
    PaintCells(p, SliceMode, W, H, SL, SR, ST, SB, SCW, SCH, DL, DR, DT, DB);
    done = BitBlt(DestDC, r.left, r.top, w, h, work.DC(), r.left, r.top, SRCCOPY) != FALSE;
    if (!done) return false;
  }
  return done;
}

bool DrawSlicedBitmap(HDC DestDC, const RECT& DestRect, HBITMAP SourceBitmap, const RECT& SourceRect,
                      const TMarginValues& SourceMargins, const TMarginValues& DestMargins, int Transparency,
                      COLORREF TransparentColor, int SliceMode, const RECT* ClipRect) {
  if (!SourceBitmap) return false;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!dc) return false;
  // SelectObject fails for a bitmap that is already selected into another DC, and the result is
  // then false. The old bitmap goes back before DeleteDC, so the caller's bitmap is free to be
  // selected or deleted again.
  HGDIOBJ old = SelectObject(dc, SourceBitmap);
  bool ok = old && DrawSlicedDC(DestDC, DestRect, dc, SourceRect, SourceMargins, DestMargins, Transparency,
                                TransparentColor, SliceMode, ClipRect);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  return ok;
}

void StretchDrawToDC(TGraphic* Graphic, HDC DC, const RECT& Rect) {
  if (!Graphic || !DC) return;
  TOwned<TCanvas> c(Create<TCanvas>());
  c->SetHandle(DC);
  // Runs before the canvas is destroyed, also when StretchDraw raises, so the canvas no longer
  // holds the caller's DC when it goes.
  auto restoreState = ScopeExit([&] { c->SetHandle(nullptr); });
  c->StretchDraw(Rect, Graphic);
}

// ---------------------------------------------------------------------------------------
void SetBitmapAlpha(TBitmap* Bitmap, uint8_t Alpha) {
  if (!Bitmap || Bitmap->PixelFormat() != pf32bit) return;
  SetBitmapRectAlpha(Bitmap, BoundsOf(Bitmap), Alpha);
}

void SetBitmapRectAlpha(TBitmap* Bitmap, const RECT& Rect, uint8_t Alpha) {
  if (!Bitmap || Bitmap->PixelFormat() != pf32bit) return;
  const RECT r = Intersect(Rect, BoundsOf(Bitmap));
  for (int y = r.top; y < r.bottom; ++y) {
    auto* row = static_cast<uint8_t*>(Bitmap->ScanLine(y));
    // Byte 3 of each BGRA pixel is the alpha; the three colour bytes keep their values.
    for (int x = r.left; x < r.right; ++x) row[x * 4 + 3] = Alpha;
  }
}

void CopyBitmapRect32(TBitmap* Source, TBitmap* Dest, const RECT& SourceRect, int DestX, int DestY) {
  if (!Source || !Dest || Source->PixelFormat() != pf32bit || Dest->PixelFormat() != pf32bit) return;
  RECT s = Intersect(SourceRect, BoundsOf(Source));
  // What is cut off at the source's left or top moves the target by the same amount: a SourceRect
  // starting at -3 with DestX 10 reads from column 0 and writes to column 13.
  DestX += s.left - SourceRect.left;
  DestY += s.top - SourceRect.top;
  // Then cut to the destination, moving the source start with it.
  const RECT d = Intersect(RECT{DestX, DestY, DestX + (s.right - s.left), DestY + (s.bottom - s.top)}, BoundsOf(Dest));
  // Likewise a target that starts at -2 is cut to 0, and reading then starts two columns further
  // into the source.
  s.left += d.left - DestX;
  s.top += d.top - DestY;
  const int w = d.right - d.left, h = d.bottom - d.top;
  for (int r = 0; r < h && w > 0; ++r)
    std::memcpy(static_cast<uint32_t*>(Dest->ScanLine(d.top + r)) + d.left,
                static_cast<const uint32_t*>(Source->ScanLine(s.top + r)) + s.left, size_t(w) * 4);
}

void CopyBitmapPixels(TBitmap* Dest, TBitmap* Source) {
  // Only Source's format is tested here; the comparison below then holds Dest to the same one. The
  // same bitmap on both sides is refused because memcpy must not work on overlapping memory.
  if (!Dest || !Source || Dest == Source || !Is24or32(Source) || Source->Empty()) return;
  if (Dest->Width() != Source->Width() || Dest->Height() != Source->Height() ||
      Dest->PixelFormat() != Source->PixelFormat())
    return;
  const size_t bytes = Source->PixelFormat() == pf24bit ? size_t(Source->RowBytes()) : size_t(Source->Width()) * 4;
  for (int y = 0; y < Source->Height(); ++y) std::memcpy(Dest->ScanLine(y), Source->ScanLine(y), bytes);
}

bool CropBitmap(TBitmap* Source, const RECT& Rect, TBitmap* Dest) {
  // Dest is emptied before Source is read, so the two must differ. Every check that returns false
  // comes before that point and leaves Dest as it was.
  if (!Source || !Dest || Source == Dest) return false;
  int bpp;
  switch (Source->PixelFormat()) {
    case pf1bit: bpp = 1; break;
    case pf4bit: bpp = 4; break;
    case pf8bit: bpp = 8; break;
    case pf15bit:
    case pf16bit: bpp = 16; break;
    case pf24bit: bpp = 24; break;
    case pf32bit: bpp = 32; break;
    default: return false;
  }
  const RECT r = Intersect(Rect, BoundsOf(Source));
  if (IsEmptyRect(r)) return false;
  const int w = r.right - r.left, h = r.bottom - r.top;
  // At size 0 there are no old pixels for the format change to deal with.
  Dest->SetSize(0, 0);
  Dest->SetPixelFormat(Source->PixelFormat());
  Dest->SetSize(w, h);
  if (bpp <= 8) {
    // An indexed crop keeps the source's colours.
    RGBQUAD table[256];
    UINT n = GetDIBColorTable(Source->Canvas()->Handle(), 0, 256, table);
    if (n) SetDIBColorTable(Dest->Canvas()->Handle(), 0, n, table);
  }
  // Sub-byte formats start at the row's first byte (the offset is (bpp / 8) * Left).
  const int offset = (bpp / 8) * r.left;
  const int want = Dest->RowBytes();
  const int have = Source->RowBytes() - offset;
  // A target row can be longer than what is left of the source row, as DIB rows are padded to four
  // bytes. For a 24-bit source 4 pixels wide, cropping the last pixel wants 4 bytes but only 12 -
  // 9 = 3 remain.
  const int bytes = std::min(want, have);
  for (int y = 0; y < h; ++y)
    std::memcpy(Dest->ScanLine(y), static_cast<const uint8_t*>(Source->ScanLine(r.top + y)) + offset, size_t(bytes));
  return true;
}

void GrayscaleBitmap(TBitmap* Bitmap, TColor KeepColor) {
  if (!Bitmap || Bitmap->Empty()) return;
  if (!Is24or32(Bitmap)) Bitmap->SetPixelFormat(pf24bit);
  const int bpp = Bitmap->PixelFormat() == pf32bit ? 4 : 3;
  const bool keep = KeepColor != clNone;
  // System colours resolve; the flag bits of a transparent colour are ignored.
  const uint32_t key = !keep ? 0
                       : (uint32_t(KeepColor) & 0xFF000000u) == uint32_t(clSystemColor) ? ColorToRGB(KeepColor)
                                                                                       : uint32_t(KeepColor) & 0xFFFFFF;
  for (int y = 0; y < Bitmap->Height(); ++y) {
    auto* p = static_cast<uint8_t*>(Bitmap->ScanLine(y));
    for (int x = 0; x < Bitmap->Width(); ++x, p += bpp) {
      if (keep && PixelRGB(p) == key) continue;
      // The weights add up to 256, so white stays 255, and the 128 rounds to nearest. Red 200,
      // green 100, blue 50 give 31978 >> 8 = 124.
      const uint8_t g = uint8_t((p[2] * 77 + p[1] * 150 + p[0] * 29 + 128) >> 8);
      p[0] = p[1] = p[2] = g;
    }
  }
}

TBitmap* MakeGrayedBitmap(TBitmap* Bitmap, const RECT& Rect, int Transparency) {
  if (!Bitmap) return nullptr;
  const int w = std::max<int>(0, Rect.right - Rect.left), h = std::max<int>(0, Rect.bottom - Rect.top);
  TOwned<TBitmap> out(Create<TBitmap>());
  out->SetPixelFormat(Transparency == 2 ? pf32bit : pf24bit);
  out->SetSize(w, h);
  // An empty or reversed Rect yields an empty bitmap rather than null, so the caller still owns an
  // object to free.
  if (out->Empty()) return out.release();
  if (Transparency == 2) {
    CopyBitmapRect32(Bitmap, out.get(), Rect, 0, 0);
    GrayscaleBitmap(out.get(), clNone);
  } else {
    if (!Bitmap->Empty()) out->Canvas()->CopyRect(RECT{0, 0, w, h}, Bitmap->Canvas(), Rect);
    // The kept colour is read from the copy, so it comes from the cropped part and not from the
    // whole of Bitmap. It must be fetched before the pixels turn grey, which the argument order
    // ensures.
    GrayscaleBitmap(out.get(), TColor(out->TransparentColor() & 0xFFFFFF));
  }
  return out.release();
}

void DrawGraphicOnCanvas(TCanvas* Canvas, TGraphic* Graphic, const RECT& Rect) {
  if (!Canvas || !Graphic) return;
  if (auto* gp = dynamic_cast<TGPGraphic*>(Graphic)) {
    TGPImage* img = gp->Image();
    if (!img) return;
    try {
      auto g = TGPGraphics::FromHDC(Canvas->Handle());
      std::unique_ptr<TGPImageAttributes> attr;
      // Only a TGPBitmap gets the grey matrix; for any other image attr stays null and the picture
      // is drawn in its own colours.
      if (dynamic_cast<TGPBitmap*>(img)) {
        attr = std::make_unique<TGPImageAttributes>();
        // Rows are the input channels and columns the output ones: red, green and blue each
        // receive 0.299 R + 0.587 G + 0.114 B, while alpha passes through unchanged.
        static const float kGrey[5][5] = {{0.299f, 0.299f, 0.299f, 0, 0},
                                          {0.587f, 0.587f, 0.587f, 0, 0},
                                          {0.114f, 0.114f, 0.114f, 0, 0},
                                          {0, 0, 0, 1, 0},
                                          {0, 0, 0, 0, 1}};
        attr->SetColorMatrix(kGrey);
      }
      g->DrawImage(img, Rect.left, Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top, 0, 0, img->Width(),
                   img->Height(), UnitPixel, attr.get());
    } catch (const Exception&) {
      // A glyph that cannot be drawn shows nothing.
    }
    return;
  }
  TOwned<TBitmap> tmp(Create<TBitmap>());
  // An exception during the conversion ends here, and whatever tmp holds by then is drawn.
  try {
    tmp->Assign(Graphic);
    tmp->SetPixelFormat(pf24bit);
  } catch (const Exception&) {
  }
  Canvas->StretchDraw(Rect, tmp.get());
}

// ---------------------------------------------------------------------------------------
TGPGraphic* LoadGPGraphicFile(const UnicodeString& FileName) {
  try {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    // The owner frees the graphic when loading raises; release hands it to the caller only after
    // success.
    TOwned<TGPGraphic> g(Create<TGPGraphic>());
    g->SetBitmapMode(true);
    g->LoadFromStream(&file);
    return g.release();
  } catch (...) {
    return nullptr;
  }
}

namespace {

// A plain PNG read directly; null for any other file.
TBitmap* LoadPlainPng(const UnicodeString& FileName) {
  TMemoryStream file;
  // A file that cannot be read raises here. LoadPNGAsBitmap catches that and returns null without
  // trying its second reader.
  file.LoadFromFile(FileName);
  TPlainPngPixels pixels;
  if (!ReadPlainPng(static_cast<const uint8_t*>(file.Memory()), size_t(file.Size()), pixels)) return nullptr;
  TOwned<TBitmap> bmp(Create<TBitmap>());
  bmp->SetPixelFormat(pixels.Alpha ? pf32bit : pf24bit);
  bmp->SetSize(pixels.Width, pixels.Height);
  // The decoded rows lie without padding, while bitmap rows may have some: five 24-bit pixels take
  // 15 bytes here but 16 in a DIB. That is why the rows are copied one at a time.
  const size_t stride = size_t(pixels.Width) * (pixels.Alpha ? 4 : 3);
  for (int y = 0; y < pixels.Height; ++y)
    std::memcpy(bmp->ScanLine(y), pixels.Bytes.data() + y * stride, stride);
  return bmp.release();
}

}  // namespace

TGraphic* LoadPNGAsBitmap(const UnicodeString& FileName) {
  try {
    // The direct reader goes first, and TPNGImage is used only for files it declines.
    if (TBitmap* plain = LoadPlainPng(FileName)) return plain;
    TOwned<TPNGImage> png(Create<TPNGImage>());
    png->LoadFromFile(FileName);
    if (png->Empty()) return nullptr;
    // A TBitmap holds a single picture, so an image with two or more frame dimensions is returned
    // as it is. Callers must be ready for either class.
    if (png->Image()->FrameDimensionsCount() >= 2) return png.release();
    TOwned<TBitmap> bmp(Create<TBitmap>());
    bmp->Assign(png.get());
    bmp->SetPixelFormat((png->Image()->Flags() & ImageFlagsHasAlpha) ? pf32bit : pf24bit);
    if (bmp->Empty()) return nullptr;
    return bmp.release();
  } catch (...) {
    return nullptr;
  }
}

TBitmap* LoadBitmapFile(const UnicodeString& FileName) {
  // Nothing is caught here, unlike in the two loaders above; the stream and the bitmap are
  // released while an exception passes through.
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  TOwned<TBitmap> bmp(Create<TBitmap>());
  bmp->LoadFromStream(&file);
  bmp->SetPixelFormat(pf24bit);
  return bmp.release();
}
