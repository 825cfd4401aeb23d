// Drawing skin states, checked pixel by pixel in 32-bit DIB sections.
#include <functional>

#include "SkinDraw.h"
#include "model_support.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0),
               kBlue = RGB(0, 0, 255), kMagenta = RGB(255, 0, 255);

// A 24-bit picture file of W x H painted by Paint(x, y).
void WriteBitmap(const std::wstring& Path, int W, int H, const std::function<COLORREF(int, int)>& Paint) {
  TOwned<TBitmap> b(Create<TBitmap>());
  // The format comes before the pixels are written because the byte offsets below assume three
  // bytes a pixel: x = 2 starts at byte 6.
  b->SetPixelFormat(pf24bit);
  b->SetSize(W, H);
  for (int y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int x = 0; x < W; ++x) {
      const COLORREF c = Paint(x, y);
      // DIB rows store blue first, while a COLORREF keeps red in its lowest byte, so kRed goes out
      // as 0, 0, 255.
      row[x * 3] = GetBValue(c);
      row[x * 3 + 1] = GetGValue(c);
      row[x * 3 + 2] = GetRValue(c);
    }
  }
  b->SaveToFile(Path);
}

// A white 32-bit target.
class TTarget {
public:
  TTarget(int W, int H) : FBmp(Create<TBitmap>()) {
    FBmp->SetPixelFormat(pf32bit);
    FBmp->SetSize(W, H);
    // A new bitmap's contents are not relied on; the white ground is what lets a test tell that
    // nothing was drawn at a point.
    Clear();
  }
  void Clear() {
    RECT all{0, 0, FBmp->Width(), FBmp->Height()};
    FillRect(DC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  HDC DC() { return FBmp->Canvas()->Handle(); }
  TCanvas* Canvas() { return FBmp->Canvas(); }
  COLORREF At(int X, int Y) {
    // GDI may batch drawing calls. Without the flush, the direct read of the DIB memory could
    // still see the pixels from before the last drawing.
    GdiFlush();
    const auto* row = static_cast<const uint8_t*>(FBmp->ScanLine(Y));
    // Four bytes a pixel, blue first; the fourth byte is left out of the comparison, so drawing
    // that changes it cannot fail a test.
    return RGB(row[X * 4 + 2], row[X * 4 + 1], row[X * 4]);
  }

private:
  TOwned<TBitmap> FBmp;
};

// Colours are compared as text so that a failure prints #FF0000 instead of a decimal COLORREF with
// red and blue swapped.
std::string Hex(COLORREF c) {
  char b[16];
  snprintf(b, sizeof b, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return b;
}

// The macro ends in an open stream, so a caller can append its own message with a further <<.
#define EXPECT_PIXEL(T, X, Y, C) EXPECT_EQ(Hex((T).At(X, Y)), Hex(C)) << "at " << (X) << "," << (Y)

}  // namespace

class SkinDrawing : public SkinEngineTest {
protected:
  void SetUp() override {
    // The base set-up runs first because Folder and Load, used from here on, belong to it.
    SkinEngineTest::SetUp();
    WriteBitmap(Folder + L"red20x10.bmp", 20, 10, [](int, int) { return kRed; });
    // A green mark in the top-left corner of a red tile.
    WriteBitmap(Folder + L"tile.bmp", 10, 10, [](int x, int y) { return (x == 0 && y == 0) ? kGreen : kRed; });
    // Three frames; their bottom row black, the colour a grey copy keeps as its key.
    WriteBitmap(Folder + L"frames.bmp", 48, 16, [](int x, int y) {
      // Columns 0 to 15 are red, 16 to 31 green and 32 to 47 blue, so the colour at (8, 8) of a
      // drawn frame names the frame.
      return y == 15 ? RGB(0, 0, 0) : x < 16 ? kRed : x < 32 ? kGreen : kBlue;
    });
    WriteBitmap(Folder + L"corners.bmp", 10, 10, [](int x, int y) {
      // Magenta is 0xFF00FF, the transparent colour of a part whose file gives none, so the
      // corners count as see-through without any attribute in the XML.
      return ((x == 0 || x == 9) && (y == 0 || y == 9)) ? kMagenta : kBlue;
    });
    // State(name, part, state) counts from 0 in the order written here. The second part of Frames
    // starts at 32 on purpose: just its frame 0 fits into the 48 pixels. Bar has red as state 0
    // and blue as state 1.
    ASSERT_TRUE(Load(L"draw.xml", R"(<Skin>
      <Item name="Centre"><Graphic Name="red20x10.bmp" />
        <Part FillMode="center"><State Left="0" Top="0" Width="20" Height="10" /></Part>
        <Part><State Left="0" Top="0" Width="20" Height="10" /></Part></Item>
      <Item name="Tile"><Graphic Name="tile.bmp" /><Part FillMode="tile"><State Left="0" Top="0" Width="10" Height="10" /></Part></Item>
      <Item name="Frames"><Graphic Name="frames.bmp" />
        <Part><State Left="0" Top="0" Width="16" Height="16"><Animation FrameCount="3" /></State></Part>
        <Part><State Left="32" Top="0" Width="16" Height="16"><Animation FrameCount="3" /></State></Part></Item>
      <Item name="Shapes">
        <Part><State type="box"><Pen Color="clBlack" /><Brush Color="clLime" /><Frame left="true" /></State>
              <State type="box"><Pen Color="clBlack" /></State>
              <State type="box"><Brush Color="clLime" /><Frame /><Shadow X="2" Y="2" Color="clGray" /></State>
              <State type="horizontalline"><Pen Color="clBlue" /></State></Part></Item>
      <Item name="Bar"><Graphic Name="frames.bmp" />
        <Part><State Left="0" Top="0" Width="16" Height="16" /><State Left="32" Top="0" Width="16" Height="16" /></Part></Item>
      <Item name="Region"><Graphic Name="corners.bmp" />
        <Part><State Left="0" Top="0" Width="10" Height="10"><Margins Left="2" Top="2" Right="2" Bottom="2" /></State></Part></Item>
    </Skin>)"));
  }
};

TEST_F(SkinDrawing, CentredPicturesRoundHalvesToEvenAndShrinkOrSkipWhenTooLarge) {
  TTarget t(40, 40);
  TSkinItemState* s = State(L"Centre", 0, 0);
  // The spare width is 25 - 20 = 5, half of it 2.5, which rounds to the even 2: columns 2 to 21.
  // The spare height is 20 - 10, which gives rows 5 to 14. The pixels just outside stay white.
  EXPECT_TRUE(DrawSkinState(s, t.Canvas(), RECT{0, 0, 25, 20}));
  EXPECT_PIXEL(t, 2, 5, kRed);
  EXPECT_PIXEL(t, 21, 14, kRed);
  EXPECT_PIXEL(t, 1, 5, kWhite);
  EXPECT_PIXEL(t, 22, 5, kWhite);
  EXPECT_PIXEL(t, 2, 4, kWhite);
  EXPECT_PIXEL(t, 2, 15, kWhite);
  t.Clear();
  EXPECT_TRUE(DrawSkinState(s, t.Canvas(), RECT{0, 0, 25, 21}));
  EXPECT_PIXEL(t, 2, 6, kRed) << "5.5 rounds to 6";
  EXPECT_PIXEL(t, 2, 5, kWhite);
  t.Clear();
  // The rectangle is narrower than the picture, 15 against 20. It is then shrunk to fit with a one
  // pixel border left free, so column 1 is painted and columns 0 and 14 are not.
  EXPECT_TRUE(DrawSkinState(s, t.Canvas(), RECT{0, 0, 15, 20}));
  EXPECT_PIXEL(t, 1, 1, kRed);
  EXPECT_PIXEL(t, 13, 18, kRed);
  EXPECT_PIXEL(t, 0, 0, kWhite);
  EXPECT_PIXEL(t, 14, 19, kWhite);
  t.Clear();
  // The last argument turns shrinking into skipping: the result is false and the target stays
  // untouched.
  EXPECT_FALSE(DrawSkinState(s, t.Canvas(), RECT{0, 0, 15, 20}, 0, 0, nullptr, true, true));
  EXPECT_PIXEL(t, 5, 5, kWhite);
  // Center asks for the centred look whatever the fill mode.
  t.Clear();
  // This part has no FillMode, yet lands at (24 - 20) / 2 = 2 and (14 - 10) / 2 = 2.
  EXPECT_TRUE(DrawSkinState(State(L"Centre", 1, 0), t.Canvas(), RECT{0, 0, 24, 14}, 0, 0, nullptr, true));
  EXPECT_PIXEL(t, 1, 1, kWhite);
  EXPECT_PIXEL(t, 2, 2, kRed);
  EXPECT_FALSE(DrawSkinState(nullptr, t.Canvas(), RECT{0, 0, 24, 14}));
}

TEST_F(SkinDrawing, TilesCoverTheRectangleAndCrossItsEdgesWhole) {
  TTarget t(40, 30);
  TSkinItemState* s = State(L"Tile", 0, 0);
  // Columns run from 0 to 25 div 10 = 2 and rows from 0 to 10 div 10 = 1, so the tiles reach x =
  // 29 and y = 19 although the rectangle ends earlier. A caller who must stay inside it has to
  // clip.
  EXPECT_TRUE(DrawSkinState(s, t.Canvas(), RECT{0, 0, 25, 10}));
  for (int x : {0, 10, 20}) {
    EXPECT_PIXEL(t, x, 0, kGreen);
    EXPECT_PIXEL(t, x, 10, kGreen) << "rows 0 .. RH div H, inclusive";
  }
  EXPECT_PIXEL(t, 29, 5, kRed) << "the last tile is drawn whole";
  EXPECT_PIXEL(t, 30, 5, kWhite);
  EXPECT_PIXEL(t, 5, 20, kWhite);
  t.Clear();
  // An exact multiple still gets the extra column: 20 div 10 = 2 makes columns 0, 1 and 2.
  EXPECT_TRUE(DrawSkinState(s, t.Canvas(), RECT{0, 0, 20, 10}));
  EXPECT_PIXEL(t, 20, 0, kGreen) << "three columns, the third wholly right of the rectangle";
}

TEST_F(SkinDrawing, AnimationFramesAndGreyCopies) {
  TTarget t(20, 20);
  TSkinItemState* s = State(L"Frames", 0, 0);
  // Frame 2 is read 2 * 16 = 32 pixels to the right of the state's own rectangle, in the blue
  // third.
  DrawSkinState(s, t.Canvas(), RECT{0, 0, 16, 16}, 2);
  EXPECT_PIXEL(t, 8, 8, kBlue);
  DrawSkinState(s, t.Canvas(), RECT{0, 0, 16, 16}, 1);
  EXPECT_PIXEL(t, 8, 8, kGreen);
  DrawSkinState(s, t.Canvas(), RECT{0, 0, 16, 16}, 3);
  EXPECT_PIXEL(t, 8, 8, kRed) << "an index out of range draws frame 0";
  t.Clear();
  // Here the frame index is valid, but 32 + 2 * 16 = 64 lies beyond the picture's 48 pixels, so
  // there is no fallback to frame 0.
  EXPECT_FALSE(DrawSkinState(State(L"Frames", 1, 0), t.Canvas(), RECT{0, 0, 16, 16}, 2))
      << "a frame past the image's edge is not drawn";
  EXPECT_PIXEL(t, 8, 8, kWhite);

  // The part has a single state and so none for disabled; the selection then answers a grey copy
  // of state 0.
  TSkinItemState* grey = SelectPartState(Part(L"Frames", 0), false, false, false, false);
  ASSERT_TRUE(grey && grey->IsGray);
  EXPECT_TRUE(DrawSkinState(grey, t.Canvas(), RECT{0, 0, 16, 16}));
  // The exact shade is left open. Equal channels prove it is grey, and the check against white
  // proves that something was drawn.
  const COLORREF g = t.At(8, 8);
  EXPECT_TRUE(GetRValue(g) == GetGValue(g) && GetGValue(g) == GetBValue(g)) << Hex(g);
  EXPECT_NE(g, kWhite);
  // Drawing the normal state after its grey copy shows that greying did not alter the picture they
  // share.
  DrawSkinState(s, t.Canvas(), RECT{0, 0, 16, 16});
  EXPECT_PIXEL(t, 8, 8, kRed) << "an enabled state is never grey";
}

TEST_F(SkinDrawing, ShapesEdgesExtensionAndShadows) {
  TTarget t(20, 20);
  // The result is false for this shape although it is painted, so false does not mean that the
  // target is unchanged.
  EXPECT_FALSE(DrawSkinState(State(L"Shapes", 0, 0), t.Canvas(), RECT{2, 2, 12, 12}));
  EXPECT_PIXEL(t, 5, 5, kGreen) << "filled with the brush";
  EXPECT_PIXEL(t, 2, 5, RGB(0, 0, 0)) << "the left edge";
  EXPECT_PIXEL(t, 11, 5, kGreen) << "no right edge";
  EXPECT_PIXEL(t, 5, 2, kGreen) << "no top edge";

  t.Clear();
  // With a pen and no Frame element the whole outline is drawn. Its far edges lie on x = 12 and y
  // = 12, one pixel beyond what a fill of the same rectangle covers.
  DrawSkinState(State(L"Shapes", 0, 1), t.Canvas(), RECT{2, 2, 12, 12});
  EXPECT_PIXEL(t, 12, 5, RGB(0, 0, 0)) << "the outline covers Right inclusive";
  EXPECT_PIXEL(t, 5, 12, RGB(0, 0, 0)) << "and Bottom inclusive";
  EXPECT_PIXEL(t, 5, 5, kWhite) << "no brush: not filled";

  t.Clear();
  // An empty Frame element switches the edges off. The box fills 2 to 11 and its shadow 4 to 13,
  // so the shadow shows at 12 and 13, and (3, 13) and (13, 3) stay white because it starts at 4.
  DrawSkinState(State(L"Shapes", 0, 2), t.Canvas(), RECT{2, 2, 12, 12});
  EXPECT_PIXEL(t, 11, 11, kGreen);
  EXPECT_PIXEL(t, 13, 13, ColorToRGB(clGray)) << "the shadow two pixels right and down";
  EXPECT_PIXEL(t, 12, 12, ColorToRGB(clGray));
  EXPECT_PIXEL(t, 14, 14, kWhite);
  EXPECT_PIXEL(t, 3, 13, kWhite);
  EXPECT_PIXEL(t, 13, 3, kWhite);

  t.Clear();
  // A horizontal line runs along the rectangle's top row, whatever its height.
  DrawSkinState(State(L"Shapes", 0, 3), t.Canvas(), RECT{2, 6, 12, 9});
  EXPECT_PIXEL(t, 5, 6, kBlue);
  EXPECT_PIXEL(t, 5, 7, kWhite);
}

TEST_F(SkinDrawing, ProgressFillsToThePositionAndFallsBackToAPlainBar) {
  TTarget t(220, 20);
  TSkinItemPart* bar = Part(L"Bar", 0);
  // Position 50 of 0 to 100 on 200 pixels fills 100 of them, columns 0 to 99.
  DrawSkinProgressPart(t.Canvas(), RECT{0, 0, 200, 16}, bar, 50, 0, 100, false);
  EXPECT_PIXEL(t, 99, 8, kBlue) << "filled from state 1";
  EXPECT_PIXEL(t, 100, 8, kRed) << "empty from state 0";
  t.Clear();
  // An empty range would make the share a division by zero; it counts as full, even with the
  // position outside the range.
  DrawSkinProgressPart(t.Canvas(), RECT{0, 0, 200, 16}, bar, 7, 3, 3, true);
  EXPECT_PIXEL(t, 198, 8, kBlue) << "Max = Min: full";
  t.Clear();
  // Without a part the bar is drawn plainly: a frame in the window frame colour, a blue fill up to
  // the position and white beyond it.
  DrawSkinProgressPart(t.Canvas(), RECT{0, 0, 200, 16}, nullptr, 50, 0, 100, false);
  EXPECT_PIXEL(t, 0, 8, ColorToRGB(clWindowFrame));
  EXPECT_PIXEL(t, 50, 8, RGB(0, 0, 255));
  EXPECT_PIXEL(t, 150, 8, kWhite);
}

TEST_F(SkinDrawing, RegionsOfOpaquePixelsKeepTheirBordersWhenScaled) {
  TSkinItemState* s = State(L"Region", 0, 0);
  // The region belongs to the caller, which is why both are deleted after their checks.
  HRGN own = CreateStateRegion(s, 10, 10);
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(PtInRegion(own, 0, 0)) << "key-coloured corners are cut out";
  EXPECT_TRUE(PtInRegion(own, 1, 0));
  EXPECT_TRUE(PtInRegion(own, 5, 5));
  EXPECT_FALSE(PtInRegion(own, 9, 9));
  DeleteObject(own);
  // The margins of 2 keep the corners at their own size. Plain scaling by 4 and 3 would widen the
  // missing corner to columns 36 to 39 and cut out (38, 29) as well.
  HRGN big = CreateStateRegion(s, 40, 30);
  ASSERT_NE(big, nullptr);
  EXPECT_FALSE(PtInRegion(big, 0, 0));
  EXPECT_TRUE(PtInRegion(big, 20, 15));
  EXPECT_FALSE(PtInRegion(big, 39, 29)) << "the corner stays a corner";
  EXPECT_TRUE(PtInRegion(big, 38, 29));
  DeleteObject(big);
  EXPECT_EQ(CreateStateRegion(nullptr, 10, 10), nullptr);
  EXPECT_EQ(CreateStateRegion(State(L"Shapes", 0, 0), 10, 10), nullptr) << "no picture, no region";
}
