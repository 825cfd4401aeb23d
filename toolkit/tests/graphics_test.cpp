// Graphics stage: colours, fonts, the canvas handle swap, bitmaps (scan lines, transparent
// colour, BMP files good and hostile), icons, pictures and image lists.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "cursors.h"
#include "graphics.h"
#include "imglist.h"
#include "rw_dib.h"
#include "rw_test_bitmaps.h"

namespace {

using TTopDownDib = TTestDib;

// Copies the whole stream from its memory block wherever its position stands, so the vector stays
// usable after the stream is rewound or written to again.
std::vector<uint8_t> Bytes(TMemoryStream& s) {
  auto* p = static_cast<uint8_t*>(s.Memory());
  return std::vector<uint8_t>(p, p + s.Size());
}

// The stream holds the bytes and is read from their start.
void HoldBytes(TMemoryStream& s, const std::vector<uint8_t>& d) {
  // An empty vector may return a null data pointer, so the write is skipped and the stream keeps
  // size zero. The rewind matters because a load reads from the current position, which a write
  // leaves at the end.
  if (!d.empty()) s.WriteBuffer(d.data(), int32_t(d.size()));
  s.SetPosition(0);
}

// Counts the change events it is bound to.
struct TChangeCount : TObject {
  int N = 0;
  void Hit(TObject*) { ++N; }
};

// A BMP file of the given header values and pixel bytes, built by hand.
std::vector<uint8_t> MakeBmp(int32_t W, int32_t H, uint16_t Bits, uint32_t Compression, uint32_t ClrUsed,
                             size_t PaletteEntries, size_t PixelBytes, uint32_t OffBitsDelta = 0) {
  // The buffer is sized from PaletteEntries and PixelBytes, not from the header values, so a
  // header can claim more than the file holds. MakeBmp(2, 2, 8, BI_RGB, 0, 10, 0) gives 14 + 40 +
  // 40 = 94 bytes with no pixels.
  std::vector<uint8_t> out(14 + 40 + PaletteEntries * 4 + PixelBytes, 0);
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  // The sum wraps to 32 bits, so a delta of uint32_t(-30) moves the offset back: 54 - 30 = 24,
  // inside the info header. A delta of 1000 gives 1054 in a file of 70 bytes.
  fh.bfOffBits = DWORD(14 + 40 + PaletteEntries * 4 + OffBitsDelta);
  fh.bfSize = DWORD(out.size());
  BITMAPINFOHEADER ih{};
  ih.biSize = 40;
  ih.biWidth = W;
  ih.biHeight = H;
  ih.biPlanes = 1;
  ih.biBitCount = Bits;
  ih.biCompression = Compression;
  ih.biClrUsed = ClrUsed;
  std::memcpy(out.data(), &fh, 14);
  std::memcpy(out.data() + 14, &ih, 40);
  for (size_t i = 0; i < PixelBytes; ++i) out[14 + 40 + PaletteEntries * 4 + i] = uint8_t(i * 7);
  return out;
}

// A bitmap read from the bytes of a file.
TOwned<TBitmap> LoadedBitmap(const std::vector<uint8_t>& d) {
  // The stream is local and gone when the bitmap is returned, so the pixel checks in the callers
  // also show that a loaded bitmap no longer needs its source.
  TMemoryStream s;
  HoldBytes(s, d);
  auto b = Make<TBitmap>();
  b->LoadFromStream(&s);
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------------------
TEST(GraphicsColor, NamesHexAndDecimal) {
  // The upper-case name shows that the lookup ignores case. The last entry is a signed decimal:
  // -16777201 has the 32-bit pattern 0xFF00000F, which must come back as clBtnFace.
  struct Case {
    const wchar_t* Text;
    TColor Want;
  } cases[] = {{L"clRed", clRed}, {L"CLBTNFACE", clBtnFace}, {L"$00FF8000", 0x00FF8000},
               {L"255", 255}, {L"clNone", clNone}, {L"-16777201", clBtnFace}};
  for (const auto& c : cases) EXPECT_EQ(StringToColor(c.Text), c.Want) << c.Text;
  EXPECT_THROW(StringToColor(L"clNotAColour"), EConvertError);
  EXPECT_EQ(ColorToString(clRed), L"clRed");
  // A colour without a name is written as a dollar sign and eight hex digits, the leading zeros
  // included. In RGBToColor red is the low byte: 1 + 2 * 256 + 3 * 65536 = 0x030201.
  EXPECT_EQ(ColorToString(0x123456), L"$00123456");
  EXPECT_EQ(RGBToColor(1, 2, 3), TColor(0x030201));
  // The published colour type knows the names.
  PTypeInfo t = TColorTypeInfo();
  int v = 0;
  // The lookup is a function pointer held for the type, so it is asserted before it is called;
  // going on with a null one would crash the test program.
  ASSERT_NE(FindIdentToInt(t), nullptr);
  EXPECT_TRUE(FindIdentToInt(t)(L"clWhite", v));
  EXPECT_EQ(v, clWhite);
}

TEST(GraphicsFont, SizeAndHeightFollowPixelsPerInch) {
  auto f = Make<TFont>();
  f->SetPixelsPerInch(96);
  f->SetSize(8);
  // Height is -(size * pixels per inch / 72), rounded: 8 * 96 / 72 = 10.67 gives -11, and 9 * 120
  // / 72 gives -15. The way back rounds too, as 11 * 72 / 96 = 8.25 must read as size 8.
  EXPECT_EQ(f->Height(), -11);
  EXPECT_EQ(f->Size(), 8);
  f->SetPixelsPerInch(120);
  f->SetSize(9);
  EXPECT_EQ(f->Height(), -15);
  EXPECT_EQ(f->Size(), 9);

  TChangeCount changes;
  // Bound after the setters above have run, so the count starts at zero and the first event it
  // sees is the style change.
  f->OnChange = Bind(&changes, &TChangeCount::Hit);
  HFONT h1 = f->Handle();
  f->SetStyle({fsBold});
  EXPECT_EQ(changes.N, 1);
  f->SetStyle({fsBold});  // no change, no event
  EXPECT_EQ(changes.N, 1);
  LOGFONTW lf{};
  // The handle is asked for again because the style has changed since h1 was taken; the font
  // object behind the new handle must carry the bold weight and the unchanged height.
  ASSERT_TRUE(GetObjectW(f->Handle(), sizeof lf, &lf));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfHeight, -15);
  (void)h1;

  // Assign between resolutions keeps the point size.
  auto g = Make<TFont>();
  g->SetPixelsPerInch(96);
  g->Assign(f.get());
  // The height cannot simply be copied: -15 at 96 pixels per inch would read as 15 * 72 / 96 =
  // 11.25, so size 11. Keeping 9 points means the height is worked out again for the target's
  // resolution.
  EXPECT_EQ(g->Size(), 9);
  EXPECT_TRUE(g->Style().Contains(fsBold));
}

TEST(GraphicsPen, StyleTableMatchesSystemStyles) {
  const DWORD want[9] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME,
                         PS_USERSTYLE, PS_ALTERNATE};
  // The table is indexed by the pen style's number, so a reordered or inserted entry fails here
  // with its index. The loop below then shows that a pen can be created for each style from
  // psSolid to psAlternate.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(PenStyles[i], want[i]) << i;
  auto p = Make<TPen>();
  for (int s = psSolid; s <= psAlternate; ++s) {
    p->SetStyle(TPenStyle(s));
    EXPECT_NE(p->Handle(), nullptr) << s;
  }
}

