/*
 * Finds the user's folders, formats durations, fixes the pitch of skinned controls' fonts, shows
 * files in Explorer and runs the folder picker. The folder getters end their result with a
 * backslash, so callers can append a name. Two function pointers let a caller replace the
 * documents folder and the launching of programs. The picker passes its starting folder to a
 * callback object that the shell hands back with its messages, and the callback centres the
 * dialog, selects that folder and answers invalid typed names. The shared path strings are emptied
 * by both the unit's init and its done function.
 */
#include "CommonFun.h"

#include <shlobj.h>

#include "WideFileUtils.h"
#include "component.h"
#include "forms.h"
#include "Langs.h"

UnicodeString DataDir;
UnicodeString CategoryFile;
UnicodeString ThumbnailDir;
UnicodeString OutputDir;
UnicodeString TempDir;
// When set, its answer replaces the shell lookup in GetMyDocumentsDir; GetMyVideosDir does not
// consult it.
UnicodeString (*MyDocumentsOverride)() = nullptr;

namespace {
void ShellOpen(const UnicodeString& Program, const UnicodeString& Params) {
  ShellExecuteW(nullptr, nullptr, Program.c_str(), Params.c_str(), nullptr, SW_SHOWNORMAL);
}
}  // namespace

// ShowInExplorer launches through this pointer, so replacing it catches the command before a
// process starts.
void (*ShellOpenProc)(const UnicodeString& Program, const UnicodeString& Params) = &ShellOpen;

