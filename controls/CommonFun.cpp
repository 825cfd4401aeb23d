#include "CommonFun.h"

#include <shlobj.h>

#include "component.h"
#include "forms.h"

UnicodeString DataDir;
UnicodeString CategoryFile;
UnicodeString ThumbnailDir;
UnicodeString OutputDir;
UnicodeString TempDir;
UnicodeString (*MyDocumentsOverride)() = nullptr;

namespace {
void GetSpecialDir(int Csidl, UnicodeString& Folder) {
  wchar_t buf[MAX_PATH] = {};
  HWND owner = Application && Application->HandleAllocated() ? Application->Handle() : nullptr;
  if (SUCCEEDED(SHGetFolderPathW(owner, Csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) Folder = buf;
  else Folder.clear();
  if (Folder.empty() || Folder.back() != L'\\') Folder += L'\\';
}

void ClearPaths() {
  DataDir.clear();
  CategoryFile.clear();
  ThumbnailDir.clear();
  OutputDir.clear();
  TempDir.clear();
}
}  // namespace

void GetMyDocumentsDir(UnicodeString& Folder) {
  if (MyDocumentsOverride) {
    Folder = MyDocumentsOverride();
    if (Folder.empty() || Folder.back() != L'\\') Folder += L'\\';
    return;
  }
  GetSpecialDir(CSIDL_PERSONAL, Folder);
}

void GetMyVideosDir(UnicodeString& Folder) { GetSpecialDir(CSIDL_MYVIDEO, Folder); }

void SecondsToTimeText(int Seconds, UnicodeString& Text) {
  Text = Format(L"%.2u:%.2u:%.2u", {Seconds / 3600, (Seconds % 3600) / 60, Seconds % 60});
}

void FixChildFonts(TComponent* Component, bool WithPanels) {
  // The skinned panels, labels and buttons are the classes whose fonts get fixed pitch;
  // other components are only walked through.
  for (int i = 0; i < Component->ComponentCount(); ++i) {
    TComponent* c = Component->Components(i);
    if (c->ComponentCount() > 0) {
      FixChildFonts(c, WithPanels);
      continue;
    }
    auto* control = dynamic_cast<TControl*>(c);
    if (!control) continue;
    UnicodeString name = c->ClassName();
    bool panel = name == L"TQzPanel", label = name == L"TQzLabel", button = name == L"TQzSkinButton";
    if ((panel && WithPanels) || label || button) control->Font()->SetPitch(fpFixed);
  }
}

void InitCommonFunUnit() { ClearPaths(); }
void DoneCommonFunUnit() { ClearPaths(); }
