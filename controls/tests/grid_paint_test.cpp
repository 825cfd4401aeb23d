// The cells' looks against the skin, pictures placed by the fit rule, the caption and its
// ellipsis, the rubber band, and painting only the rows on screen. Pixels come from 32-bit
// top-down DIB sections; text pixels are only checked for differing from the background.
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "grid_support.h"

namespace {

constexpr uint32_t kSentinel = 0x203040;

uint32_t Rgb(TColor C) {
  COLORREF c = ColorToRGB(C);
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// Paints a cell by itself into a DIB at the origin.
void PaintItem(TImageItem* Item, TTestDib& Dib) {
  Dib.Fill(kSentinel);
  Item->Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dib.DC()), 0);
}

TBitmap* SolidBitmap(int W, int H, TColor Color) {
  TBitmap* b = Create<TBitmap>();
  b->SetPixelFormat(pf32bit);
  b->SetSize(W, H);
  b->Canvas()->Brush()->SetColor(Color);
  b->Canvas()->FillRect(RECT{0, 0, W, H});
  return b;
}

// The cell takes a copy of the picture; the test's own goes.
void GiveThumbnail(TImageItem* Cell, TBitmap* Picture) {
  Cell->SetThumbnail(Picture);
  Free(Picture);
}

class TGridPaintTest : public TGridTest {
protected:
  void SetUp() override {
    TGridTest::SetUp();
    View->SetColor(TColor(0x302010));
  }
};

// Counts its paints (the media library derives its cells from the item the same way).
class TCountingItem : public TImageItem {
  RW_CLASS(TCountingItem, TImageItem)
public:
  static int Paints;

protected:
  void Paint() override {
    ++Paints;
    inherited::Paint();
  }
};
int TCountingItem::Paints = 0;

}  // namespace
RW_REGISTER(TCountingItem) {}

TEST_F(TGridPaintTest, BackgroundFollowsTheSkinStateOfEachLook) {
  AddItems(1);
  TImageItem* c = Item(0);
  c->SetCaption(L"");
  TSkinItemPart* part = SkinEngine->FindSkinPart(L"ImageView", 0);
  ASSERT_NE(part, nullptr) << "the default skin has the grid's cells";
  int w = c->Width(), h = c->Height();
  TTestDib got(w, h), want(w, h);
  auto* canvas = Create<TCanvas>();
  // Points on the cell's background away from the kind icon in the middle.
  const TPoint probes[] = {{w / 2, 2}, {w / 2, h - 3}, {3, h / 2}, {w - 4, h / 2}, {8, 8}, {w - 9, h - 9}};
  uint32_t seen[3][6];
  for (int look = 0; look < 3; ++look) {
    c->SetSelected(look == 2);
    c->ClearHot();
    if (look == 1) c->Perform(CM_MOUSEENTER, 0, 0);
    ASSERT_EQ(c->IsHot(), look == 1);
    PaintItem(c, got);
    want.Fill(kSentinel);
    canvas->SetHandle(want.DC());
    DrawSkinState(GetPartState(part, look), canvas, RECT{0, 0, w, h});
    canvas->SetHandle(nullptr);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(got.At(probes[i].x, probes[i].y), want.At(probes[i].x, probes[i].y)) << "look " << look << " point " << i;
      seen[look][i] = got.At(probes[i].x, probes[i].y);
    }
  }
  Free(canvas);
  bool hotDiffers = false, selectedDiffers = false;
  for (int i = 0; i < 6; ++i) {
    hotDiffers |= seen[1][i] != seen[0][i];
    selectedDiffers |= seen[2][i] != seen[0][i];
  }
  EXPECT_TRUE(hotDiffers);
  EXPECT_TRUE(selectedDiffers);
}

TEST_F(TGridPaintTest, ThumbnailFitsByItsWidth) {
  AddItems(1);
  TImageItem* c = Item(0);
  c->SetSkinName(L"");  // no background: only the picture
  c->SetCaption(L"");
  ASSERT_EQ(c->Width(), 80);
  ASSERT_EQ(c->DrawOffset(), 5);
  const int q = 80 - 2 * 5 - 2;
  TTestDib dib(80, 60);
  const uint32_t red = 0xFF0000;
  const struct {
    int Width;
    POINT Red[2], Clear[3];
  } cases[] = {
      // Exactly Q wide: its own size, centred.
      {q, {{6, 20}, {73, 39}}, {{5, 20}, {74, 39}, {40, 19}}},
      // One pixel wider: scaled to Q and top-aligned at the offset (20 * 68 / 69 = 19.7 -> 20).
      {q + 1, {{5, 5}, {72, 24}}, {{40, 4}, {40, 25}, {73, 10}}},
  };
  for (const auto& k : cases) {
    GiveThumbnail(c, SolidBitmap(k.Width, 20, clRed));
    PaintItem(c, dib);
    for (POINT p : k.Red)
      EXPECT_EQ(dib.At(p.x, p.y), red) << "width " << k.Width << " at " << p.x << "," << p.y;
    for (POINT p : k.Clear)
      EXPECT_EQ(dib.At(p.x, p.y), kSentinel) << "width " << k.Width << " at " << p.x << "," << p.y;
  }
  // An empty bitmap leaves no thumbnail.
  GiveThumbnail(c, Create<TBitmap>());
  EXPECT_EQ(c->Thumbnail(), nullptr);
}

