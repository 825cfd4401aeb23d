// The buttons' row of the gallery: the push button, the skinned speed button and the
// associated button in each of their looks, forced without the mouse.
#include "QzButton.h"
#include "QzSkinButton.h"
#include "gallery.h"

namespace {

class TGalleryPushButton : public TQzButton {
  RW_CLASS(TGalleryPushButton, TQzButton)
public:
  void ForceLook(bool Hot, bool Pressed) {
    FMouseInClient = Hot;
    SetPressed(Pressed);
    Invalidate();
  }
};

class TGallerySpeedButton : public TQzSkinButton {
  RW_CLASS(TGallerySpeedButton, TQzSkinButton)
public:
  void ForceLook(bool Hot, bool Pressed) {
    SetHot(Hot);
    if (Pressed) SetButtonState(sbsDown);
    Invalidate();
  }
};

class TGalleryAssociateButton : public TAssociateSkinButton {
  RW_CLASS(TGalleryAssociateButton, TAssociateSkinButton)
public:
  void ForceLook(bool Hot, bool Pressed) {
    SetHot(Hot);
    SetPressed(Pressed);
  }
};

}  // namespace
RW_REGISTER(TGalleryPushButton) {}
RW_REGISTER(TGallerySpeedButton) {}
RW_REGISTER(TGalleryAssociateButton) {}
namespace {

struct TLook {
  const wchar_t* Caption;
  bool Hot, Pressed, Enabled, Special;  // Special: default (push) or latched down (speed)
};
const TLook kLooks[] = {
    {L"Normal", false, false, true, false},  {L"Hot", true, false, true, false},
    {L"Pressed", true, true, true, false},   {L"Disabled", false, false, false, false},
    {L"Default", false, false, true, true},
};

int BuildRow(TWinControl* Host, int Left, int Top, int Width) {
  const int w = 75, h = 25, gap = 8;
  int x = Left;
  // Push buttons, then the associated buttons of a host pane.
  for (const TLook& l : kLooks) {
    auto* b = Create<TGalleryPushButton>(Host);
    b->SetBounds(x, Top, w, h);
    b->SetParent(Host);
    b->SetCaption(l.Caption);
    b->SetEnabled(l.Enabled);
    b->SetDefault(l.Special);
    b->ForceLook(l.Hot, l.Pressed);
    x += w + gap;
  }
  x += gap;
  // The next associated button of W x 20 in the row.
  auto associate = [&](int W) {
    auto* a = Create<TGalleryAssociateButton>(Host);
    a->SetBounds(x, Top + 2, W, 20);
    a->SetParent(Host);
    x += W + gap;
    return a;
  };
  associate(20)->SetFrameKind(1);
  for (bool hot : {false, true}) {
    auto* custom = associate(60);
    custom->SetSkinName(L"ButtonWhite");
    custom->SetCaption(L"Custom...");
    custom->ForceLook(hot, false);
  }
  for (bool hot : {false, true}) {
    auto* expand = associate(20);
    expand->SetSkinName(L"btnExpandFormat");
    expand->ForceLook(hot, false);
  }

  // Speed buttons: the face of the dialogs, the leading button and an icon button.
  const int top2 = Top + h + 10;
  x = Left;
  for (const TLook& l : kLooks) {
    auto* b = Create<TGallerySpeedButton>(Host);
    b->SetBounds(x, top2, w, h);
    b->SetParent(Host);
    b->SetSkinName(L"Button");
    b->SetCaption(l.Special ? L"Latched" : l.Caption);
    b->SetEnabled(l.Enabled);
    b->SetGroupIndex(l.Special ? 7 : 0);
    b->SetDown(l.Special);
    b->ForceLook(l.Hot, l.Pressed);
    x += w + gap;
  }
  x += gap;
  for (int i = 0; i < 3 && x + w <= Left + Width; ++i) {
    auto* next = Create<TGallerySpeedButton>(Host);
    next->SetBounds(x, top2, w, h);
    next->SetParent(Host);
    next->SetSkinName(L"btnNext");
    next->SetCaption(L"Next");
    next->ForceLook(i == 1, i == 2);
    x += w + gap;
  }
  for (int i = 0; i < 2 && x + 20 <= Left + Width; ++i) {
    auto* icon = Create<TGallerySpeedButton>(Host);
    icon->SetBounds(x, top2 + 2, 20, 20);
    icon->SetParent(Host);
    icon->SetSkinName(L"BtnShrinkFormat");
    icon->ForceLook(i == 1, false);
    x += 20 + gap;
  }
  return top2 + h - Top;
}

}  // namespace

RW_GALLERY("buttons-and-bars", 20, "Buttons", BuildRow);
