// The skinned combo box: the system COMBOBOX window with its frame, drop-down button and
// (for the list styles) text area painted from a skin item, a button that lights up under
// the mouse, skinned scroll bars on the drop-down list and an optional transparent look.
//
// Layers, as the platform's combo box has them:
// - TQzCustomComboBoxStrings / TQzComboBoxStrings: the items, always the window's own list
//   (without a window the count is 0); they survive a window re-creation through the
//   combo's saved copy.
// - TQzCustomCombo (on the toolkit's TCustomCombo, which holds the styles, the index, the list
//   operations and the item drawing both combo boxes share): the edit and list child
//   windows (subclassed), the notifications and the drop-down sizing.
// - TQzCustomComboBox: owner drawing, auto-complete and the skin.
// - TQzComboBox: the published class that forms place.
//
// Skin. The item named by SkinName (default "ComboBox") holds a frame, a button and a
// button glyph part; the states follow (enabled, hot = the mouse over the button, down =
// the list dropped). Without an item the control looks and paints like the system combo
// box. A skin reload (CM_SKINCHANGED) looks the item up again.
//
// Main thread only. Freeing the control destroys its window first, so no message reaches
// a half-freed object.
#pragma once

#include <windows.h>

#include "ControlSkinPart.h"
#include "QzNCScrlbr.h"
#include "SkinAnimators.h"
#include "SkinModel.h"
#include "stdctrls.h"

class TQzCustomCombo;

// ---------------------------------------------------------------------------------------
// The items of a combo box, read from and written to its window.
class TQzCustomComboBoxStrings : public TStrings {
  RW_CLASS(TQzCustomComboBoxStrings, TStrings)
public:
  void Clear() override;
  void Delete(int Index) override;
  // Exact match, case ignored, as the window compares.
  int IndexOf(const UnicodeString& S) override;

  TQzCustomCombo* ComboBox() const { return FComboBox; }
  void SetComboBox(TQzCustomCombo* Value) { FComboBox = Value; }

protected:
  UnicodeString Get(int Index) override;
  int GetCount() override;
  // Raises "List index out of bounds (%d)" for an index outside the list.
  TObject* GetObject(int Index) override;
  void PutObject(int Index, TObject* AObject) override;
  // Redraw is off during an update; the selected index is kept across it.
  void SetUpdateState(bool Updating) override;
  // The window; nil when it does not exist.
  HWND Window() const;

  TQzCustomCombo* FComboBox = nullptr;

private:
  friend class TQzCustomCombo;
  int FLastItemIndex = -1;  // remembered by BeginUpdate, given back by EndUpdate
  bool FWindowUpdating = false;  // the update began on an existing window
};

class TQzComboBoxStrings : public TQzCustomComboBoxStrings {
  RW_CLASS(TQzComboBoxStrings, TQzCustomComboBoxStrings)
public:
  // Both raise EOutOfResources "Unable to insert a line" when the window refuses the item.
  int Add(const UnicodeString& S) override;
  void Insert(int Index, const UnicodeString& S) override;
};

// ---------------------------------------------------------------------------------------
// The combo box base: child windows, notifications, drop-down sizing.
class TQzCustomCombo : public TCustomCombo {
  RW_CLASS(TQzCustomCombo, TCustomCombo)
public:
  void Init(TComponent* AOwner) override;

  TStrings* Items() const override { return FItems; }
  // Inside an update of the items this is the index the update ends with.
  void SetItemIndex(int Value) override;
  // Repaints the button with the list's state.
  void SetDroppedDown(bool Value) override;

  // The edit child (csDropDown, csSimple), the list child once created, and the window
  // that is sized to size the drop-down list (the combo window itself).
  HWND EditWnd() const { return FEditWnd; }
  HWND ListWnd() const { return FListWnd; }
  HWND DropWnd() const { return FDropWnd; }

protected:
  void Destroy() override;
  void CreateWnd() override;
  void DestroyWindowHandle() override;
  void WndProc(TMessage& Message) override;

  // Sizes the combo window so that the system drops a list of up to DropDownCount items.
  virtual void SizeDropDown();
  // Messages of the edit and list children.
  virtual void ChildWindowProc(TMessage& Message, HWND Child);
  virtual void EditWindowProc(TMessage& Message);
  virtual void ListWindowProc(TMessage& Message);
  // Makes the item list (owned).
  virtual TQzCustomComboBoxStrings* CreateItems() = 0;
  // Whether the control (or one of its children) has the focus.
  virtual bool ComboFocused();
  void SubclassEdit(HWND Edit);
  void SubclassList(HWND List);

protected:
  TQzCustomComboBoxStrings* FItems = nullptr;
  HWND FEditWnd = nullptr;
  HWND FListWnd = nullptr;
  HWND FDropWnd = nullptr;
  bool FSizing = false;
  bool FFocusMoved = false;
  bool FHasFocus = false;

protected:
  // Message handlers (reached through the class's message table).
  void CNCommand(TWMCommand& Message);
  void WMSize2(TWMSize& Message);
  void WMCreate(TMessage& Message);
  void CMCancelMode(TMessage& Message);
  void CMCtl3DChanged(TMessage& Message);
};

// ---------------------------------------------------------------------------------------
// The full combo box: styles, owner drawing, auto-complete and the skin.
class TQzCustomComboBox : public TQzCustomCombo {
  RW_CLASS(TQzCustomComboBox, TQzCustomCombo)
public:
  void Init(TComponent* AOwner) override;

