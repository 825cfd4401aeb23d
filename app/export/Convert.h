// The progress window of an export: the conversion's percentage and, for an export to the
// video site, the upload's after it; pause, resume, close (cancel) and the option to shut
// the computer down when a plain conversion is done. A cancelled or failed export leaves no
// file under the output name. GUI thread only.
#pragma once

#include <windows.h>

#include "SkinForm.h"

class TQzLabel;
class TQzProgressBar;
class TQzSkinButton;
class TQzCheckBox;
class TMediaConverter;
class TUpvaneerEx;

constexpr UINT WM_STARTCONVERTER = WM_USER + 1;
constexpr UINT WM_EXPORTDONE = WM_USER + 2;

// Position as a whole percentage of Min..Max; an empty range is 0.
int ProgressPercent(int Position, int Min, int Max);

class TConvertForm : public TSkinForm {
  RW_CLASS(TConvertForm, TSkinForm)
public:
  TQzLabel* lblConverting = nullptr;
  TQzProgressBar* pbProgress = nullptr;
  TQzSkinButton *btnPause = nullptr, *btnResume = nullptr, *btnClose = nullptr;
  TQzCheckBox* cbShutdown = nullptr;

  void SetOutputFile(const UnicodeString& FileName) { OutputFile = FileName; }
  void SetConverter(TMediaConverter* Value);
  void SetUploader(TUpvaneerEx* Value);

  TMediaConverter* Converter = nullptr;  // not owned
  TUpvaneerEx* Uploader = nullptr;       // not owned
  UnicodeString OutputFile;
  bool ShutDownAfter = false;
  bool Failed = false;
  bool Uploading = false;
  HWND MainWindow = nullptr;      // gets WM_EXPORTDONE and WM_EXPORTCLEANUP
  TCustomForm* Wizard = nullptr;  // hidden when the conversion starts

  // The bar's percentage as shown.
  int Percent() const;
  bool Paused() const;

  void SkinFormCreate(TObject* Sender);
  void SkinFormShow(TObject* Sender);
  void SkinFormCloseQuery(TObject* Sender, bool& CanClose);
  void actPauseExecute(TObject* Sender);
  void actResumeExecute(TObject* Sender);
  void actCloseExecute(TObject* Sender);
  void actShutDownClickExecute(TObject* Sender);
  void WMStartConverter();
  void ConverterProgress(TObject* Sender, int32_t Value);
  void ConverterFinished(TObject* Sender);
  void ConverterFailed(TObject* Sender);
  void UploadProgress(int32_t Percent);
  void UploadFinished(TObject* Sender);
  void UploadFailed(TObject* Sender);

protected:
  void WndProc(TMessage& Message) override;
  void VisibleChanging() override;

private:
  // Pause or Resume on its button, and the task that runs (upload or conversion) held or
  // let go.
  void SetPaused(bool Value);
  // Stops whatever runs and removes what the export wrote under the output name.
  void DiscardOutput();
  bool FDone = false;
  bool FStarted = false;
  bool FStartFailed = false;
  DWORD FLastDrawn = 0;
};
