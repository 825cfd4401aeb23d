/*
 * Asks the save question in a modal form. The text travels from AskSaveChanges through Init into
 * FMessage and reaches the label in the creation handler; each button answers by setting the modal
 * result. AskSaveChanges frees the form before its caller sees the answer.
 */
#include "SaveProjectDialog.h"

#include "CommonFun.h"
#include "Langs.h"
#include "QzButton.h"
#include "QzExtCtrls.h"

RW_REGISTER(TSaveProDialog) {
  b.field(L"SImageSaveProj", &TSaveProDialog::SImageSaveProj);
  b.field(L"lblhint", &TSaveProDialog::lblhint);
  b.field(L"btnOk", &TSaveProDialog::btnOk);
  b.field(L"btnNo", &TSaveProDialog::btnNo);
  b.field(L"BtnCancel", &TSaveProDialog::BtnCancel);
  b.method(L"SkinFormCreate", &TSaveProDialog::SkinFormCreate);
  b.method(L"btnOkClick", &TSaveProDialog::btnOkClick);
  b.method(L"btnNoClick", &TSaveProDialog::btnNoClick);
  b.method(L"BtnCancelClick", &TSaveProDialog::BtnCancelClick);
}

void TSaveProDialog::Init(TComponent* AOwner, const UnicodeString& Message) {
  // Set before the form reads itself, so the creation handler finds it.
  FMessage = Message;
  inherited::Init(AOwner);
}

void TSaveProDialog::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  SetDoubleBuffered(true);
  TranslateForm(this);
  // After TranslateForm, so a translated caption cannot replace the question.
  if (lblhint) lblhint->SetCaption(FMessage);
}

void TSaveProDialog::btnOkClick(TObject*) { SetModalResult(mrYes); }
void TSaveProDialog::btnNoClick(TObject*) { SetModalResult(mrNo); }
void TSaveProDialog::BtnCancelClick(TObject*) { SetModalResult(mrCancel); }

int AskSaveChanges(const UnicodeString& Message) {
  auto* form = Create<TSaveProDialog>(static_cast<TComponent*>(nullptr), Message);
  auto release = ScopeExit([&] { Free(form); });
  int r = form->ShowModal();
  // Any other modal result becomes mrCancel, so callers have three answers to handle and an
  // unexpected one never discards the project.
  return r == mrYes || r == mrNo ? r : mrCancel;
}
