// Ownership, names, free notification and field binding of components; collections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes.h"

namespace {

// Shared log of the component and collection classes below. Components also write to it as they
// die, often at a test's closing brace, so a test that compares the log has to clear it first.
std::vector<std::wstring> gEvents;

class TPart : public TComponent {
  RW_CLASS(TPart, TComponent)
  TPart* Buddy = nullptr;  // not owned

  // Runs for whatever component is going away, hence the comparison with Buddy before anything is
  // cleared. AComponent is still intact enough here for its name to be read.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == Buddy) {
      gEvents.push_back(Name() + L" lost " + AComponent->Name());
      Buddy = nullptr;
    }
  }

protected:
  // The entry is written before inherited::Destroy, so "free Target" comes ahead of the "Watcher
  // lost Target" that the inherited part sets off.
  void Destroy() override {
    gEvents.push_back(L"free " + Name());
    inherited::Destroy();
  }
};

class THolder : public TComponent {
  RW_CLASS(THolder, TComponent)
  TPart* First = nullptr;  // published field: bound to the owned component of that name
};

}  // namespace

RW_REGISTER(TPart) {}
// The string is the component name to match, and the match ignores case: a part named "first"
// binds as well.
RW_REGISTER(THolder) { b.field(L"First", &THolder::First); }

// The parts are never freed here: freeing the owner does it, and the live count returning to its
// start proves none was left. Valid indexes are 0 to 2, so Components(3) raises.
TEST(Components, OwnerFreesItsComponentsLastToFirst) {
  int live = TObject::LiveInstances();
  gEvents.clear();
  THolder* owner = Create<THolder>(nullptr);
  for (const wchar_t* n : {L"A", L"B", L"C"}) Create<TPart>(owner)->SetName(n);
  EXPECT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->Components(1)->Name(), L"B");
  EXPECT_EQ(owner->FindComponent(L"c"), owner->Components(2));
  EXPECT_EQ(owner->FindComponent(L"D"), nullptr);
  EXPECT_EQ(owner->Components(2)->ComponentIndex(), 2);
  EXPECT_THROW(owner->Components(3), EListError);
  Free(owner);
  EXPECT_EQ(gEvents, (std::vector<std::wstring>{L"free C", L"free B", L"free A"}));
  EXPECT_EQ(TObject::LiveInstances(), live);
}

TEST(Components, NamesAreValidatedAgainstTheOwner) {
  TOwned<THolder> owner(Create<THolder>(nullptr));
  TPart* a = Create<TPart>(owner.get());
  a->SetName(L"Part1");
  TPart* b = Create<TPart>(owner.get());
  try {
    // Differs from "Part1" only in case and still collides; the message quotes the name as it was
    // asked for.
    b->SetName(L"PART1");
    FAIL();
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), L"A component named PART1 already exists");
  }
  try {
    b->SetName(L"1st");
    FAIL();
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), L"'1st' is not a valid component name");
  }
  a->SetName(L"part1");  // renaming itself in another case is allowed
  EXPECT_EQ(a->Name(), L"part1");
  EXPECT_EQ(b->Name(), L"");
}

TEST(Components, FreeNotificationClearsReferencesAcrossOwners) {
  gEvents.clear();
  TOwned<THolder> left(Create<THolder>(nullptr));
  THolder* right = Create<THolder>(nullptr);
  TPart* watcher = Create<TPart>(left.get());
  watcher->SetName(L"Watcher");
  TPart* target = Create<TPart>(right);
  target->SetName(L"Target");
  watcher->Buddy = target;
  // Called on the component being watched, with the one to be told as argument. The two have
  // different owners, so this call is what ties them together.
  target->FreeNotification(watcher);
  EXPECT_TRUE(target->ComponentState().Contains(csFreeNotification));
  // Destroys target along with its owner; watcher, still alive under left, gets opRemove and drops
  // its pointer before it can dangle.
  Free(right);
  EXPECT_EQ(watcher->Buddy, nullptr);
  EXPECT_EQ(gEvents, (std::vector<std::wstring>{L"free Target", L"Watcher lost Target"}));
  // The watcher dies later without touching the freed target.
  gEvents.clear();
}

