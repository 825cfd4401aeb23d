#include "CommandManager.h"

#include <string>

#include "typinfo.h"

namespace {

[[noreturn]] void AssertionFailure(int Line) {
  throw EAssertionFailed(L"Assertion failure (CommandManager, line " + std::to_wstring(Line) + L")");
}

#define CM_ASSERT(cond)                         \
  do {                                          \
    if (!(cond)) AssertionFailure(__LINE__);    \
  } while (false)

}  // namespace

RW_REGISTER(TCommandStack) {}
RW_REGISTER(TCommandManager) {}
RW_REGISTER(TCommandManager2) {}

// ---------------------------------------------------------------------------------------
void TCommandStack::Push(TBaseCommand* Command) {
  FItems.push_back(Command);
  while (static_cast<int>(FItems.size()) > FLimit) {
    TBaseCommand* oldest = FItems.front();
    FItems.pop_front();
    Free(oldest);
  }
}

void TCommandStack::Pop() {
  if (!FItems.empty()) FItems.pop_back();
}

TBaseCommand* TCommandStack::Peek() const { return FItems.empty() ? nullptr : FItems.back(); }

void TCommandStack::Clear() {
  // Taken out first, so a command whose freeing raises cannot be freed twice; the rest are
  // still freed and the first error goes on.
  std::deque<TBaseCommand*> items;
  items.swap(FItems);
  std::exception_ptr first;
  while (!items.empty()) {
    TBaseCommand* c = items.back();
    items.pop_back();
    try {
      Free(c);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void TCommandStack::SetLimit(int Limit) {
  CM_ASSERT(Limit > 0);
  FLimit = Limit;
}

void TCommandStack::Destroy() {
  Clear();
  inherited::Destroy();
}

// ---------------------------------------------------------------------------------------
void TCommandManager::Init() {
  inherited::Init();
  FUndoStack = Create<TCommandStack>();
  FRedoStack = Create<TCommandStack>();
}

void TCommandManager::Destroy() {
  if (FUndoStack && FRedoStack) Clear();
  FreeAndNil(FUndoStack);
  FreeAndNil(FRedoStack);
  FreeAndNil(FGroup);
  inherited::Destroy();
}

void TCommandManager::Record(TBaseCommand* Command) {
  if (FGroup)
    FGroup->AddCommand(Command);
  else
    FUndoStack->Push(Command);
}

void TCommandManager::AddCommand(TBaseCommand* Command) {
  CM_ASSERT(Command != nullptr);
  FRedoStack->Clear();
  Record(Command);
}

void TCommandManager::BeginGroup() {
  CM_ASSERT(FGroup == nullptr);
  FGroup = Create<TCommandManager>();
}

void TCommandManager::EndGroup() {
  CM_ASSERT(FGroup != nullptr);
  TCommandManager* group = FGroup;
  FGroup = nullptr;
  if (group->CanUndo())
    FUndoStack->Push(group);
  else
    Free(group);
}

TCommandManager::TStep TCommandManager::Step(TCommandStack* From, TCommandStack* To,
                                             bool (TBaseCommand::*Run)()) {
  if (From->IsEmpty()) return TStep::Empty;
  TBaseCommand* c = From->Peek();
  if (!(c->*Run)()) return TStep::Refused;
  To->Push(c);
  From->Pop();
  return TStep::Done;
}

TCommandManager::TStep TCommandManager::StepBack() {
  return Step(FUndoStack, FRedoStack, &TBaseCommand::Unexecute);
}

TCommandManager::TStep TCommandManager::StepForward() {
  return Step(FRedoStack, FUndoStack, &TBaseCommand::Execute);
}

void TCommandManager::Undo() {
  CM_ASSERT(FGroup == nullptr);
  CM_ASSERT(StepBack() != TStep::Refused);
}

void TCommandManager::Redo() {
  CM_ASSERT(FGroup == nullptr);
  CM_ASSERT(StepForward() != TStep::Refused);
}

TBaseCommand* TCommandManager::PeekUndo() const { return FUndoStack->Peek(); }

TBaseCommand* TCommandManager::PeekRedo() const { return FRedoStack->Peek(); }

void TCommandManager::Clear() {
  // Both stacks are emptied even when freeing a command of the first one raises.
  std::exception_ptr first;
  try {
    FUndoStack->Clear();
  } catch (...) {
    first = std::current_exception();
  }
  FRedoStack->Clear();
  if (first) std::rethrow_exception(first);
}

void TCommandManager::SetUndoLimit(int Limit) {
  CM_ASSERT(Limit > 0);
  FUndoStack->SetLimit(Limit);
}

// A command that refuses or raises half-way through undoing or redoing a whole manager would
// leave it half applied; the next attempt would then free the redo stack (losing the steps
// already undone without re-applying them) or fail its check for good. So the steps done in
// this call are first moved back, and only then is the failure raised.
void TCommandManager::RunAll(TStepper Step, TStepper Back) {
  int done = 0;
  auto rollBack = [&]() noexcept {
    try {
      while (done-- > 0 && (this->*Back)() == TStep::Done) {
      }
    } catch (...) {
      // The first failure is the one reported.
    }
  };
  try {
    for (;;) {
      const TStep s = (this->*Step)();
      if (s == TStep::Empty) return;
      if (s == TStep::Refused) break;
      ++done;
    }
  } catch (...) {
    rollBack();
    throw;
  }
  rollBack();
  AssertionFailure(__LINE__);
}

bool TCommandManager::Execute() {
  CM_ASSERT(FUndoStack->IsEmpty());
  CM_ASSERT(!FRedoStack->IsEmpty());
  RunAll(&TCommandManager::StepForward, &TCommandManager::StepBack);
  return true;
}

bool TCommandManager::Unexecute() {
  CM_ASSERT(!FUndoStack->IsEmpty());
  FRedoStack->Clear();
  RunAll(&TCommandManager::StepBack, &TCommandManager::StepForward);
  return true;
}

// ---------------------------------------------------------------------------------------
void TCommandManager2::AddCommandKeepRedo(TBaseCommand* Command) {
  CM_ASSERT(Command != nullptr);
  Record(Command);
}
