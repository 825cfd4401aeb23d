// The page control with its tabs normal, hot and active, a memo with a skinned scroll
// bar, group boxes with and without a caption, progress bars (empty, part way with and
// without the percentage, full) and a tool bar with captions.
#include <string>

#include "QzComCtrls.h"
#include "QzGroupBox.h"
#include "QzMemo.h"
#include "QzPageControl.h"
#include "QzProgressBar.h"
#include "gallery.h"

namespace {
int BuildRow(TWinControl* Host, int Left, int Top, int Width) {
  TComponent* owner = Host;
  int x = Left;

  auto* pages = Create<TQzPageControl>(owner);
  pages->SetParent(Host);
  pages->SetBounds(x, Top, 300, 140);
  for (const wchar_t* caption : {L"Crop", L"Effect", L"Rotate"}) {
    auto* sheet = Create<TQzTabSheet>(owner);
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
  }
  pages->SetActivePageIndex(1);
  // Tab 2 hot, as under the mouse.
  pages->HandleNeeded();
  TRect hot = pages->TabRect(2);
  SendMessageW(pages->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM((hot.left + hot.right) / 2, (hot.top + hot.bottom) / 2));
  x += 300 + 12;

  auto* memo = Create<TQzMemo>(owner);
  memo->SetParent(Host);
  memo->SetBounds(x, Top, 220, 140);
  memo->SetScrollBars(ssVertical);
  memo->SetReadOnly(true);
  memo->SetCtl3D(false);
  memo->SetColor(TColor(0x231710));
  memo->SetBorderColor(TColor(0x4F4945));
  memo->Font()->SetColor(clWhite);
  for (int i = 1; i <= 24; ++i) memo->Lines()->Add(L"Problem " + std::to_wstring(i) + L": clip skipped");
  x += 220 + 12;

  auto* box = Create<TQzGroupBox>(owner);
  box->SetParent(Host);
  box->SetBounds(x, Top, 200, 140);
  box->SetCaption(L"Video");
  box->SetTransparent(true);
  auto* inner = Create<TQzGroupBox>(owner);
  inner->SetParent(box);
  inner->SetBounds(12, 60, 176, 64);
  inner->SetCaption(L"");
  x += 200 + 12;

  const int bars = x;
  int y = Top + 4;
  struct Look {
    int Position;
    bool Percent;
  } const looks[] = {{0, false}, {40, true}, {100, true}, {65, false}};
  for (const Look& l : looks) {
    auto* bar = Create<TQzProgressBar>(owner);
    bar->SetParent(Host);
    bar->SetBounds(bars, y, 180, 16);
    bar->SetShowPercent(l.Percent);
    bar->SetPosition(l.Position);
    y += 24;
  }

  auto* tools = Create<TQzToolBar>(owner);
  tools->SetAlign(alNone);  // as on the main window, inside its panel
  tools->SetParent(Host);
  tools->SetBounds(bars, y + 4, 168, 29);
  tools->SetShowCaptions(true);
  tools->SetButtonHeight(21);
  tools->SetButtonWidth(45);
  for (const wchar_t* caption : {L"File", L"Edit", L"Help"}) {
    auto* b = Create<TToolButton>(owner);
    b->SetCaption(caption);
    b->SetParent(tools);
  }
  (void)Width;
  return 140;
}
}  // namespace

RW_GALLERY("inputs-and-lists", 30, "Pages, memo, progress", BuildRow);