// ---------------------------------------------------------------------------------------
TEST(GraphicsCanvas, DrawsWithBrushAndPen) {
  TTopDownDib dib(20, 10);
  dib.Fill(0);
  auto c = Make<TCanvas>();
  c->SetHandle(dib.DC());
  c->Brush()->SetColor(clRed);
  c->FillRect({2, 2, 6, 6});
  // At returns red in the high byte, 0xRRGGBB, while a TColor holds red in the low byte. clRed,
  // 0x0000FF as a TColor, therefore reads as 0xFF0000 here.
  EXPECT_EQ(dib.At(2, 2), 0xFF0000u);
  EXPECT_EQ(dib.At(5, 5), 0xFF0000u);
  // The right and bottom edges of the rectangle are exclusive: {2, 2, 6, 6} covers columns and
  // rows 2 to 5, so (6, 6) keeps the background.
  EXPECT_EQ(dib.At(6, 6), 0u);
  c->Pen()->SetColor(clLime);
  c->MoveTo(0, 8);
  c->LineTo(10, 8);
  EXPECT_EQ(dib.At(0, 8), 0x00FF00u);
  EXPECT_EQ(dib.At(9, 8), 0x00FF00u);
  EXPECT_EQ(dib.At(10, 8), 0u);  // the end point is not drawn
  c->SetPixel(15, 1, clBlue);
  EXPECT_EQ(dib.At(15, 1), 0x0000FFu);
  EXPECT_EQ(uint32_t(c->Pixels(15, 1)), 0xFF0000u);  // COLORREF: blue in the high byte
  c->SetHandle(nullptr);
}

