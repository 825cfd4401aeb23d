// Standard controls: edits and memos over the system EDIT window, labels painted on their
// parent, and combo boxes over the system COMBOBOX window.
//
// Every windowed control here superclasses its system class (CreateSubClass), so typing,
// caret, selection and drawing stay the window's own; the notifications the window sends
// its parent come back as CN_COMMAND / CN_DRAWITEM / CN_MEASUREITEM to the control. State
// the window holds (text, selection, modified flag, items, selected index) is saved when
// the window is destroyed and given to the next one, so RecreateWnd loses nothing.
#pragma once

#include <windows.h>

#include "controls.h"
#include "strings.h"

#if __has_include("forms.h")
#include "forms.h"
#else
RW_DECLARE_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin);
#endif
// Controls take bsNone or bsSingle.
using TBorderStyle = TFormBorderStyle;

RW_DECLARE_ENUM(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase);
RW_DECLARE_ENUM(TScrollStyle, ssNone, ssHorizontal, ssVertical, ssBoth);
RW_DECLARE_ENUM(TTextLayout, tlTop, tlCenter, tlBottom);
RW_DECLARE_ENUM(TEllipsisPosition, epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis);
RW_DECLARE_ENUM(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable);

// The accelerator of a caption: the character after a single '&' ("&&" is a plain '&').
// 0 when there is none.
wchar_t GetHotkey(const UnicodeString& Text);
// True when VK (a character code from WM_CHAR/WM_SYSCHAR) is the accelerator of Str,
// case ignored.
bool IsAccel(WORD VK, const UnicodeString& Str);
// Text without the accelerator marks ("&&" becomes "&").
UnicodeString StripHotkey(const UnicodeString& Text);

// ---------------------------------------------------------------------------------------
// A single-line edit over the system EDIT window.
class TCustomEdit : public TWinControl {
  RW_CLASS(TCustomEdit, TWinControl)
public:
  void Init(TComponent* AOwner) override;

  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  void SetAutoSize(bool Value) override;
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  // 0 = no limit.
  int MaxLength() const { return FMaxLength; }
  virtual void SetMaxLength(int Value);
  bool OEMConvert() const { return FOEMConvert; }
  void SetOEMConvert(bool Value);
  // #0 shows the text; any other character is shown in place of each character.
  wchar_t PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(wchar_t Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // The window's modified flag (set by typing, cleared by setting Text or by the program).
  bool Modified();
  void SetModified(bool Value);
  bool CanUndo();

  // Selection in characters.
  int SelStart();
  void SetSelStart(int Value);
  int SelLength();
  void SetSelLength(int Value);
  UnicodeString SelText();
  void SetSelText(const UnicodeString& Value);
  void SelectAll();
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Undo();
  void ClearUndo();
  virtual void Clear();

  TNotifyEvent OnChange;

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  // The text changed (EN_CHANGE, or set while no window exists).
  virtual void Change();
  // Height from the font when AutoSize.
  void AdjustHeight();

protected:
  bool FAutoSelect = true;
  TBorderStyle FBorderStyle = bsSingle;
  bool FCtl3D = true;
  TEditCharCase FCharCase = ecNormal;
  bool FHideSelection = true;
  int FMaxLength = 0;
  bool FOEMConvert = false;
  wchar_t FPasswordChar = 0;
  bool FReadOnly = false;
  // Kept while no window exists (before the first and between RecreateWnd's halves).
  bool FModified = false;
  int FSavedSelStart = 0;
  int FSavedSelLength = 0;
  bool FSelSaved = false;
  bool FCreating = false;

protected:
  // Message handlers (reached through the class's message table).
  void CNCommand(TWMCommand& Message);
  void CMEnter(TMessage& Message);
  void CMTextChanged(TMessage& Message);
  void CMFontChanged(TMessage& Message);
  void CMCtl3DChanged(TMessage& Message);
  void CMRecreateWnd2(TMessage& Message);
  void CNCtlColor(TWMCtlColor& Message);
  void WMSetFont(TMessage& Message);
  void WMContextMenu(TMessage& Message);
};

// The lines of a memo, read from and written to its text.
class TMemoStrings : public TStrings {
  RW_CLASS(TMemoStrings, TStrings)
public:
  void Clear() override;
  void Delete(int Index) override;
  void Insert(int Index, const UnicodeString& S) override;
  void SetMemo(TControl* AMemo) { FMemo = AMemo; }

protected:
  UnicodeString Get(int Index) override;
  int GetCount() override;
  void Put(int Index, const UnicodeString& S) override;
  UnicodeString GetTextStr() override;
  void SetTextStr(const UnicodeString& Value) override;

private:
  std::vector<UnicodeString> Split();
  void Join(const std::vector<UnicodeString>& Lines);
  TControl* FMemo = nullptr;
};

// A multi-line edit.
class TCustomMemo : public TCustomEdit {
  RW_CLASS(TCustomMemo, TCustomEdit)
public:
  void Init(TComponent* AOwner) override;

