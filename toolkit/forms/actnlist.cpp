#include "actnlist.h"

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

RW_REGISTER(TBasicAction) {
  b.prop(L"OnExecute", &TBasicAction::OnExecute, &TBasicAction::OnExecute);
  b.prop(L"OnUpdate", &TBasicAction::OnUpdate, &TBasicAction::OnUpdate);
}

// ---------------------------------------------------------------------------------------
void TContainedAction::Destroy() {
  if (FActionList) FActionList->RemoveAction(this);
  inherited::Destroy();
}

void TContainedAction::SetActionList(TCustomActionList* Value) {
  if (Value == FActionList) return;
  if (FActionList) FActionList->RemoveAction(this);
  if (Value) Value->AddAction(this);
}

int TContainedAction::Index() const { return FActionList ? FActionList->IndexOfAction(this) : -1; }

TComponent* TContainedAction::GetParentComponent() { return FActionList; }

void TContainedAction::SetParentComponent(TComponent* Value) {
  if (auto* list = dynamic_cast<TCustomActionList*>(Value)) SetActionList(list);
}

RW_REGISTER(TContainedAction) {}

// ---------------------------------------------------------------------------------------
void TCustomAction::Destroy() {
  for (TMenuItem* i : std::vector<TMenuItem*>(FMenuItems)) i->SetAction(nullptr);
  FMenuItems.clear();
  inherited::Destroy();
}

void TCustomAction::Changed() {
  for (TMenuItem* i : std::vector<TMenuItem*>(FMenuItems)) i->ActionChanged();
}

void TCustomAction::SetCaption(const UnicodeString& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Changed();
}
void TCustomAction::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Changed();
}
void TCustomAction::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  Changed();
}
void TCustomAction::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Changed();
}
void TCustomAction::SetHint(const UnicodeString& Value) {
  if (Value == FHint) return;
  FHint = Value;
  Changed();
}
void TCustomAction::SetImageIndex(int Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  Changed();
}
void TCustomAction::SetShortCut(TShortCut Value) {
  if (Value == FShortCut) return;
  FShortCut = Value;
  Changed();
}

bool TCustomAction::HandlesShortCut(TShortCut Value) const {
  if (Value == scNone) return false;
  return Value == FShortCut ||
         std::find(FSecondaryShortCuts.begin(), FSecondaryShortCuts.end(), Value) != FSecondaryShortCuts.end();
}

bool TCustomAction::Execute() {
  if (!FEnabled) return false;
  return inherited::Execute();
}

void TCustomAction::RegisterMenuItem(TMenuItem* Item) {
  if (std::find(FMenuItems.begin(), FMenuItems.end(), Item) == FMenuItems.end()) FMenuItems.push_back(Item);
}

void TCustomAction::UnregisterMenuItem(TMenuItem* Item) {
  FMenuItems.erase(std::remove(FMenuItems.begin(), FMenuItems.end(), Item), FMenuItems.end());
}

RW_REGISTER(TCustomAction) {
  b.prop(L"Caption", &TCustomAction::Caption, &TCustomAction::SetCaption);
  b.prop(L"Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled);
  b.prop(L"Checked", &TCustomAction::Checked, &TCustomAction::SetChecked);
  b.prop(L"Visible", &TCustomAction::Visible, &TCustomAction::SetVisible);
  b.prop(L"Hint", &TCustomAction::Hint, &TCustomAction::SetHint);
  b.prop(L"ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex);
}

RW_REGISTER(TAction) {}

// ---------------------------------------------------------------------------------------
void TCustomActionList::Destroy() {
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