TEST(GraphicsCanvas, SettingHandleDeselectsFromTheOldDC) {
  TTopDownDib a(8, 8), b(8, 8);
  // The DC's own objects are noted before the canvas touches it, because they are what must be
  // selected again once the canvas lets go.
  HGDIOBJ fontA = GetCurrentObject(a.DC(), OBJ_FONT);
  HGDIOBJ penA = GetCurrentObject(a.DC(), OBJ_PEN);
  HGDIOBJ brushA = GetCurrentObject(a.DC(), OBJ_BRUSH);
  auto c = Make<TCanvas>();
  c->SetHandle(a.DC());
  c->Brush()->SetColor(clYellow);
  c->Rectangle(0, 0, 4, 4);
  // Called for its side effect: measuring text needs the font in the DC, just as the rectangle
  // needs the pen and the brush. Without these calls the checks below would find the DC's own
  // objects still selected.
  c->TextExtent(L"x");
  EXPECT_EQ(GetCurrentObject(a.DC(), OBJ_FONT), c->Font()->Handle());
  EXPECT_EQ(GetCurrentObject(a.DC(), OBJ_BRUSH), c->Brush()->Handle());

  // The swap to the second DC puts the first DC's own objects back.
  c->SetHandle(b.DC());
  EXPECT_EQ(GetCurrentObject(a.DC(), OBJ_FONT), fontA);
  EXPECT_EQ(GetCurrentObject(a.DC(), OBJ_PEN), penA);
  EXPECT_EQ(GetCurrentObject(a.DC(), OBJ_BRUSH), brushA);
  b.Fill(0);
  // The brush is not set again after the swap. Yellow on the second DC shows that the canvas keeps
  // its tools and selects them into the new DC at the next drawing call.
  c->FillRect({0, 0, 2, 2});
  EXPECT_EQ(b.At(1, 1), 0xFFFF00u);
  EXPECT_EQ(GetCurrentObject(b.DC(), OBJ_BRUSH), c->Brush()->Handle());

  // A changed brush leaves the DC before its old handle is deleted.
  HGDIOBJ before = c->Brush()->Handle();
  c->Brush()->SetColor(clAqua);
  EXPECT_NE(GetCurrentObject(b.DC(), OBJ_BRUSH), before);
  // Drawing again selects the new brush. Aqua is 0xFFFF00 as a TColor, which At shows as 0x00FFFF.
  c->FillRect({0, 0, 2, 2});
  EXPECT_EQ(b.At(0, 0), 0x00FFFFu);
  c->SetHandle(nullptr);
}

TEST(GraphicsCanvas, NoHandleRaises) {
  auto c = Make<TCanvas>();
  EXPECT_THROW(c->FillRect({0, 0, 1, 1}), EInvalidOperation);
  // Locking needs no DC: the count rises on a canvas where drawing raises. The Unlock below pairs
  // the Lock before the canvas is freed.
  EXPECT_EQ(c->LockCount(), 0);
  c->Lock();
  EXPECT_EQ(c->LockCount(), 1);
  c->Unlock();
}

// ---------------------------------------------------------------------------------------
TEST(GraphicsBitmap, ScanLinesAreBottomUpAndRangeChecked) {
  auto b = Make<TBitmap>();
  EXPECT_THROW(b->ScanLine(0), EInvalidGraphic);  // empty
  b->SetPixelFormat(pf24bit);
  b->SetSize(5, 3);
  // Rows are padded to a multiple of four bytes: 5 pixels * 3 bytes = 15, rounded up to 16.
  EXPECT_EQ(b->RowBytes(), 16);
  auto* r0 = static_cast<uint8_t*>(b->ScanLine(0));
  auto* r2 = static_cast<uint8_t*>(b->ScanLine(2));
  EXPECT_EQ(r0 - r2, 2 * 16);  // row 0 (top) sits highest
  // -1 and 3 lie just outside the valid rows 0 to 2. The try block is used in place of
  // EXPECT_THROW because the message is checked as well as the type.
  for (int bad : {-1, 3, 1000}) {
    try {
      b->ScanLine(bad);
      ADD_FAILURE() << "row " << bad << " did not raise";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), SScanLine);
    }
  }
  // What the scan lines hold is what GDI sees.
  r0[0] = 0x11;
  r0[1] = 0x22;
  r0[2] = 0x33;
  // The bytes of a 24-bit pixel run blue, green, red, so 0x11 is blue. Pixels returns a COLORREF
  // with blue in the high byte, which makes 0x112233.
  EXPECT_EQ(uint32_t(b->Canvas()->Pixels(0, 0)), 0x112233u);
  b->Canvas()->SetPixel(4, 2, clRed);
  // Pixel 4 starts at byte 12 of its row and red is its third byte, so byte 14. The pointer was
  // taken before the drawing, so this also shows that drawing on the canvas leaves the bitmap's
  // memory in place.
  EXPECT_EQ(r2[4 * 3 + 2], 0xFF);
}

TEST(GraphicsBitmap, DeviceBitmapBecomesDibForScanLine) {
  auto b = Make<TBitmap>();
  b->SetSize(4, 4);
  EXPECT_EQ(b->PixelFormat(), pfDevice);
  b->Canvas()->Brush()->SetColor(clBlue);
  b->Canvas()->FillRect({0, 0, 4, 4});
  // Asking for a row of a device bitmap converts it to a DIB as a side effect. The blue fill was
  // drawn before the conversion and must survive it, which the last check reads back through the
  // canvas.
  void* row = b->ScanLine(1);
  EXPECT_EQ(b->HandleType(), bmDIB);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(ColorToRGB(b->Canvas()->Pixels(2, 2)), uint32_t(clBlue));
}

TEST(GraphicsBitmap, TransparentColorIsBottomLeftOnRgb) {
  auto b = Solid32(4, 3, 0x80FF00FF);
  static_cast<uint32_t*>(b->ScanLine(2))[0] = 0x40123456;  // bottom-left, alpha ignored
  EXPECT_EQ(b->TransparentMode(), tmAuto);
  // The stored pixel has red 0x12, green 0x34 and blue 0x56; as a colour with red in the low byte
  // that is 0x563412. The mask drops the top byte, which is not part of the comparison.
  EXPECT_EQ(uint32_t(b->TransparentColor()) & 0xFFFFFF, 0x563412u);
  // Setting a colour also switches the mode to tmFixed. Returning to tmAuto below must drop lime
  // and take the corner pixel's colour again.
  b->SetTransparentColor(clLime);
  EXPECT_EQ(b->TransparentMode(), tmFixed);
  EXPECT_EQ(uint32_t(b->TransparentColor()) & 0xFFFFFF, uint32_t(clLime));
  b->SetTransparentMode(tmAuto);
  EXPECT_EQ(uint32_t(b->TransparentColor()) & 0xFFFFFF, 0x563412u);
}