// The binding is re-evaluated on each change: a matching name or insertion sets First, while
// renaming, removal or freeing sets it back to null.
TEST(Components, OwnerFieldFollowsTheNamedComponent) {
  TOwned<THolder> owner(Create<THolder>(nullptr));
  TPart* p = Create<TPart>(owner.get());
  EXPECT_EQ(owner->First, nullptr);
  p->SetName(L"First");
  EXPECT_EQ(owner->First, p);
  p->SetName(L"Second");
  EXPECT_EQ(owner->First, nullptr);
  p->SetName(L"first");
  EXPECT_EQ(owner->First, p);
  // Removal does not free: p has no owner until InsertComponent takes it back.
  owner->RemoveComponent(p);
  EXPECT_EQ(owner->First, nullptr);
  EXPECT_EQ(p->Owner(), nullptr);
  owner->InsertComponent(p);
  EXPECT_EQ(owner->First, p);
  // Freeing an owned component directly also takes it off its owner's list, so the owner will not
  // free it again at the end of the scope.
  Free(p);
  EXPECT_EQ(owner->First, nullptr);
  EXPECT_EQ(owner->ComponentCount(), 0);
}

TEST(Components, CreatedByClassThroughTheVirtualConstructor) {
  TOwned<THolder> owner(Create<THolder>(nullptr));
  RegisterClass(TPart::StaticClass());
  TComponent* c = FindClass(L"TPart")->CreateInstance(owner.get());
  EXPECT_EQ(c->Owner(), owner.get());
  EXPECT_EQ(c->ClassType(), TPart::StaticClass());
  // TPersistent is not a component and cannot take an owner, so this form of creation is refused.
  EXPECT_THROW(TPersistent::StaticClass()->CreateInstance(owner.get()), EInvalidCast);
}

// ---------------------------------------------------------------------------------------
namespace {

class TColumn : public TCollectionItem {
  RW_CLASS(TColumn, TCollectionItem)
  int Width = 0;
  // Copies Width alone; the item's position and ID stay its own. A null source or one of another
  // type fails the cast and is left to the inherited method.
  void Assign(TPersistent* Source) override {
    if (auto* c = dynamic_cast<TColumn*>(Source)) {
      Width = c->Width;
      return;
    }
    inherited::Assign(Source);
  }

protected:
  UnicodeString GetDisplayName() override { return L"Column " + IntToStr(Width); }
};

class TColumns : public TCollection {
  RW_CLASS(TColumns, TCollection)

protected:
  // A null Item means that the collection as a whole changed, which is what adding and moving
  // report in the test below.
  void Update(TCollectionItem* Item) override {
    gEvents.push_back(Item ? L"update " + IntToStr(Item->Index()) : L"update all");
  }
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
    // Indexed by the enumeration value, so the order of these strings must follow that of
    // TCollectionNotification.
    static const wchar_t* names[] = {L"added", L"extracting", L"deleting"};
    gEvents.push_back(UnicodeString(names[Action]) + L" " + IntToStr(Item->ID()));
    inherited::Notify(Item, Action);
  }
};

class TGrid : public TComponent {
  RW_CLASS(TGrid, TComponent)
  void Init(TComponent* AOwner) override {
    inherited::Init(AOwner);
    // The item class passed here decides what Add creates, which is why the tests may cast its
    // result to TColumn.
    FColumns = Create<TOwnedCollection>(this, TColumn::StaticClass());
  }
  TOwnedCollection* Columns() const { return FColumns; }

protected:
  void Destroy() override {
    // The collection goes first, while its owner is still whole. If Init failed before making it,
    // the pointer is null and nothing happens.
    FreeAndNil(FColumns);
    inherited::Destroy();
  }

private:
  TOwnedCollection* FColumns = nullptr;
};

}  // namespace

