// The About box: banner, version, support and home page links.
#pragma once

#include "SkinForm.h"

class TQzSkinImage;
class TQzLabel;
class TQzButton;

class TFrmAbout : public TSkinForm {
  RW_CLASS(TFrmAbout, TSkinForm)
public:
  TQzSkinImage* imgBan = nullptr;
  TQzLabel* lblVersion = nullptr;
  TQzLabel* lblSupport = nullptr;
  TQzLabel* lblSupurl = nullptr;
  TQzLabel* lblHomePage = nullptr;
  TQzLabel* lblHPurl = nullptr;
  TQzLabel* lblDeveloped = nullptr;
  TQzButton* btnOK = nullptr;

  void SkinFormCreate(TObject* Sender);
  void SkinFormShow(TObject* Sender);
  void btnOKClick(TObject* Sender);
  void ShowInfo();
  UnicodeString GetVersionText();
  // The plain value of Key in Section of the settings file; empty when missing.
  UnicodeString ReadLink(const UnicodeString& Section, const UnicodeString& Key);
};

// Shows the About box modally over Owner; true when OK closed it.
bool ShowAboutBox(TComponent* Owner);