TEST(GraphicsBitmap, TransparentDrawSkipsTheKey) {
  auto b = Solid32(4, 4, 0xFFFF00FF);  // magenta
  // The green pixel sits at the top left because the automatic key comes from the bottom left. Had
  // the key been read from the top, green would be skipped and magenta drawn.
  static_cast<uint32_t*>(b->ScanLine(0))[0] = 0xFF00FF00;  // one green pixel, top-left
  b->SetTransparent(true);
  TTopDownDib dib(4, 4);
  dib.Fill(0x000000FF);  // blue
  auto c = Make<TCanvas>();
  c->SetHandle(dib.DC());
  c->Draw(0, 0, b.get());
  EXPECT_EQ(dib.At(0, 0), 0x00FF00u);
  EXPECT_EQ(dib.At(3, 3), 0x0000FFu);
  c->SetHandle(nullptr);
}

TEST(GraphicsBitmap, BmpRoundTripKeepsPixelsAndAlpha) {
  for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    auto b = Make<TBitmap>();
    b->SetPixelFormat(pf);
    b->SetSize(7, 3);
    for (int y = 0; y < 3; ++y) {
      auto* row = static_cast<uint8_t*>(b->ScanLine(y));
      // The padding bytes are filled too, with values that differ from row to row, so swapped or
      // shifted rows would show.
      for (int i = 0; i < b->RowBytes(); ++i) row[i] = uint8_t(y * 31 + i * 13);
    }
    TMemoryStream s;
    b->SaveToStream(&s);
    s.SetPosition(0);
    auto c = Make<TBitmap>();
    c->LoadFromStream(&s);
    // Format and height are asserted before the rows are compared, because the comparison below
    // applies one bitmap's byte count to the other's rows. pf15bit and pf16bit both use 16-bit
    // pixels, so the file has to record more than the bit count to tell them apart.
    ASSERT_EQ(c->PixelFormat(), pf) << pf;
    ASSERT_EQ(c->Width(), 7);
    ASSERT_EQ(c->Height(), 3);
    // Rounds the row's bits up to whole bytes and leaves the padding out. At 24 bits, 7 pixels
    // take 21 of the 24 bytes in a row; at 1 bit they take 1 of 4.
    int used = (7 * b->BitsPerPixel() + 7) / 8;  // bytes of a row that hold pixels
    for (int y = 0; y < 3; ++y)
      EXPECT_EQ(std::memcmp(b->ScanLine(y), c->ScanLine(y), used), 0) << "format " << pf << " row " << y;
    EXPECT_TRUE(b->Equals(c.get())) << pf;
  }
}

TEST(GraphicsBitmap, TopDownFileRowsLandInOrder) {
  // 2x2 32-bit, rows stored top first.
  auto bytes = MakeBmp(2, -2, 32, BI_RGB, 0, 0, 16);
  uint32_t px[4] = {0x01010101, 0x02020202, 0x03030303, 0x04040404};
  // Pixels start at 14 + 40 = 54 as there is no palette. The negative height marks the rows as top
  // first, so px[0] and px[1] are row 0, and px[3] ends row 1.
  std::memcpy(bytes.data() + 54, px, 16);
  auto b = LoadedBitmap(bytes);
  EXPECT_EQ(static_cast<uint32_t*>(b->ScanLine(0))[0], 0x01010101u);
  EXPECT_EQ(static_cast<uint32_t*>(b->ScanLine(1))[1], 0x04040404u);
}

