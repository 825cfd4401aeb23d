// The transition dialog: the length of one transition in whole seconds and whether it goes
// to every transition. It changes nothing itself; the opener reads TransEditDuration and
// TransEditApplyToAll after OK. Its two inputs have their own undo stack (Ctrl+Z, Ctrl+Y).
#pragma once

#include "SkinForm.h"

class TCommandManager;
class TQzCheckBox;
class TQzPanel;
class TQzSkinButton;
class TQzTimeSpinEdit;

class TTransEditForm : public TSkinForm {
  RW_CLASS(TTransEditForm, TSkinForm)
public:
  TQzSkinButton* btnOK = nullptr;
  TQzSkinButton* btnCancel = nullptr;
  TQzPanel* pnlImage = nullptr;
  TQzTimeSpinEdit* tseDuration = nullptr;
  TQzCheckBox* cbApplyAll = nullptr;

  // Seconds; set by the opener before showing, read back after OK.
  double TransEditDuration = 0;
  bool TransEditApplyToAll = false;

  TCommandManager* UndoManager() const { return FCommands; }
  int LastDurationSec() const { return FLastDurationSec; }

  void SkinFormCreate(TObject* Sender);
  void SkinFormDestroy(TObject* Sender);
  void SkinFormShow(TObject* Sender);
  void SkinFormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void tseDurationTimeChanged(TObject* Sender, int OldTime, int NowTime);
  void cbApplyAllClick(TObject* Sender);
  void btnOKClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);

private:
  TCommandManager* FCommands = nullptr;
  int FLastDurationSec = 0;
};
