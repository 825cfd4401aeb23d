// Blend rows against the reference formulas over a table of alphas, both implementations
// byte for byte, and the DC and bitmap blends with their clipping.
#include <random>

#include "ColorBlend.h"
#include "imaging_support.h"

using namespace imaging;

namespace {

// The reference formulas, one byte at a time.
uint8_t RefByte(int s, int d, int w) { return uint8_t((d * 256 + (s - d) * w + 128) >> 8); }

// Applies the byte formula to the alpha byte as well as the three colours, so the result's alpha
// is blended too. White over opaque black at w = 255 gives (0 * 256 + 255 * 255 + 128) >> 8 = 254
// in each colour, which is why a weight of 255 is not the same as a copy.
uint32_t RefPixel(uint32_t s, uint32_t d, int w) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= uint32_t(RefByte(int(s >> sh & 0xFF), int(d >> sh & 0xFF), w)) << sh;
  return out;
}

// Alpha 0 keeps the destination and alpha 255 copies the source whole, alpha byte included.
// Without the second case an opaque white pixel over black would come out as 0xFE, not 0xFF.
uint32_t RefRow(uint32_t s, uint32_t d) {
  const int a = int(s >> 24);
  return a == 0 ? d : a == 255 ? s : RefPixel(s, d, a);
}

// The pixel's alpha is scaled by the master first. With a = 64 and master = 128 the weight is (65
// * 128) >> 8 = 32; with a = 1 and master = 100 it is 200 >> 8 = 0 and the pixel stays. Even a =
// 255 with master 255 gives weight 255, so there is no copying case as in RefRow.
uint32_t RefMaster(uint32_t s, uint32_t d, int master) {
  const int a = int(s >> 24);
  if (a == 0) return d;
  const int w = ((a + 1) * master) >> 8;
  return w == 0 ? d : RefPixel(s, d, w);
}

// The source's own alpha is no weight here, just a fourth channel to blend. Nothing is added
// before the shift, so the result is cut off rather than rounded: white over black at 128 gives
// 255 * 128 >> 8 = 127, where RefByte would give 128.
uint32_t RefConstant(uint32_t s, uint32_t d, int alpha) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8)
    out |= uint32_t(((int(d >> sh & 0xFF) * (256 - alpha) + int(s >> sh & 0xFF) * alpha) >> 8)) << sh;
  return out;
}

// Holds both ends, their neighbours and the values around one half, where rounding and signed
// 8-bit or 16-bit arithmetic are most likely to differ. The same list serves as the constant
// alphas further down.
const int kAlphas[] = {0, 1, 2, 17, 64, 127, 128, 129, 200, 253, 254, 255};
const uint32_t kColours[] = {0x00000000, 0x00FFFFFF, 0x00808080, 0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456,
                             0x007F80FE};

// Rows of every alpha over every colour pair.
void TableRows(std::vector<uint32_t>& src, std::vector<uint32_t>& dst) {
  // Appends 12 * 8 * 8 = 768 pixels to each vector, at matching indexes. The source colours are
  // not premultiplied: a pixel of alpha 0 keeps its colour, which must then have no effect on the
  // result.
  for (int a : kAlphas)
    for (uint32_t s : kColours)
      for (uint32_t d : kColours) {
        src.push_back(uint32_t(a) << 24 | s);
        // The destination alpha is the complement of the source alpha. As 255 is odd the two can
        // never be equal, so a row function that takes the alpha byte from the wrong side is
        // caught.
        dst.push_back(uint32_t(255 - a) << 24 | d);
      }
}

}  // namespace

TEST(BlendRows, PixelRowMatchesTheFormulaForEveryAlpha) {
  std::vector<uint32_t> src, dst;
  TableRows(src, dst);
  for (auto impl : {&BlendPixelRowPlain, &BlendPixelRowSSE2, &BlendPixelRow}) {
    // The row functions blend in place, so each one needs its own copy of the destination, and dst
    // stays intact as input for the reference.
    std::vector<uint32_t> out = dst;
    impl(src.data(), out.data(), int(src.size()));
    for (size_t i = 0; i < src.size(); ++i)
      ASSERT_EQ(out[i], RefRow(src[i], dst[i])) << "pixel " << i << " src " << std::hex << src[i] << " dst " << dst[i];
  }
}

