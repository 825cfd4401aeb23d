// The settings dialog: how often the live update checks by itself (never, daily, weekly,
// monthly), and the main window's two commands around it.
#pragma once

#include "SkinForm.h"

class TQzLabel;
class TQzComboBox;
class TQzButton;

class TSettingForm : public TSkinForm {
  RW_CLASS(TSettingForm, TSkinForm)
public:
  TQzLabel* lblUpdateCycle = nullptr;
  TQzComboBox* cbUpdate = nullptr;
  TQzButton* btnOk = nullptr;
  TQzButton* btnCancel = nullptr;

  void SkinFormCreate(TObject* Sender);
  void btnOkClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);
};

// The check intervals of the list's entries, in days.
inline constexpr int kUpdateIntervals[4] = {0, 1, 7, 30};

// [Product] ProductID of the program settings.
UnicodeString GetProductID();
// The Settings command: the dialog owned by Owner, modal. Answers its modal result.
int ExecuteSettingDialog(TComponent* Owner);
// The Check for upgrade command: a manual live-update check.
void ExecuteCheckUpdate();
