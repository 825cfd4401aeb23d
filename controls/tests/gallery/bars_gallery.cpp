// The video track bar (cut range, ticks, marks hot and pressed, disabled, the plain
// slider's thumb looks) and the section bar (normal, marks hot and pressed, disabled).
#include "QzSectionBar.h"
#include "QzTrackBar.h"
#include "gallery.h"

namespace {

// The looks that need the mouse, given by the control's own mouse steps (no real pointer).
class TGalleryTrackBar : public TQzVideoTrackBar {
  RW_CLASS(TGalleryTrackBar, TQzVideoTrackBar)
public:
  void HoverAt(POINT P) { MouseMove(TShiftState(), P.x, P.y); }
  void PressAt(POINT P) { MouseDown(mbLeft, TShiftState(), P.x, P.y); }
};

class TGallerySectionBar : public TQzSectionBar {
  RW_CLASS(TGallerySectionBar, TQzSectionBar)
public:
  void HoverAt(POINT P) { MouseMove(TShiftState(), P.x, P.y); }
  void PressAt(POINT P) { MouseDown(mbLeft, TShiftState(), P.x, P.y); }
};

POINT Centre(const RECT& R) { return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2}; }

TGalleryTrackBar* TrackBar(TWinControl* Host, int Left, int Top, int Width, const wchar_t* Skin) {
  auto* b = Create<TGalleryTrackBar>(Host);
  b->SetParent(Host);
  b->SetSkinName(Skin);
  b->SetBounds(Left, Top, Width, 24);
  return b;
}

TGalleryTrackBar* CutBar(TWinControl* Host, int Left, int Top, int Width) {
  auto* b = TrackBar(Host, Left, Top, Width, L"VideoTrackBar");
  b->SetShowCuts(true);
  b->SetCutEndPos(75);
  b->SetCutStartPos(20);
  b->SetPosition(45);
  b->SetCutRangeColor(TColor(0x30A0F0));
  return b;
}

int BuildTrackBars(TWinControl* Host, int Left, int Top, int Width) {
  const int gap = 16;
  const int w = (Width - 2 * gap) / 3;
  // Line 1: the video bar with its cut range and ticks; marks hot and pressed; disabled.
  auto* plain = CutBar(Host, Left, Top, w);
  plain->SetShowTicks(true);
  plain->SetTickStep(10);
  plain->SetTickColor(TColor(0x6B7078));
  auto* marks = CutBar(Host, Left + w + gap, Top, w);
  marks->HoverAt(Centre(marks->CutStartRect()));
  marks->PressAt(Centre(marks->CutEndRect()));
  auto* off = CutBar(Host, Left + 2 * (w + gap), Top, w);
  off->SetEnabled(false);
  // Line 2: the plain slider's thumb normal, hot and pressed.
  const int top2 = Top + 24 + 12;
  auto* normal = TrackBar(Host, Left, top2, w, L"AudioTrackBar");
  normal->SetPosition(30);
  auto* hot = TrackBar(Host, Left + w + gap, top2, w, L"AudioTrackBar");
  hot->SetPosition(50);
  hot->HoverAt(Centre(hot->ThumbRect()));
  auto* down = TrackBar(Host, Left + 2 * (w + gap), top2, w, L"AudioTrackBar");
  down->SetPosition(70);
  down->PressAt(Centre(down->ThumbRect()));
  return top2 + 24 - Top;
}

TGallerySectionBar* SectionBar(TWinControl* Host, int Left, int Top, int Width) {
  auto* b = Create<TGallerySectionBar>(Host);
  b->SetParent(Host);
  b->SetBounds(Left, Top, Width, 16);
  b->SetSec1(20);
  b->SetSec2(30);
  return b;
}

int BuildSectionBars(TWinControl* Host, int Left, int Top, int Width) {
  const int gap = 16;
  const int w = (Width - 2 * gap) / 3;
  const int top = Top + 4;
  SectionBar(Host, Left, top, w);
  auto* marks = SectionBar(Host, Left + w + gap, top, w);
  marks->HoverAt(Centre(marks->Sec1Rect()));
  marks->PressAt(Centre(marks->Sec2Rect()));
  auto* off = SectionBar(Host, Left + 2 * (w + gap), top, w);
  off->SetEnabled(false);
  return 24;
}

}  // namespace

RW_REGISTER(TGalleryTrackBar) {}
RW_REGISTER(TGallerySectionBar) {}

RW_GALLERY("buttons-and-bars", 50, "Track bar", BuildTrackBars);
RW_GALLERY("buttons-and-bars", 60, "Section bar", BuildSectionBars);
