// Labels, a link label (inactive, hot, with a trail text), a disabled label, skin images
// and skinned panels.
#include "QzExtCtrls.h"
#include "QzPanel.h"
#include "gallery.h"

namespace {
// Stays hot once entered, so the gallery shows the covered look without the mouse.
class TGalleryHotLabel : public TQzLabel {
  RW_CLASS(TGalleryHotLabel, TQzLabel)
public:
  void KeepLeave(TCMMouseEnterLeave&) {}
};

const TColor kText = TColor(0x303030);  // dark text on the gallery's light client
const TColor kLink = TColor(15765760);   // the about box's link colour

template <class T>
T* PlaceLabel(TWinControl* Host, int Left, int Top, const wchar_t* Caption) {
  auto* l = Create<T>(Host);
  l->SetParent(Host);
  l->SetTransparent(true);
  l->Font()->SetName(L"Tahoma");
  l->Font()->SetHeight(-11);
  l->Font()->SetColor(kText);
  l->SetLeft(Left);
  l->SetTop(Top);
  l->SetCaption(Caption);
  return l;
}

int BuildRow(TWinControl* Host, int Left, int Top, int) {
  int x = Left;
  PlaceLabel<TQzLabel>(Host, x, Top + 6, L"Time: 00:01:23");
  auto* link = PlaceLabel<TQzLabel>(Host, x, Top + 28, L"www.example.com");
  link->SetIsHyperLink(true);
  link->SetInactiveFontColor(kLink);
  auto* hot = PlaceLabel<TGalleryHotLabel>(Host, x, Top + 50, L"Hot link");
  hot->SetIsHyperLink(true);
  hot->SetInactiveFontColor(kLink);
  hot->Perform(CM_MOUSEENTER, 0, 0);
  auto* trail = PlaceLabel<TQzLabel>(Host, x, Top + 72, L"Output: D:\\Videos");
  trail->SetTrailLabel(L"Open");
  trail->SetIsHyperLink(true);
  trail->SetInactiveFontColor(kLink);
  auto* off = PlaceLabel<TQzLabel>(Host, x, Top + 94, L"Disabled label");
  off->SetEnabled(false);
  x += 170;

  // A separator line stretched, and a centred picture.
  auto* line = Create<TQzSkinImage>(Host);
  line->SetParent(Host);
  line->SetBounds(x, Top + 10, 160, 2);
  line->SetSkinName(L"ImageLine");
  auto* picture = Create<TQzSkinImage>(Host);
  picture->SetParent(Host);
  picture->SetBounds(x, Top + 24, 160, 80);
  picture->SetSkinName(L"SImageSaveProj");
  x += 180;

  auto* panel = Create<TQzPanel>(Host);
  panel->SetParent(Host);
  panel->SetBounds(x, Top, 200, 104);
  PlaceLabel<TQzLabel>(panel, 10, 10, L"Skinned panel")->Font()->SetColor(TColor(0xEBE8E6));
  auto* plain = Create<TQzPanel>(Host);
  plain->SetParent(Host);
  plain->SetSkinName(L"NONE");
  plain->SetTransparent(false);
  plain->SetParentColor(false);
  plain->SetColor(TColor(0x3E3834));  // #34383E
  plain->SetBounds(x + 220, Top, 200, 104);
  PlaceLabel<TQzLabel>(plain, 10, 10, L"No skin item: its colour")->Font()->SetColor(TColor(0xEBE8E6));
  return 110;
}
}  // namespace

RW_REGISTER(TGalleryHotLabel) { b.message(CM_MOUSELEAVE, &TGalleryHotLabel::KeepLeave); }

RW_GALLERY("buttons-and-bars", 30, "Labels, images, panels", BuildRow);
