// The save-changes question asked before a project is replaced or the program closes:
// Yes 6, No 7, Cancel 2 (also when the window is closed by its caption button).
#pragma once

#include "SkinForm.h"

class TQzSkinImage;
class TQzLabel;
class TQzButton;

class TSaveProDialog : public TSkinForm {
  RW_CLASS(TSaveProDialog, TSkinForm)
public:
  using inherited::Init;
  // Message is the question shown in lblhint.
  void Init(TComponent* AOwner, const UnicodeString& Message);

  TQzSkinImage* SImageSaveProj = nullptr;
  TQzLabel* lblhint = nullptr;
  TQzButton* btnOk = nullptr;
  TQzButton* btnNo = nullptr;
  TQzButton* BtnCancel = nullptr;

  const UnicodeString& Message() const { return FMessage; }

  void SkinFormCreate(TObject* Sender);
  void btnOkClick(TObject* Sender);
  void btnNoClick(TObject* Sender);
  void BtnCancelClick(TObject* Sender);

private:
  UnicodeString FMessage;
};

// Asks Message modally (no owner) and answers mrYes, mrNo or mrCancel.
int AskSaveChanges(const UnicodeString& Message);