TEST(GraphicsBitmap, HostileFilesRaiseInvalidGraphic) {
  struct Case {
    const char* What;
    std::vector<uint8_t> Data;
  };
  // Each entry breaks one rule of a file that is otherwise plausible. A 4x4 image at 24 bits needs
  // 4 * 12 = 48 bytes and gets 47; a colour count of 0 at 8 bits means 256 entries and 10 are
  // there; 30000 * 30000 * 4 is 3.6 billion, past a signed 32-bit size; INT32_MIN has no positive
  // counterpart.
  std::vector<Case> cases = {
      {"empty", {}},
      {"not BM", [] { auto d = MakeBmp(2, 2, 24, BI_RGB, 0, 0, 16); d[0] = 'X'; return d; }()},
      {"header cut", [] { auto d = MakeBmp(2, 2, 24, BI_RGB, 0, 0, 16); d.resize(30); return d; }()},
      {"zero width", MakeBmp(0, 2, 24, BI_RGB, 0, 0, 16)},
      {"zero height", MakeBmp(2, 0, 24, BI_RGB, 0, 0, 16)},
      {"negative width", MakeBmp(-2, 2, 24, BI_RGB, 0, 0, 16)},
      {"huge sides, tiny file", MakeBmp(30000, 30000, 32, BI_RGB, 0, 0, 64)},
      {"side past limit", MakeBmp(100000, 1, 8, BI_RGB, 0, 256, 64)},
      {"height INT_MIN", MakeBmp(2, INT32_MIN, 24, BI_RGB, 0, 0, 16)},
      {"bit count 7", MakeBmp(2, 2, 7, BI_RGB, 0, 0, 16)},
      {"palette larger than format", MakeBmp(2, 2, 4, BI_RGB, 17, 17, 16)},
      {"palette cut", MakeBmp(2, 2, 8, BI_RGB, 0, 10, 0)},
      {"pixels cut", MakeBmp(4, 4, 24, BI_RGB, 0, 0, 47)},
      {"RLE", MakeBmp(2, 2, 8, BI_RLE8, 0, 256, 16)},
      {"pixel offset past end", MakeBmp(2, 2, 24, BI_RGB, 0, 0, 16, 1000)},
      {"pixel offset inside header", MakeBmp(2, 2, 24, BI_RGB, 0, 0, 16, uint32_t(-30))},
  };
  for (auto& c : cases) {
    TMemoryStream s;
    HoldBytes(s, c.Data);
    auto b = Make<TBitmap>();
    EXPECT_THROW(b->LoadFromStream(&s), EInvalidGraphic) << c.What;
    // A refused file must leave no half-built image behind: the bitmap is still empty after the
    // exception.
    EXPECT_TRUE(b->Empty()) << c.What;
  }
}

TEST(GraphicsBitmap, ShortPaletteLeavesUnlistedIndexesBlack) {
  // An 8-bit image with a 2-entry palette whose pixels use index 200.
  auto d = MakeBmp(4, 1, 8, BI_RGB, 2, 2, 4);
  // Palette entries are stored blue, green, red, reserved, so the first is red and the second
  // lime. They take bytes 54 to 61, which puts the pixels at 62.
  uint8_t pal[8] = {0, 0, 255, 0, 0, 255, 0, 0};
  std::memcpy(d.data() + 54, pal, 8);
  uint8_t px[4] = {0, 1, 200, 255};
  std::memcpy(d.data() + 62, px, 4);
  auto b = LoadedBitmap(d);
  EXPECT_EQ(ColorToRGB(b->Canvas()->Pixels(0, 0)), uint32_t(clRed));
  EXPECT_EQ(ColorToRGB(b->Canvas()->Pixels(1, 0)), uint32_t(clLime));
  EXPECT_EQ(ColorToRGB(b->Canvas()->Pixels(2, 0)), 0u);
  EXPECT_EQ(ColorToRGB(b->Canvas()->Pixels(3, 0)), 0u);
}

TEST(GraphicsBitmap, PixelFormatConversionAndResizeKeepPixels) {
  auto b = Make<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(3, 2);
  b->Canvas()->Brush()->SetColor(TColor(0x336699));
  b->Canvas()->FillRect({0, 0, 3, 2});
  b->SetPixelFormat(pf32bit);
  // The fill colour has blue 0x33, green 0x66 and red 0x99, and a 32-bit pixel holds them as
  // 0x996633. The top byte is masked off because only the colour is under test here; the alpha
  // check after the resize compares all 32 bits.
  EXPECT_EQ(static_cast<uint32_t*>(b->ScanLine(1))[2] & 0xFFFFFF, 0x996633u);
  static_cast<uint32_t*>(b->ScanLine(0))[0] = 0x7F010203;
  b->SetSize(5, 4);
  EXPECT_EQ(static_cast<uint32_t*>(b->ScanLine(0))[0], 0x7F010203u);  // alpha kept
  EXPECT_EQ(static_cast<uint32_t*>(b->ScanLine(1))[2] & 0xFFFFFF, 0x996633u);
  // The area gained by growing from 3x2 to 5x4 is zero, alpha included.
  EXPECT_EQ(static_cast<uint32_t*>(b->ScanLine(3))[4], 0u);
  EXPECT_THROW(b->SetPixelFormat(pfCustom), EInvalidGraphic);
  b->SetSize(0, 0);
  EXPECT_TRUE(b->Empty());
  EXPECT_EQ(b->Handle(), nullptr);
}

TEST(GraphicsBitmap, AssignIsADeepCopy) {
  auto a = Solid32(3, 3, 0xFF102030);
  a->SetTransparentColor(clRed);
  auto b = Make<TBitmap>();
  b->Assign(a.get());
  // The source is changed after the copy, and further down it is freed. The copy must keep its
  // pixels both times, so it cannot share memory with the source.
  static_cast<uint32_t*>(a->ScanLine(0))[0] = 0;
  EXPECT_EQ(static_cast<uint32_t*>(b->ScanLine(0))[0], 0xFF102030u);
  EXPECT_EQ(b->TransparentMode(), tmFixed);
  a.reset();
  EXPECT_EQ(static_cast<uint32_t*>(b->ScanLine(2))[2], 0xFF102030u);
  b->Assign(nullptr);
  EXPECT_TRUE(b->Empty());
}

