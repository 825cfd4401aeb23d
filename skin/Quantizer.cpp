/*
 * Converts an image to 8-bit indexed pixels by reading one 32-bit working copy twice. Quantize
 * draws the copy, sends its pixels through ScanPixel into the octree, lets BuildPalette fold the
 * tree and fill the palette, and then has MapImage pass the pixels through ditherer, colour lookup
 * and tree. That order is required: leaves get their palette numbers only while the palette is
 * built. The ditherer owns the scan position, so MapImage asks it for each column. The leaf sums
 * yield both the palette entries and the colours that lookups report, so the diffused error is
 * measured against the real palette colour.
 */
#include "Quantizer.h"

#include <algorithm>
#include <cstring>

namespace {

// Nodes are allocated in blocks that never move, so the raw pointers between nodes stay valid
// while the tree grows.
constexpr size_t kBlockNodes = 4096;

inline uint8_t R(ARGB c) { return uint8_t(c >> 16); }
inline uint8_t G(ARGB c) { return uint8_t(c >> 8); }
inline uint8_t B(ARGB c) { return uint8_t(c); }
// Takes one bit of each channel, highest first, with red as the top bit of the index. For red C8,
// green 64, blue 32 (hex), level 0 reads bits 1,0,0 and gives 4; level 1 reads 1,1,0 and gives 6.
// Level must stay within 0 to 7.
inline int ChildIndex(ARGB c, int Level) {
  const int shift = 7 - Level;
  return ((R(c) >> shift) & 1) << 2 | ((G(c) >> shift) & 1) << 1 | ((B(c) >> shift) & 1);
}

// Unlocks a locked bitmap on every path.
class TBitsLock {
public:
  TBitsLock(TGPImage* Image, const TGPRect& Rect, uint32_t Mode, TGPPixelFormat Format) : FImage(Image) {
    FImage->LockBits(Rect, Mode, Format, Data);
    FLocked = true;
  }
  ~TBitsLock() {
    if (FLocked) {
      // An exception leaving a destructor would end the program, so a failed unlock is swallowed.
      try {
        FImage->UnlockBits(Data);
      } catch (...) {
      }
    }
  }
  TBitsLock(const TBitsLock&) = delete;
  TBitsLock& operator=(const TBitsLock&) = delete;
  TBitmapData Data{};

private:
  TGPImage* FImage;
  bool FLocked = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------
std::unique_ptr<TGPBitmap> TQuantizer::Quantize(TGPImage* Image) {
  const int w = Image->Width(), h = Image->Height();
  auto work = std::make_unique<TGPBitmap>(w, h, PixelFormat32bppARGB);
  auto result = std::make_unique<TGPBitmap>(w, h, PixelFormat8bppIndexed);
  {
    auto g = TGPGraphics::FromImage(work.get());
    // Pixel units and an explicit rectangle make the picture fill the copy one to one, whatever
    // resolution the image declares.
    g->SetPageUnit(UnitPixel);
    g->DrawImage(Image, RECT{0, 0, w, h});
  }
  TBitsLock bits(work.get(), TGPRect{0, 0, w, h}, ImageLockModeRead, PixelFormat32bppARGB);
  auto* scan0 = static_cast<uint8_t*>(bits.Data.Scan0);
  const int stride = bits.Data.Stride;
  // A single-pass quantizer gets no ScanPixel calls, so its BuildPalette must not depend on them.
  if (!FSinglePass) ScanImage(scan0, stride, w, h);

  const int size = result->PaletteSize();
  // The size is in bytes; 32-bit elements keep the palette aligned, and the minimum of 8 leaves
  // room for Flags and Count. A size of 1032 gives 259 elements.
  std::vector<uint32_t> block(size_t(std::max(size, 8)) / 4 + 1, 0);
  auto* palette = reinterpret_cast<TGPColorPalette*>(block.data());
  result->GetPalette(palette, size);
  // Never trust the count beyond the block we hold.
  palette->Count = std::min<uint32_t>(palette->Count, uint32_t(PaletteEntriesOfSize(size)));
  BuildPalette(palette);
  result->SetPalette(palette);

  MapImage(scan0, stride, result.get(), h, w);
  return result;
}

void TQuantizer::ScanImage(const uint8_t* Bits, int Stride, int Width, int Height) {
  for (int y = 0; y < Height; ++y) {
    // The product is widened to 64 bits so a large image cannot overflow it; a negative stride
    // works too.
    const auto* row = reinterpret_cast<const ARGB*>(Bits + int64_t(y) * Stride);
    for (int x = 0; x < Width; ++x) ScanPixel(row[x]);
  }
}

// Height comes before Width here, the reverse of ScanImage; both are int, so a swapped call would
// still compile.
void TQuantizer::MapImage(uint8_t* Bits, int Stride, TGPBitmap* Target, int Height, int Width) {
  TBitsLock out(Target, TGPRect{0, 0, Width, Height}, ImageLockModeWrite, PixelFormat8bppIndexed);
  TOctreeColorLookup lookup(this);
  TStuckiDitherer dither(Width, &lookup);
  auto* dst0 = static_cast<uint8_t*>(out.Data.Scan0);
  for (int y = 0; y < Height; ++y) {
    auto* row = reinterpret_cast<ARGB*>(Bits + int64_t(y) * Stride);
    uint8_t* dst = dst0 + int64_t(y) * out.Data.Stride;
    // Dither moves the column, so it must run exactly once per turn. With Width 3 a forward row
    // visits 0, 1, 2 and stops at 3; the next visits 2, 1, 0 and stops at -1.
    for (int x = dither.Column(); x >= 0 && x < Width; x = dither.Column()) {
      const ARGB p = row[x];
      uint8_t b, g, r;
      const int index = dither.Dither(R(p), G(p), B(p), b, g, r);
      dst[x] = uint8_t(index);
      row[x] = MakeARGB(255, r, g, b);
    }
    dither.NextLine();
  }
}

// ---------------------------------------------------------------------------------------
TOctree::TOctree(int ColorBits) : FColorBits(ColorBits) { FRoot = NewNode(0); }

TOctreeNode* TOctree::NewNode(int Level) {
  if (FBlocks.empty() || FBlockUsed == kBlockNodes) {
    FBlocks.push_back(std::make_unique<TOctreeNode[]>(kBlockNodes));
    FBlockUsed = 0;
  }
  TOctreeNode* n = &FBlocks.back()[FBlockUsed++];
  if (Level == FColorBits) {
    n->Leaf = true;
    ++FLeafCount;
  } else {
    // Inner nodes go to the front of their level's list, which is why Reduce meets the newest
    // first.
    n->NextReducible = FReducible[Level];
    FReducible[Level] = n;
  }
  return n;
}

void TOctree::AddColor(ARGB Pixel) {
  // Runs of one colour skip the descent. The leaf test matters because FPreviousColor starts as 0,
  // a value a first pixel can have, and because Reduce clears the leaf.
  if (Pixel == FPreviousColor && FPreviousLeaf) {
    TOctreeNode* l = FPreviousLeaf;
    l->Red += R(Pixel);
    l->Green += G(Pixel);
    l->Blue += B(Pixel);
    ++l->PixelCount;
    return;
  }
  FPreviousColor = Pixel;
  TOctreeNode* node = FRoot;
  for (int level = 0; !node->Leaf; ++level) {
    const int i = ChildIndex(Pixel, level);
    if (!node->Children[i]) node->Children[i] = NewNode(level + 1);
    node = node->Children[i];
  }
  node->Red += R(Pixel);
  node->Green += G(Pixel);
  node->Blue += B(Pixel);
  ++node->PixelCount;
  FPreviousLeaf = node;
}

// On the deepest level that still has inner nodes, all children are leaves, so adding up one
// generation loses no pixels.
bool TOctree::Reduce() {
  int level = FColorBits - 1;
  while (level >= 0 && !FReducible[level]) --level;
  if (level < 0) return false;
  TOctreeNode* node = FReducible[level];
  FReducible[level] = node->NextReducible;
  int children = 0;
  for (TOctreeNode*& c : node->Children) {
    if (!c) continue;
    node->Red += c->Red;
    node->Green += c->Green;
    node->Blue += c->Blue;
    node->PixelCount += c->PixelCount;
    c = nullptr;  // its block is freed with the tree
    ++children;
  }
  node->Leaf = true;
  // The children go and the node itself becomes a leaf: three children lower the count by 2, a
  // single child leaves it unchanged.
  FLeafCount -= children - 1;
  // The remembered leaf may be one just detached; colours added to it would be lost.
  FPreviousLeaf = nullptr;
  return true;
}

void TOctree::Number(TOctreeNode* Node, std::vector<ARGB>& Colors) {
  if (Node->Leaf) {
    Node->PaletteIndex = int(Colors.size());
    const int64_t n = Node->PixelCount;
    Colors.push_back(n ? MakeARGB(255, uint8_t(Node->Red / n), uint8_t(Node->Green / n), uint8_t(Node->Blue / n))
                       : MakeARGB(255, 0, 0, 0));
    return;
  }
  for (TOctreeNode* c : Node->Children)
    if (c) Number(c, Colors);
}

int TOctree::BuildPalette(int Count, std::vector<ARGB>& Colors) {
  // One fold can remove up to seven leaves, so 255 leaves with a Count of 254 may drop to 248.
  while (FLeafCount > Count && Reduce()) {
  }
  Colors.clear();
  Number(FRoot, Colors);
  return int(Colors.size());
}

int TOctree::PaletteIndexOf(ARGB Pixel, ARGB& Color) const {
  const TOctreeNode* node = FRoot;
  for (int level = 0; !node->Leaf; ++level) {
    const TOctreeNode* next = node->Children[ChildIndex(Pixel, level)];
    // A colour the tree never saw (dithering makes them) takes the highest child there is.
    for (int i = 7; !next && i >= 0; --i) next = node->Children[i];
    // Only the root of an empty tree gets here; Color is left as the caller set it.
    if (!next) return node->PaletteIndex;
    node = next;
  }
  const int64_t n = node->PixelCount;
  // This is the same truncating average as in Number, so it equals the palette entry as long as no
  // colour is added in between.
  Color = n ? MakeARGB(255, uint8_t(node->Red / n), uint8_t(node->Green / n), uint8_t(node->Blue / n))
            : MakeARGB(255, 0, 0, 0);
  return node->PaletteIndex;
}

// ---------------------------------------------------------------------------------------
TOctreeQuantizer::TOctreeQuantizer(int MaxColors, int ColorBits)
    : TQuantizer(false), FMaxColors(MaxColors), FOctree(std::clamp(ColorBits, 1, 8)) {
  // The members exist before these checks run, so the clamp above gives the tree a valid depth
  // even for a ColorBits about to be refused. MaxColors stops at 255 because it also serves as a
  // palette index.
  if (MaxColors >= 256) throw Exception(L"The number of colors should be less than 256");
  if (ColorBits <= 0 || ColorBits >= 9) throw Exception(L"This should be between 1 and 8");
  if (MaxColors < 1) throw Exception(L"The number of colors should be less than 256");
}

void TOctreeQuantizer::ScanPixel(ARGB Pixel) { FOctree.AddColor(Pixel); }

int TOctreeQuantizer::PaletteIndexOf(ARGB Pixel, ARGB& Color) {
  if ((Pixel >> 24) == 0) return FMaxColors;
  return FOctree.PaletteIndexOf(Pixel, Color);
}

void TOctreeQuantizer::BuildPalette(TGPColorPalette* Palette) {
  std::vector<ARGB> colors;
  FOctree.BuildPalette(FMaxColors - 1, colors);
  const uint32_t count = Palette->Count;
  // With MaxColors 255 the leaves fill at most entries 0 to 253 and black goes into 255; entries
  // not written keep their earlier values.
  for (size_t i = 0; i < colors.size() && i < count; ++i) Palette->Entries[i] = colors[i];
  if (uint32_t(FMaxColors) < count) Palette->Entries[FMaxColors] = 0xFF000000;
}

int TOctreeColorLookup::Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& OutBlue, uint8_t& OutGreen,
                               uint8_t& OutRed) {
  ARGB c = MakeARGB(255, Red, Green, Blue);
  // The pixel is passed by value, so c can also receive the answer; if no colour is written, c
  // keeps the input and the error is zero.
  const int index = FQuantizer->PaletteIndexOf(c, c);
  OutRed = R(c);
  OutGreen = G(c);
  OutBlue = B(c);
  return index;
}

// ---------------------------------------------------------------------------------------
T5by3Ditherer::T5by3Ditherer(int Width, TColorLookup* Lookup, int Divisor)
    : TDitherEngine(Width, Lookup), FDivisor(Divisor), FCells(size_t(9) * size_t(Width + 4), 0) {
  // The pointers refer into FCells, which must therefore never be resized. With Width 10 a row has
  // 14 cells, and green's next row, slot 4, starts at cell 56.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) FRows[c][r] = FCells.data() + size_t(c * 3 + r) * size_t(Width + 4);
}

int32_t T5by3Ditherer::ErrorAt(int Channel, int Row, int Column) const { return FRows[Channel][Row][Column + 2]; }

int T5by3Ditherer::Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& OutBlue, uint8_t& OutGreen,
                          uint8_t& OutRed) {
  const int32_t half = FDivisor / 2;
  auto adjust = [&](int ch, uint8_t v) {
    const int32_t e = FRows[ch][0][FCell];
    // Cells hold weighted sums, divided only when read, so small shares are not rounded away one
    // by one. With divisor 42 a sum of 100 adds (100 + 21) / 42 = 2. The clamp prevents
    // wrap-around in the cast to uint8_t below.
    return std::clamp<int32_t>(v + (e + half) / FDivisor, 0, 255);
  };
  const int32_t r = adjust(0, Red), g = adjust(1, Green), b = adjust(2, Blue);
  const int index = FLookup->Lookup(uint8_t(r), uint8_t(g), uint8_t(b), OutBlue, OutGreen, OutRed);
  FColumn += FDirection;
  SpreadError(FRows[0][0] + FCell, FRows[0][1] + FCell, r - OutRed, FRows[0][2] + FCell);
  SpreadError(FRows[1][0] + FCell, FRows[1][1] + FCell, g - OutGreen, FRows[1][2] + FCell);
  SpreadError(FRows[2][0] + FCell, FRows[2][1] + FCell, b - OutBlue, FRows[2][2] + FCell);
  FCell += FDirection;
  return index;
}

