/*
 * Lets the user pick the interval of the automatic update check. The list index and
 * kUpdateIntervals run in parallel: the creation handler turns the stored days into an index, and
 * OK turns the index back into days.
 */
#include "Setting.h"

#include "CommonFun.h"
#include "Langs.h"
#include "QzButton.h"
#include "QzComboBox.h"
#include "QzExtCtrls.h"
#include "SysConfigs.h"
#include "UpdateMain.h"
#include "forms.h"

RW_REGISTER(TSettingForm) {
  b.field(L"lblUpdateCycle", &TSettingForm::lblUpdateCycle);
  b.field(L"cbUpdate", &TSettingForm::cbUpdate);
  b.field(L"btnOk", &TSettingForm::btnOk);
  b.field(L"btnCancel", &TSettingForm::btnCancel);
  b.method(L"SkinFormCreate", &TSettingForm::SkinFormCreate);
  b.method(L"btnOkClick", &TSettingForm::btnOkClick);
  b.method(L"btnCancelClick", &TSettingForm::btnCancelClick);
}

void TSettingForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  SetDoubleBuffered(true);
  // The form's own English entries stay when a translation gives none (or not all four).
  UnicodeString english = cbUpdate->Items()->Text();
  TranslateForm(this);
  if (cbUpdate->Items()->Count() != 4) cbUpdate->Items()->SetText(english);
  int period = GetUpdatePeriod();
  // A stored period outside the table leaves nothing selected; 7 days selects index 2.
  cbUpdate->SetItemIndex(-1);
  for (int i = 0; i < 4; ++i)
    if (kUpdateIntervals[i] == period) cbUpdate->SetItemIndex(i);
}

void TSettingForm::btnOkClick(TObject*) {
  int i = cbUpdate->ItemIndex();
  // With nothing selected the stored period stays as it is, so OK does not overwrite an unlisted
  // value.
  if (i >= 0 && i < 4) SetUpdatePeriod(kUpdateIntervals[i]);
  SetModalResult(mrOk);
}

void TSettingForm::btnCancelClick(TObject*) { SetModalResult(mrCancel); }

UnicodeString GetProductID() { return Config.ReadStringW(L"Product", L"ProductID", L""); }

int ExecuteSettingDialog(TComponent* Owner) {
  auto* form = Create<TSettingForm>(Owner);
  auto release = ScopeExit([&] { Free(form); });
  return form->ShowModal();
}

// The manual flag skips the schedule, so the check runs even when the period is 0.
void ExecuteCheckUpdate() { CheckLiveUpdate(Application, true, GetProductID(), UnicodeString()); }