// ---------------------------------------------------------------------------------------
namespace {

// A 16x16 green icon made from a handle.
HICON GreenIcon16() {
  auto src = Solid32(16, 16, 0xFF00FF00);
  auto mask = Make<TBitmap>();
  mask->SetPixelFormat(pf1bit);
  mask->SetSize(16, 16);
  // TRUE asks for an icon, for which the two hot spot values are ignored. The mask is left as
  // created: a 0 bit in it lets the colour pixel be drawn.
  ICONINFO ii{TRUE, 0, 0, mask->Handle(), src->Handle()};
  // CreateIconIndirect copies both bitmaps, so the local ones may be freed on return. The caller
  // receives the icon handle.
  return CreateIconIndirect(&ii);
}

}  // namespace

TEST(GraphicsIcon, SavedIconLoadsBack) {
  HICON h = GreenIcon16();
  ASSERT_NE(h, nullptr);
  auto icon = Make<TIcon>();
  icon->SetHandle(h);
  EXPECT_EQ(icon->Width(), 16);
  TMemoryStream s;
  icon->SaveToStream(&s);
  s.SetPosition(0);
  auto back = Make<TIcon>();
  back->LoadFromStream(&s);
  EXPECT_EQ(back->Width(), 16);
  EXPECT_EQ(back->Height(), 16);
  TTopDownDib dib(16, 16);
  dib.Fill(0);
  auto c = Make<TCanvas>();
  c->SetHandle(dib.DC());
  c->Draw(0, 0, back.get());
  EXPECT_EQ(dib.At(8, 8), 0x00FF00u);
  c->SetHandle(nullptr);
  // An icon's size comes from its image, so setting the width raises instead of scaling.
  EXPECT_THROW(back->SetWidth(32), EInvalidGraphicOperation);
}

TEST(GraphicsIcon, HostileIconsRaise) {
  // Lays out a 6-byte directory header and one 16-byte entry, whose image size is at entry offset
  // 8 and image offset at 12. Fields that would not fit in the total are left out, which is how a
  // 4-byte file can be made.
  auto make = [](uint16_t type, uint16_t count, uint32_t bytes, uint32_t offset, size_t total) {
    std::vector<uint8_t> d(total, 0);
    if (total >= 6) {
      d[2] = uint8_t(type);
      d[4] = uint8_t(count);
      d[5] = uint8_t(count >> 8);
    }
    if (total >= 22) {
      std::memcpy(d.data() + 6 + 8, &bytes, 4);
      std::memcpy(d.data() + 6 + 12, &offset, 4);
    }
    return d;
  };
  // 500 entries would need 6 + 500 * 16 = 8006 bytes of the 40. 0x7FFFFFF0 + 22 goes past the
  // signed 32-bit range, so a careless sum would turn negative. The garbage image fits exactly, 22
  // + 18 = 40, and must fail on its content.
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"too short", make(1, 1, 0, 0, 4)},
      {"no images", make(1, 0, 0, 0, 40)},
      {"cursor type", make(2, 1, 10, 22, 40)},
      {"directory past end", make(1, 500, 10, 22, 40)},
      {"image past end", make(1, 1, 0x7FFFFFF0, 22, 40)},
      {"offset past end", make(1, 1, 10, 0xFFFFFFF0, 40)},
      {"garbage image", make(1, 1, 18, 22, 40)},
  };
  for (auto& [what, data] : cases) {
    TMemoryStream s;
    HoldBytes(s, data);
    auto icon = Make<TIcon>();
    EXPECT_THROW(icon->LoadFromStream(&s), EInvalidGraphic) << what;
    EXPECT_TRUE(icon->Empty()) << what;
  }
}

// A saved 16x16 icon with one field of its image header changed: the directory is sound,
// the image inside it claims more than its bytes hold.
TEST(GraphicsIcon, ImageHeadersBeyondTheirBytesRaise) {
  auto icon = Make<TIcon>();
  icon->SetHandle(GreenIcon16());
  TMemoryStream saved;
  icon->SaveToStream(&saved);
  const auto* base = static_cast<const uint8_t*>(saved.Memory());
  const std::vector<uint8_t> good(base, base + saved.Size());
  constexpr size_t kImage = 22;  // the one image follows the directory
  struct Case {
    const char* What;
    size_t Offset;
    uint32_t Value;
  };
  // Offsets count from the image header: size at 0, width at 4, height at 8, bit count at 14,
  // colours used at 32. The last case edits the directory entry instead: 40 + 1024 bytes cover the
  // header and 32-bit pixels but not the mask. At 32 bits a pixel, width 0x04000010 makes
  // 0x80000200 bits a row, past a signed 32-bit value.
  const Case cases[] = {
      {"width 0x04000010", kImage + 4, 0x04000010},
      {"width unlike the entry", kImage + 4, 32},
      {"height 0x7FFFFFF0", kImage + 8, 0x7FFFFFF0},
      {"header size past the image", kImage, 0x00FFFFFF},
      {"bit count 64", kImage + 14, 64},
      {"colours past the image", kImage + 32, 0x10000000},
      {"image bytes short of the mask", 6 + 8, 40 + 16 * 16 * 4},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> d = good;
    // The bit count is a 16-bit field. Copying four bytes as for the other fields would also
    // overwrite the compression value after it, and the case would no longer test one field.
    if (c.Offset == kImage + 14) d[c.Offset] = uint8_t(c.Value), d[c.Offset + 1] = 0;
    else std::memcpy(d.data() + c.Offset, &c.Value, 4);
    TMemoryStream s;
    HoldBytes(s, d);
    auto bad = Make<TIcon>();
    EXPECT_THROW(bad->LoadFromStream(&s), EInvalidGraphic) << c.What;
    EXPECT_TRUE(bad->Empty()) << c.What;
  }
  // The unchanged bytes load, so the failures above come from the edited field and not from the
  // saved icon itself.
  TMemoryStream s;
  HoldBytes(s, good);
  auto back = Make<TIcon>();
  back->LoadFromStream(&s);
  EXPECT_NE(back->Handle(), nullptr);
}

