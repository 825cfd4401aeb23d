// The octree quantizer and the Stucki ditherer: arguments, exact palettes for few colours,
// the serpentine scan, the error kernel, and the palette and error on a photo.
#include <cmath>
#include <cstring>
#include <set>

#include "GPGraphics.h"
#include "Quantizer.h"
#include "imaging_support.h"

using namespace imaging;

namespace {

struct TIndexed {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Index;
  std::vector<ARGB> Palette;
  ARGB Colour(int X, int Y) const { return Palette[Index[size_t(Y) * Width + X]]; }
};

TIndexed ReadIndexed(TGPBitmap* B) {
  TIndexed r;
  r.Width = B->Width();
  r.Height = B->Height();
  EXPECT_EQ(B->PixelFormat(), PixelFormat8bppIndexed);
  TBitmapData d{};
  B->LockBits(TGPRect{0, 0, r.Width, r.Height}, ImageLockModeRead, PixelFormat8bppIndexed, d);
  for (int y = 0; y < r.Height; ++y) {
    auto* row = static_cast<uint8_t*>(d.Scan0) + int64_t(y) * d.Stride;
    r.Index.insert(r.Index.end(), row, row + r.Width);
  }
  B->UnlockBits(d);
  const int size = B->PaletteSize();
  std::vector<uint32_t> block(size_t(size) / 4 + 1);
  auto* pal = reinterpret_cast<TGPColorPalette*>(block.data());
  B->GetPalette(pal, size);
  r.Palette.assign(pal->Entries, pal->Entries + pal->Count);
  return r;
}

// A bitmap from BGRA bytes, top row first.
std::unique_ptr<TGPBitmap> FromPixels(int W, int H, const std::vector<uint8_t>& Bgra) {
  auto b = std::make_unique<TGPBitmap>(W, H, PixelFormat32bppARGB);
  TBitmapData d{};
  b->LockBits(TGPRect{0, 0, W, H}, ImageLockModeWrite, PixelFormat32bppARGB, d);
  for (int y = 0; y < H; ++y)
    std::memcpy(static_cast<uint8_t*>(d.Scan0) + int64_t(y) * d.Stride, Bgra.data() + size_t(y) * W * 4, size_t(W) * 4);
  b->UnlockBits(d);
  return b;
}

// A lookup that always answers one colour, recording what it was asked.
class TFixedLookup : public TColorLookup {
public:
  uint8_t R = 0, G = 0, B = 0;
  std::vector<int> Reds;
  int Lookup(uint8_t Red, uint8_t, uint8_t, uint8_t& OutBlue, uint8_t& OutGreen, uint8_t& OutRed) override {
    Reds.push_back(Red);
    OutRed = R;
    OutGreen = G;
    OutBlue = B;
    return 0;
  }
};

}  // namespace

TEST(Quantizer, ArgumentsAreChecked) {
  struct Case {
    int Colors, Bits;
    const wchar_t* Message;
  } cases[] = {{256, 8, L"The number of colors should be less than 256"},
               {300, 0, L"The number of colors should be less than 256"},  // colours are tested first
               {255, 0, L"This should be between 1 and 8"},
               {255, 9, L"This should be between 1 and 8"},
               {255, -1, L"This should be between 1 and 8"}};
  for (const Case& c : cases) {
    try {
      TOctreeQuantizer q(c.Colors, c.Bits);
      ADD_FAILURE() << c.Colors << "/" << c.Bits << " did not raise";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Colors << "/" << c.Bits;
    }
  }
  EXPECT_NO_THROW(TOctreeQuantizer(255, 8));
  EXPECT_NO_THROW(TOctreeQuantizer(16, 1));
}

TEST(Quantizer, OneColourGivesEntryZeroAndBlackAtTheEnd) {
  std::vector<uint8_t> px(8 * 4 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 0x30;
    px[i + 1] = 0x60;
    px[i + 2] = 0x90;
    px[i + 3] = 0xFF;
  }
  auto src = FromPixels(8, 4, px);
  TOctreeQuantizer q(255, 8);
  auto out = q.Quantize(src.get());
  TIndexed r = ReadIndexed(out.get());
  ASSERT_EQ(r.Palette.size(), 256u);
  EXPECT_EQ(r.Palette[0], 0xFF906030u);
  EXPECT_EQ(r.Palette[255], 0xFF000000u);
  for (uint8_t i : r.Index) EXPECT_EQ(i, 0);
}

TEST(Quantizer, FewColoursStayExact) {
  if (!HaveFixtures()) GTEST_SKIP();
  TDecoded want = Decoded(L"few.png");
  std::set<uint32_t> distinct;
  for (size_t i = 0; i < want.Bgra.size(); i += 4) distinct.insert(want.At(int(i / 4) % want.Width, int(i / 4) / want.Width));
  ASSERT_LE(distinct.size(), 254u);
  auto src = TGPImage::FromFile(Fixture(L"few.png"));
  TOctreeQuantizer q(255, 8);
  auto out = q.Quantize(src.get());
  TIndexed r = ReadIndexed(out.get());
  for (int y = 0; y < r.Height; ++y)
    for (int x = 0; x < r.Width; ++x) ASSERT_EQ(r.Colour(x, y), want.At(x, y)) << x << "," << y;
}