  TStrings* Lines() const { return FLines; }
  void SetLines(TStrings* Value) { FLines->Assign(Value); }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // Without WantReturns, Enter goes to the form (default button); with WantTabs, Tab is
  // typed instead of moving the focus.
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value) { FWantReturns = Value; }
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }
  // Caret position: x the column, y the line (0-based).
  TPoint CaretPos();

protected:
  void Destroy() override;
  void CreateParams(TCreateParams& Params) override;
  void KeyPress(wchar_t& Key) override;

private:
  TMemoStrings* FLines = nullptr;
  TAlignment FAlignment = taLeftJustify;
  TScrollStyle FScrollBars = ssNone;
  bool FWordWrap = true;
  bool FWantReturns = true;
  bool FWantTabs = false;

protected:
  // Message handlers (reached through the class's message table).
  void WMGetDlgCode(TWMGetDlgCode& Message);
};

// ---------------------------------------------------------------------------------------
// A caption painted on its parent. AutoSize fits the bounds to the text (AdjustBounds);
// descendants change the drawing through DoDrawText. The accelerator of the caption moves
// the focus to FocusControl (CM_DIALOGCHAR).
class TCustomLabel : public TGraphicControl {
  RW_CLASS(TCustomLabel, TGraphicControl)
public:
  void Init(TComponent* AOwner) override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  void SetAutoSize(bool Value) override;
  TEllipsisPosition EllipsisPosition() const { return FEllipsisPosition; }
  void SetEllipsisPosition(TEllipsisPosition Value);
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  // Transparent: the parent shows through (not opaque).
  bool Transparent() const { return !FControlStyle.Contains(csOpaque); }
  void SetTransparent(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);

  // The flags DoDrawText draws the caption with, as Paint passes them.
  int DrawTextFlags() const;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  void Paint() override;
  // Fits the bounds to the text when AutoSize (keeping the aligned edge in place).
  virtual void AdjustBounds();
  // Draws (or with DT_CALCRECT measures into Rect) the caption on Canvas().
  virtual void DoDrawText(TRect& Rect, int Flags);
  virtual UnicodeString GetLabelText();
  // Sets the EllipsisPosition style in Flags; wrapped text ending in "..." is cut at words
  // until it fits Limit pixels high. False when not even one character fits.
  bool FitEllipsis(UnicodeString& Text, const TRect& Rect, int& Flags, int Limit);
  // Draws Text on Canvas(), embossed when disabled (measuring then adds the emboss offset).
  void DrawLabelText(const UnicodeString& Text, TRect& Rect, int Flags);

private:
  TAlignment FAlignment = taLeftJustify;
  TEllipsisPosition FEllipsisPosition = epNone;
  TWinControl* FFocusControl = nullptr;
  TTextLayout FLayout = tlTop;
  bool FShowAccelChar = true;
  bool FWordWrap = false;

protected:
  // Message handlers (reached through the class's message table).
  void CMTextChanged(TMessage& Message);
  void CMFontChanged2(TMessage& Message);
  void CMDialogChar(TWMKey& Message);
};

