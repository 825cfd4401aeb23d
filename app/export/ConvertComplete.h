// The window that reports a finished export: the output folder one click away, or the
// published video's link after an upload. GUI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "SkinForm.h"

class TQzLabel;
class TQzSkinImage;
class TQzSkinButton;

constexpr UINT WM_HIDEPROGRESSFORM = WM_USER + 10;

// True for an http:// or https:// address (without regard to case) with a host.
bool IsWebAddress(const UnicodeString& Url);

class TConvertCompleteForm : public TSkinForm {
  RW_CLASS(TConvertCompleteForm, TSkinForm)
public:
  TQzLabel *lblCompleted = nullptr, *lblUploadURL = nullptr, *lblUploadCompleted = nullptr;
  TQzSkinImage* imgCompleted = nullptr;
  TQzSkinButton *btnBrowseFile = nullptr, *btnDone = nullptr;

  UnicodeString OutputFile;
  HWND MainWindow = nullptr;            // gets WM_EXPORTCLEANUP
  TCustomForm* ProgressForm = nullptr;  // hidden once this window shows

  void SetUploadUrl(const std::string& Url);

  void SkinFormCreate(TObject* Sender);
  void SkinFormShow(TObject* Sender);
  void SkinFormClose(TObject* Sender, TCloseAction& Action);
  void btnBrowseFileClick(TObject* Sender);
  void btnDoneClick(TObject* Sender);
  void lblUploadURLClick(TObject* Sender);

protected:
  void WndProc(TMessage& Message) override;
};

// The shell's "open" of a link (tests record it instead).
extern void (*OpenLinkProc)(const UnicodeString& Url);
