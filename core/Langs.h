// Language files ("Languages\*.dat", root "LanguageResource"), the language manager, text
// lookup by key with a compiled-in default, and translation of forms.
//
// Forms are translated through their published properties. The walk over a form's
// controls (for WM_LANGTRANSLATE and WM_LANGCHANGED) goes through TLangControlTree, which the
// controls layer installs; without one, only the form itself is reached.
#pragma once

#include <windows.h>

#include <atomic>

#include "QzClasses.h"
#include "QzXMLDOM.h"
#include "colors.h"
#include "component.h"
#include "lists.h"

constexpr UINT WM_LANGCHANGED = WM_USER + 100;    // 0x464
constexpr UINT WM_LANGTRANSLATE = WM_USER + 101;  // 0x465
constexpr UINT CM_SKINCHANGED = 0xB3E8;

class TLanguageList;

// The language's default font.
struct TLangFont {
  int Charset = DEFAULT_CHARSET;
  UnicodeString Name = L"Tahoma";
  int Size = 8;
  TColor Color = clWindowText;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
};

class TLanguageItem : public TObject {
  RW_CLASS(TLanguageItem, TObject)
public:
  TLanguageItem(TLanguageList* AOwner, const UnicodeString& AFileName);
  ~TLanguageItem() override;

  // Reads the file when not read yet; true when it is a language file.
  bool Load();
  bool IsValid();
  IXMLDocument* GetDocument();
  // The root element's child of that name (ignoring case), nil when none.
  XMLRef<IXMLNode> FindSection(const UnicodeString& SectionName);
  void FreeDocument();

  TLanguageList* Owner = nullptr;
  TXMLDocument* Document = nullptr;
  UnicodeString Id;
  UnicodeString Name;
  UnicodeString FileName;
  UnicodeString FullFileName;
  UnicodeString FormNodePath;
  XMLRef<IXMLNode> FormNode;
  int LangID = 0;
  int CodePage = 0;
  TLangFont DefaultFont;
  std::atomic<int> ChangeGuard{0};
  std::atomic<int> TranslateGuard{0};
  UnicodeString LocaleName;
  UnicodeString HelpFile;
  UnicodeString Folder;
  bool FormsKeyedByName = false;

private:
  void LoadDefaults(IXMLNode* defaults);
  void LoadFont(IXMLNode* font);
};

class TLanguageMgr;

class TLanguageList : public TObject {
  RW_CLASS(TLanguageList, TObject)
public:
  explicit TLanguageList(TLanguageMgr* AOwner) : Owner(AOwner) {}
  // The item for the file when it is a valid language file, else nil.
  TLanguageItem* AddFile(const UnicodeString& AFileName);
  int IndexOfId(const UnicodeString& AId) const;
  int Count() const { return FItems.Count(); }
  TLanguageItem* Items(int Index) const { return static_cast<TLanguageItem*>(FItems.Items(Index)); }
  void Clear() { FItems.Clear(); }

  TLanguageMgr* Owner;

private:
  TObjectList FItems{true};
};

class TLanguageMgr : public TSingleton {
  RW_CLASS(TLanguageMgr, TSingleton)
public:
  TLanguageMgr();
  ~TLanguageMgr() override;
  int LoadLanguages(const UnicodeString& Mask);
  bool SelectLanguage(const UnicodeString& AId);
  UnicodeString GetString(const UnicodeString& Key, const UnicodeString& Default);
  bool TranslateForm(TComponent* Form);

  TLanguageList* Languages = nullptr;
  int CurrentIndex = -1;
  TLanguageItem* CurrentItem = nullptr;
};

TLanguageMgr* GetLanguageMgr();
// Frees the manager (also done at program end).
void FreeLanguageMgr();
int LoadLanguages(const UnicodeString& Mask);
bool SelectLanguage(const UnicodeString& AId);
UnicodeString LocaleNameOfLangID(int LangID);

// Set by the skin engine: receives the selected language's LangID.
extern void (*SkinLanguageIDHandler)(int LangID);
// Set by the program body to the form export: handles its command-line switches after the
// languages were read; true when the program must end, with *ExitCode.
extern bool (*LangExportSwitchHandler)(int* ExitCode);

UnicodeString GetLangString(const UnicodeString& Key);
UnicodeString GetLangStringDef(const UnicodeString& Key, const UnicodeString& Default);
UnicodeString LookupLangString(TLanguageItem* Item, const UnicodeString& Key, const UnicodeString& Default);
bool TranslateForm(TComponent* Form);
bool TranslateFormWithItem(TLanguageItem* Item, TComponent* Form);

// The controls of a form, as translation walks them.
class TLangControlTree {
public:
  virtual ~TLangControlTree() = default;
  virtual bool IsForm(TObject* Control) = 0;
  virtual bool IsWindowed(TObject* Control) = 0;
  // Forms, frames and scroll boxes.
  virtual bool IsScrollingWindowed(TObject* Control) = 0;
  virtual int ControlCount(TObject* Parent) = 0;
  virtual TObject* Controls(TObject* Parent, int Index) = 0;
  // Delivers the message through the control's window procedure; answers its result.
  virtual LRESULT Perform(TObject* Control, UINT Msg, WPARAM WParam, LPARAM LParam) = 0;
};
// Installs the walk (nil: the built-in one, which knows the form only).
void SetLangControlTree(TLangControlTree* Tree);

// Internal steps, exposed for the controls that take part and for tests.
void SetPropertyFromText(TObject* Obj, const UnicodeString& PropName, const UnicodeString& Text);
TPersistent* ResolvePropertyPath(TObject* Obj, const UnicodeString& Path);
