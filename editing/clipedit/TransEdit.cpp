/*
 * Edits a transition's length and an apply-to-all flag on a private undo stack. Changes of the two
 * controls are recorded as commands, and FLastDurationSec keeps the last duration seen, so that a
 * repeated notification records nothing. SkinFormCreate resets the two public results, so the
 * opener has to set them after the form is created and before it is shown. Only OK copies the
 * controls back into them.
 */
#include "TransEdit.h"

#include <cmath>

#include "ClipEditCommand.h"
#include "CommandManager.h"
#include "CommonFun.h"
#include "Langs.h"
#include "QzCheckBox.h"
#include "QzPanel.h"
#include "QzSkinButton.h"
#include "QzTimeSpinEdit.h"

RW_REGISTER(TTransEditForm) {
  b.field(L"btnOK", &TTransEditForm::btnOK);
  b.field(L"btnCancel", &TTransEditForm::btnCancel);
  b.field(L"pnlImage", &TTransEditForm::pnlImage);
  b.field(L"tseDuration", &TTransEditForm::tseDuration);
  b.field(L"cbApplyAll", &TTransEditForm::cbApplyAll);
  b.method(L"SkinFormCreate", &TTransEditForm::SkinFormCreate);
  b.method(L"SkinFormDestroy", &TTransEditForm::SkinFormDestroy);
  b.method(L"SkinFormShow", &TTransEditForm::SkinFormShow);
  b.method(L"SkinFormKeyDown", &TTransEditForm::SkinFormKeyDown);
  b.method(L"tseDurationTimeChanged", &TTransEditForm::tseDurationTimeChanged);
  b.method(L"cbApplyAllClick", &TTransEditForm::cbApplyAllClick);
  b.method(L"btnOKClick", &TTransEditForm::btnOKClick);
  b.method(L"btnCancelClick", &TTransEditForm::btnCancelClick);
}

void TTransEditForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  TranslateForm(this);
  TransEditDuration = 0;
  TransEditApplyToAll = false;
  FCommands = Create<TCommandManager>();
  FCommands->SetUndoLimit(10000);
  if (tseDuration) tseDuration->SetSpinButtonWidth(30);
}

void TTransEditForm::SkinFormDestroy(TObject*) { FreeAndNil(FCommands); }

void TTransEditForm::SkinFormShow(TObject*) {
  if (!tseDuration) return;
  auto tag = TagScope(tseDuration);
  // The control takes whole seconds, so 2.9 is shown as 2.
  tseDuration->SetTotalSec(static_cast<int>(std::trunc(TransEditDuration)));
  // Read back from the control, so later notifications are compared with the value it really
  // holds.
  FLastDurationSec = tseDuration->TotalSec();
  if (cbApplyAll) cbApplyAll->SetChecked(TransEditApplyToAll);
}

void TTransEditForm::SkinFormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (!Shift.Contains(ssCtrl) || !FCommands) return;
  if (Key == 'Z' && FCommands->CanUndo()) FCommands->Undo();
  else if (Key == 'Y' && FCommands->CanRedo()) FCommands->Redo();
  else return;
  // The last recorded value follows the edit, so a value undone and set again is a step.
  if (tseDuration) FLastDurationSec = tseDuration->TotalSec();
}

void TTransEditForm::tseDurationTimeChanged(TObject* Sender, int OldTime, int NowTime) {
  auto* edit = static_cast<TQzTimeSpinEdit*>(Sender);
  // Leaves when a command or the first fill has tagged the edit, or when the value is already
  // recorded: after a step from 5 to 8, a second notice of 8 adds nothing.
  if (!edit || edit->Tag() != 0 || NowTime == FLastDurationSec) return;
  FLastDurationSec = NowTime;
  FCommands->AddCommand(Create<TTimeSpinEditCommand>(edit, OldTime, NowTime));
}

void TTransEditForm::cbApplyAllClick(TObject*) {
  // The box has already changed; the command is only recorded.
  if (cbApplyAll) FCommands->AddCommand(Create<TCheckBoxCommand>(cbApplyAll));
}

void TTransEditForm::btnOKClick(TObject*) {
  // Written only if the whole seconds differ, so an untouched fraction survives: 2.5 is shown as 2
  // and stays 2.5, while choosing 3 gives 3.0.
  if (tseDuration && static_cast<int>(std::trunc(TransEditDuration)) != tseDuration->TotalSec())
    TransEditDuration = tseDuration->TotalSec();
  if (cbApplyAll) TransEditApplyToAll = cbApplyAll->Checked();
  SetModalResult(mrOk);
}

void TTransEditForm::btnCancelClick(TObject*) { SetModalResult(mrCancel); }
