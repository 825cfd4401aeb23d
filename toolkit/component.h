// TComponent: named, owned objects that stream as a tree.
//
// An owner frees the components it owns, last to first, when it is freed. A component that
// keeps a reference to a component it does not own asks for FreeNotification; it then gets
// Notification(that, opRemove) before the other goes away and clears its reference.
// Components are made with Create<T>(AOwner) or, by class, Class->CreateInstance(AOwner).
#pragma once

#include <functional>
#include <vector>

#include "system.h"
#include "typinfo.h"

class TReader;
class TWriter;

RW_DECLARE_ENUM(TComponentStateItem, csLoading, csReading, csWriting, csDestroying, csDesigning,
                csAncestor, csUpdating, csFixups, csFreeNotification, csInline, csDesignInstance);
using TComponentState = TSet<TComponentStateItem>;
RW_DECLARE_ENUM(TComponentStyleItem, csInheritable, csCheckPropAvail, csSubComponent, csTransient);
using TComponentStyle = TSet<TComponentStyleItem>;
RW_DECLARE_ENUM(TOperation, opInsert, opRemove);

using TGetChildProc = std::function<void(TComponent* Child)>;
using TComponentClass = TClass;

class TComponent : public TPersistent {
  RW_CLASS(TComponent, TPersistent)
public:
  // The platform constructor: inserts itself into AOwner's components.
  virtual void Init(TComponent* AOwner);
  void BeforeDestruction() override;

  const UnicodeString& Name() const { return FName; }
  // Raises EComponentError for an invalid identifier or a name its owner already has.
  virtual void SetName(const UnicodeString& NewName);
  int Tag() const { return FTag; }
  void SetTag(int Value) { FTag = Value; }

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;  // EListError "List index out of bounds (%d)"
  int ComponentIndex() const;
  void SetComponentIndex(int Value);
  // Owned component by name, ignoring case; null when none.
  TComponent* FindComponent(const UnicodeString& AName) const;

  TComponentState ComponentState() const { return FComponentState; }
  TComponentStyle ComponentStyle() const { return FComponentStyle; }
  void SetSubComponent(bool IsSubComponent);

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  void Destroying();

  // AComponent will get Notification(this, opRemove) before this component dies, and
  // this one the same before AComponent dies.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  virtual bool HasParent() { return false; }
  virtual TComponent* GetParentComponent() { return nullptr; }
  UnicodeString GetNamePath() override;

  // The position in the non-visual component grid (streamed as "Left"/"Top").
  int32_t DesignInfo() const { return FDesignInfo; }
  void SetDesignInfo(int32_t Value) { FDesignInfo = Value; }

  // Streaming hooks, public because the filer classes and descendants' owners call them.
  virtual void ReadState(TReader& Reader);
  virtual void WriteState(TWriter& Writer);
  virtual void Loaded();
  virtual void GetChildren(const TGetChildProc& Proc, TComponent* Root);
  virtual TComponent* GetChildOwner() { return nullptr; }
  virtual TComponent* GetChildParent() { return this; }
  virtual void SetParentComponent(TComponent*) {}
  virtual void SetChildOrder(TComponent*, int) {}
  virtual void Notification(TComponent* AComponent, TOperation Operation);

  // State flags the filer sets while reading; descendants normally leave them alone.
  void SetComponentState(TComponentState s) { FComponentState = s; }
  void IncludeState(TComponentStateItem s) { FComponentState.Include(s); }
  void ExcludeState(TComponentStateItem s) { FComponentState.Exclude(s); }
  void SetInline(bool Value);
  void Updating() { FComponentState.Include(csUpdating); }
  void Updated() { FComponentState.Exclude(csUpdating); }

private:
  // Components are made with an owner: Create<T>(AOwner). Made by class without one, the
  // parameterless Init still goes through Init(nullptr); final, so that no descendant can
  // give it a body that skips the owner's. Descendants hide it on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
  void Init() final { Init(nullptr); }
#pragma GCC diagnostic pop

public:
  // Components are made by Create (which allocates with ::new): a plain `new`, make_unique
  // or make_shared of a component would skip Init and does not compile.
  static void* operator new(std::size_t) = delete;
  static void* operator new[](std::size_t) = delete;

protected:
  // Components die through Free (their Destroy chain), never by delete on this type. One
  // made on the stack ends here without its Destroy chain (its owned components leak): that
  // is reported.
  ~TComponent() override;
  void Destroy() override;
  void DefineProperties(TFiler* Filer) override;
  virtual void ValidateRename(TComponent* AComponent, const UnicodeString& CurName, const UnicodeString& NewName);
  virtual void ValidateContainer(TComponent* AComponent);
  virtual void ValidateInsert(TComponent*) {}
  void ChangeName(const UnicodeString& NewName) { FName = NewName; }

private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  // Points the owner's published field of our name at us (or clears it).
  void SetReference(bool Enable);
  void ReadLeft(TReader& Reader);
  void ReadTop(TReader& Reader);
  void WriteLeft(TWriter& Writer);
  void WriteTop(TWriter& Writer);

  TComponent* FOwner = nullptr;
  UnicodeString FName;
  int FTag = 0;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FComponentState;
  TComponentStyle FComponentStyle{csInheritable};
  int32_t FDesignInfo = 0;
};

// A valid component name: a letter or "_", then letters, digits or "_".
bool IsValidIdent(const UnicodeString& Ident);

// Components created by name for streaming must be registered (RegisterClass); this is
// the same list.
inline void RegisterComponents(std::initializer_list<TClass> classes) { RegisterClasses(classes); }
