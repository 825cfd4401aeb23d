// The error-list window: a numbered list of file names under a translated heading (files an
// import could not decode, media a loaded project refers to that no longer exist).
#pragma once

#include "SkinForm.h"

class TQzLabel;
class TQzMemo;
class TQzButton;
class TStringList;

class TFrmErrorInfo : public TSkinForm {
  RW_CLASS(TFrmErrorInfo, TSkinForm)
public:
  TQzLabel* lblErrorInfo = nullptr;
  TQzMemo* lbErrorInfo = nullptr;
  TQzButton* btnClose = nullptr;

  // The language key of the heading and the entries; set before the window shows.
  UnicodeString TitleKey;
  TStringList* Lines = nullptr;

  void SkinFormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  // Heading from TitleKey (empty when the language lacks it); one memo line per entry,
  // "1. first", "2. second", ...
  void FillList();
};

// Shows the list modally (Owner may be null); answers true when the close button ended it.
bool ShowErrorInfo(TComponent* Owner, TStringList* Lines, const UnicodeString& TitleKey);
