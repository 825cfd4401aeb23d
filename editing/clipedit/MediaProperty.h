// The read-only property dialog of a media-library item: its file's lines, its first video
// stream's lines and its first audio stream's lines, each "<language text> <value>".
#pragma once

#include "SkinForm.h"

class TMediaResource;
class TQzGroupBox;
class TQzMemo;
class TQzSkinButton;

class TMediaPropertyForm : public TSkinForm {
  RW_CLASS(TMediaPropertyForm, TSkinForm)
public:
  TQzGroupBox* gbFileProperty = nullptr;
  TQzMemo* mmoFileInfo = nullptr;
  TQzGroupBox* gbVideoProperty = nullptr;
  TQzMemo* mmoVideoInfo = nullptr;
  TQzGroupBox* gbAudioProperty = nullptr;
  TQzMemo* mmoAudioInfo = nullptr;
  TQzSkinButton* btnOk = nullptr;

  // The library item; set by the opener before showing, not owned.
  TMediaResource* Resource = nullptr;

  void SkinFormCreate(TObject* Sender);
  void SkinFormShow(TObject* Sender);
  void btnOkClick(TObject* Sender);
  void FillInfo();
};
