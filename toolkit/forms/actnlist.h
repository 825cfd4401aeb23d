// Action lists: the actions (controls/actions.h) a form asks for shortcuts.
#pragma once

#include <vector>

#include "actions.h"
#include "menus.h"

class TCustomActionList : public TActionListBase {
  RW_CLASS(TCustomActionList, TActionListBase)
public:
  int ActionCount() const { return int(FActions.size()); }
  TContainedAction* Actions(int Index) const { return FActions.at(size_t(Index)); }
  void AddAction(TContainedAction* Action) override;
  void RemoveAction(TContainedAction* Action) override;
  int IndexOfAction(const TContainedAction* Action) const override;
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
