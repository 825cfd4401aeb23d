// The system's open and save dialogs with the options the program uses. Execute answers
// true when the user chose a file; FileName (and Files with ofAllowMultiSelect) hold it.
#pragma once

#include "forms.h"
#include "strings.h"

RW_DECLARE_ENUM(TOpenOption, ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp,
                ofNoValidate, ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist,
                ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton,
                ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing,
                ofDontAddToRecent, ofForceShowHidden);
using TOpenOptions = TSet<TOpenOption>;

class TOpenDialog : public TComponent {
  RW_CLASS(TOpenDialog, TComponent)
public:
  void Init(TComponent* AOwner) override;
  virtual bool Execute(HWND ParentWnd = nullptr);

  UnicodeString FileName;
  // "Text files|*.txt|All files|*.*"
  UnicodeString Filter;
  int FilterIndex = 1;
  UnicodeString InitialDir;
  UnicodeString DefaultExt;
  UnicodeString Title;
  TOpenOptions Options{ofHideReadOnly, ofEnableSizing};
  TStringList* Files() const { return FFiles; }

  // The filter in the system's form: pairs separated by NULs, ended by two NULs.
  static std::wstring SystemFilter(const UnicodeString& Filter);
  // The chosen names from a multi-select buffer (folder, NUL, names, NUL NUL) or one path.
  static std::vector<UnicodeString> SplitSelection(const wchar_t* Buffer);

protected:
  void Destroy() override;
  bool DoExecute(bool Save, HWND ParentWnd);

private:
  TStringList* FFiles = nullptr;
};

class TSaveDialog : public TOpenDialog {
  RW_CLASS(TSaveDialog, TOpenDialog)
public:
  bool Execute(HWND ParentWnd = nullptr) override;
};
