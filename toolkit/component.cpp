/*
 * Builds the tree of components in which an owner frees what it owns, and keeps the references
 * around it in step. Joining an owner links the two, fills the owner's field of the same name and
 * then announces opInsert; leaving does the reverse. Components can also watch each other through
 * FreeNotification, outside the tree. On destruction the watchers are told first, then the
 * children are freed, and only then does the component leave its owner.
 */
#include "component.h"

#include <algorithm>

#include "filer.h"
#include "lists.h"

RW_REGISTER(TComponent) {
  b.prop(L"Name", &TComponent::Name, &TComponent::SetName).stored(false);
  b.prop(L"Tag", &TComponent::Tag, &TComponent::SetTag).def(0);
}

// Accepts ASCII letters, digits and underscores, with no digit in front: Edit1 passes, 1Edit and
// an empty name do not.
bool IsValidIdent(const UnicodeString& Ident) {
  auto alpha = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_'; };
  if (Ident.empty() || !alpha(Ident[0])) return false;
  for (wchar_t c : Ident)
    if (!alpha(c) && !(c >= L'0' && c <= L'9')) return false;
  return true;
}

TComponent* TClassInfo::CreateInstance(TComponent* AOwner) const {
  return CreateFromClass<TComponent>(this, AOwner);
}

void TComponent::Init(TComponent* AOwner) {
  inherited::Init();
  // The owner's opInsert handlers run inside this call, before a derived Init has finished its own
  // work. Without an owner, freeing the component is left to its creator.
  if (AOwner) AOwner->InsertComponent(this);
}

void TComponent::BeforeDestruction() {
  Destroying();
  inherited::BeforeDestruction();
}

// Marks the whole subtree before anything in it is freed, so code called during teardown can tell
// that a component is on its way out. Destroy calls it again, which changes nothing.
void TComponent::Destroying() {
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

TComponent::~TComponent() {
  if (rwDestroyReached()) return;
  try {
    throw EInvalidOperation(
        L"A component made outside Create (on the stack?) died without Free: its Destroy "
        L"chain did not run and what it owns leaks" +
        (FName.empty() ? UnicodeString() : L" (" + FName + L")"));
  } catch (...) {
    // The throw above never leaves the destructor, where it would end the program; it is caught at
    // once to give the handler a real exception to report.
    HandleGuardedException(std::current_exception());
  }
}

void TComponent::Destroy() {
  Destroying();
  // Everyone holding a reference to us lets go; each call may shrink the list.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto& back = other->FFreeNotifies;
    // Both ends of the link are gone before the call, so the other component keeps no pointer to
    // this one when its handler runs.
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  // When the owner is the one doing the freeing, DestroyComponents has already cleared FOwner and
  // this step is skipped.
  if (FOwner) FOwner->RemoveComponent(this);
  if (FComponentState.Contains(csFixups)) {
    // References still waiting for another root must not land in freed memory.
    RemoveFixupReferences(this, UnicodeString());
    RemoveFixups(this);
  }
  inherited::Destroy();
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    // Children go last to first. Each is unlinked before it is freed, which both shortens the list
    // and keeps the child from removing itself a second time.
    TComponent* c = FComponents.back();
    // A component others watch goes with notifications; the rest silently.
    if (c->FComponentState.Contains(csFreeNotification))
      RemoveComponent(c);
    else
      Remove(c);
    TObject::Free(c);
  }
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  return IndexIn(FOwner->FComponents, this);
}

void TComponent::SetComponentIndex(int Value) {
  if (!FOwner) return;
  int cur = ComponentIndex();
  if (cur < 0) return;
  auto& v = FOwner->FComponents;
  // Out-of-range positions are clamped: with four components, moving the first to 9 puts it at 3,
  // the end of the list once it has been taken out.
  Value = std::clamp(Value, 0, static_cast<int>(v.size()) - 1);
  if (Value == cur) return;
  v.erase(v.begin() + cur);
  v.insert(v.begin() + Value, this);
}

