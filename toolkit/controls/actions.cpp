/*
 * Runs an action's handler and keeps the controls bound to it in step with its state. FClients
 * ties the two sides: a link's SetAction registers it there, and setters such as SetCaption tell
 * those links the new value, store it and then call Change, which fires the links' OnChange. A
 * click travels the other way, through TBasicActionLink::Execute to the action's Execute, with the
 * clicked component recorded as the action component. Action and link may be freed in either
 * order, since both Destroy methods undo the registration.
 */
#include "actions.h"

#include <algorithm>

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::RegisterChanges(TBasicActionLink* Link) {
  // Null and an already registered link are skipped; a link listed twice would be told twice of
  // each change.
  if (Link && std::find(FClients.begin(), FClients.end(), Link) == FClients.end()) FClients.push_back(Link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* Link) { std::erase(FClients, Link); }

void TBasicAction::SetActionComponent(TComponent* Value) {
  if (Value == FActionComponent) return;
  if (FActionComponent) FActionComponent->RemoveFreeNotification(this);
  FActionComponent = Value;
  // Makes the component's death reach Notification, which clears FActionComponent; otherwise the
  // pointer would dangle.
  if (Value) Value->FreeNotification(this);
}

void TBasicAction::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FActionComponent) FActionComponent = nullptr;
}

void TBasicAction::Change() {
  // Walks a copy, as an OnChange handler may link or unlink controls and so alter FClients during
  // the loop.
  for (TBasicActionLink* l : std::vector<TBasicActionLink*>(FClients)) l->Change();
}

void TBasicAction::Destroy() {
  // Links drop their action before it goes (each link's SetAction unregisters it).
  while (!FClients.empty()) FClients.back()->SetAction(nullptr);
  inherited::Destroy();
}

RW_REGISTER(TBasicAction) {
  b.prop(L"OnExecute", &TBasicAction::OnExecute, &TBasicAction::OnExecute);
  b.prop(L"OnUpdate", &TBasicAction::OnUpdate, &TBasicAction::OnUpdate);
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TActionListBase) {}

void TContainedAction::Destroy() {
  if (FActionList) FActionList->RemoveAction(this);
  inherited::Destroy();
}

void TContainedAction::SetActionList(TActionListBase* Value) {
  if (Value == FActionList) return;
  // FActionList is not set here: the list does that as it removes and adds. A null Value just
  // takes the action off its list.
  if (FActionList) FActionList->RemoveAction(this);
  if (Value) Value->AddAction(this);
}

int TContainedAction::Index() const { return FActionList ? FActionList->IndexOfAction(this) : -1; }

TComponent* TContainedAction::GetParentComponent() { return FActionList; }

void TContainedAction::SetParentComponent(TComponent* Value) {
  if (auto* list = dynamic_cast<TActionListBase*>(Value)) SetActionList(list);
}

RW_REGISTER(TContainedAction) {}

// ---------------------------------------------------------------------------------------
void TCustomAction::SetImageIndex(int Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  Change();
}

void TCustomAction::SetShortCut(TShortCut Value) {
  if (Value == FShortCut) return;
  FShortCut = Value;
  Change();
}

bool TCustomAction::HandlesShortCut(TShortCut Value) const {
  // FShortCut starts as scNone, so without this test an action that has no shortcut would answer
  // for an empty key.
  if (Value == scNone) return false;
  return Value == FShortCut ||
         std::find(FSecondaryShortCuts.begin(), FSecondaryShortCuts.end(), Value) != FSecondaryShortCuts.end();
}

namespace {
// Tells every client link of the new value, then stores it; false when it is not new. The
// links go through a copy: a client may unlink itself while it is told.
template <class T, class Arg>
bool TellClients(const std::vector<TBasicActionLink*>& Clients, T& Field, const T& Value,
                 void (TBasicActionLink::*Tell)(Arg)) {
  if (Value == Field) return false;
  for (TBasicActionLink* l : std::vector<TBasicActionLink*>(Clients)) (l->*Tell)(Value);
  // Stored after the links are told, because they compare their control's value with the one the
  // action still holds. Stored earlier, a control showing the old value would no longer count as
  // linked.
  Field = Value;
  return true;
}
}  // namespace

void TCustomAction::SetCaption(const UnicodeString& Value) {
  if (TellClients(FClients, FCaption, Value, &TBasicActionLink::SetCaption)) Change();
}

void TCustomAction::SetChecked(bool Value) {
  if (TellClients(FClients, FChecked, Value, &TBasicActionLink::SetChecked)) Change();
}

void TCustomAction::SetEnabled(bool Value) {
  if (TellClients(FClients, FEnabled, Value, &TBasicActionLink::SetEnabled)) Change();
}

void TCustomAction::SetHint(const UnicodeString& Value) {
  if (TellClients(FClients, FHint, Value, &TBasicActionLink::SetHint)) Change();
}

void TCustomAction::SetVisible(bool Value) {
  if (TellClients(FClients, FVisible, Value, &TBasicActionLink::SetVisible)) Change();
}

bool TCustomAction::Execute() {
  // Lets OnUpdate set the enabled state just before it is tested, so the decision to run does not
  // rest on a stale value.
  Update();
  if (!FEnabled) return false;
  if (FAutoCheck) SetChecked(!FChecked);
  return inherited::Execute();
}

RW_REGISTER(TCustomAction) {
  b.prop(L"Caption", &TCustomAction::Caption, &TCustomAction::SetCaption);
  b.prop(L"Checked", &TCustomAction::Checked, &TCustomAction::SetChecked);
  b.prop(L"Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled);
  b.prop(L"Hint", &TCustomAction::Hint, &TCustomAction::SetHint);
  b.prop(L"Visible", &TCustomAction::Visible, &TCustomAction::SetVisible);
  b.prop(L"GroupIndex", &TCustomAction::GroupIndex, &TCustomAction::SetGroupIndex);
  b.prop(L"AutoCheck", &TCustomAction::AutoCheck, &TCustomAction::SetAutoCheck);
  b.prop(L"ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex);
}

RW_REGISTER(TAction) {}

// ---------------------------------------------------------------------------------------
void TBasicActionLink::SetAction(TBasicAction* Value) {
  if (Value == FAction) return;
  if (FAction) FAction->UnRegisterChanges(this);
  FAction = Value;
  if (FAction) FAction->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* AComponent) {
  if (!FAction) return false;
  // The handler may free this link (with its control) or the action: nothing of either is
  // touched afterwards. The caller clears the action component when both still live.
  TBasicAction* action = FAction;
  action->SetActionComponent(AComponent);
  return action->Execute();
}

bool TBasicActionLink::Update() { return FAction && FAction->Update(); }

void TBasicActionLink::Change() {
  if (OnChange) OnChange(FAction);
}

void TBasicActionLink::Destroy() {
  if (FAction) FAction->UnRegisterChanges(this);
  FAction = nullptr;
  inherited::Destroy();
}

RW_REGISTER(TBasicActionLink) {}