// ---------------------------------------------------------------------------------------
TEST(GraphicsPicture, RegistryLoadsByExtension) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // GetTempPathW returns a path that ends in a backslash, so the name is appended directly. The
  // upper-case extension must still find the bitmap class.
  UnicodeString file = UnicodeString(dir) + L"rw_graphics_pic.BMP";
  auto b = Solid32(6, 2, 0xFF445566);
  b->SaveToFile(file);
  auto p = Make<TPicture>();
  p->LoadFromFile(file);
  ASSERT_NE(dynamic_cast<TBitmap*>(p->Graphic()), nullptr);
  EXPECT_EQ(p->Width(), 6);
  EXPECT_EQ(p->Height(), 2);
  DeleteFileW(file.c_str());

  try {
    // The message names the extension, not a missing file, so the class is looked up before the
    // file matters.
    p->LoadFromFile(L"x.qqq");
    ADD_FAILURE() << "unknown extension did not raise";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), L"Unknown picture file extension (.qqq)");
  }
  EXPECT_NE(p->Graphic(), nullptr);  // a failed load keeps the old picture

  EXPECT_EQ(TPicture::FindGraphicClass(L".Ico"), TIcon::StaticClass());
  // The registry is reached through static calls and is shared by the pictures in the process.
  // This has to follow the unknown-extension check above, which relies on .qqq not being
  // registered yet.
  TPicture::RegisterFileFormat(L"qqq", L"Test", TBitmap::StaticClass());
  EXPECT_EQ(TPicture::FindGraphicClass(L"qqq"), TBitmap::StaticClass());
  TPicture::UnregisterGraphicClass(TMetafile::StaticClass());
  EXPECT_EQ(TPicture::FindGraphicClass(L"bmp"), TBitmap::StaticClass());
}

TEST(GraphicsPicture, DataNamesTheClassThenTheGraphicData) {
  auto p = Make<TPicture>();
  auto b = Solid32(2, 2, 0xFF000080);
  p->Assign(b.get());
  TMemoryStream s;
  p->WriteData(&s);
  auto bytes = Bytes(s);
  // The layout is a length byte, 7 characters of class name, a 4-byte count and then the graphic's
  // data, so the data starts at 1 + 7 + 4 = 12. The count covers only what follows it.
  ASSERT_GT(bytes.size(), 12u);
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 8), "TBitmap");
  int32_t count;
  std::memcpy(&count, bytes.data() + 8, 4);
  EXPECT_EQ(size_t(count), bytes.size() - 12);
  EXPECT_EQ(bytes[12], 'B');

  s.SetPosition(0);
  auto q = Make<TPicture>();
  q->ReadData(&s);
  ASSERT_NE(q->Graphic(), nullptr);
  EXPECT_TRUE(q->Graphic()->Equals(p->Graphic()));

  // A class that is not registered leaves the picture empty.
  TMemoryStream u;
  uint8_t len = 5;
  u.WriteBuffer(&len, 1);
  u.WriteBuffer("TNope", 5);
  u.SetPosition(0);
  // The picture still holds the bitmap read above, so this also shows that the old graphic is
  // dropped. A failed LoadFromFile, by contrast, keeps it.
  q->ReadData(&u);
  EXPECT_EQ(q->Graphic(), nullptr);
}

