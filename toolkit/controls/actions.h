// Actions and the links that bind controls to them.
//
// A TBasicAction runs OnExecute; a TCustomAction also carries the caption, enabled, checked,
// hint and visible state that linked controls show. A control holds at most one action
// (TControl::SetAction) through a TControlActionLink: a property of the control follows the
// action's while it still equals what the action set, and a click executes the action. An
// action being freed unlinks its controls first. A TContainedAction belongs to an action list
// (the forms layer's TCustomActionList, through TActionListBase) and carries the shortcut
// that list answers for.
#pragma once

#include <vector>

#include "classes.h"

class TBasicActionLink;
class TContainedAction;

// Keys as shortcuts: virtual-key code with these modifier bits.
using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

class TBasicAction : public TComponent {
  RW_CLASS(TBasicAction, TComponent)
public:
  // Runs OnExecute; true when it was assigned.
  virtual bool Execute();
  virtual bool Update();
  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;
  // The control that executes it now (set by the link around Execute; cleared when that
  // control dies).
  TComponent* ActionComponent() const { return FActionComponent; }
  void SetActionComponent(TComponent* Value);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void RegisterChanges(TBasicActionLink* Link);
  void UnRegisterChanges(TBasicActionLink* Link);

protected:
  void Destroy() override;
  virtual void Change();
  std::vector<TBasicActionLink*> FClients;

private:
  TComponent* FActionComponent = nullptr;
};

// What an action list is to its actions; the forms layer's TCustomActionList is one.
class TActionListBase : public TComponent {
  RW_CLASS(TActionListBase, TComponent)
public:
  virtual void AddAction(TContainedAction* Action) = 0;
  virtual void RemoveAction(TContainedAction* Action) = 0;
  virtual int IndexOfAction(const TContainedAction* Action) const = 0;
};

class TContainedAction : public TBasicAction {
  RW_CLASS(TContainedAction, TBasicAction)
public:
  TActionListBase* ActionList() const { return FActionList; }
  void SetActionList(TActionListBase* Value);
  const UnicodeString& Category() const { return FCategory; }
  void SetCategory(const UnicodeString& Value) { FCategory = Value; }
  int Index() const;
  bool HasParent() override { return true; }
  TComponent* GetParentComponent() override;
  void SetParentComponent(TComponent* Value) override;

protected:
  void Destroy() override;

private:
  friend class TCustomActionList;  // sets and clears FActionList as it adds and removes
  TActionListBase* FActionList = nullptr;
  UnicodeString FCategory;
};

class TCustomAction : public TContainedAction {
  RW_CLASS(TCustomAction, TContainedAction)
public:
  const UnicodeString& Caption() const { return FCaption; }
  void SetCaption(const UnicodeString& Value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  const UnicodeString& Hint() const { return FHint; }
  void SetHint(const UnicodeString& Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value) { FGroupIndex = Value; }
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  std::vector<TShortCut>& SecondaryShortCuts() { return FSecondaryShortCuts; }
  bool HandlesShortCut(TShortCut Value) const;
  // A disabled action does not run; AutoCheck flips Checked first.
  bool Execute() override;

private:
  UnicodeString FCaption;
  UnicodeString FHint;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  bool FAutoCheck = false;
  int FGroupIndex = 0;
  int FImageIndex = -1;
  TShortCut FShortCut = scNone;
  std::vector<TShortCut> FSecondaryShortCuts;
};

class TAction : public TCustomAction {
  RW_CLASS(TAction, TCustomAction)
};

class TBasicActionLink : public TObject {
  RW_CLASS(TBasicActionLink, TObject)
public:
  TBasicAction* Action() const { return FAction; }
  virtual void SetAction(TBasicAction* Value);
  virtual bool Execute(TComponent* AComponent = nullptr);
  virtual bool Update();
  TNotifyEvent OnChange;

protected:
  void Destroy() override;
  friend class TBasicAction;
  friend class TCustomAction;
  // The action changed as a whole (OnChange).
  virtual void Change();
  // One property of the action changed; links apply what is linked.
  virtual void SetCaption(const UnicodeString&) {}
  virtual void SetChecked(bool) {}
  virtual void SetEnabled(bool) {}
  virtual void SetHint(const UnicodeString&) {}
  virtual void SetVisible(bool) {}
  TBasicAction* FAction = nullptr;
};

using TActionLink = TBasicActionLink;
