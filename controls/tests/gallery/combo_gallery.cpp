// The combo box row: csDropDown and csDropDownList as they stand, then hot, disabled and
// focused looks of the list style.
#include "QzComboBox.h"
#include "gallery.h"

namespace {

// Holds a look the mouse and the focus would give: the mouse's own leave notices and the
// real focus do not reach it.
class TGalleryCombo : public TQzComboBox {
  RW_CLASS(TGalleryCombo, TQzComboBox)
public:
  bool ForceHot = false;
  bool ForceFocus = false;

protected:
  bool ComboFocused() override { return ForceFocus || inherited::ComboFocused(); }
  void WndProc(TMessage& Message) override {
    if (ForceHot && (Message.Msg == CM_MOUSELEAVE || Message.Msg == WM_NCMOUSELEAVE || Message.Msg == WM_MOUSEMOVE))
      return;
    inherited::WndProc(Message);
  }
};

TGalleryCombo* Place(TWinControl* Host, int Left, int Top, TComboBoxStyle Style, const wchar_t* Text) {
  auto* c = Create<TGalleryCombo>(Host);
  c->SetParent(Host);
  c->SetBounds(Left, Top, 170, 25);
  c->SetStyle(Style);
  c->Items()->SetText(L"1920 x 1080\r\n1280 x 720\r\n854 x 480\r\n640 x 360");
  if (Style == csDropDown) c->SetText(Text);
  else c->SetItemIndex(c->Items()->IndexOf(Text));
  return c;
}

int BuildRow(TWinControl* Host, int Left, int Top, int Width) {
  const int step = std::min(190, Width / 5);
  Place(Host, Left, Top, csDropDown, L"Custom size");
  Place(Host, Left + step, Top, csDropDownList, L"1920 x 1080");
  TGalleryCombo* hot = Place(Host, Left + 2 * step, Top, csDropDownList, L"1280 x 720");
  hot->ForceHot = true;
  hot->SetHot(true);
  TGalleryCombo* off = Place(Host, Left + 3 * step, Top, csDropDownList, L"854 x 480");
  off->SetEnabled(false);
  TGalleryCombo* focused = Place(Host, Left + 4 * step, Top, csDropDownList, L"640 x 360");
  focused->ForceFocus = true;
  SendMessageW(focused->Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  return 30;
}

}  // namespace

RW_REGISTER(TGalleryCombo) {}

RW_GALLERY("buttons-and-bars", 10, "Combo box", BuildRow);