TEST(Quantizer, PhotoUsesAtMost254ColoursWithSmallError) {
  if (!HaveFixtures()) GTEST_SKIP();
  TDecoded want = Decoded(L"photo.png");
  auto src = TGPImage::FromFile(Fixture(L"photo.png"));
  TOctreeQuantizer q(255, 8);
  auto out = q.Quantize(src.get());
  TIndexed r = ReadIndexed(out.get());
  std::set<int> used(r.Index.begin(), r.Index.end());
  EXPECT_LE(used.size(), 254u);
  EXPECT_GT(used.size(), 64u);
  EXPECT_EQ(used.count(255), 0u);
  double sum = 0;
  for (int y = 0; y < r.Height; ++y)
    for (int x = 0; x < r.Width; ++x) {
      const uint32_t a = r.Colour(x, y), b = want.At(x, y);
      for (int sh = 0; sh < 24; sh += 8) sum += std::abs(int(a >> sh & 0xFF) - int(b >> sh & 0xFF));
    }
  const double mean = sum / (double(r.Width) * r.Height * 3);
  RecordProperty("mean_error", std::to_string(mean));
  EXPECT_LT(mean, 8.0);
}

TEST(Quantizer, TransparentPixelsArePaletteColoursToo) {
  // A clear red and an opaque blue: both colours enter the palette, both are dithered.
  std::vector<uint8_t> px = {0, 0, 255, 0, 255, 0, 0, 255};
  auto src = FromPixels(2, 1, px);
  TOctreeQuantizer q(255, 8);
  auto out = q.Quantize(src.get());
  TIndexed r = ReadIndexed(out.get());
  // The clear pixel (drawn onto the clear working copy) is a colour of its own.
  EXPECT_LT(r.Index[0], 2);
  EXPECT_NE(r.Index[0], r.Index[1]);
  EXPECT_EQ(r.Colour(1, 0), 0xFF0000FFu);
}

TEST(Octree, ReduceFoldsTheDeepestNewestNodeAndSumsIn64Bits) {
  TOctree tree(8);
  // Nine million white pixels: the red sum passes 2^31.
  for (int i = 0; i < 9000000; ++i) tree.AddColor(0xFFFFFFFF);
  tree.AddColor(0xFF000000);
  tree.AddColor(0xFF000001);
  EXPECT_EQ(tree.LeafCount(), 3);
  std::vector<ARGB> colours;
  // Two leaves wanted: the newest node of the deepest level (the two blacks' parent) folds.
  EXPECT_EQ(tree.BuildPalette(2, colours), 2);
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0], 0xFF000000u);  // (0 + 1) div 2 in blue
  EXPECT_EQ(colours[1], 0xFFFFFFFFu);
  ARGB c = 0;
  EXPECT_EQ(tree.PaletteIndexOf(0xFFFFFFFF, c), 1);
  EXPECT_EQ(c, 0xFFFFFFFFu);
  EXPECT_EQ(tree.PaletteIndexOf(0xFF808080, c), 1);  // unseen: the highest child there is
}

TEST(Dither, RowsAlternateDirection) {
  TFixedLookup lookup;
  TStuckiDitherer d(3, &lookup);
  std::vector<int> columns;
  for (int row = 0; row < 3; ++row) {
    for (int x = d.Column(); x >= 0 && x < 3; x = d.Column()) {
      columns.push_back(x);
      uint8_t b, g, r;
      d.Dither(0, 0, 0, b, g, r);
    }
    d.NextLine();
  }
  EXPECT_EQ(columns, (std::vector<int>{0, 1, 2, 2, 1, 0, 0, 1, 2}));
}

TEST(Dither, StuckiSpreadsFortyTwoParts) {
  TFixedLookup lookup;  // answers black: the whole value is the error
  TStuckiDitherer d(6, &lookup);
  uint8_t b, g, r;
  d.Dither(42, 0, 0, b, g, r);  // error 42 in red at column 0
  EXPECT_EQ(d.ErrorAt(0, 0, 1), 8 * 42);
  EXPECT_EQ(d.ErrorAt(0, 0, 2), 4 * 42);
  EXPECT_EQ(d.ErrorAt(0, 1, 0), 8 * 42);
  EXPECT_EQ(d.ErrorAt(0, 1, 1), 4 * 42);
  EXPECT_EQ(d.ErrorAt(0, 1, 2), 2 * 42);
  EXPECT_EQ(d.ErrorAt(0, 2, 2), 42);
  EXPECT_EQ(d.ErrorAt(1, 0, 1), 0);  // green had no error
  // The next pixel's red rises by (336 + 21) div 42 = 8.
  d.Dither(0, 0, 0, b, g, r);
  EXPECT_EQ(lookup.Reds.back(), 8);
  // Two rows down, column 2 has 42 + 2 * 8 * ... ; only the first pixel's share is checked
  // through a fresh ditherer.
  TFixedLookup l2;
  TStuckiDitherer e(6, &l2);
  e.Dither(42, 0, 0, b, g, r);
  e.NextLine();
  e.NextLine();
  // Row 2 is scanned left to right again; column 2 carries 42 from the first pixel.
  EXPECT_EQ(e.ErrorAt(0, 0, 2), 42);
}
