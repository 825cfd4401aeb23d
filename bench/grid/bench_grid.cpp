// The thumbnail grid holding a whole media library: scrolling it one page at a time and
// repainting it whole, with 5000 cells, against the same grid holding 50. Both grids are
// the same size on the same form, measured interleaved in this process; the figures are
// medians of the cost of one page (scroll plus the paint it causes) and of one repaint.
// A cost that grows with the number of cells shows as a ratio above 1.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#define RW_BENCH_SKIN
#include "QzImageView.h"
#include "bench_support.h"

namespace {

using namespace rwbench;

TQzImageView* MakeGrid(TWinControl* Host, int Left, int Cells) {
  auto* view = Create<TQzImageView>(Host);
  view->SetParent(Host);
  // A client area of 420 pixels, six rows of 70: every page of either grid shows whole
  // rows, the same number of cells, so the figures compare the same drawing.
  view->SetBounds(Left, 8, 520, 422);
  view->SetColor(TColor(2299664));
  view->Font()->SetColor(clWhite);
  for (int i = 0; i < Cells; ++i) {
    auto* c = Create<TImageItem>(view);
    c->CheckFileExists = false;
    c->SetMediaKind(uint8_t(1 + i % 2));
    // Captions of one length in both grids: the cost per cell stays the same.
    wchar_t caption[32];
    swprintf(caption, 32, L"Holiday clip %04d", i);
    c->SetCaption(caption);
    view->AddItem(c);
  }
  view->SelectRange(Cells / 2, Cells / 2 + 3);
  return view;
}

// One page down (back to the top at the end), painted before it returns.
double Page(TQzImageView* View) {
  TControlScrollBar* bar = View->VertScrollBar();
  double t0 = NowMs();
  SendMessageW(View->Handle(), WM_VSCROLL, bar->Position() >= bar->MaxPos() ? SB_TOP : SB_PAGEDOWN, 0);
  UpdateWindow(View->Handle());
  return NowMs() - t0;
}

double Repaint(TQzImageView* View) {
  double t0 = NowMs();
  InvalidateRect(View->Handle(), nullptr, TRUE);
  UpdateWindow(View->Handle());
  return NowMs() - t0;
}

void Report(const char* Figure, double Ours, double Peer) {
  rwbench::Report("grid", Figure, Ours, "50-items", Peer);
}

}  // namespace

int main() {
  if (!StartSkinBench("grid", {L"Controls.xml"})) return 1;
  auto* form = CreateNew<TSkinForm>(nullptr);
  form->SetShowAnimate(false);
  form->SetBounds(20, 20, 1090, 480);
  form->Show();
  Application->ProcessMessages();

  double t0 = NowMs();
  TQzImageView* small = MakeGrid(form, 8, 50);
  TQzImageView* large = MakeGrid(form, 540, 5000);
  std::fprintf(stderr, "bench grid: 5050 cells made in %.0f ms\n", NowMs() - t0);
  Application->ProcessMessages();
  large->VertScrollBar()->SetPosition(large->VertScrollBar()->MaxPos() / 2);
  UpdateWindow(large->Handle());

  // Warm up both, then interleave rounds so that machine noise hits both alike.
  for (int i = 0; i < 10; ++i) {
    Page(small);
    Page(large);
  }
  std::vector<double> pageSmall, pageLarge, paintSmall, paintLarge;
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < 15; ++i) pageSmall.push_back(Page(small));
    for (int i = 0; i < 15; ++i) pageLarge.push_back(Page(large));
    for (int i = 0; i < 10; ++i) paintSmall.push_back(Repaint(small));
    for (int i = 0; i < 10; ++i) paintLarge.push_back(Repaint(large));
    Application->ProcessMessages();
  }
  Report("page-scroll-5000", Median(pageLarge), Median(pageSmall));
  Report("repaint-5000", Median(paintLarge), Median(paintSmall));

  Free(form);
  StopSkinBench();
  return 0;
}