TEST(BlendRows, MasterRowMatchesTheFormulaForEveryAlphaAndMaster) {
  std::vector<uint32_t> src, dst;
  TableRows(src, dst);
  // Master 0 makes the weight 0 for any alpha, so that round demands an unchanged destination even
  // under opaque source pixels.
  for (int master : {0, 1, 2, 100, 128, 254, 255})
    for (auto impl : {&BlendPixelRowMasterPlain, &BlendPixelRowMasterSSE2, &BlendPixelRowMaster}) {
      std::vector<uint32_t> out = dst;
      impl(src.data(), out.data(), int(src.size()), uint8_t(master));
      for (size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(out[i], RefMaster(src[i], dst[i], master)) << "master " << master << " pixel " << i;
    }
}

TEST(BlendRows, ConstantAlphaMatchesTheFormula) {
  std::vector<uint32_t> src, dst;
  TableRows(src, dst);
  for (int alpha : kAlphas) {
    std::vector<uint32_t> out = dst;
    BlendRowConstantAlpha(src.data(), out.data(), int(src.size()), uint8_t(alpha));
    for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(out[i], RefConstant(src[i], dst[i], alpha)) << alpha;
  }
}

TEST(BlendRows, BothImplementationsGiveTheSameBytesOnEveryLength) {
  // The fixed seed makes each run use the same pixels, so a failure can be repeated.
  std::mt19937 rng(42);
  for (int len = 0; len <= 37; ++len)
    for (int trial = 0; trial < 20; ++trial) {
      // One pixel more than the count: it acts as a guard behind the row, and it keeps the vectors
      // from being empty when len is 0.
      std::vector<uint32_t> src(size_t(len) + 1), dst(size_t(len) + 1);
      for (auto& v : src) {
        v = rng();
        // Runs of fully clear and fully opaque pixels reach the shortcuts.
        if (trial % 3 == 0) v &= 0x00FFFFFF;
        // Trials with remainder 2 keep their random alphas, so the general path is compared as
        // well as the two uniform ones.
        if (trial % 3 == 1) v |= 0xFF000000;
      }
      for (auto& v : dst) v = rng();
      auto a = dst, b = dst, c = dst, d = dst;
      BlendPixelRowPlain(src.data(), a.data(), len);
      BlendPixelRowSSE2(src.data(), b.data(), len);
      ASSERT_EQ(a, b) << "length " << len;
      const uint8_t master = uint8_t(rng());
      BlendPixelRowMasterPlain(src.data(), c.data(), len, master);
      BlendPixelRowMasterSSE2(src.data(), d.data(), len, master);
      ASSERT_EQ(c, d) << "length " << len << " master " << int(master);
      // The pixel past the count is never touched.
      ASSERT_EQ(a[size_t(len)], dst[size_t(len)]);
      // The comparisons of a with b and of c with d include the guard pixel, so testing one vector
      // of each pair against dst covers all four outputs.
      ASSERT_EQ(d[size_t(len)], dst[size_t(len)]);
    }
}

TEST(BlendRows, EdgeCases) {
  uint32_t white = 0xFFFFFFFF, black = 0xFF000000, d = black;
  // The weight is (256 * 255) >> 8 = 255, and (255 * 255 + 128) >> 8 = 254 = 0xFE.
  BlendPixelRowMaster(&white, &d, 1, 255);
  EXPECT_EQ(d & 0xFFFFFF, 0xFEFEFEu);  // no shortcut for full opacity
  d = black;
  BlendRowConstantAlpha(&white, &d, 1, 255);
  EXPECT_EQ(d & 0xFFFFFF, 0xFEFEFEu);
  d = black;
  BlendRowConstantAlpha(&white, &d, 1, 0);
  EXPECT_EQ(d, black);
  uint32_t opaque = 0xFF123456;
  d = 0x01020304;
  BlendPixelRow(&opaque, &d, 1);
  EXPECT_EQ(d, opaque);  // alpha byte included
  d = 0x01020304;
  BlendPixelRow(&opaque, &d, 0);
  // Zero and negative counts must return without touching the pixel; a count converted to unsigned
  // before the test would run far past it.
  BlendPixelRow(&opaque, &d, -3);
  BlendPixelRowMaster(&opaque, &d, -1, 200);
  EXPECT_EQ(d, 0x01020304u);
  EXPECT_EQ(BlendVectorised(), HasSSE2());
  EXPECT_TRUE(HasMMX());
}

// ---------------------------------------------------------------------------------------
namespace {

// A 32-bit DIB of either row order, in a memory DC.
struct TDib {
  TDib(int W, int H, bool BottomUp, int Bits = 32) : Width(W), Height(H) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = W;
    // A positive height makes GDI store the bottom row first, a negative one the top row first.
    bi.bmiHeader.biHeight = BottomUp ? H : -H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = WORD(Bits);
    DC = CreateCompatibleDC(nullptr);
    Bmp = CreateDIBSection(DC, &bi, DIB_RGB_COLORS, &Bits_, nullptr, 0);
    // The bitmap the DC held before is kept, because the destructor has to select it back: GDI
    // does not delete a bitmap that is still selected into a DC.
    Old = SelectObject(DC, Bmp);
    Up = BottomUp;
  }
  ~TDib() {
    SelectObject(DC, Old);
    DeleteObject(Bmp);
    DeleteDC(DC);
  }
  // Takes picture coordinates, with (0, 0) at the top left, for either row order: in a bottom-up
  // section of height 3, Y = 0 is memory row 2. GdiFlush completes batched drawing before the
  // memory is touched directly. The index assumes four bytes a pixel and X and Y are not checked.
  uint32_t& At(int X, int Y) {
    GdiFlush();
    const int row = Up ? Height - 1 - Y : Y;
    return static_cast<uint32_t*>(Bits_)[row * Width + X];
  }
  void Fill(uint32_t V) {
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) At(x, y) = V;
  }
  int Width, Height;
  bool Up;
  HDC DC;
  HBITMAP Bmp;
  HGDIOBJ Old;
  void* Bits_ = nullptr;
};

}  // namespace