// ---------------------------------------------------------------------------------------
TEST(GraphicsImageList, AddDrawAndChangeLinks) {
  auto list = TOwned<TImageList>(Create<TImageList>(nullptr));
  // The image size is set before anything is added because it decides how a strip is cut: 8 pixels
  // across at a width of 4 make two images.
  list->SetWidth(4);
  list->SetHeight(4);
  TChangeCount seen;
  auto link = Make<TChangeLink>();
  link->OnChange = Bind(&seen, &TChangeCount::Hit);
  list->RegisterChanges(link.get());
  EXPECT_EQ(link->Sender(), list.get());

  // A strip of two images, the second keyed out on magenta.
  auto strip = Solid32(8, 4, 0xFFFF0000);  // red
  for (int y = 0; y < 4; ++y)
    for (int x = 4; x < 8; ++x) static_cast<uint32_t*>(strip->ScanLine(y))[x] = 0xFFFF00FF;
  // Column 5 of the strip is column 1 of the second image, which is where the drawing check below
  // looks for blue.
  static_cast<uint32_t*>(strip->ScanLine(0))[5] = 0xFF0000FF;  // blue
  // Returns the index of the first image added. Two images arrive, yet the link hears of one
  // change, as the strip is added in a single step.
  EXPECT_EQ(list->AddMasked(strip.get(), clFuchsia), 0);
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(seen.N, 1);

  TTopDownDib dib(4, 4);
  dib.Fill(0x0000FF00);
  auto c = Make<TCanvas>();
  c->SetHandle(dib.DC());
  list->Draw(c.get(), 0, 0, 1);
  EXPECT_EQ(dib.At(1, 0), 0x0000FFu);
  EXPECT_EQ(dib.At(2, 2), 0x00FF00u);  // keyed pixels show the background
  list->Draw(c.get(), 0, 0, 0);
  EXPECT_EQ(dib.At(2, 2), 0xFF0000u);
  list->Draw(c.get(), 0, 0, 7);  // out of range: nothing, no error
  c->SetHandle(nullptr);

  EXPECT_THROW(list->Delete(2), EInvalidOperation);
  list->Delete(0);
  EXPECT_EQ(list->Count(), 1);
  // One event for the strip and one for the successful Delete; the refused Delete(2) raised none.
  EXPECT_EQ(seen.N, 2);
  link.reset();  // freeing the link unregisters it
  list->Clear();
  EXPECT_EQ(seen.N, 2);
  EXPECT_EQ(list->Count(), 0);
}

TEST(GraphicsBitmap, TopDownSectionIsTakenOverInOurRowOrder) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = -3;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  uint32_t* bits = nullptr;
  HBITMAP h = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  ASSERT_NE(h, nullptr);
  // Three rows of two pixels lie one after the other, top row first, so index 5 is row 2, column
  // 1.
  bits[0] = 0xFF112233;  // top-left in memory order of a top-down section
  bits[5] = 0xFF445566;  // bottom-right
  auto b = Make<TBitmap>();
  // From here the pixels are read through ScanLine and not through bits, since taking over the
  // handle may rearrange the rows. The test does not delete the handle itself.
  b->SetHandle(h);
  EXPECT_EQ(b->PixelFormat(), pf32bit);
  EXPECT_EQ(static_cast<uint32_t*>(b->ScanLine(0))[0], 0xFF112233u);
  EXPECT_EQ(static_cast<uint32_t*>(b->ScanLine(2))[1], 0xFF445566u);
}

TEST(GraphicsCursor, NamesAndNumbers) {
  EXPECT_EQ(StringToCursor(L"crHandPoint"), crHandPoint);
  EXPECT_EQ(StringToCursor(L"CRIBEAM"), crIBeam);
  // crSize is a second name for the same number, accepted on input; the way back gives crSizeAll.
  // A number without a name is written as plain digits.
  EXPECT_EQ(StringToCursor(L"crSize"), crSizeAll);
  EXPECT_EQ(StringToCursor(L"5"), 5);
  EXPECT_EQ(CursorToString(crSizeAll), L"crSizeAll");
  EXPECT_EQ(CursorToString(7), L"7");
  EXPECT_THROW(StringToCursor(L"crNothing"), EConvertError);
  // 70000 is a valid number but does not fit the 16 bits of a cursor value, so it raises instead
  // of being cut down to another cursor.
  EXPECT_THROW(StringToCursor(L"70000"), EConvertError);
  int v = 0;
  ASSERT_NE(FindIdentToInt(TCursorTypeInfo()), nullptr);
  EXPECT_TRUE(FindIdentToInt(TCursorTypeInfo())(L"crDrag", v));
  EXPECT_EQ(v, crDrag);
}

TEST(GraphicsCanvas, TextUsesTheFontAndItsColour) {
  TTopDownDib dib(80, 30);
  dib.Fill(0x00FFFFFF);
  auto c = Make<TCanvas>();
  c->SetHandle(dib.DC());
  c->Font()->SetHeight(-16);
  c->Font()->SetColor(clRed);
  const SIZE small = c->TextExtent(L"Wg");
  EXPECT_GT(small.cx, 0);
  EXPECT_GT(small.cy, 0);
  // A clear brush keeps the text's background from being painted, so the pixels around the letters
  // stay white.
  c->Brush()->SetStyle(bsClear);
  c->TextOut(2, 2, L"Wg");
  // Some text pixel is reddish (blue gone, red kept): the font colour was used.
  bool inked = false;
  // The white background has blue 0xFF and fails the first half of the test; black ink would have
  // no red and fail the second. Partly blended edge pixels may count, so the limits sit midway
  // instead of asking for pure red.
  for (int y = 0; y < 30 && !inked; ++y)
    for (int x = 0; x < 80 && !inked; ++x) inked = (dib.At(x, y) & 0xFF) < 0x80 && (dib.At(x, y) >> 16) > 0x80;
  EXPECT_TRUE(inked);
  // A larger font measures larger; the old font left the DC before it was deleted.
  c->Font()->SetHeight(-28);
  // Measuring comes before the handle check because it is what selects the new font into the DC.
  EXPECT_GT(c->TextExtent(L"Wg").cy, small.cy);
  EXPECT_EQ(GetCurrentObject(dib.DC(), OBJ_FONT), c->Font()->Handle());
  c->SetHandle(nullptr);
}
