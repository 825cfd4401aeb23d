// The notice shown after a project failed to load.
#pragma once

#include "SkinForm.h"

class TQzLabel;
class TQzButton;

class TProjectDialogForm : public TSkinForm {
  RW_CLASS(TProjectDialogForm, TSkinForm)
public:
  TQzLabel* lblhint = nullptr;
  TQzButton* btnOk = nullptr;

  void SkinFormCreate(TObject* Sender);
  void btnOkClick(TObject* Sender);
};

// Shows the notice modally (no owner).
void ShowProjectError();