TEST(AlphaBlendDC, EqualSizesOnBothRowOrders) {
  for (bool srcUp : {false, true})
    for (bool dstUp : {false, true}) {
      TDib src(4, 3, srcUp), dst(6, 5, dstUp);
      src.Fill(0x00000000);
      src.At(0, 0) = 0xFF0000FF;  // top-left opaque blue
      src.At(3, 2) = 0x80FF0000;  // bottom-right half red
      dst.Fill(0xFF00FF00);
      // The last argument is a packed blend function: the top byte is the alpha format (1 for
      // per-pixel alpha) and the byte below it the constant alpha, here 255.
      ASSERT_TRUE(AlphaBlendDC(dst.DC, 1, 1, 4, 3, src.DC, 0, 0, 4, 3, 0x01FF0000));
      // Exact equality shows that an opaque pixel is copied at constant alpha 255. A weight of
      // 255, as in RefMaster, would leave 254 in blue and 1 in green.
      EXPECT_EQ(dst.At(1, 1), 0xFF0000FFu) << srcUp << dstUp;
      // Source (3, 2) lands at (1 + 3, 1 + 2). With weight 128 the expected value is 0xC0808000:
      // red (255 * 128 + 128) >> 8 = 128, green falls to 128, and alpha goes from 255 to 192.
      EXPECT_EQ(dst.At(4, 3), RefRow(0x80FF0000, 0xFF00FF00)) << srcUp << dstUp;
      EXPECT_EQ(dst.At(2, 2), 0xFF00FF00u);  // clear source pixel
      EXPECT_EQ(dst.At(0, 0), 0xFF00FF00u);  // outside the rectangle
    }
}

TEST(AlphaBlendDC, FormatsAndConstantAlpha) {
  TDib src(2, 1, false), dst(2, 1, false);
  src.Fill(0x40FFFFFF);
  dst.Fill(0xFF000000);
  EXPECT_TRUE(AlphaBlendDC(dst.DC, 0, 0, 2, 1, src.DC, 0, 0, 2, 1, 0x00800000));  // constant 128
  EXPECT_EQ(dst.At(0, 0), RefConstant(0x40FFFFFF, 0xFF000000, 128));
  dst.Fill(0xFF000000);
  EXPECT_TRUE(AlphaBlendDC(dst.DC, 0, 0, 2, 1, src.DC, 0, 0, 2, 1, 0x01800000));  // per pixel, master 128
  EXPECT_EQ(dst.At(1, 0), RefMaster(0x40FFFFFF, 0xFF000000, 128));
  dst.Fill(0xFF000000);
  // A format that is neither 0 nor 1 reports success but draws nothing, while the empty and
  // negative source sizes below are refused with FALSE.
  EXPECT_TRUE(AlphaBlendDC(dst.DC, 0, 0, 2, 1, src.DC, 0, 0, 2, 1, 0x02FF0000));  // unknown format
  EXPECT_EQ(dst.At(0, 0), 0xFF000000u);
  EXPECT_FALSE(AlphaBlendDC(dst.DC, 0, 0, 2, 1, src.DC, 0, 0, 0, 1, 0x01FF0000));
  EXPECT_FALSE(AlphaBlendDC(dst.DC, 0, 0, 2, 1, src.DC, 0, 0, 2, -1, 0x01FF0000));
}

