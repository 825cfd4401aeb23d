// The splash window: borderless, centred, drawn from the "SplashSkinForm" item, with the
// program's version. Shown by the start-up step and closed by the main window when it
// first shows.
#pragma once

#include "SkinForm.h"

class TFrmSplash : public TSkinForm {
  RW_CLASS(TFrmSplash, TSkinForm)
public:
  // The program file's version cut before its third "." (2.1.0.12 gives 2.1.0); empty
  // when the text has fewer than three dots.
  UnicodeString GetVersionText();
  // What the version label shows.
  const UnicodeString& VersionCaption() const { return FVersionCaption; }

  void SkinFormCreate(TObject* Sender);
  void SkinFormShow(TObject* Sender);

protected:
  void Paint() override;

private:
  UnicodeString FVersionCaption;
};

// The program file's version cut before its third "."; empty with fewer than three dots.
UnicodeString ProgramVersionText();
// "%d.%d.%d.%d" of the file's version; "0.0.0.0" without a version block.
UnicodeString GetFileVersionText(const UnicodeString& FileName);

// The one splash window between ShowSplash and CloseSplash, or null.
extern TFrmSplash* SplashWindow;
void ShowSplash();
void CloseSplash();
