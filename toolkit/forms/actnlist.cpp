/*
 * AddAction and RemoveAction change the list and the action's back pointer together, moving an
 * action out of its former list first; IsShortCut then offers a key message to the actions in list
 * order.
 */
#include "actnlist.h"

#include <algorithm>

void TCustomActionList::Destroy() {
  // Loops over a copy because RemoveAction erases from FActions, which would invalidate the
  // iterators of a loop over it.
  for (TContainedAction* a : std::vector<TContainedAction*>(FActions)) RemoveAction(a);
  inherited::Destroy();
}

void TCustomActionList::AddAction(TContainedAction* Action) {
  if (!Action || IndexOfAction(Action) >= 0) return;
  if (Action->ActionList()) Action->ActionList()->RemoveAction(Action);
  FActions.push_back(Action);
  Action->FActionList = this;
}

void TCustomActionList::RemoveAction(TContainedAction* Action) {
  auto it = std::find(FActions.begin(), FActions.end(), Action);
  if (it == FActions.end()) return;
  FActions.erase(it);
  Action->FActionList = nullptr;
}

int TCustomActionList::IndexOfAction(const TContainedAction* Action) const {
  auto it = std::find(FActions.begin(), FActions.end(), Action);
  return it == FActions.end() ? -1 : int(it - FActions.begin());
}

bool TCustomActionList::IsShortCut(TWMKey& Message) {
  if (!FState) return false;
  TShortCut sc = ShortCutFromMessage(Message);
  if (sc == scNone) return false;
  for (TContainedAction* a : std::vector<TContainedAction*>(FActions)) {
    auto* ca = dynamic_cast<TCustomAction*>(a);
    if (!ca || !ca->HandlesShortCut(sc)) continue;
    // Update runs before Enabled is read. The first match decides: if it is disabled, the result
    // is false and later actions with the same shortcut are not tried.
    ca->Update();
    return ca->Enabled() && ca->Execute();
  }
  return false;
}

void TCustomActionList::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  for (TContainedAction* a : FActions)
    if (a->Owner() == Root) Proc(a);
}

RW_REGISTER(TCustomActionList) {}
RW_REGISTER(TActionList) {}
