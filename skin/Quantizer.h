// Octree colour quantizer with Stucki error diffusion along a serpentine scan: reduces a
// true-colour GDI+ image to an 8-bit indexed bitmap (for GIF output).
//
//   TOctreeQuantizer q(255, 8);
//   std::unique_ptr<TGPBitmap> indexed = q.Quantize(image);
//
// The first pass puts every pixel into an octree; the tree is reduced (deepest level,
// newest node first) to MaxColors - 1 leaves whose averages become the palette; entry
// MaxColors is opaque black. The second pass maps each pixel to a palette index, spreading
// the error with the Stucki kernel, rows alternating left-to-right and right-to-left.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "GDIPOBJ.h"

class TQuantizer {
public:
  explicit TQuantizer(bool SinglePass) : FSinglePass(SinglePass) {}
  virtual ~TQuantizer() = default;
  TQuantizer(const TQuantizer&) = delete;
  TQuantizer& operator=(const TQuantizer&) = delete;

  // A new 8-bit indexed bitmap of the image's size; the image is not changed.
  std::unique_ptr<TGPBitmap> Quantize(TGPImage* Image);

  virtual void ScanPixel(ARGB) {}
  // Rows from the top, left to right; Stride bytes from one row to the next.
  virtual void ScanImage(const uint8_t* Bits, int Stride, int Width, int Height);
  // Writes the index of every working pixel into the locked result and the chosen palette
  // colour back into the working pixel.
  virtual void MapImage(uint8_t* Bits, int Stride, TGPBitmap* Target, int Height, int Width);
  virtual int PaletteIndexOf(ARGB Pixel, ARGB& Color) = 0;
  // Fills at most Palette->Count entries.
  virtual void BuildPalette(TGPColorPalette* Palette) = 0;

private:
  bool FSinglePass;
};

struct TOctreeNode {
  TOctreeNode* Children[8] = {};
  // 64-bit: a single leaf may gather every pixel of a large image.
  int64_t Red = 0, Green = 0, Blue = 0;
  int64_t PixelCount = 0;
  TOctreeNode* NextReducible = nullptr;
  int PaletteIndex = 0;
  bool Leaf = false;
};

class TOctree {
public:
  explicit TOctree(int ColorBits);
  TOctree(const TOctree&) = delete;
  TOctree& operator=(const TOctree&) = delete;

  void AddColor(ARGB Pixel);
  // Folds the newest node of the deepest reducible level into a leaf; false when no node
  // is left to fold.
  bool Reduce();
  // Reduces to at most Count leaves and numbers them depth-first; answers the number of
  // leaves (their colours in Colors, opaque ARGB).
  int BuildPalette(int Count, std::vector<ARGB>& Colors);
  int PaletteIndexOf(ARGB Pixel, ARGB& Color) const;
  int LeafCount() const { return FLeafCount; }

private:
  TOctreeNode* NewNode(int Level);
  void Number(TOctreeNode* Node, std::vector<ARGB>& Colors);

  int FColorBits;
  int FLeafCount = 0;
  ARGB FPreviousColor = 0;
  TOctreeNode* FPreviousLeaf = nullptr;
  TOctreeNode* FReducible[8] = {};
  TOctreeNode* FRoot = nullptr;
  // Nodes come from blocks freed with the tree.
  std::vector<std::unique_ptr<TOctreeNode[]>> FBlocks;
  size_t FBlockUsed = 0;
};

// MaxColors below 256, ColorBits 1 to 8; anything else raises Exception with "The number
// of colors should be less than 256" or "This should be between 1 and 8".
class TOctreeQuantizer : public TQuantizer {
public:
  TOctreeQuantizer(int MaxColors, int ColorBits);
  void ScanPixel(ARGB Pixel) override;
  int PaletteIndexOf(ARGB Pixel, ARGB& Color) override;
  void BuildPalette(TGPColorPalette* Palette) override;
  TOctree& Octree() { return FOctree; }

private:
  int FMaxColors;
  TOctree FOctree;
};

class TColorLookup {
public:
  virtual ~TColorLookup() = default;
  virtual int Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& OutBlue, uint8_t& OutGreen,
                     uint8_t& OutRed) = 0;
};

class TOctreeColorLookup : public TColorLookup {
public:
  explicit TOctreeColorLookup(TQuantizer* Quantizer) : FQuantizer(Quantizer) {}
  int Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& OutBlue, uint8_t& OutGreen,
             uint8_t& OutRed) override;

private:
  TQuantizer* FQuantizer;
};

class TDitherEngine {
public:
  TDitherEngine(int Width, TColorLookup* Lookup) : FLookup(Lookup), FWidth(Width) {}
  virtual ~TDitherEngine() = default;
  virtual int Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& OutBlue, uint8_t& OutGreen,
                     uint8_t& OutRed) = 0;
  virtual void NextLine() = 0;
  int Direction() const { return FDirection; }
  int Column() const { return FColumn; }

protected:
  TColorLookup* FLookup;
  int FWidth;
  int FDirection = 1;
  int FColumn = 0;
};

// Error rows three deep per channel, each Width + 4 cells: column c is cell c + 2, so two
// guard cells stand on either side and the kernel needs no bounds tests.
class T5by3Ditherer : public TDitherEngine {
public:
  T5by3Ditherer(int Width, TColorLookup* Lookup, int Divisor = 1);
  int Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& OutBlue, uint8_t& OutGreen,
             uint8_t& OutRed) override;
  void NextLine() override;
  // The error cell of row Row (0 current, 1 next, 2 after) of channel Channel (0 red,
  // 1 green, 2 blue) for image column Column.
  int32_t ErrorAt(int Channel, int Row, int Column) const;

protected:
  // Spreads Error from the current cells; Dir is the scan direction.
  virtual void SpreadError(int32_t* Row0, int32_t* Row1, int32_t Error, int32_t* Row2) = 0;
  int FDivisor;
  int FDirection2 = 2;

private:
  std::vector<int32_t> FCells;     // 9 rows of FWidth + 4 cells
  int32_t* FRows[3][3] = {};       // [channel][row]
  int FCell = 2;                   // index of the current cell in each row
};

class TStuckiDitherer : public T5by3Ditherer {
public:
  TStuckiDitherer(int Width, TColorLookup* Lookup) : T5by3Ditherer(Width, Lookup, 42) {}

protected:
  void SpreadError(int32_t* Row0, int32_t* Row1, int32_t Error, int32_t* Row2) override;
};
