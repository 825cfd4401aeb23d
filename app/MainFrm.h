// The main window: the skinned form with the main window's skin item and caption. Closing
// it ends the program.
#pragma once

#include "SkinForm.h"

class TMainForm : public TSkinForm {
  RW_CLASS(TMainForm, TSkinForm)
public:
  void SkinFormShow(TObject* Sender);
  void Loaded() override;
};
