// The thumbnail grid with cells in their looks: normal, hot, selected, focused (the focused
// cell is also selected, as the grid keeps it), a thumbnail, the kind icons and a caption
// too long for its cell.
#include "QzImageView.h"
#include "gallery.h"

namespace {

// A small picture standing in for a video frame: a sky-to-sand gradient with a sun.
TBitmap* MakeThumbnail(int W, int H) {
  TBitmap* b = Create<TBitmap>();
  b->SetPixelFormat(pf32bit);
  b->SetSize(W, H);
  TCanvas* c = b->Canvas();
  for (int y = 0; y < H; ++y) {
    int t = y * 255 / (H - 1);
    c->Pen()->SetColor(TColor(RGB(60 + t * 160 / 255, 120 + t * 80 / 255, 200 - t * 90 / 255)));
    c->MoveTo(0, y);
    c->LineTo(W, y);
  }
  c->Brush()->SetColor(TColor(RGB(255, 214, 90)));
  c->Pen()->SetColor(TColor(RGB(255, 214, 90)));
  c->Ellipse(W - 22, 5, W - 8, 19);
  return b;
}

int BuildRow(TWinControl* Host, int Left, int Top, int Width) {
  auto* view = Create<TQzImageView>(Host);
  view->SetParent(Host);
  view->SetBorderStyle(bsNone);
  view->SetColor(TColor(2299664));
  view->Font()->SetName(L"Tahoma");
  view->Font()->SetHeight(-11);
  view->Font()->SetColor(clWhite);
  view->SetRowSpacing(6);
  view->SetColSpacing(6);
  view->SetDrawOffset(8);
  view->SetTextOffset(5);
  view->SetImageItemWidth(96);
  view->SetImageItemHeight(93);
  view->SetBounds(Left, Top + 4, std::min(Width, 7 * (96 + 6) + 6), 93 + 12);
  struct Cell {
    const wchar_t* Caption;
    uint8_t Kind;
    bool Thumbnail;
  } cells[] = {
      {L"Normal", 1, false},   {L"Hot", 1, false},      {L"Selected", 2, false},
      {L"Focused", 1, true},   {L"Thumbnail", 1, true}, {L"Audio only", 2, false},
      {L"A caption far too long for its cell", 0, false},
  };
  TBitmap* thumb = MakeThumbnail(80, 50);
  for (const Cell& c : cells) {
    auto* item = Create<TImageItem>(view);
    item->CheckFileExists = false;
    item->SetCaption(c.Caption);
    item->SetMediaKind(c.Kind);
    if (c.Thumbnail) item->SetThumbnail(thumb);
    view->AddItem(item);
  }
  Free(thumb);
  view->SelectRange(-1, -1);
  view->GetItem(2)->SetSelected(true);
  view->GetItem(3)->SetSelected(true);
  view->SetFocusedItem(view->GetItem(3));
  view->GetItem(1)->Perform(CM_MOUSEENTER, 0, 0);  // hot, as under the mouse
  view->Invalidate();
  return 93 + 16;
}

}  // namespace

RW_GALLERY("inputs-and-lists", 40, "Thumbnail grid", BuildRow);
