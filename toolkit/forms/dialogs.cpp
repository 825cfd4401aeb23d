/*
 * Runs the common open and save dialogs through one shared routine. DoExecute turns the properties
 * into an OPENFILENAMEW, shows the dialog and, on success only, copies the chosen filter and paths
 * back. FileName serves as both the initial name and the first result, while FFiles, created in
 * Init and freed in Destroy, receives the whole selection.
 */
#include "dialogs.h"

#include <commdlg.h>

#include <vector>

void TOpenDialog::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FFiles = Create<TStringList>();
}

void TOpenDialog::Destroy() {
  Free(FFiles);
  FFiles = nullptr;
  inherited::Destroy();
}

std::wstring TOpenDialog::SystemFilter(const UnicodeString& Filter) {
  if (Filter.empty()) return std::wstring();
  std::wstring s = Filter;
  // The API wants zero-separated pairs ended by an extra zero: "Text|*.txt" becomes Text, 0,
  // *.txt, 0, 0.
  for (wchar_t& c : s)
    if (c == L'|') c = L'\0';
  s.push_back(L'\0');
  s.push_back(L'\0');
  return s;
}

std::vector<UnicodeString> TOpenDialog::SplitSelection(const wchar_t* Buffer) {
  std::vector<UnicodeString> parts;
  for (const wchar_t* p = Buffer; *p; p += wcslen(p) + 1) parts.emplace_back(p);
  // A single string is already the full path. With several, the first is the folder: "C:\Docs",
  // "a.txt", "b.txt" gives "C:\Docs\a.txt" and "C:\Docs\b.txt". A root such as "C:\" already ends
  // in a backslash and gets no second one.
  if (parts.size() <= 1) return parts;
  UnicodeString dir = parts[0];
  if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
  std::vector<UnicodeString> out;
  for (size_t i = 1; i < parts.size(); ++i) out.push_back(dir + parts[i]);
  return out;
}

bool TOpenDialog::DoExecute(bool Save, HWND ParentWnd) {
  // Large enough for a multiple selection of many long names.
  std::vector<wchar_t> buffer(Options.Contains(ofAllowMultiSelect) ? 65536 : 4096, L'\0');
  // wcsncpy adds no terminator when it truncates; stopping one short keeps the buffer's last zero.
  wcsncpy(buffer.data(), FileName.c_str(), buffer.size() - 1);
  // Must outlive the dialog call, since ofn keeps only a pointer into it.
  std::wstring filter = SystemFilter(Filter);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = ParentWnd ? ParentWnd : GetActiveWindow();
  if (!ofn.hwndOwner && Application) ofn.hwndOwner = Application->Handle();
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = DWORD(FilterIndex);
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = DWORD(buffer.size());
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
  // With multiple selection, the Explorer style separates names by zeros, as SplitSelection
  // expects.
  ofn.Flags = OFN_EXPLORER;
  struct {
    TOpenOption Option;
    DWORD Flag;
  } const map[] = {{ofReadOnly, OFN_READONLY},         {ofOverwritePrompt, OFN_OVERWRITEPROMPT},
                   {ofHideReadOnly, OFN_HIDEREADONLY}, {ofNoChangeDir, OFN_NOCHANGEDIR},
                   {ofNoValidate, OFN_NOVALIDATE},     {ofAllowMultiSelect, OFN_ALLOWMULTISELECT},
                   {ofPathMustExist, OFN_PATHMUSTEXIST}, {ofFileMustExist, OFN_FILEMUSTEXIST},
                   {ofCreatePrompt, OFN_CREATEPROMPT}, {ofNoReadOnlyReturn, OFN_NOREADONLYRETURN},
                   {ofEnableSizing, OFN_ENABLESIZING}, {ofDontAddToRecent, OFN_DONTADDTORECENT},
                   {ofForceShowHidden, OFN_FORCESHOWHIDDEN}};
  for (const auto& m : map)
    if (Options.Contains(m.Option)) ofn.Flags |= m.Flag;
  BOOL ok = Save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  // Cancelling or an error leaves FilterIndex, FFiles and FileName as they were.
  if (!ok) return false;
  FilterIndex = int(ofn.nFilterIndex);
  FFiles->Clear();
  for (const UnicodeString& f : SplitSelection(buffer.data())) FFiles->Add(f);
  FileName = FFiles->Count() > 0 ? FFiles->Strings(0) : UnicodeString(buffer.data());
  return true;
}

bool TOpenDialog::Execute(HWND ParentWnd) { return DoExecute(false, ParentWnd); }
bool TSaveDialog::Execute(HWND ParentWnd) { return DoExecute(true, ParentWnd); }

RW_REGISTER(TOpenDialog) {}
RW_REGISTER(TSaveDialog) {}
