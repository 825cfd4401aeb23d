/*
 * Shows a one-button modal notice: the creation handler prepares fonts and texts, the button ends
 * the modal loop with mrYes, and ShowProjectError frees the form on every way out and drops the
 * result.
 */
#include "ProjectDialog.h"

#include "CommonFun.h"
#include "Langs.h"
#include "QzButton.h"
#include "QzExtCtrls.h"

RW_REGISTER(TProjectDialogForm) {
  b.field(L"lblhint", &TProjectDialogForm::lblhint);
  b.field(L"btnOk", &TProjectDialogForm::btnOk);
  b.method(L"SkinFormCreate", &TProjectDialogForm::SkinFormCreate);
  b.method(L"btnOkClick", &TProjectDialogForm::btnOkClick);
}

void TProjectDialogForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  TranslateForm(this);
}

void TProjectDialogForm::btnOkClick(TObject*) { SetModalResult(mrYes); }

void ShowProjectError() {
  auto* form = Create<TProjectDialogForm>(static_cast<TComponent*>(nullptr));
  auto release = ScopeExit([&] { Free(form); });
  form->ShowModal();
}