TComponent* TComponent::FindComponent(const UnicodeString& AName) const {
  // Unnamed components can't be found this way. The search covers direct children only and ignores
  // case.
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::SetSubComponent(bool IsSubComponent) {
  if (IsSubComponent)
    FComponentStyle.Include(csSubComponent);
  else
    FComponentStyle.Exclude(csSubComponent);
}

void TComponent::SetInline(bool Value) {
  if (Value)
    FComponentState.Include(csInline);
  else
    FComponentState.Exclude(csInline);
}

void TComponent::SetName(const UnicodeString& NewName) {
  // The comparison is exact, so a change of case alone still goes through.
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError(L"'" + NewName + L"' is not a valid component name");
  if (FOwner)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  // The checks above may throw, so nothing is altered before them. The owner's field is found by
  // name: it must be cleared under the old name and set under the new one.
  SetReference(false);
  ChangeName(NewName);
  SetReference(true);
}

void TComponent::ValidateRename(TComponent* AComponent, const UnicodeString& CurName,
                                const UnicodeString& NewName) {
  // The clash test applies to a component already owned here whose name changes by more than case.
  // An empty new name matches nothing, so RemoveComponent passes.
  if (AComponent && !SameText(CurName, NewName) && AComponent->FOwner == this) {
    TComponent* other = FindComponent(NewName);
    if (other && other != AComponent)
      throw EComponentError(L"A component named " + NewName + L" already exists");
  }
}

void TComponent::ValidateContainer(TComponent* AComponent) { AComponent->ValidateInsert(this); }

// Insert and Remove change only the list and FOwner, always together; notifications and the
// owner's field are left to InsertComponent and RemoveComponent.
void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent), FComponents.end());
  AComponent->FOwner = nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // A component made by plain new skipped Init; owning it would free it through a chain
  // that was never set up.
  if (!AComponent->rwMadeByCreate())
    throw EComponentError(L"A " + AComponent->ClassName() + L" made outside Create cannot be owned");
  AComponent->ValidateContainer(this);
  ValidateRename(AComponent, UnicodeString(), AComponent->FName);
  // A component has one owner at a time, so the previous one lets go first, with its own opRemove
  // notification.
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  // SetReference works through FOwner, so it has to follow Insert. The notification comes last and
  // also reaches the new component itself, which is in the list by now.
  AComponent->SetReference(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  ValidateRename(AComponent, AComponent->FName, UnicodeString());
  Notification(AComponent, opRemove);
  // Must come before Remove, which clears the FOwner that SetReference needs.
  AComponent->SetReference(false);
  Remove(AComponent);
}

void TComponent::SetReference(bool Enable) {
  if (!FOwner || FName.empty()) return;
  const TFieldEntry* f = FOwner->FieldAddress(FName);
  if (!f) return;
  if (!Enable) {
    // The field is cleared only while it still points here, so another component stored in it
    // survives.
    if (f->Get(FOwner) == this) f->Set(FOwner, nullptr);
  } else if (InheritsFrom(f->FieldClass)) {
    // Set only when this component's class fits the field's declared class; otherwise the field
    // stays as it was.
    f->Set(FOwner, this);
  }
}

// The link is kept on both sides, once each, so whichever component dies first tells the other.
// Repeated calls add nothing.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  auto& back = AComponent->FFreeNotifies;
  if (std::find(back.begin(), back.end(), this) == back.end()) back.push_back(this);
  FComponentState.Include(csFreeNotification);
  AComponent->FComponentState.Include(csFreeNotification);
}

// Drops both sides of the link but leaves csFreeNotification set, so the flag means watched at
// some time, not watched now.
void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
  auto& back = AComponent->FFreeNotifies;
  back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  // Passed down to everything we own; a handler may free components, so the index is
  // re-checked on every step.
  for (int i = ComponentCount() - 1; i >= 0; --i) {
    if (i >= ComponentCount()) {
      // If a handler at index 4 of five frees three components, the next index, 3, is past the
      // remaining two; it is set to 2 and the loop's decrement continues at 1.
      i = ComponentCount();
      continue;
    }
    FComponents[static_cast<size_t>(i)]->Notification(AComponent, Operation);
  }
}

UnicodeString TComponent::GetNamePath() { return FName; }

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::ReadState(TReader& Reader) { Reader.ReadData(this); }

void TComponent::WriteState(TWriter& Writer) { Writer.WriteData(this); }

void TComponent::GetChildren(const TGetChildProc&, TComponent*) {}

// FDesignInfo packs two signed 16-bit numbers, Left in the low half and Top in the high half: Left
// 100 and Top 40 make 0x00280064. Each is written only when it differs from the ancestor's, or
// from 0 without one.
void TComponent::DefineProperties(TFiler* Filer) {
  int32_t info = 0;
  if (auto* ancestor = dynamic_cast<TComponent*>(Filer->Ancestor())) info = ancestor->FDesignInfo;
  auto lo = [](int32_t v) { return static_cast<int16_t>(v & 0xFFFF); };
  auto hi = [](int32_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); };
  Filer->DefineProperty(L"Left", [this](TReader& r) { ReadLeft(r); }, [this](TWriter& w) { WriteLeft(w); },
                        lo(FDesignInfo) != lo(info));
  Filer->DefineProperty(L"Top", [this](TReader& r) { ReadTop(r); }, [this](TWriter& w) { WriteTop(w); },
                        hi(FDesignInfo) != hi(info));
}

void TComponent::ReadLeft(TReader& Reader) {
  // Replaces the low half only, so Left and Top can be read in either order. Values beyond 16 bits
  // are cut: 70000 becomes 4464.
  FDesignInfo = static_cast<int32_t>((FDesignInfo & 0xFFFF0000) | (Reader.ReadInteger() & 0xFFFF));
}
void TComponent::ReadTop(TReader& Reader) {
  // The cast to unsigned makes the shift well defined for a negative Top.
  FDesignInfo = static_cast<int32_t>((FDesignInfo & 0x0000FFFF) | (static_cast<uint32_t>(Reader.ReadInteger()) << 16));
}
// The 16-bit cast brings the sign back: a stored 0xFFF8 is written as -8.
void TComponent::WriteLeft(TWriter& Writer) { Writer.WriteInteger(static_cast<int16_t>(FDesignInfo & 0xFFFF)); }
void TComponent::WriteTop(TWriter& Writer) { Writer.WriteInteger(static_cast<int16_t>((FDesignInfo >> 16) & 0xFFFF)); }
