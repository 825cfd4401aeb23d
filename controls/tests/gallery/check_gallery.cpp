// Check boxes in their looks: normal, checked, hot, pressed, focused, disabled, and the
// caption at the left.
#include "QzCheckBox.h"
#include "gallery.h"

namespace {
// Holds a look the mouse or keyboard would give: hot (ignores leaving), pressed, or the
// focus rectangle shown whatever the keyboard cue says.
class TGalleryCheckBox : public TQzCheckBox {
  RW_CLASS(TGalleryCheckBox, TQzCheckBox)
public:
  bool KeepHot = false;
  bool ShowFocus = false;
  void HoldPressed() { SetPressed(true); }
  void Leave(TCMMouseEnterLeave& Message) {
    if (!KeepHot) RW_INHERITED(Message);
  }
  // Takes the focus once the gallery form shows it.
  void ShowingChanged(TMessage& Message) {
    RW_INHERITED(Message);
    if (ShowFocus && Showing() && CanFocus()) SetFocus();
  }
  void UpdateUIState(TMessage& Message) {
    if (ShowFocus) Message.WParam = MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS);
    RW_INHERITED(Message);
  }
};

int BuildRow(TWinControl* Host, int Left, int Top, int) {
  struct Look {
    const wchar_t* Caption;
    bool Checked, Enabled, Hot, Pressed, Focused, CaptionLeft;
  } looks[] = {
      {L"Normal", false, true, false, false, false, false},
      {L"Checked", true, true, false, false, false, false},
      {L"Hot", false, true, true, false, false, false},
      {L"Checked hot", true, true, true, false, false, false},
      {L"Pressed", false, true, true, true, false, false},
      {L"Focused", true, true, false, false, true, false},
      {L"Disabled", false, false, false, false, false, false},
      {L"Disabled checked", true, false, false, false, false, false},
      {L"Caption left", true, true, false, false, false, true},
  };
  int x = Left, y = Top + 6;
  for (const Look& l : looks) {
    auto* box = Create<TGalleryCheckBox>(Host);
    box->SetParent(Host);
    box->SetTransparent(true);
    box->SetParentFont(false);
    box->Font()->SetName(L"Tahoma");
    box->Font()->SetHeight(-11);
    box->Font()->SetColor(TColor(0x303030));  // dark text on the gallery's light client
    box->SetLeft(x);
    box->SetTop(y);
    box->SetCaption(l.Caption);
    box->SetChecked(l.Checked);
    if (l.CaptionLeft) box->SetAlignment(taLeftJustify);
    box->SetEnabled(l.Enabled);
    if (l.Hot) {
      box->KeepHot = true;
      box->Perform(CM_MOUSEENTER, 0, 0);
    }
    if (l.Pressed) box->HoldPressed();
    if (l.Focused) {
      box->ShowFocus = true;
      box->Perform(WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    }
    x += 130;
    if (x + 120 > Left + 650) {
      x = Left;
      y += 30;
    }
  }
  return y - Top + 30;
}
}  // namespace

RW_REGISTER(TGalleryCheckBox) {
  b.message(CM_MOUSELEAVE, &TGalleryCheckBox::Leave);
  b.message(WM_UPDATEUISTATE, &TGalleryCheckBox::UpdateUIState);
  b.message(CM_SHOWINGCHANGED, &TGalleryCheckBox::ShowingChanged);
}

RW_GALLERY("inputs-and-lists", 10, "Check boxes", BuildRow);
