// Routines the program's windows share: the user's My Documents and My Videos folders, the
// time text of the player and dialogs, and the process-wide data-folder paths.
#pragma once

#include "sysutils.h"
#include "system.h"

class TComponent;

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

void InitCommonFunUnit();
void DoneCommonFunUnit();
inline constexpr TUnitEntry CommonFunUnit{L"CommonFun", &InitCommonFunUnit, &DoneCommonFunUnit};
