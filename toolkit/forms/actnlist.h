// Actions: a command with caption, state, shortcut and handlers that menu items (and
// controls) show and run, kept in an action list that the form asks for shortcuts.
#pragma once

#include <vector>

#include "menus.h"

class TCustomActionList;
class TMenuItem;

class TBasicAction : public TComponent {
  RW_CLASS(TBasicAction, TComponent)
public:
  // Runs OnExecute; false when there is none (or the action is disabled).
  virtual bool Execute();
  virtual bool Update();
  TNotifyEvent OnExecute, OnUpdate;
};

class TContainedAction : public TBasicAction {
  RW_CLASS(TContainedAction, TBasicAction)
public:
  TCustomActionList* ActionList() const { return FActionList; }
  void SetActionList(TCustomActionList* Value);
  const UnicodeString& Category() const { return FCategory; }
  void SetCategory(const UnicodeString& Value) { FCategory = Value; }
  int Index() const;
  bool HasParent() override { return true; }
  TComponent* GetParentComponent() override;
  void SetParentComponent(TComponent* Value) override;

protected:
  void Destroy() override;

private:
  friend class TCustomActionList;
  TCustomActionList* FActionList = nullptr;
  UnicodeString FCategory;
};

class TCustomAction : public TContainedAction {
  RW_CLASS(TCustomAction, TContainedAction)
public:
  const UnicodeString& Caption() const { return FCaption; }
  void SetCaption(const UnicodeString& Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  const UnicodeString& Hint() const { return FHint; }
  void SetHint(const UnicodeString& Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  std::vector<TShortCut>& SecondaryShortCuts() { return FSecondaryShortCuts; }
  bool HandlesShortCut(TShortCut Value) const;
  bool Execute() override;

  // Clients that show the action (registered by SetAction of the client).
  void RegisterMenuItem(TMenuItem* Item);
  void UnregisterMenuItem(TMenuItem* Item);

protected:
  void Destroy() override;
  void Changed();

private:
  UnicodeString FCaption, FHint;
  bool FEnabled = true, FChecked = false, FVisible = true;
  int FImageIndex = -1;
  TShortCut FShortCut = scNone;
  std::vector<TShortCut> FSecondaryShortCuts;
  std::vector<TMenuItem*> FMenuItems;
};

class TAction : public TCustomAction {
  RW_CLASS(TAction, TCustomAction)
};

class TCustomActionList : public TComponent {
  RW_CLASS(TCustomActionList, TComponent)
public:
  int ActionCount() const { return int(FActions.size()); }
  TContainedAction* Actions(int Index) const { return FActions.at(size_t(Index)); }
  void AddAction(TContainedAction* Action);
  void RemoveAction(TContainedAction* Action);
  int IndexOfAction(const TContainedAction* Action) const;
  // Runs the enabled action whose shortcut the key message is; true when one ran.
  bool IsShortCut(TWMKey& Message);
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  bool State() const { return FState; }
  void SetState(bool Value) { FState = Value; }  // false suspends every shortcut

protected:
  void Destroy() override;

private:
  std::vector<TContainedAction*> FActions;
  bool FState = true;
};

class TActionList : public TCustomActionList {
  RW_CLASS(TActionList, TCustomActionList)
};