  // "Name" or "Name(n)" (the part number is dropped); a change looks the item up again.
  UnicodeString SkinName() const { return FSkin.SkinName; }
  void SetSkinName(const UnicodeString& Value);
  TSkinItem* SkinItem() const { return FSkin.Item; }
  bool ButtonPartsFirst() const { return FButtonPartsFirst; }
  // The item for SkinName again (construction, SkinName, CM_SKINCHANGED).
  void ResolveSkin();
  TNCScrollBar* ListScrollBar() const { return FListScrollBar; }
  // The mouse is over the drop-down button.
  bool Hot() const { return FHot; }
  void SetHot(bool Value);

  bool AutoComplete() const { return FAutoComplete; }
  void SetAutoComplete(bool Value) { FAutoComplete = Value; }
  bool AutoDropDown() const { return FAutoDropDown; }
  void SetAutoDropDown(bool Value) { FAutoDropDown = Value; }
  bool AutoCloseUp() const { return FAutoCloseUp; }
  void SetAutoCloseUp(bool Value) { FAutoCloseUp = Value; }
  // Milliseconds after which typing in the list styles starts a new search.
  int AutoCompleteDelay() const { return int(FAutoCompleteDelay); }
  void SetAutoCompleteDelay(int Value) { FAutoCompleteDelay = DWORD(Value < 0 ? 0 : Value); }
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  // The drop-down list gets a size grip.
  bool EnableResizing() const { return FEnableResizing; }
  void SetEnableResizing(bool Value);
  bool NoIntegralHeight() const { return FNoIntegralHeight; }
  void SetNoIntegralHeight(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool HideFocus() const { return FHideFocus; }
  // The parent shows around the skin's frame.
  bool Transparent() const { return ParentBackground(); }
  void SetTransparent(bool Value) { SetParentBackground(Value); }
  TCanvas* SkinCanvas() const { return FSkinCanvas; }
  TControlSkinFadeAnimator* FadeAnimator() const { return FFadeAnimator; }

  // The drop-down button (client coordinates, or screen coordinates with Screen) and the
  // text area inside the frame.
  TRect GetButtonRect(bool Screen = false);
  TRect GetContentRect();

protected:
  void Destroy() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& Message) override;
  void PaintWindow(HDC DC) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void KeyPress(wchar_t& Key) override;
  TQzCustomComboBoxStrings* CreateItems() override;
  void CloseUp() override;
  void DrawItem(int Index, TRect Rect, TOwnerDrawState State) override;

  virtual void PaintSkin();
  // The clock of the list styles' typing search (ms).
  virtual DWORD TickNow();

  void DrawSkinFrame();
  void DrawPlainFrame();
  void DrawButton();
  void DrawContent(const TRect& Rect);
  // Finds the first item beginning with S and selects it; true when one was found.
  bool SelectMatch(const UnicodeString& S);
  // Part ids of the frame, the button and its glyph in this item's layout.
  int FramePartId() const { return FButtonPartsFirst ? 2 : 0; }
  int ButtonPartId() const { return FButtonPartsFirst ? 0 : 1; }
  int GlyphPartId() const { return FButtonPartsFirst ? 1 : 2; }

private:
  void AttachList(HWND List);
  // The ordinary colours of a child: Font's colour on Color.
  void DefaultCtlColor(TWMCtlColor& Message);
  // Repaints after a state change: only the button for csDropDown when ButtonOnly.
  void RedrawState(bool ButtonOnly);
  void SetTextAndCaret(const UnicodeString& Text, int SelFrom, int SelTo);

  TControlSkinItem FSkin{L"ComboBox"};
  bool FButtonPartsFirst = false;
  TNCScrollBar* FListScrollBar = nullptr;
  bool FHot = false;
  bool FAutoComplete = true;
  bool FAutoDropDown = false;
  DWORD FLastKeyTime = 0;
  UnicodeString FFilter;
  TStringList* FSavedItems = nullptr;
  bool FAutoCloseUp = false;
  DWORD FAutoCompleteDelay = 500;
  TBorderStyle FBorderStyle = bsSingle;
  TControlCanvas* FSkinCanvas = nullptr;
  bool FEnableResizing = false;
  bool FNoIntegralHeight = true;
  bool FHideFocus = false;
  TControlSkinFadeAnimator* FFadeAnimator = nullptr;
  bool FReadOnly = false;

protected:
  // Message handlers (reached through the class's message table).
  void WMPaint2(TWMPaint& Message);
  void WMEraseBkgnd2(TWMEraseBkgnd& Message);
  void WMCtlColorEdit(TWMCtlColor& Message);
  void WMCtlColorListBox(TWMCtlColor& Message);
  void WMCtlColorStatic(TWMCtlColor& Message);
  void CNCtlColor(TWMCtlColor& Message);
  void CNDrawItem(TWMDrawItem& Message);
  void WMNCMouseMove(TMessage& Message);
  void WMNCMouseLeave(TMessage& Message);
  void CMMouseLeave2(TCMMouseEnterLeave& Message);
  void WMSetFocus2(TWMSetFocus& Message);
  void WMKillFocus2(TWMKillFocus& Message);
  void WMUpdateUIState(TMessage& Message);
  void CMSkinChanged(TMessage& Message);
};

// The combo box forms place.
class TQzComboBox : public TQzCustomComboBox {
  RW_CLASS(TQzComboBox, TQzCustomComboBox)
};