namespace {
void GetSpecialDir(int Csidl, UnicodeString& Folder) {
  wchar_t buf[MAX_PATH] = {};
  HWND owner = Application && Application->HandleAllocated() ? Application->Handle() : nullptr;
  if (SUCCEEDED(SHGetFolderPathW(owner, Csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) Folder = buf;
  else Folder.clear();
  // A failed lookup ends here with an empty string and so yields a lone backslash; testing the
  // result for empty does not detect failure.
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
  // 3725 seconds give 01:02:05. Hours do not wrap into days, and two digits are a minimum: 360000
  // seconds give 100:00:00.
  Text = Format(L"%.2u:%.2u:%.2u", {Seconds / 3600, (Seconds % 3600) / 60, Seconds % 60});
}

void FixChildFonts(TComponent* Component, bool WithPanels) {
  // The skinned panels, labels and buttons are the classes whose fonts get fixed pitch;
  // other components are only walked through.
  for (int i = 0; i < Component->ComponentCount(); ++i) {
    TComponent* c = Component->Components(i);
    // A component that owns others is descended into and its own font is left alone, even when its
    // class is one of the three below.
    if (c->ComponentCount() > 0) {
      FixChildFonts(c, WithPanels);
      continue;
    }
    auto* control = dynamic_cast<TControl*>(c);
    if (!control) continue;
    UnicodeString name = c->ClassName();
    // The class name is compared exactly, so a class derived from one of these does not match.
    bool panel = name == L"TQzPanel", label = name == L"TQzLabel", button = name == L"TQzSkinButton";
    if ((panel && WithPanels) || label || button) control->Font()->SetPitch(fpFixed);
  }
}

void ShowInExplorer(const UnicodeString& FileName) {
  if (WideFileExists(FileName) && !WideDirectoryExists(FileName)) {
    ShellOpenProc(L"Explorer.exe", L"/select, " + FileName);
    return;
  }
  // For a missing file or a directory, what precedes the last separator is opened: D:\out\a.mp4
  // opens D:\out\. A name with no separator starts Explorer without arguments.
  const size_t cut = FileName.find_last_of(L"\\:");
  ShellOpenProc(L"explorer.exe", cut == UnicodeString::npos ? UnicodeString() : FileName.substr(0, cut + 1));
}

int BrowseCallback(HWND Wnd, unsigned Msg, LPARAM Param, TSelectDirCallback* Data) {
  if (Msg == BFFM_INITIALIZED) {
    HWND main = Application && Application->MainForm() && Application->MainForm()->HandleAllocated()
                    ? Application->MainForm()->Handle()
                    : (Application && Application->HandleAllocated() ? Application->Handle() : nullptr);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    RECT dlg{};
    if (GetMonitorInfoW(MonitorFromWindow(main ? main : Wnd, MONITOR_DEFAULTTONEAREST), &mi) &&
        GetWindowRect(Wnd, &dlg)) {
      const RECT& m = mi.rcMonitor;
      // The monitor's left edge is added because it is not 0 on a second screen: a 400 wide dialog
      // on a 1920 wide monitor starting at 1920 goes to 2680.
      const int x = m.left + ((m.right - m.left) - (dlg.right - dlg.left)) / 2;
      const int y = m.top + ((m.bottom - m.top) - (dlg.bottom - dlg.top)) / 2;
      SetWindowPos(Wnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // TRUE tells the dialog that the parameter is a path string and not an item list.
    if (Data && !Data->Directory().empty())
      SendMessageW(Wnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(Data->Directory().c_str()));
    return 0;
  }
  if (Msg == BFFM_VALIDATEFAILEDW) {
    const wchar_t* typed = reinterpret_cast<const wchar_t*>(Param);
    const UnicodeString name = typed ? typed : L"";
    UnicodeString text;
    try {
      text = Format(GetLangString(L"CommonFun_InvalidePath"), {name});
    } catch (const Exception&) {
      text.clear();
    }
    // Without a usable language text the box still names the path.
    if (text.empty()) text = name;
    MessageBoxW(Wnd, text.c_str(), L"Error", MB_OK | MB_ICONERROR);
    // A nonzero answer keeps the dialog open so that the name can be corrected; 0 would let it
    // close.
    return 1;
  }
  return 0;
}

namespace {
int CALLBACK BrowseCallbackEntry(HWND Wnd, UINT Msg, LPARAM Param, LPARAM Data) {
  // Nothing may unwind through the shell's dialog loop.
  try {
    return BrowseCallback(Wnd, Msg, Param, reinterpret_cast<TSelectDirCallback*>(Data));
  } catch (...) {
    return 0;
  }
}

UINT BrowseFlags(uint8_t Options) {
  UINT flags = BIF_RETURNONLYFSDIRS;
  if (Options & sdNewUI) flags |= BIF_NEWDIALOGSTYLE;
  // This option works the other way round: the button is hidden unless sdNewFolder is given.
  if (!(Options & sdNewFolder)) flags |= BIF_NONEWFOLDERBUTTON;
  if (Options & sdShowEdit) flags |= BIF_EDITBOX;
  if (Options & sdShowShares) flags |= BIF_SHAREABLE;
  if (Options & sdShowFiles) flags |= BIF_BROWSEINCLUDEFILES;
  if (Options & sdValidate) flags |= BIF_VALIDATE;
  return flags;
}
}  // namespace

bool SelectDirectory(TWinControl* Parent, const UnicodeString& Caption, const UnicodeString& Root,
                     UnicodeString& Directory, uint8_t Options) {
  // This happens before the dialog opens, so a Directory that does not exist comes back empty even
  // when the user cancels.
  if (!WideDirectoryExists(Directory)) Directory.clear();
  IMalloc* shellMalloc = nullptr;
  if (FAILED(SHGetMalloc(&shellMalloc)) || !shellMalloc) return false;
  auto releaseMalloc = ScopeExit([&] { shellMalloc->Release(); });

  LPITEMIDLIST root = nullptr;
  if (!Root.empty()) {
    IShellFolder* desktop = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop)) && desktop) {
      std::wstring name = Root;
      ULONG eaten = 0;
      // The parser takes a writable buffer, hence the copy of Root. If parsing fails, root stays
      // null and the dialog starts from the desktop.
      desktop->ParseDisplayName(nullptr, nullptr, name.data(), &eaten, &root, nullptr);
      desktop->Release();
    }
  }
  // Declared after releaseMalloc and therefore run before it, while the allocator that frees the
  // list is still held.
  auto freeRoot = ScopeExit([&] {
    if (root) shellMalloc->Free(root);
  });

  HWND owner = Parent && Parent->HandleAllocated() ? Parent->Handle()
                                                    : (Application ? Application->Handle() : nullptr);
  UINT flags = BrowseFlags(Options);
  bool comStarted = false;
  if (flags & BIF_NEWDIALOGSTYLE) {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Success includes S_FALSE, when COM was already started on this thread, and that call needs
    // its CoUninitialize too. A changed-mode error means the thread is multithreaded, which the
    // new dialog style does not support, so the old style is used.
    if (SUCCEEDED(hr)) comStarted = true;
    else if (hr == RPC_E_CHANGED_MODE) flags &= ~UINT(BIF_NEWDIALOGSTYLE);
  }
  auto endCom = ScopeExit([&] {
    if (comStarted) CoUninitialize();
  });

  TSelectDirCallback callback(Directory);
  wchar_t display[MAX_PATH] = {};
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pidlRoot = root;
  info.pszDisplayName = display;
  info.lpszTitle = Caption.c_str();
  info.ulFlags = flags;
  info.lpfn = &BrowseCallbackEntry;
  info.lParam = reinterpret_cast<LPARAM>(&callback);

  LPITEMIDLIST chosen = nullptr;
  {
    // The shell's dialog is modal, so the task's other windows are disabled meanwhile. The guard
    // enables them again and restores the error mode when this block ends, before the choice is
    // examined.
    const TTaskWindowList disabled = DisableTaskWindows(nullptr);
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    auto restore = ScopeExit([&] {
      SetErrorMode(oldMode);
      EnableTaskWindows(disabled);
    });
    chosen = SHBrowseForFolderW(&info);
  }
  if (!chosen) return false;
  wchar_t path[MAX_PATH] = {};
  // An item with no file system path fails here; the list is freed before either return.
  const bool ok = SHGetPathFromIDListW(chosen, path) != FALSE;
  shellMalloc->Free(chosen);
  if (!ok) return false;
  Directory = path;
  return true;
}

void InitCommonFunUnit() { ClearPaths(); }
void DoneCommonFunUnit() { ClearPaths(); }
