// Buttons placed by a form file: their published properties and events are read, the
// skin is bound once the form is loaded, and a click reaches the form's handler and hands
// the modal result on.
#include "QzSkinEngine.h"
#include "buttons_support.h"

namespace {

class TButtonsProbeForm : public TSkinForm {
  RW_CLASS(TButtonsProbeForm, TSkinForm)
public:
  void OkButtonClick(TObject* Sender) { Clicked.push_back(Sender); }
  // The three pointers start as null and no code here assigns them, so a name the form file fails
  // to bind shows up in the test's first assertions.
  TQzButton* OkButton = nullptr;
  TQzButton* TabButton = nullptr;
  TQzSkinButton* NextButton = nullptr;
  // Both OkButton and NextButton report here, so the order of the senders tells which click
  // arrived.
  std::vector<TObject*> Clicked;
};

}  // namespace
// Binding goes by these strings: each must match the name used in the form file, or the field
// stays null.
RW_REGISTER(TButtonsProbeForm) {
  b.field(L"OkButton", &TButtonsProbeForm::OkButton);
  b.field(L"TabButton", &TButtonsProbeForm::TabButton);
  b.field(L"NextButton", &TButtonsProbeForm::NextButton);
  b.method(L"OkButtonClick", &TButtonsProbeForm::OkButtonClick);
}
namespace {

TEST(ButtonsFromAFormFile, PropertiesEventsAndSkinAreRead) {
  // Creation alone loads the form file, so the fields can be checked at once. With a null owner,
  // the test must free the form itself.
  auto* f = Create<TButtonsProbeForm>(static_cast<TComponent*>(nullptr));
  ASSERT_TRUE(f->OkButton);
  ASSERT_TRUE(f->TabButton);
  ASSERT_TRUE(f->NextButton);
  TQzButton* ok = f->OkButton;
  EXPECT_EQ(ok->Caption(), L"OK");
  EXPECT_TRUE(ok->Default());
  EXPECT_EQ(ok->ModalResult(), mrOk);
  EXPECT_EQ(ok->Anchors(), (TAnchors{akRight, akBottom}));
  EXPECT_TRUE(ok->HasSkinPart());
  EXPECT_EQ(ok->SkinName(), L"Button");
  EXPECT_EQ(f->TabButton->SkinName(), L"BtnDeviceUp");
  // Compares pointers: the button must hold the engine's own part, not an equal one.
  EXPECT_EQ(f->TabButton->SkinPart(), SkinEngine->FindSkinPart(L"BtnDeviceUp", 0));
  EXPECT_EQ(f->TabButton->VerticalAlignment(), taAlignBottom);
  TQzSkinButton* next = f->NextButton;
  EXPECT_TRUE(next->HasSkinPart());
  EXPECT_EQ(next->Caption(), L"Next");
  EXPECT_EQ(next->Font()->Color(), clWhite);
  EXPECT_EQ(next->Alignment(), taRightJustify);
  EXPECT_EQ(next->Margin(), 2);
  EXPECT_EQ(next->GroupIndex(), 3);
  EXPECT_TRUE(next->Exclusive());

  f->SetShowAnimate(false);
  f->Show();
  Pump();
  // The dialog contract through the form's own handler.
  SendMessageW(ok->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  SendMessageW(ok->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(ok->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  ASSERT_EQ(f->Clicked.size(), 1u);
  EXPECT_EQ(f->Clicked[0], ok);
  EXPECT_EQ(f->ModalResult(), mrOk);
  // NextButton gets its mouse input through the form's window, so (15, 15) is in the form's client
  // coordinates, unlike the (5, 5) sent to OkButton's own handle.
  SendMessageW(f->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 15));
  SendMessageW(f->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(15, 15));
  ASSERT_EQ(f->Clicked.size(), 2u);
  EXPECT_EQ(f->Clicked[1], next);
  // The click also leaves the button down, as it belongs to group 3.
  EXPECT_TRUE(next->Down());
  TObject::Free(f);
  Pump();
}

}  // namespace