void T5by3Ditherer::NextLine() {
  for (int c = 0; c < 3; ++c) {
    int32_t* done = FRows[c][0];
    // The finished row is cleared, guard cells included, because it is reused as the row two lines
    // down.
    std::fill(done, done + FWidth + 4, 0);
    FRows[c][0] = FRows[c][1];
    FRows[c][1] = FRows[c][2];
    FRows[c][2] = done;
  }
  FDirection = -FDirection;
  FDirection2 = 2 * FDirection;
  FColumn = FDirection > 0 ? 0 : FWidth - 1;
  // The cell is always the column plus 2, so it must be reset together with FColumn.
  FCell = FDirection > 0 ? 2 : FWidth + 1;
}

// The weights add up to 42, the divisor TStuckiDitherer passes on. Offsets are multiplied by the
// direction, which mirrors the kernel on right-to-left rows. An error of 5 puts 40 into the next
// cell, which alone reads back as (40 + 21) / 42 = 1.
void TStuckiDitherer::SpreadError(int32_t* Row0, int32_t* Row1, int32_t Error, int32_t* Row2) {
  if (Error == 0) return;
  const int d = FDirection, d2 = FDirection2;
  const int32_t e = Error, e2 = 2 * e, e4 = 4 * e, e8 = 8 * e;
  Row0[d] += e8;
  Row0[d2] += e4;
  Row1[-d2] += e2;
  Row1[-d] += e4;
  Row1[0] += e8;
  Row1[d] += e4;
  Row1[d2] += e2;
  Row2[-d2] += e;
  Row2[-d] += e2;
  Row2[0] += e4;
  Row2[d] += e2;
  Row2[d2] += e;
}