// ---------------------------------------------------------------------------------------
// A control that shows a list of items with one (or more) selected.
class TCustomListControl : public TWinControl {
  RW_CLASS(TCustomListControl, TWinControl)
public:
  virtual int GetCount() = 0;
  int Count() { return GetCount(); }
  virtual int ItemIndex() = 0;
  virtual void SetItemIndex(int Value) = 0;
  virtual void AddItem(const UnicodeString& Item, TObject* AObject) = 0;
  virtual void Clear() = 0;
  virtual void ClearSelection() = 0;
  // Adds the selected item and its object to Destination.
  virtual void CopySelection(TCustomListControl* Destination) = 0;
  virtual void DeleteSelected() = 0;
  virtual void SelectAll() = 0;
  virtual void MoveSelection(TCustomListControl* Destination);
};

class TCustomComboBox;

// The items of a combo box: the window's list while it exists, a string list otherwise.
class TComboBoxStrings : public TStrings {
  RW_CLASS(TComboBoxStrings, TStrings)
public:
  void Clear() override;
  void Delete(int Index) override;
  void Insert(int Index, const UnicodeString& S) override;
  int Add(const UnicodeString& S) override;
  int IndexOf(const UnicodeString& S) override;
  void SetComboBox(TCustomComboBox* Value) { FComboBox = Value; }

protected:
  void Destroy() override;
  UnicodeString Get(int Index) override;
  int GetCount() override;
  TObject* GetObject(int Index) override;
  void PutObject(int Index, TObject* AObject) override;
  void SetUpdateState(bool Updating) override;

private:
  friend class TCustomComboBox;
  bool Windowed();
  void CheckIndex(int Index);
  TCustomComboBox* FComboBox = nullptr;
  // The items while no window exists (before the first, between RecreateWnd's halves).
  TStringList* FStore = nullptr;
  int FSavedIndex = -1;  // kept across BeginUpdate/EndUpdate
};

enum TOwnerDrawStateItem {
  odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight, odInactive,
  odNoAccel, odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit
};
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;
using TDrawItemEvent = TEvent<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = TEvent<void(TWinControl* Control, int Index, int& Height)>;

// The text of item Index of a combo box window; empty when there is none.
UnicodeString ComboItemText(HWND Combo, int Index);
// Adds the items of a combo box window, with their objects, to Into.
void ReadComboItems(HWND Combo, TStrings* Into);
// The owner-draw state of a DRAWITEMSTRUCT's itemState.
TOwnerDrawState OwnerDrawStateOf(UINT ItemState);