TEST_F(TGridPaintTest, AMissingFileShowsTheKindIconInsteadOfTheThumbnail) {
  AddItems(1);
  TImageItem* c = Item(0);
  c->SetCaption(L"");
  c->SetMediaKind(1);
  GiveThumbnail(c, SolidBitmap(40, 30, clRed));
  TTestDib dib(80, 60);
  PaintItem(c, dib);
  EXPECT_EQ(dib.At(40, 30), 0xFF0000u);
  c->CheckFileExists = true;
  c->SetFilePath(L"Z:\\no\\such\\clip.avi");
  PaintItem(c, dib);
  EXPECT_NE(dib.At(40, 30), 0xFF0000u);
  int red = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) red += dib.At(x, y) == 0xFF0000u;
  EXPECT_EQ(red, 0);
}

TEST_F(TGridPaintTest, CaptionIsDrawnUnlessTheEditorIsOpen) {
  AddItems(1);
  TImageItem* c = Item(0);
  c->SetSkinName(L"");
  c->Font()->SetColor(clWhite);
  c->SetCaption(L"Beach");
  TTestDib dib(80, 60);
  TRect r = c->CaptionRect();
  auto inked = [&] {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += dib.At(x, y) != kSentinel;
    return n;
  };
  PaintItem(c, dib);
  EXPECT_GT(inked(), 0);
  EXPECT_EQ(r.top, 60 - (r.bottom - r.top) - 0 - 5);
  View->SetFocusedItem(c);
  View->RenameFocusedItem();
  ASSERT_TRUE(View->IsEditing());
  PaintItem(c, dib);
  EXPECT_EQ(inked(), 0);
  c->EndRename();
}

TEST_F(TGridPaintTest, LongCaptionsEndInAnEllipsisThatFits) {
  AddItems(1);
  TImageItem* c = Item(0);
  const UnicodeString text = L"A rather long caption for one cell";
  c->SetCaption(text);
  auto width = [&](const UnicodeString& s) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, c->Font()->Handle());
    SIZE z{};
    GetTextExtentPoint32W(dc, s.c_str(), int(s.size()), &z);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return int(z.cx);
  };
  for (int w : {80, 50, 30}) {
    c->SetBounds(c->Left(), c->Top(), w, c->Height());
    UnicodeString e = c->EllipsizeCaption();
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e.substr(e.size() - 3), L"...");
    UnicodeString prefix = e.substr(0, e.size() - 3);
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_LT(width(e), w - 4) << w;
    EXPECT_GE(width(text.substr(0, prefix.size() + 1) + L"..."), w - 4) << w;
  }
  // Too narrow even for the dots: the dots alone, never the whole caption.
  c->SetBounds(c->Left(), c->Top(), 8, c->Height());
  EXPECT_EQ(c->EllipsizeCaption(), L"...");
  c->SetBounds(c->Left(), c->Top(), 0, c->Height());
  EXPECT_EQ(c->EllipsizeCaption(), L"...");
}

TEST_F(TGridPaintTest, RubberBandIsABlendedFillWithASolidOutline) {
  AddItems(20);
  TRect band{2, 2, 200, 150};
  Mouse(WM_LBUTTONDOWN, TPoint{band.left, band.top}, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, TPoint{band.right, band.bottom}, MK_LBUTTON);
  ASSERT_TRUE(View->IsRubberBandActive());
  TTestDib dib(View->ClientWidth(), View->ClientHeight());
  View->PaintTo(dib.DC(), 0, 0);
  uint32_t band_ = Rgb(View->RubberBandColor());
  uint32_t back = Rgb(View->Color());
  // In the gap between the first two rows, inside the band: view colour under 90/255 of the band.
  uint32_t inside = dib.At(50, 75);
  auto channel = [](uint32_t c, int s) { return int((c >> s) & 0xFF); };
  for (int s : {0, 8, 16}) {
    int expect = channel(back, s) + (channel(band_, s) - channel(back, s)) * 90 / 255;
    EXPECT_NEAR(channel(inside, s), expect, 3) << s;
  }
  EXPECT_EQ(dib.At(band.left, 72), band_);
  EXPECT_EQ(dib.At(120, band.top), band_);
  // Outside the band the view's own colour shows between the cells.
  EXPECT_EQ(dib.At(250, 75), back);
  Mouse(WM_LBUTTONUP, TPoint{band.right, band.bottom});
  View->PaintTo(dib.DC(), 0, 0);
  EXPECT_EQ(dib.At(50, 75), back);
}

TEST_F(TGridPaintTest, OnlyTheRowsOnScreenArePainted) {
  View->DisableAlign();
  for (int i = 0; i < 3000; ++i) {
    auto* c = Create<TCountingItem>(View);
    c->CheckFileExists = false;
    c->SetCaption(L"Clip " + IntToStr(i));
    View->AddItem(c);
  }
  View->EnableAlign();
  // 400 pixels show at most 6 rows of 70 (a part of one above and below) of 5 cells.
  const int most = 7 * View->Columns();
  for (int page = 0; page < 3; ++page) {
    TCountingItem::Paints = 0;
    View->Invalidate();
    UpdateWindow(View->Handle());
    EXPECT_GT(TCountingItem::Paints, 0) << page;
    EXPECT_LE(TCountingItem::Paints, most) << page;
    SendMessageW(View->Handle(), WM_VSCROLL, page == 0 ? SB_BOTTOM : SB_PAGEUP, 0);
  }
  // A small invalid area paints only the cells under it.
  UpdateWindow(View->Handle());
  TCountingItem::Paints = 0;
  View->GetItem(2990)->Invalidate();
  UpdateWindow(View->Handle());
  EXPECT_LE(TCountingItem::Paints, 2);
}
