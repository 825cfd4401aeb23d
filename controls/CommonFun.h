// Routines the program's windows share: the user's My Documents and My Videos folders, the
// time text of the player and dialogs, and the process-wide data-folder paths.
#pragma once

#include "sysutils.h"
#include "system.h"

#include <windows.h>

#include <cstdint>
#include <utility>

class TComponent;
class TWinControl;

// Set once by CreateDataFolders at start-up (CategoryFile is renewed by the export wizard),
// emptied when the program ends. Main thread only.
extern UnicodeString DataDir;
extern UnicodeString CategoryFile;
extern UnicodeString ThumbnailDir;
extern UnicodeString OutputDir;
extern UnicodeString TempDir;

// The folder with a trailing backslash; a lone backslash when the shell has none.
void GetMyDocumentsDir(UnicodeString& Folder);
void GetMyVideosDir(UnicodeString& Folder);
// Answers the My Documents folder in place of the shell (tests); null for the shell's.
extern UnicodeString (*MyDocumentsOverride)();

// "hh:mm:ss", hours with as many digits as needed.
void SecondsToTimeText(int Seconds, UnicodeString& Text);

// The fonts of the skinned controls a form owns (and the components they own) get fixed
// pitch; panels are left alone when WithPanels is false.
void FixChildFonts(TComponent* Component, bool WithPanels = true);

// Opens Explorer on the file's folder with the file selected; on its folder alone when the
// file is gone or names a folder. The result is not checked.
void ShowInExplorer(const UnicodeString& FileName);
// The shell call ShowInExplorer makes (tests record it instead of starting Explorer).
extern void (*ShellOpenProc)(const UnicodeString& Program, const UnicodeString& Params);

// The start folder the folder picker preselects; one per dialog, freed after it.
class TSelectDirCallback {
public:
  explicit TSelectDirCallback(UnicodeString ADirectory) : FDirectory(std::move(ADirectory)) {}
  const UnicodeString& Directory() const { return FDirectory; }

private:
  UnicodeString FDirectory;
};

// Option bits of SelectDirectory.
enum : uint8_t {
  sdNewFolder = 1,    // the new-folder button (with sdNewUI)
  sdShowEdit = 2,     // an edit box for a typed path
  sdShowShares = 4,   // shareable items
  sdNewUI = 8,        // the resizable new dialog style
  sdShowFiles = 16,   // files beside folders
  sdValidate = 32,    // typed names are checked
};

// The system's folder picker, owned by Parent's window (else the application's), titled
// Caption, rooted at Root (the whole namespace when empty). Directory preselects the start
// folder (cleared first when it is not an existing folder) and takes the chosen folder;
// false when cancelled or when the shell could not run the dialog.
bool SelectDirectory(TWinControl* Parent, const UnicodeString& Caption, const UnicodeString& Root,
                     UnicodeString& Directory, uint8_t Options);
// The picker's callback: centres the dialog on the main window's monitor and preselects
// the start folder; a typed path that fails validation is reported and keeps it open.
int BrowseCallback(HWND Wnd, unsigned Msg, LPARAM Param, TSelectDirCallback* Data);

void InitCommonFunUnit();
void DoneCommonFunUnit();
inline constexpr TUnitEntry CommonFunUnit{L"CommonFun", &InitCommonFunUnit, &DoneCommonFunUnit};
