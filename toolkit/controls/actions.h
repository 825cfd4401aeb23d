// Actions and the links that bind controls to them.
//
// A TBasicAction runs OnExecute; a TCustomAction also carries the caption, enabled, checked,
// hint and visible state that linked controls show. A control holds at most one action
// (TControl::SetAction) through a TControlActionLink: a property of the control follows the
// action's while it still equals what the action set, and a click executes the action. An
// action being freed unlinks its controls first. Action lists, shortcuts and idle updates
// belong to the forms layer.
#pragma once

#include <vector>

#include "classes.h"

class TBasicActionLink;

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

class TCustomAction : public TBasicAction {
  RW_CLASS(TCustomAction, TBasicAction)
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
