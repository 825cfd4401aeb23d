/*
 * Shows a caller's list of lines in a modal window. ShowErrorInfo hands the list and the heading
 * key to the form, and FormShow fills the memo from them.
 */
#include "ErrorInfo.h"

#include "CommonFun.h"
#include "Langs.h"
#include "QzButton.h"
#include "QzExtCtrls.h"
#include "QzMemo.h"

RW_REGISTER(TFrmErrorInfo) {
  b.field(L"lblErrorInfo", &TFrmErrorInfo::lblErrorInfo);
  b.field(L"lbErrorInfo", &TFrmErrorInfo::lbErrorInfo);
  b.field(L"btnClose", &TFrmErrorInfo::btnClose);
  b.method(L"SkinFormCreate", &TFrmErrorInfo::SkinFormCreate);
  b.method(L"FormShow", &TFrmErrorInfo::FormShow);
  b.method(L"btnCloseClick", &TFrmErrorInfo::btnCloseClick);
}

void TFrmErrorInfo::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  TranslateForm(this);
}

void TFrmErrorInfo::FormShow(TObject*) { FillList(); }

void TFrmErrorInfo::btnCloseClick(TObject*) { SetModalResult(mrOk); }

void TFrmErrorInfo::FillList() {
  if (lblErrorInfo) lblErrorInfo->SetCaption(GetLangString(TitleKey));
  if (!lbErrorInfo) return;
  TStrings* memo = lbErrorInfo->Lines();
  memo->BeginUpdate();
  // Pairs with BeginUpdate even if adding a line raises, so the memo does not stay locked against
  // repainting.
  auto end = ScopeExit([&] { memo->EndUpdate(); });
  memo->Clear();
  // A null list leaves the memo empty; the index starts at 0, the printed number at 1.
  if (Lines)
    for (int i = 0; i < Lines->Count(); ++i) memo->Add(IntToStr(i + 1) + L". " + Lines->Strings(i));
}

bool ShowErrorInfo(TComponent* Owner, TStringList* Lines, const UnicodeString& TitleKey) {
  auto* form = Create<TFrmErrorInfo>(Owner);
  // Must be set before ShowModal, whose FormShow reads it. The list is borrowed, not freed here.
  form->Lines = Lines;
  form->TitleKey = TitleKey;
  auto release = ScopeExit([&] { Free(form); });
  return form->ShowModal() == mrOk;
}