RW_REGISTER(TColumn) {}
RW_REGISTER(TColumns) {}
RW_REGISTER(TGrid) { b.prop(L"Columns", &TGrid::Columns); }

// IDs are handed out in order of creation and are independent of position: a has 0 and b has 1,
// and both keep them after the move.
TEST(Collections, ItemsNotificationsAndUpdates) {
  int live = TObject::LiveInstances();
  gEvents.clear();
  TColumns* cols = Create<TColumns>(TColumn::StaticClass());
  auto* a = static_cast<TColumn*>(cols->Add());
  auto* b = static_cast<TColumn*>(cols->Add());
  EXPECT_EQ(cols->Count(), 2);
  EXPECT_EQ(b->Index(), 1);
  EXPECT_EQ(cols->FindItemID(b->ID()), b);
  // Moves b in front of a and causes a single "update all", with no added or deleting entry.
  b->SetIndex(0);
  EXPECT_EQ(cols->Items(0), b);
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(gEvents, (std::vector<std::wstring>{L"added 0", L"update all", L"added 1", L"update all", L"update all"}));

  gEvents.clear();
  cols->BeginUpdate();
  // Position 0 now holds b, so the log names ID 1. The Add that follows gets ID 2: a freed ID is
  // not used again.
  cols->Delete(0);
  cols->Add();
  cols->EndUpdate();  // one update for the whole batch
  EXPECT_EQ(gEvents, (std::vector<std::wstring>{L"deleting 1", L"extracting 1", L"added 2", L"update all"}));
  EXPECT_THROW(cols->Items(5), EListError);
  Free(cols);
  EXPECT_EQ(TObject::LiveInstances(), live);
}

// A null owner is passed on to Init. Columns() being set shows that the override taking an owner
// ran, not just the plain TObject one.
TEST(Components, ArgumentlessCreationOfAComponentClassRunsItsInit) {
  TObject* o = TGrid::StaticClass()->CreateInstance();
  ASSERT_EQ(o->ClassType(), TGrid::StaticClass());
  EXPECT_NE(static_cast<TGrid*>(o)->Columns(), nullptr);
  EXPECT_EQ(static_cast<TGrid*>(o)->Owner(), nullptr);
  Free(o);
}

TEST(Collections, AssignCopiesItemsAndNamePathNamesTheOwner) {
  TOwned<TGrid> grid(Create<TGrid>(nullptr));
  grid->SetName(L"Grid1");
  static_cast<TColumn*>(grid->Columns()->Add())->Width = 10;
  static_cast<TColumn*>(grid->Columns()->Add())->Width = 20;
  EXPECT_EQ(grid->Columns()->Items(1)->GetNamePath(), L"Grid1.Columns[1]");
  EXPECT_EQ(grid->Columns()->Items(1)->DisplayName(), L"Column 20");

  TOwned<TColumns> copy(Create<TColumns>(TColumn::StaticClass()));
  copy->Add();
  // Replaces the contents: the one item already in copy does not survive, leaving 2 and not 3. The
  // two collection classes differ, but both hold TColumn items, whose Assign carries Width over.
  copy->Assign(grid->Columns());
  ASSERT_EQ(copy->Count(), 2);
  EXPECT_EQ(static_cast<TColumn*>(copy->Items(1))->Width, 20);
  TOwned<TPersistent> plain(Create<TPersistent>());
  EXPECT_THROW(copy->Assign(plain.get()), EConvertError);
}

TEST(Components, APlainComponentIsMadeByClass) {
  TComponent* c = TComponent::StaticClass()->CreateInstance(nullptr);
  EXPECT_EQ(c->ClassType(), TComponent::StaticClass());
  Free(c);
}
