// The edits in their looks: plain, button edit with the button hot, mask edit, time spin
// edit (as the transition dialog sizes it), disabled and focused.
#include "QzTimeSpinEdit.h"
#include "gallery.h"

namespace {

class TGalleryButtonEdit : public TQzButtonEdit {
  RW_CLASS(TGalleryButtonEdit, TQzButtonEdit)
public:
  void ForceHot() {
    FButtonHot = true;
    RedrawButton();
  }
};

class TGalleryMaskEdit : public TQzCustomMaskEdit {
  RW_CLASS(TGalleryMaskEdit, TQzCustomMaskEdit)
};

// X is taken by reference and moved past the new control plus a 12 pixel gap, so the order of the
// calls is the order on screen. Widths 150 and 190 put the first three edits at Left, Left + 162
// and Left + 364.
template <class T>
T* Place(TWinControl* Host, int& X, int Top, int Width, int Height = 24) {
  T* c = Create<T>(Host);
  c->SetParent(Host);
  c->SetBounds(X, Top, Width, Height);
  X += Width + 12;
  return c;
}

int BuildRow(TWinControl* Host, int Left, int Top, int) {
  int x = Left;
  // Centres the 24 pixel edits on the 40 pixel time edit, which sits at Top itself: 8 + 24 + 8 =
  // 40, the height answered below.
  const int y = Top + 8;
  Place<TQzEdit>(Host, x, y, 150)->SetText(L"Holiday trip");
  auto* b = Place<TGalleryButtonEdit>(Host, x, y, 190);
  b->SetText(L"C:\\Videos\\Export");
  // Creates the window first, so ForceHot asks for its redraw when there is one.
  b->HandleNeeded();
  b->ForceHot();
  auto* m = Place<TGalleryMaskEdit>(Host, x, y, 110);
  m->SetEditMask(L"00/00/0000;1;_");
  m->SetText(L"2412");
  auto* t = Place<TQzTimeSpinEdit>(Host, x, Top, 156, 40);
  t->SetSkinName(L"TimeSpinEdit");
  t->Font()->SetHeight(-27);
  t->SetSpinButtonWidth(30);
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds, so each part shows a different value.
  t->SetTotalSec(3725);
  auto* d = Place<TQzEdit>(Host, x, y, 130);
  d->SetText(L"Disabled");
  d->SetEnabled(false);
  auto* f = Place<TQzEdit>(Host, x, y, 130);
  f->SetText(L"Focused");
  if (f->CanFocus()) f->SetFocus();
  return 40;
}

}  // namespace

RW_REGISTER(TGalleryButtonEdit) {}
RW_REGISTER(TGalleryMaskEdit) {}

RW_GALLERY("inputs-and-lists", 20, "Edits", BuildRow);
