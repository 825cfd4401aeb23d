// Bitmap utilities: regions, region scaling, sliced drawing in every kind and its edge
// cases, the colour-key stretch, alpha fills, copies, crops, grey looks and loaders.
#include <cstring>
#include <functional>

#include "BmpUtils.h"
#include "GPGraphics.h"
#include "PlainPng.h"
#include "imaging_support.h"

using namespace imaging;

namespace {

// Reads the RECT array that follows the region header. It returns a copy, so a list taken before
// ScaleRegionData is not changed when that call rewrites the block in place.
std::vector<RECT> Rects(const RGNDATA* d) {
  auto* r = reinterpret_cast<const RECT*>(d->Buffer);
  return std::vector<RECT>(r, r + d->rdh.nCount);
}

bool InRegion(HRGN Rgn, int X, int Y) { return PtInRegion(Rgn, X, Y) != FALSE; }

TOwned<TBitmap> Solid24(int W, int H, uint32_t Rgb) {
  auto b = Make<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(W, H);
  for (int y = 0; y < H; ++y) {
    auto* p = static_cast<uint8_t*>(b->ScanLine(y));
    for (int x = 0; x < W; ++x) {
      // 24-bit rows store blue, green, red, while Rgb is 0xRRGGBB. TColor has red in its low byte,
      // so a colour passed to both must be swapped unless, like magenta 0xFF00FF, it reads the
      // same either way.
      p[x * 3] = uint8_t(Rgb);
      p[x * 3 + 1] = uint8_t(Rgb >> 8);
      p[x * 3 + 2] = uint8_t(Rgb >> 16);
    }
  }
  return b;
}

// Returns a reference straight into the bitmap's row, for reading or writing. The bitmap must be
// 32-bit and the coordinates inside it; neither is checked.
uint32_t& Px32(TBitmap* B, int X, int Y) { return static_cast<uint32_t*>(B->ScanLine(Y))[X]; }

// A source image whose columns are coloured by slice: left margin red, centre green, right
// margin blue (all rows alike), 32-bit opaque.
TOwned<TBitmap> ColumnCoded(int W, int H, int L, int R) {
  auto b = Solid32(W, H, 0xFF00FF00);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (x < L) Px32(b.get(), x, y) = 0xFFFF0000;
      // Tested after the left margin, so blue wins where the two margins overlap.
      if (x >= W - R) Px32(b.get(), x, y) = 0xFF0000FF;
    }
  return b;
}

