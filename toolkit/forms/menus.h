// Menus: TMenuItem trees behind TMainMenu (the form's menu bar) and TPopupMenu, with
// shortcuts checked by the form's key preprocessing, and the shortcut text helpers.
//
// Menu handles are built on demand from the items and rebuilt after a change. Commands
// come back as WM_COMMAND with the item's Command number (the form and the pop-up window
// dispatch them); a shortcut runs the enabled item's Click.
#pragma once

#include <windows.h>

#include <vector>

#include "controls.h"

class TMenu;
class TCustomAction;

// A key plus shift state (TShortCut, in actions.h): the key in the low byte, scShift/scCtrl/
// scAlt above.
TShortCut ShortCut(WORD Key, TShiftState Shift);
void ShortCutToKey(TShortCut ShortCut, WORD& Key, TShiftState& Shift);
// "Ctrl+Shift+S", "F5", "Del"...; "" for scNone.
UnicodeString ShortCutToText(TShortCut ShortCut);
// The inverse (case ignored); scNone for text that names no shortcut.
TShortCut TextToShortCut(const UnicodeString& Text);
// The shortcut of a key message now (the shift keys read from the keyboard state).
TShortCut ShortCutFromMessage(const TWMKey& Message);

class TMenuItem : public TComponent {
  RW_CLASS(TMenuItem, TComponent)
public:
  void Init(TComponent* AOwner) override;

  const UnicodeString& Caption() const { return FCaption; }
  void SetCaption(const UnicodeString& Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value) { FRadioItem = Value; }
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value) { FGroupIndex = Value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value) { FImageIndex = Value; }
  const UnicodeString& Hint() const { return FHint; }
  void SetHint(const UnicodeString& Value) { FHint = Value; }
  bool IsLine() const { return FCaption == L"-"; }
  // The action whose properties the item shows and whose Execute runs on Click.
  TCustomAction* Action() const { return FAction; }
  void SetAction(TCustomAction* Value);
  // Called by an action when its properties changed.
  void ActionChanged();

  // Children.
  int Count() const { return int(FItems.size()); }
  TMenuItem* Items(int Index) const { return FItems.at(size_t(Index)); }
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  void Remove(TMenuItem* Item);
  void Clear();  // frees the children
  int IndexOf(TMenuItem* Item) const;
  TMenuItem* Parent() const { return FParent; }
  // The item of a command number or a shortcut, searching the subtree; null when none.
  TMenuItem* FindItemByCommand(UINT Command);
  TMenuItem* FindItemByShortCut(TShortCut Value);

  UINT Command() const { return FCommand; }
  // The pop-up menu of an item with children (built on demand).
  HMENU Handle();
  // The text shown: the caption, then a tab and the shortcut text.
  UnicodeString DisplayText() const;

  virtual void Click();
  TNotifyEvent OnClick;

  bool HasParent() override { return true; }
  TComponent* GetParentComponent() override;
  void SetParentComponent(TComponent* Value) override;
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void Destroy() override;
  void Changed();

private:
  friend class TMenu;
  friend class TMainMenu;
  void FillMenu(HMENU Menu);
  TMenu* RootMenu() const;
  UnicodeString FCaption;
  TShortCut FShortCut = scNone;
  bool FEnabled = true;
  bool FChecked = false;
  bool FVisible = true;
  bool FRadioItem = false;
  int FGroupIndex = 0;
  int FImageIndex = -1;
  UnicodeString FHint;
  TCustomAction* FAction = nullptr;
  TBasicActionLink* FActionLink = nullptr;  // tells this item when its action changes
  void ActionLinkChange(TObject* Sender);
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on the root item
  UINT FCommand = 0;
  HMENU FHandle = nullptr;
};

class TMenu : public TComponent {
  RW_CLASS(TMenu, TComponent)
public:
  void Init(TComponent* AOwner) override;
  TMenuItem* Items() const { return FItems; }
  // The menu handle (made on demand, rebuilt after item changes).
  virtual HMENU Handle();
  // Runs the enabled, visible item whose shortcut the key message is; true when one ran.
  bool IsShortCut(TWMKey& Message);
  // Runs the item of a WM_COMMAND number; true when it was one of this menu's.
  bool DispatchCommand(UINT Command);
  // WM_INITMENUPOPUP for one of this menu's pop-ups.
  bool DispatchPopup(HMENU Menu);
  TMenuItem* FindItem(UINT Command) { return FItems->FindItemByCommand(Command); }
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

protected:
  void Destroy() override;
  virtual void MenuChanged();
  friend class TMenuItem;
  TMenuItem* FItems = nullptr;
};

class TMainMenu : public TMenu {
  RW_CLASS(TMainMenu, TMenu)
public:
  HMENU Handle() override;

protected:
  void MenuChanged() override;
};

class TPopupMenu : public TMenu {
  RW_CLASS(TPopupMenu, TMenu)
public:
  HMENU Handle() override;
  // Shows the menu at screen point (X, Y) and runs the chosen item.
  virtual void Popup(int X, int Y);
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }
  TNotifyEvent OnPopup;

private:
  TComponent* FPopupComponent = nullptr;
};

// A unique command number for menu items (never 0).
UINT NewMenuCommand();