TEST(AlphaBlendDC, WindowOriginsShiftBothSides) {
  TDib src(4, 4, true), dst(4, 4, false);
  src.Fill(0);
  // The rest of the source is clear, so a wrong offset on either side would leave the checked
  // pixel black.
  src.At(2, 3) = 0xFFABCDEF;
  dst.Fill(0xFF000000);
  SetWindowOrgEx(src.DC, -2, -3, nullptr);  // logical (0, 0) is pixel (2, 3)
  SetWindowOrgEx(dst.DC, -1, -1, nullptr);  // logical (0, 0) is pixel (1, 1)
  EXPECT_TRUE(AlphaBlendDC(dst.DC, 0, 0, 1, 1, src.DC, 0, 0, 1, 1, 0x01FF0000));
  SetWindowOrgEx(src.DC, 0, 0, nullptr);
  SetWindowOrgEx(dst.DC, 0, 0, nullptr);
  EXPECT_EQ(dst.At(1, 1), 0xFFABCDEFu);
}

TEST(AlphaBlendDC, StretchedSourceBlendsAtTheDestinationSize) {
  TDib src(2, 2, false), dst(8, 8, false);
  src.Fill(0xFFFF0000);
  src.At(1, 1) = 0x00000000;
  dst.Fill(0xFF0000FF);
  EXPECT_TRUE(AlphaBlendDC(dst.DC, 0, 0, 8, 8, src.DC, 0, 0, 2, 2, 0x01FF0000));
  // Each source pixel covers a 4 by 4 block. The three sampled points lie inside their blocks,
  // away from the seams, and the mask leaves the alpha byte out of the check.
  EXPECT_EQ(dst.At(1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(dst.At(6, 6) & 0xFFFFFF, 0x0000FFu);  // the clear quarter
  EXPECT_EQ(dst.At(6, 1) & 0xFFFFFF, 0xFF0000u);
}

// An opaque source stretched gives what the general stretched blend gives, pixel for pixel,
// on both row orders and with a window origin; a source rectangle inside a larger one
// that is clear elsewhere counts as opaque, one pixel of 254 does not.
TEST(AlphaBlendDC, OpaqueStretchedSourcesEqualTheGeneralBlend) {
  for (bool srcUp : {false, true})
    for (bool dstUp : {false, true})
      for (uint32_t corner : {0xFF102030u, 0xFE102030u}) {
        TDib src(6, 5, srcUp), a(40, 30, dstUp), b(40, 30, dstUp);
        src.Fill(0x00000000);
        for (int y = 1; y < 4; ++y)
          for (int x = 1; x < 5; ++x)
            src.At(x, y) = 0xFF000000u | uint32_t(x * 40 << 16 | y * 50 << 8 | (x + y) * 20);
        // This is the first pixel of the source rectangle. At 0xFF the rectangle is opaque
        // throughout; at 0xFE one pixel is not, and the blend must then fall back to weighting by
        // alpha.
        src.At(1, 1) = corner;
        for (TDib* d : {&a, &b})
          for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) d->At(x, y) = 0xFF000000u | uint32_t(x * 6 << 8 | y * 8);
        // Logical (0, 0) becomes pixel (3, 2), so the 33 by 25 target covers columns 3 to 35 and
        // rows 2 to 26 and leaves a border in which stray writes count as differences.
        SetWindowOrgEx(a.DC, -3, -2, nullptr);
        SetWindowOrgEx(b.DC, -3, -2, nullptr);
        ASSERT_TRUE(AlphaBlendDC(a.DC, 0, 0, 33, 25, src.DC, 1, 1, 4, 3, 0x01FF0000));
        ASSERT_TRUE(AlphaBlendDCStretched(b.DC, 0, 0, 33, 25, src.DC, 1, 1, 4, 3, 0x01FF0000));
        int differ = 0;
        for (int y = 0; y < 30; ++y)
          for (int x = 0; x < 40; ++x) differ += a.At(x, y) != b.At(x, y);
        EXPECT_EQ(differ, 0) << srcUp << dstUp << std::hex << corner;
        EXPECT_EQ(a.At(3, 2),
                  corner == 0xFF102030u ? corner : RefRow(corner, 0xFF000000u | (3 * 6 << 8) | 2 * 8));
      }
}

TEST(AlphaBlendDC, NonThirtyTwoBitDibsTakeTheSafePath) {
  // A 24-bit destination must not be addressed as four bytes a pixel.
  TDib src(8, 8, false), dst(8, 8, false, 24);
  src.Fill(0xFF00FF00);
  GdiFlush();
  // The row size is rounded up to four bytes: ((8 * 24 + 31) / 32) * 4 = 24 bytes, for 8 rows. At
  // cannot be used on this section, hence the direct fill here and GetPixel below.
  std::memset(dst.Bits_, 0x11, size_t(((8 * 24 + 31) / 32) * 4 * 8));
  EXPECT_TRUE(AlphaBlendDC(dst.DC, 0, 0, 8, 8, src.DC, 0, 0, 8, 8, 0x01FF0000));
  EXPECT_EQ(GetPixel(dst.DC, 7, 7), RGB(0, 255, 0));
  int w = -1, h = -1;
  EXPECT_EQ(GetDCDibBits(dst.DC, w, h), nullptr);
  // The width is reset even though the call answers null, so the -1 does not survive.
  EXPECT_EQ(w, 0);
  EXPECT_NE(GetDCDibBits(src.DC, w, h), nullptr);
  // The top-down section reports its height as negative; callers have to take the sign into
  // account when they compute rows.
  EXPECT_EQ(h, -8);
}

TEST(AlphaBlendDC, RectanglesPastTheSectionsAreClipped) {
  TDib src(4, 4, false), dst(4, 4, false);
  src.Fill(0xFF00FF00);
  dst.Fill(0xFF000000);
  // The caller's rectangles run past both sections: only the overlap is drawn.
  EXPECT_TRUE(AlphaBlendDC(dst.DC, 2, 2, 100, 100, src.DC, 1, 1, 100, 100, 0x01FF0000));
  // Two columns and two rows remain from (2, 2), and this pixel comes from source (2, 2), since
  // the source starts at (1, 1).
  EXPECT_EQ(dst.At(3, 3), 0xFF00FF00u);
  EXPECT_EQ(dst.At(1, 1), 0xFF000000u);
  EXPECT_TRUE(AlphaBlendDC(dst.DC, -50, -50, 52, 52, src.DC, 0, 0, 52, 52, 0x01FF0000));
  EXPECT_EQ(dst.At(0, 0), 0xFF000000u);  // source (50, 50) does not exist
}

TEST(BlendBitmaps32, BlendsTheRectangleAndRefusesOtherFormats) {
  auto dst = Solid32(4, 4, 0xFF000000);
  auto src = Solid32(4, 4, 0xFFFFFFFF);
  EXPECT_TRUE(BlendBitmaps32(dst.get(), src.get(), 1, 1, 0, 0, 2, 2, 128));
  // The weight is (256 * 128) >> 8 = 128, so white over black gives 0xFF808080. The rectangle
  // covers rows and columns 1 and 2; the two corners checked next lie outside it.
  EXPECT_EQ(static_cast<uint32_t*>(dst->ScanLine(1))[1], RefMaster(0xFFFFFFFF, 0xFF000000, 128));
  EXPECT_EQ(static_cast<uint32_t*>(dst->ScanLine(0))[0], 0xFF000000u);
  EXPECT_EQ(static_cast<uint32_t*>(dst->ScanLine(3))[3], 0xFF000000u);
  // Past the edges: clipped.
  EXPECT_TRUE(BlendBitmaps32(dst.get(), src.get(), 3, 3, 0, 0, 50, 50, 255));
  // Unlike AlphaBlendDC at constant alpha 255, this call keeps the master formula: the white pixel
  // arrives as 0xFFFEFEFE.
  EXPECT_EQ(static_cast<uint32_t*>(dst->ScanLine(3))[3], RefMaster(0xFFFFFFFF, 0xFF000000, 255));
  auto plain = Make<TBitmap>();
  plain->SetPixelFormat(pf24bit);
  plain->SetSize(4, 4);
  EXPECT_FALSE(BlendBitmaps32(plain.get(), src.get(), 0, 0, 0, 0, 4, 4, 255));
}