// Counts of red, green and blue pixels in row Y of the DIB between X0 and X1.
struct TCounts {
  // Other takes any colour but the three pure ones. On the black test surfaces that includes
  // pixels nobody drew, which the tests use to show that an area was left alone.
  int Red = 0, Green = 0, Blue = 0, Other = 0;
};
// Covers columns X0 up to but not including X1 and ignores the alpha byte, which GDI copies may
// leave at any value.
TCounts CountRow(const TTopDownDib& D, int Y, int X0, int X1) {
  TCounts c;
  for (int x = X0; x < X1; ++x) {
    uint32_t v = D.At(x, Y) & 0xFFFFFF;
    if (v == 0xFF0000) ++c.Red;
    else if (v == 0x00FF00) ++c.Green;
    else if (v == 0x0000FF) ++c.Blue;
    else ++c.Other;
  }
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------------------
TEST(Regions, AllKeyPixelsLeaveOnlyTheExtraColumnAndRow) {
  auto b = Solid24(10, 2, 0xFF00FF);
  HRGN rgn = BitmapToRegion(b.get(), RECT{0, 0, 10, 2}, TColor(0xFF00FF));
  ASSERT_NE(rgn, nullptr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_FALSE(InRegion(rgn, x, y)) << x << "," << y;
  // The region spans one column and one row more than the bitmap, here 11 by 3. Key pixels are cut
  // out, but the extra strip stays, so even a fully transparent picture gives a region that is not
  // empty.
  EXPECT_TRUE(InRegion(rgn, 10, 0));
  EXPECT_TRUE(InRegion(rgn, 10, 1));
  for (int x = 0; x <= 10; ++x) EXPECT_TRUE(InRegion(rgn, x, 2));
  EXPECT_FALSE(InRegion(rgn, 11, 0));
  EXPECT_FALSE(InRegion(rgn, 0, 3));
  DeleteObject(rgn);
}

TEST(Regions, RunsAndModes) {
  // Row: opaque, key, key, opaque (last pixel after a run stays).
  auto b = Solid32(4, 1, 0xFF112233);
  Px32(b.get(), 1, 0) = 0xFFFF00FF;
  // Has the key colour like pixel 1 but alpha 0. With a colour key both pixels go, as alpha is
  // ignored; with clNone this one goes and pixel 1 stays.
  Px32(b.get(), 2, 0) = 0x00FF00FF;
  HRGN colour = BitmapToRegion(b.get(), RECT{0, 0, 4, 1}, TColor(0xFF00FF));
  EXPECT_TRUE(InRegion(colour, 0, 0));
  EXPECT_FALSE(InRegion(colour, 1, 0));
  EXPECT_FALSE(InRegion(colour, 2, 0));
  EXPECT_TRUE(InRegion(colour, 3, 0));
  DeleteObject(colour);
  // Alpha mode (32-bit and clNone): only pixel 2 is clear.
  HRGN alpha = BitmapToRegion(b.get(), RECT{0, 0, 4, 1}, clNone);
  EXPECT_TRUE(InRegion(alpha, 1, 0));
  EXPECT_FALSE(InRegion(alpha, 2, 0));
  DeleteObject(alpha);
  // A sub-rectangle gives coordinates relative to it.
  HRGN part = BitmapToRegion(b.get(), RECT{1, 0, 3, 1}, TColor(0xFF00FF));
  EXPECT_FALSE(InRegion(part, 0, 0));
  // Source columns 1 and 2 are both key, so point 2 is not a picture pixel but the extra column of
  // this two-column region.
  EXPECT_TRUE(InRegion(part, 2, 0));
  DeleteObject(part);
}

TEST(Regions, RefusedInputsAndDataBlocks) {
  auto b8 = Make<TBitmap>();
  b8->SetPixelFormat(pf8bit);
  b8->SetSize(4, 4);
  // Unsupported depth, a missing bitmap and a bitmap without pixels all answer null instead of
  // throwing, so callers have to test the result.
  EXPECT_EQ(BitmapToRegion(b8.get(), RECT{0, 0, 4, 4}, clNone), nullptr);
  EXPECT_EQ(BitmapToRegion(nullptr, RECT{0, 0, 4, 4}, clNone), nullptr);
  auto empty = Make<TBitmap>();
  empty->SetPixelFormat(pf32bit);
  EXPECT_EQ(BitmapToRegion(empty.get(), RECT{0, 0, 4, 4}, clNone), nullptr);
  EXPECT_EQ(BitmapToRegionData(empty.get(), RECT{0, 0, 4, 4}, clNone), nullptr);
  EXPECT_EQ(RegionDataSize(nullptr), 0);

  // A rectangle past the bitmap reads only the bitmap.
  auto b = Solid24(6, 3, 0x000000);
  HRGN rgn = BitmapToRegion(b.get(), RECT{2, 1, 500, 400}, TColor(0xFF00FF));
  ASSERT_NE(rgn, nullptr);
  RECT box;
  GetRgnBox(rgn, &box);
  EXPECT_EQ(box.right, 5);  // 4 columns plus the extra one
  // Rows 1 and 2 remain after clipping, and the extra row makes it 3.
  EXPECT_EQ(box.bottom, 3);
  DeleteObject(rgn);

  RGNDATA* d = BitmapToRegionData(b.get(), RECT{0, 0, 6, 3}, TColor(0xFF00FF));
  ASSERT_NE(d, nullptr);
  // The block is a 32-byte header followed by 16 bytes for each rectangle. It belongs to the
  // caller, who gives it back with FreeRegionData.
  EXPECT_EQ(RegionDataSize(d), int(32 + 16 * d->rdh.nCount));
  FreeRegionData(d);
}

TEST(Regions, ScalingKeepsEqualGeometryAndStretchesTheCentre) {
  auto b = Solid24(20, 10, 0x000000);
  // Sets the blue byte, so column 0 no longer matches the black key and stays in the region,
  // giving the scaling a real rectangle to move besides the extra strips.
  for (int y = 0; y < 10; ++y) static_cast<uint8_t*>(b->ScanLine(y))[0] = 0xFF;  // column 0 not black
  RGNDATA* d = BitmapToRegionData(b.get(), RECT{0, 0, 20, 10}, TColor(0x000000));
  ASSERT_NE(d, nullptr);
  auto before = Rects(d);
  // The first two values are the horizontal margins and the last two the vertical ones. The same
  // margins are passed for source and target, so scaling to the same size must change nothing.
  const TMarginValues m{4, 4, 2, 2};
  EXPECT_TRUE(ScaleRegionData(d, RECT{0, 0, 20, 10}, m, m, 20, 10));
  auto same = Rects(d);
  ASSERT_EQ(same.size(), before.size());
  for (size_t i = 0; i < same.size(); ++i) EXPECT_TRUE(EqualRect(&same[i], &before[i])) << i;
  // Twice as wide: the extra column [20, 21) maps to [40, 41).
  EXPECT_TRUE(ScaleRegionData(d, RECT{0, 0, 20, 10}, m, m, 40, 10));
  LONG maxRight = 0;
  for (auto& r : Rects(d)) maxRight = std::max(maxRight, r.right);
  // The extra column keeps its width of 1 although the picture doubles: what lies at the right end
  // moves along with the edge, and the centre takes up the growth.
  EXPECT_EQ(maxRight, 41);
  FreeRegionData(d);
}

// ---------------------------------------------------------------------------------------
TEST(Sliced, MarginsShrinkWhenTheTargetIsNarrow) {
  // The margins ask for 8 + 8 = 16 columns. At width 10 they are cut to 5 and 5, at 9 the left one
  // gets the odd column, at 16 they just fit with no centre, and at 30 they keep their size with
  // 14 centre columns between them.
  struct Case {
    int Width, WantLeft, WantRight;
  } cases[] = {{10, 5, 5}, {9, 5, 4}, {16, 8, 8}, {30, 8, 8}};
  auto src = ColumnCoded(20, 4, 8, 8);  // centre 4 green
  for (const Case& c : cases) {
    TTopDownDib dib(40, 4, 0xFF000000);
    const TMarginValues m{8, 8, 0, 0};
    ASSERT_TRUE(DrawSlicedBitmap(dib.DC(), RECT{0, 0, c.Width, 4}, src->Handle(), RECT{0, 0, 20, 4}, m, m, stOpaque,
                                 0, 0));
    TCounts n = CountRow(dib, 2, 0, c.Width);
    EXPECT_EQ(n.Red, c.WantLeft) << "width " << c.Width;
    EXPECT_EQ(n.Blue, c.WantRight) << "width " << c.Width;
    // The untouched columns are black and so fall under Other; a red, green or blue pixel written
    // past the target would lower the number.
    EXPECT_EQ(CountRow(dib, 2, c.Width, 40).Other, 40 - c.Width) << "nothing past the target";
  }
}

TEST(Sliced, ModeFourFillsRowsOverTheFullWidth) {
  // Rows coded: top margin red, centre green, bottom margin blue.
  auto src = Solid32(9, 9, 0xFF00FF00);
  for (int x = 0; x < 9; ++x) {
    for (int y = 0; y < 2; ++y) Px32(src.get(), x, y) = 0xFFFF0000;
    for (int y = 7; y < 9; ++y) Px32(src.get(), x, y) = 0xFF0000FF;
  }
  TTopDownDib dib(20, 10, 0xFF000000);
  ASSERT_TRUE(DrawSlicedBitmap(dib.DC(), RECT{0, 0, 20, 10}, src->Handle(), RECT{0, 0, 9, 9}, TMarginValues{3, 3, 2, 2},
                               TMarginValues{3, 3, 2, 2}, stOpaque, 0, 4));
  for (int y = 0; y < 10; ++y) {
    // The target is 10 rows high with margins of 2, so red fills rows 0 and 1, green rows 2 to 7
    // and blue rows 8 and 9.
    const uint32_t want = y < 2 ? 0xFF0000 : y < 8 ? 0x00FF00 : 0x0000FF;
    EXPECT_EQ(dib.At(0, y) & 0xFFFFFF, want) << y;
    // With column 0 tested above, this checks both ends of the row: in this mode the side margins
    // are not left empty.
    EXPECT_EQ(dib.At(19, y) & 0xFFFFFF, want) << y;
  }
}

TEST(Sliced, ModeTwoStretchesTheCentreOnly) {
  auto src = ColumnCoded(10, 4, 3, 3);
  TTopDownDib dib(12, 4, 0xFF000000);
  ASSERT_TRUE(DrawSlicedBitmap(dib.DC(), RECT{0, 0, 12, 4}, src->Handle(), RECT{0, 0, 10, 4}, TMarginValues{3, 3, 0, 0},
                               TMarginValues{3, 3, 0, 0}, stOpaque, 0, 2));
  TCounts n = CountRow(dib, 1, 0, 12);
  // Source columns 3 to 6 are spread over the whole width. One red or blue pixel would mean that a
  // margin had been drawn too.
  EXPECT_EQ(n.Green, 12);
}

TEST(Sliced, StripModesDrawOnlyTheirStrip) {
  auto src = ColumnCoded(10, 4, 3, 3);
  // Mode 3 draws the 3-column left strip, mode 5 the right one at columns 17 to 19, and mode 7 the
  // full width. The test asks whether a column was drawn, not in which colour.
  struct Case {
    int Mode;
    int X0, X1;  // the columns that must be drawn
  } cases[] = {{3, 0, 3}, {5, 17, 20}, {7, 0, 20}};
  for (const Case& c : cases) {
    TTopDownDib dib(20, 4, 0xFF000000);
    ASSERT_TRUE(DrawSlicedBitmap(dib.DC(), RECT{0, 0, 20, 4}, src->Handle(), RECT{0, 0, 10, 4},
                                 TMarginValues{3, 3, 0, 0}, TMarginValues{3, 3, 0, 0}, stOpaque, 0, c.Mode));
    for (int x = 0; x < 20; ++x) {
      const bool drawn = (dib.At(x, 1) & 0xFFFFFF) != 0;
      EXPECT_EQ(drawn, x >= c.X0 && x < c.X1) << "mode " << c.Mode << " column " << x;
    }
  }
}

TEST(Sliced, EmptyTargetsAndOversizedMarginsDrawNothingOutside) {
  auto src = ColumnCoded(4, 4, 1, 1);
  TTopDownDib dib(30, 30, 0xFF000000);
  const TMarginValues m{8, 8, 8, 8};
  // A target without width and, next, one whose bottom lies above its top are both refused before
  // anything is drawn.
  EXPECT_FALSE(DrawSlicedBitmap(dib.DC(), RECT{5, 5, 5, 20}, src->Handle(), RECT{0, 0, 4, 4}, m, m, stOpaque, 0, 0));
  EXPECT_FALSE(DrawSlicedBitmap(dib.DC(), RECT{5, 5, 20, 4}, src->Handle(), RECT{0, 0, 4, 4}, m, m, stAlpha, 0, 0));
  // Margins past the image, in modes that do not shrink them, and a source rectangle past
  // the bitmap: whatever is drawn stays inside the target.
  for (int mode = 0; mode <= 8; ++mode)
    for (int kind = 0; kind <= 2; ++kind) {
      TTopDownDib d(30, 30, 0xFF000000);
      // The result is ignored on purpose: some combinations may have nothing to draw. What counts
      // is that the pixels outside the 10 by 10 target keep their value.
      DrawSlicedBitmap(d.DC(), RECT{10, 10, 20, 20}, src->Handle(), RECT{-3, -3, 9, 9}, m, TMarginValues{6, 6, 6, 6},
                       kind, RGB(255, 0, 255), mode);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
          if (x < 10 || x >= 20 || y < 10 || y >= 20) {
            ASSERT_EQ(d.At(x, y), 0xFF000000u) << "mode " << mode << " kind " << kind << " at " << x << "," << y;
          }
    }
}

TEST(Sliced, OriginsAreRestoredAndTheClipStays) {
  auto src = Solid32(8, 8, 0xFFFF0000);
  TTopDownDib dib(16, 16, 0xFF000000);
  HDC srcDC = src->Canvas()->Handle();
  POINT before{};
  GetWindowOrgEx(dib.DC(), &before);
  // The clip admits rows 0 to 3 and the target starts at row 2, so (5, 3) is drawn while (5, 8),
  // though inside the target, is not.
  const RECT clip{0, 0, 16, 4};
  ASSERT_TRUE(DrawSlicedDC(dib.DC(), RECT{2, 2, 14, 14}, srcDC, RECT{0, 0, 8, 8}, TMarginValues{2, 2, 2, 2},
                           TMarginValues{2, 2, 2, 2}, stOpaque, 0, 0, &clip));
  POINT after{}, srcAfter{};
  GetWindowOrgEx(dib.DC(), &after);
  // The source DC belongs to the bitmap's canvas and is used again after the call, so a shifted
  // origin left there would displace later drawing.
  GetWindowOrgEx(srcDC, &srcAfter);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(srcAfter.x, 0);
  EXPECT_EQ(dib.At(5, 3) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(dib.At(5, 8) & 0xFFFFFF, 0u);  // outside the clip
}

TEST(Sliced, ColourKeyWithoutTheKeyEqualsOpaqueAndKeyShowsThrough) {
  auto src = ColumnCoded(12, 6, 4, 4);
  // Both surfaces receive the same picture. It has no magenta, so drawing it with a magenta key
  // must match the opaque drawing in each colour byte.
  TTopDownDib opaque(24, 6, 0xFF000000), keyed(24, 6, 0xFF000000);
  const TMarginValues m{4, 4, 0, 0};
  ASSERT_TRUE(DrawSlicedBitmap(opaque.DC(), RECT{0, 0, 24, 6}, src->Handle(), RECT{0, 0, 12, 6}, m, m, stOpaque, 0, 0));
  ASSERT_TRUE(DrawSlicedBitmap(keyed.DC(), RECT{0, 0, 24, 6}, src->Handle(), RECT{0, 0, 12, 6}, m, m, stColorKey,
                               RGB(255, 0, 255), 0));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(opaque.At(x, y) & 0xFFFFFF, keyed.At(x, y) & 0xFFFFFF) << x << "," << y;
  // Green as the key: the centre shows the background.
  TTopDownDib bg(24, 6, 0xFF808080);
  ASSERT_TRUE(DrawSlicedBitmap(bg.DC(), RECT{0, 0, 24, 6}, src->Handle(), RECT{0, 0, 12, 6}, m, m, stColorKey,
                               RGB(0, 255, 0), 0));
  // The green centre covers target columns 4 to 19, so column 12 shows the grey background, while
  // column 1 lies in the red margin.
  EXPECT_EQ(bg.At(12, 3) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(bg.At(1, 3) & 0xFFFFFF, 0xFF0000u);
}

TEST(Sliced, AlphaKindBlendsOverTheTarget) {
  auto src = Solid32(8, 8, 0x80FFFFFF);  // half white
  Px32(src.get(), 0, 0) = 0x00000000;    // clear corner
  TTopDownDib dib(16, 16, 0xFF000000);
  ASSERT_TRUE(DrawSlicedBitmap(dib.DC(), RECT{0, 0, 16, 16}, src->Handle(), RECT{0, 0, 8, 8}, TMarginValues{2, 2, 2, 2},
                               TMarginValues{2, 2, 2, 2}, stAlpha, 0, 0));
  // Works out to (32640 + 128) >> 8 = 128, the rounding of the per-pixel blend and not the 127
  // that a constant alpha would give.
  const uint32_t half = (0 * 256 + (255 - 0) * 128 + 128) >> 8;
  EXPECT_EQ(dib.At(8, 8) & 0xFF, half);
  // The corner cell is 2 by 2 in both source and target, so it is drawn unscaled and the clear
  // pixel falls exactly on (0, 0).
  EXPECT_EQ(dib.At(0, 0) & 0xFFFFFF, 0u);
  // Unsliced alpha path too.
  TTopDownDib whole(4, 4, 0xFF000000);
  auto s2 = Solid32(2, 2, 0x80FFFFFF);
  ASSERT_TRUE(DrawSlicedBitmap(whole.DC(), RECT{0, 0, 4, 4}, s2->Handle(), RECT{0, 0, 2, 2}, TMarginValues{},
                               TMarginValues{}, stAlpha, 0, 0));
  EXPECT_EQ(whole.At(3, 3) & 0xFF, half);
}

TEST(Sliced, AlphaDrawnOnlyWhereTheTargetShowsEqualsTheWholeDrawing) {
  // Alpha and colour vary over the picture, so a shifted or re-sampled cell would show.
  auto src = Solid32(12, 12, 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      Px32(src.get(), x, y) = uint32_t((x * 20) << 24 | (y * 21) << 16 | (x * y) << 8 | 0x40);
  // The target is 61 by 47. With target margins 5, 6, 9 and 7 its centre cell runs from (9, 12) to
  // (59, 43), which is just what the frame case cuts out.
  const RECT dest{4, 3, 65, 50};
  // Draws the same picture with the same arguments each time, so that the clip of the DC is the
  // one thing that differs between the drawings.
  auto draw = [&](TTopDownDib& Dib) {
    ASSERT_TRUE(DrawSlicedBitmap(Dib.DC(), dest, src->Handle(), RECT{0, 0, 12, 12}, TMarginValues{3, 4, 2, 5},
                                 TMarginValues{5, 6, 9, 7}, stAlpha, 0, 0));
  };
  TTopDownDib whole(70, 54, 0xFF336699);
  draw(whole);
  struct Case {
    const char* Name;
    std::function<void(HDC)> Clip;
  } const cases[] = {
      {"frame", [](HDC D) { ExcludeClipRect(D, 9, 12, 59, 43); }},
      {"two holes",
       [](HDC D) {
         ExcludeClipRect(D, 9, 12, 30, 43);
         // Reaches from row 5 to row 48, through the centre and into the top and bottom margin
         // cells, so these are partly hidden and have to be drawn in pieces.
         ExcludeClipRect(D, 35, 5, 50, 48);
       }},
      {"small box", [](HDC D) { IntersectClipRect(D, 20, 8, 33, 29); }},
      {"nothing", [](HDC D) { IntersectClipRect(D, 0, 0, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh surface for each case, because clip calls on one DC add up.
    TTopDownDib part(70, 54, 0xFF336699);
    c.Clip(part.DC());
    HRGN shown = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn answers 1 when it has copied a clip region. With any other answer no pixel counts
    // as visible, and the test then expects the bare background everywhere.
    const bool clipped = GetClipRgn(part.DC(), shown) == 1;
    draw(part);
    for (int y = 0; y < 54; ++y)
      for (int x = 0; x < 70; ++x) {
        const bool visible = clipped && PtInRegion(shown, x, y);
        // Visible pixels must match the unclipped drawing exactly. Stretching just the visible
        // piece of a cell from a rounded source rectangle would pick other source pixels and fail
        // here.
        ASSERT_EQ(part.At(x, y), visible ? whole.At(x, y) : 0xFF336699u) << x << "," << y;
      }
    DeleteObject(shown);
  }
}

TEST(Sliced, StretchBltTransparentKeepsTheBackgroundUnderTheKey) {
  auto src = Solid24(2, 2, 0xFF00FF);
  static_cast<uint8_t*>(src->ScanLine(0))[2] = 0xFF;  // top-left red
  // Removing blue turns the magenta pixel into pure red, the single source pixel that does not
  // match the key.
  static_cast<uint8_t*>(src->ScanLine(0))[0] = 0x00;
  TTopDownDib dib(4, 4, 0xFF123456);
  ASSERT_TRUE(StretchBltTransparent(dib.DC(), 0, 0, 4, 4, src->Canvas()->Handle(), 0, 0, 2, 2, RGB(255, 0, 255)));
  EXPECT_EQ(dib.At(0, 0) & 0xFFFFFF, 0xFF0000u);
  // Each source pixel covers 2 by 2 target pixels, so (1, 1) is still the red one, while (3, 3)
  // comes from a key pixel and keeps the background.
  EXPECT_EQ(dib.At(1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(dib.At(3, 3) & 0xFFFFFF, 0x123456u);
  EXPECT_FALSE(StretchBltTransparent(dib.DC(), 0, 0, 0, 4, src->Canvas()->Handle(), 0, 0, 2, 2, 0));
  EXPECT_FALSE(StretchBltTransparent(dib.DC(), 0, 0, 4, 4, src->Canvas()->Handle(), 0, 0, 2, -1, 0));
}

// ---------------------------------------------------------------------------------------
TEST(BitmapOps, AlphaFillsAndCopiesStayInside) {
  auto b = Solid32(4, 4, 0xFF102030);
  SetBitmapRectAlpha(b.get(), RECT{2, 2, 100, 100}, 7);
  EXPECT_EQ(Px32(b.get(), 3, 3) >> 24, 7u);
  EXPECT_EQ(Px32(b.get(), 1, 1) >> 24, 0xFFu);
  // After clipping, pixel (0, 0) alone is left of this rectangle.
  SetBitmapRectAlpha(b.get(), RECT{-5, -5, 1, 1}, 9);
  EXPECT_EQ(Px32(b.get(), 0, 0) >> 24, 9u);
  SetBitmapAlpha(b.get(), 3);
  EXPECT_EQ(Px32(b.get(), 2, 1) >> 24, 3u);

  auto dst = Solid32(3, 3, 0);
  // The source comes first here, while CopyBitmapPixels below takes the target first. The copy is
  // cut to both bitmaps: source 1 to 3 would land on 1 to 3, but the target ends at 2.
  CopyBitmapRect32(b.get(), dst.get(), RECT{1, 1, 10, 10}, 1, 1);
  EXPECT_EQ(Px32(dst.get(), 2, 2), Px32(b.get(), 2, 2));
  EXPECT_EQ(Px32(dst.get(), 0, 0), 0u);
  // A negative position moves the start of the source along with it: target (0, 0) receives source
  // (2, 2).
  CopyBitmapRect32(b.get(), dst.get(), RECT{0, 0, 4, 4}, -2, -2);
  EXPECT_EQ(Px32(dst.get(), 0, 0), Px32(b.get(), 2, 2));

  auto same = Solid32(4, 4, 0);
  CopyBitmapPixels(same.get(), b.get());
  EXPECT_EQ(Px32(same.get(), 3, 3), Px32(b.get(), 3, 3));
  auto other = Solid32(5, 4, 0);
  // The sizes differ, 5 by 4 against 4 by 4, so nothing is copied, not even the part they share.
  CopyBitmapPixels(other.get(), b.get());
  EXPECT_EQ(Px32(other.get(), 3, 3), 0u);
}

TEST(BitmapOps, CropTakesTheRectangle) {
  auto b = Make<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      auto* p = static_cast<uint8_t*>(b->ScanLine(y)) + x * 3;
      // Blue holds the column and green the row, so each pixel of a crop tells where it came from.
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 0x80;
    }
  auto d = Make<TBitmap>();
  ASSERT_TRUE(CropBitmap(b.get(), RECT{2, 1, 5, 3}, d.get()));
  EXPECT_EQ(d->Width(), 3);
  EXPECT_EQ(d->Height(), 2);
  // The target was created without a format or size; the crop gives it both, taking the format
  // from the source.
  EXPECT_EQ(d->PixelFormat(), pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      auto* p = static_cast<uint8_t*>(d->ScanLine(y)) + x * 3;
      EXPECT_EQ(p[0], x + 2);
      EXPECT_EQ(p[1], y + 1);
    }
  // At the right edge and past it: clipped, never read beyond the row.
  ASSERT_TRUE(CropBitmap(b.get(), RECT{3, 0, 60, 4}, d.get()));
  EXPECT_EQ(d->Width(), 3);
  // Columns 3 to 5 remain after clipping, so the last of them carries 5 in blue. The target is
  // reused and must also grow from 2 rows to 4.
  EXPECT_EQ(static_cast<uint8_t*>(d->ScanLine(3))[2 * 3], 5);
  EXPECT_FALSE(CropBitmap(b.get(), RECT{10, 10, 20, 20}, d.get()));

  // Indexed crops keep their colours.
  auto p8 = Make<TBitmap>();
  p8->SetPixelFormat(pf8bit);
  p8->SetSize(4, 1);
  RGBQUAD red{0, 0, 255, 0};
  // Index 200 is red in this bitmap's own table. The crop has to bring the table along, or the
  // same index would show another colour.
  SetDIBColorTable(p8->Canvas()->Handle(), 200, 1, &red);
  static_cast<uint8_t*>(p8->ScanLine(0))[0] = 200;
  ASSERT_TRUE(CropBitmap(p8.get(), RECT{0, 0, 2, 1}, d.get()));
  EXPECT_EQ(ColorToRGB(d->Canvas()->Pixels(0, 0)), uint32_t(clRed));
}

TEST(BitmapOps, GreyConversions) {
  auto red = Solid32(2, 2, 0x40FF0000);
  GrayscaleBitmap(red.get(), clNone);
  EXPECT_EQ(Px32(red.get(), 0, 0), 0x404D4D4Du);  // (255 * 77 + 128) >> 8 = 77, alpha kept

  auto keep = Solid24(3, 1, 0xFF00FF);
  // Raises the green byte of the middle pixel, so it is no longer the key colour and must turn
  // grey, while its neighbours stay magenta.
  static_cast<uint8_t*>(keep->ScanLine(0))[3 * 1 + 1] = 0x80;  // middle pixel differs
  GrayscaleBitmap(keep.get(), clFuchsia);
  auto* row = static_cast<uint8_t*>(keep->ScanLine(0));
  EXPECT_EQ(row[0], 0xFF);
  EXPECT_EQ(row[1], 0x00);
  EXPECT_EQ(row[3], row[4]);

  // A 24-bit image keyed on its bottom-left magenta keeps every magenta pixel.
  auto img = Solid24(4, 4, 0xFF00FF);
  static_cast<uint8_t*>(img->ScanLine(0))[1] = 0xFF;  // one white pixel, top-left
  static_cast<uint8_t*>(img->ScanLine(0))[2] = 0xFF;
  // The returned bitmap is new and belongs to the caller, hence the TOwned around it.
  TOwned<TBitmap> grey(MakeGrayedBitmap(img.get(), RECT{0, 0, 4, 4}, 0));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->PixelFormat(), pf24bit);
  EXPECT_EQ(ColorToRGB(grey->Canvas()->Pixels(3, 3)), 0xFF00FFu);
  EXPECT_EQ(ColorToRGB(grey->Canvas()->Pixels(0, 0)), 0xFFFFFFu);

  auto alpha = Solid32(2, 2, 0x3300FF00);
  TOwned<TBitmap> ga(MakeGrayedBitmap(alpha.get(), RECT{0, 0, 2, 2}, 2));
  EXPECT_EQ(ga->PixelFormat(), pf32bit);
  EXPECT_EQ(Px32(ga.get(), 1, 1) >> 24, 0x33u);
  // Pure green weighs 150 of 256: (255 * 150 + 128) >> 8 = 149. The alpha of 0x33 is kept and does
  // not enter the sum.
  EXPECT_EQ(Px32(ga.get(), 1, 1) & 0xFF, uint32_t((255 * 150 + 128) >> 8));
  EXPECT_EQ(MakeGrayedBitmap(nullptr, RECT{0, 0, 1, 1}, 0), nullptr);
}

TEST(Loaders, SkinImagesLoadOrGiveNull) {
  if (!HaveFixtures()) GTEST_SKIP();
  TDecoded rgba = Decoded(L"rgba.png");
  TOwned<TGraphic> png(LoadPNGAsBitmap(Fixture(L"rgba.png")));
  auto* bmp = dynamic_cast<TBitmap*>(png.get());
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->PixelFormat(), pf32bit);
  // The bitmap must hold the decoded colours unchanged, not multiplied by alpha; a premultiplied
  // load would differ wherever a sampled pixel is partly clear.
  for (int y : {0, 20, 47})
    for (int x : {0, 10, 63}) EXPECT_EQ(Px32(bmp, x, y), rgba.At(x, y)) << x << "," << y;  // alpha included

  TOwned<TGraphic> rgb(LoadPNGAsBitmap(Fixture(L"rgb.png")));
  ASSERT_NE(dynamic_cast<TBitmap*>(rgb.get()), nullptr);
  EXPECT_EQ(static_cast<TBitmap*>(rgb.get())->PixelFormat(), pf24bit);

  for (const wchar_t* bad : {L"bad_truncated.png", L"bad_garbage.png", L"missing.png"}) {
    // Damaged and missing files both give null and no exception, in contrast to LoadBitmapFile
    // below.
    EXPECT_EQ(LoadPNGAsBitmap(Fixture(bad)), nullptr);
    EXPECT_EQ(LoadGPGraphicFile(Fixture(bad)), nullptr);
  }
  TOwned<TGPGraphic> jpg(LoadGPGraphicFile(Fixture(L"photo.jpg")));
  ASSERT_TRUE(jpg);
  EXPECT_TRUE(jpg->BitmapMode());
  EXPECT_EQ(jpg->Width(), 160);

  auto b = Solid32(3, 3, 0xFF010203);
  UnicodeString file = OutFile(L"loader.bmp");
  b->SaveToFile(file);
  TOwned<TBitmap> back(LoadBitmapFile(file));
  // The file was written from a 32-bit bitmap, yet the loader returns 24 bits, so an alpha channel
  // does not survive this way.
  EXPECT_EQ(back->PixelFormat(), pf24bit);
  // A file that cannot be opened and one that is not a bitmap raise different exceptions, so
  // callers can tell the two apart.
  EXPECT_THROW(LoadBitmapFile(Fixture(L"missing.bmp")), EFOpenError);
  EXPECT_THROW(LoadBitmapFile(Fixture(L"rgb.png")), EInvalidGraphic);
}

namespace {
// What the system's imaging library makes of a PNG, as the loader's bitmap (read from a
// stream: a plain file named would skip that library).
TOwned<TBitmap> SystemDecoded(const UnicodeString& File) {
  auto png = Make<TPNGImage>();
  TMemoryStream bytes;
  bytes.LoadFromFile(File);
  // Reading starts at the stream's current position, so it is put back to the first byte before
  // the decoder gets it.
  bytes.SetPosition(0);
  png->LoadFromStream(&bytes);
  auto bmp = Make<TBitmap>();
  bmp->Assign(png.get());
  // Picks the depth from the image's alpha flag, so the format comparison in the test below has
  // something definite to match: 32 bits with alpha, 24 without.
  bmp->SetPixelFormat((png->Image()->Flags() & ImageFlagsHasAlpha) ? pf32bit : pf24bit);
  return bmp;
}
}  // namespace

TEST(Loaders, PngBitmapsAreWhatTheSystemReaderAnswers) {
  if (!HaveFixtures()) GTEST_SKIP();
  // Every row filter, three and four bytes a pixel, a harmless text chunk, and files the
  // direct reader leaves to the system (16 bits a channel, a gamma chunk).
  for (const wchar_t* name :
       {L"rgb.png", L"rgba.png", L"rgba_sub.png", L"rgba_up.png", L"rgba_avg.png", L"rgba_paeth.png",
        L"rgb_mixed.png", L"text.png", L"rgba16.png", L"gamma.png"}) {
    SCOPED_TRACE(UnicodeString(name));
    TOwned<TGraphic> loaded(LoadPNGAsBitmap(Fixture(name)));
    auto* bmp = dynamic_cast<TBitmap*>(loaded.get());
    ASSERT_NE(bmp, nullptr);
    TOwned<TBitmap> want = SystemDecoded(Fixture(name));
    ASSERT_EQ(bmp->PixelFormat(), want->PixelFormat());
    ASSERT_EQ(bmp->Width(), want->Width());
    ASSERT_EQ(bmp->Height(), want->Height());
    // Counts the pixel bytes alone. Rows of 24-bit bitmaps are padded to four bytes, and the
    // padding may differ between two equal pictures.
    const size_t row = size_t(bmp->Width()) * (bmp->PixelFormat() == pf32bit ? 4 : 3);
    for (int y = 0; y < bmp->Height(); ++y)
      ASSERT_EQ(std::memcmp(bmp->ScanLine(y), want->ScanLine(y), row), 0) << "row " << y;
  }
  // The shipped kind of file is read as ffmpeg reads it, alpha included.
  TDecoded paeth = Decoded(L"rgba_paeth.png");
  TOwned<TGraphic> loaded(LoadPNGAsBitmap(Fixture(L"rgba_paeth.png")));
  for (int y = 0; y < paeth.Height; ++y)
    for (int x = 0; x < paeth.Width; ++x)
      ASSERT_EQ(Px32(static_cast<TBitmap*>(loaded.get()), x, y), paeth.At(x, y)) << x << "," << y;
}

TEST(Loaders, PlainPngReaderTakesOnlyIntactPlainFiles) {
  if (!HaveFixtures()) GTEST_SKIP();
  // False does not always mean a broken file: gamma.png and rgba16.png are refused here and yet
  // load through LoadPNGAsBitmap, which turns to the system's reader for them.
  struct {
    const wchar_t* Name;
    bool Plain;
  } cases[] = {{L"rgba_sub.png", true},       {L"rgb_mixed.png", true}, {L"text.png", true},
               {L"gamma.png", false},         {L"rgba16.png", false},   {L"bad_crc.png", false},
               {L"bad_truncated.png", false}, {L"bad_huge.png", false}, {L"bad_zero.png", false},
               {L"bad_garbage.png", false},   {L"photo.jpg", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(UnicodeString(c.Name));
    TMemoryStream file;
    file.LoadFromFile(Fixture(c.Name));
    TPlainPngPixels pixels;
    EXPECT_EQ(ReadPlainPng(static_cast<const uint8_t*>(file.Memory()), size_t(file.Size()), pixels), c.Plain);
  }
  // A damaged file is refused by both readers.
  EXPECT_EQ(LoadPNGAsBitmap(Fixture(L"bad_crc.png")), nullptr);
}

TEST(Loaders, GreyGlyphDrawing) {
  if (!HaveFixtures()) GTEST_SKIP();
  TOwned<TGPGraphic> g(LoadGPGraphicFile(Fixture(L"rgb.png")));
  ASSERT_TRUE(g);
  TTopDownDib dib(64, 48, 0xFF000000);
  auto c = Make<TCanvas>();
  // The canvas draws on a DC that the DIB owns, so the DIB has to outlive its use.
  c->SetHandle(dib.DC());
  DrawGraphicOnCanvas(c.get(), g.get(), RECT{0, 0, 64, 48});
  int coloured = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t v = dib.At(x, y);
      const int r = int(v >> 16 & 0xFF), gg = int(v >> 8 & 0xFF), b = int(v & 0xFF);
      // Channels may lie up to 2 apart, which leaves room for rounding in the grey conversion and
      // still catches a tint.
      if (std::abs(r - gg) > 2 || std::abs(gg - b) > 2) ++coloured;
    }
  EXPECT_EQ(coloured, 0);
  // Other graphics are drawn as they are.
  auto bmp = Solid24(2, 2, 0xFF0000);
  // A plain TBitmap goes through the same call but keeps its red; the grey look applies to the
  // TGPGraphic above.
  DrawGraphicOnCanvas(c.get(), bmp.get(), RECT{0, 0, 2, 2});
  EXPECT_EQ(dib.At(1, 1) & 0xFFFFFF, 0xFF0000u);
  // Lets go of the borrowed DC before the canvas and the DIB are destroyed.
  c->SetHandle(nullptr);
}