// What every combo box over the system COMBOBOX window shares: the styles the window is
// made with, the selected index (kept while loading and while no window exists), the list
// operations, the notifications and owner drawing of the items. Descendants own the item
// list (Items) and the child windows.
class TCustomCombo : public TCustomListControl {
  RW_CLASS(TCustomCombo, TCustomListControl)
public:
  virtual TStrings* Items() const = 0;
  void SetItems(TStrings* Value) { Items()->Assign(Value); }
  TComboBoxStyle Style() const { return FStyle; }
  virtual void SetStyle(TComboBoxStyle Value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  int DropDownCount() const { return FDropDownCount; }
  virtual void SetDropDownCount(int Value) { FDropDownCount = Value; }
  // Never below 0; 0 means no limit.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);
  // The owner-draw styles' stored value, else the window's.
  virtual int GetItemHeight();
  int ItemHeight() { return GetItemHeight(); }
  // A positive value other than the stored one is stored and re-creates the window.
  virtual void SetItemHeight(int Value);
  bool DroppedDown();
  // Opens or closes the list.
  virtual void SetDroppedDown(bool Value);

  int GetCount() override;
  // While loading, the index waiting for Loaded; without a window, the one kept for it.
  int ItemIndex() override;
  void SetItemIndex(int Value) override;
  void AddItem(const UnicodeString& Item, TObject* AObject) override;
  // Empties the text and the items.
  void Clear() override;
  void ClearSelection() override;
  void CopySelection(TCustomListControl* Destination) override;
  void DeleteSelected() override;
  void SelectAll() override;

  TNotifyEvent OnChange, OnSelect, OnDropDown, OnCloseUp;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

protected:
  void Loaded() override;
  // The COMBOBOX window with the style, sort order and character case.
  void CreateParams(TCreateParams& Params) override;
  virtual void Change();
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();
  virtual void DrawItem(int Index, TRect Rect, TOwnerDrawState State) = 0;
  virtual void MeasureItem(int Index, int& Height);
  bool IsOwnerDraw() const { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable; }
  // CN_DRAWITEM with Canvas bound to the item's DC: the item's colours, DrawItem, the
  // focus rectangle.
  void DrawItemOn(TWMDrawItem& Message, TCanvas* Canvas);
  // For the key messages of the edit and list children. Enter and Escape close an open
  // list (true: the message is done).
  bool CloseListOnKey(TMessage& Message);
  // WM_GETDLGCODE: a child of an open list wants every key (true: the message is done).
  bool ListWantsAllKeys(TMessage& Message);
  // The key through KeyDown, KeyUp or KeyPress; false when a handler ate it or freed the
  // control, else the message goes on to the child with the key as the handler left it.
  bool ChildKeyEvents(TMessage& Message);
  // After the child's own procedure: focus that went straight to the child (a click into
  // the edit) makes the combo box the focused control; a double click there is its own.
  void AfterChildMessage(HWND Child, const TMessage& Message);
  // CBN_SELCHANGE: the text becomes the selected item's (when there is one), then Click and
  // Select.
  void SelectionChanged();

  TComboBoxStyle FStyle = csDropDown;
  bool FSorted = false;
  TEditCharCase FCharCase = ecNormal;
  int FDropDownCount = 8;
  int FMaxLength = 0;
  int FItemHeight = 16;
  int FPendingItemIndex = -1;  // set while loading, applied by Loaded
  int FSavedIndex = -1;        // while no window exists

protected:
  // Message handlers (reached through the class's message table).
  void CNMeasureItem(TWMMeasureItem& Message);
};

// A combo box over the system COMBOBOX window. The edit child (csDropDown, csSimple) and
// the list child (csSimple) are subclassed: their keys reach the control's key events and
// the form's key preprocessing.
class TCustomComboBox : public TCustomCombo {
  RW_CLASS(TCustomComboBox, TCustomCombo)
public:
  void Init(TComponent* AOwner) override;

  TStrings* Items() const override { return FItems; }
  int SelStart();
  void SetSelStart(int Value);
  int SelLength();
  void SetSelLength(int Value);

  // The edit child (csDropDown, csSimple) and list child (csSimple), when they exist.
  HWND EditHandle() const { return FEditHandle; }
  HWND ListHandle() const { return FListHandle; }

protected:
  void Destroy() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& Message) override;
  // Messages of the edit and list children; the default passes them to the child's own
  // procedure.
  virtual void ChildWndProc(HWND Child, TMessage& Message);
  void DrawItem(int Index, TRect Rect, TOwnerDrawState State) override;

public:
  // Colours of the window itself (CN_) and of its edit and list children (WM_).
  void WMCreate(TMessage& Message);

private:
  friend class TComboBoxStrings;
  static LRESULT CALLBACK ChildProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR Id,
                                    DWORD_PTR Data) noexcept;
  void Subclass(HWND Child);
  TComboBoxStrings* FItems = nullptr;
  HWND FEditHandle = nullptr;
  HWND FListHandle = nullptr;
  TCanvas* FCanvas = nullptr;  // bound to the DC of CN_DRAWITEM

protected:
  // Message handlers (reached through the class's message table).
  void CNCommand(TWMCommand& Message);
  void CNDrawItem(TWMDrawItem& Message);
  void CNCtlColor(TWMCtlColor& Message);
  void WMCtlColor(TWMCtlColor& Message);
};
