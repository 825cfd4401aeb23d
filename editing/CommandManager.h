// Undo and redo: an owning stack of commands and the manager that keeps the applied
// commands for undo and the reverted ones for redo.
//
// Ownership: a command handed to a manager (AddCommand) belongs to it from then on. Undo and
// Redo move a command between the manager's two stacks without copying it; clearing,
// trimming by the limit or freeing the manager frees the commands it holds.
//
// Groups: between BeginGroup and EndGroup every AddCommand goes into an open group (a plain
// TCommandManager). EndGroup pushes the group as one step (or frees it when it got nothing),
// so one Undo reverts its commands newest first and one Redo applies them again oldest first.
//
// A manager is itself a command: a dialog's whole local manager can be pushed onto the main
// window's manager as one step. Execute redoes all of it, Unexecute undoes all of it.
//
// Programming errors (a group opened twice, undo while a group is open, a command refusing
// its undo or redo, a limit of 0 or less ...) raise EAssertionFailed "Assertion failure"
// with the unit and line. A command's refusal or exception leaves both stacks as they were.
//
// Main thread only; no locking.
#pragma once

#include <deque>

#include "BaseCommand.h"

class TCommandStack : public TObject {
  RW_CLASS(TCommandStack, TObject)
public:
  static constexpr int DefaultLimit = 0x0FFFFFFF;

  // Inserts the command as the newest, then frees the oldest ones while the count exceeds
  // the limit.
  void Push(TBaseCommand* Command);
  // Removes the newest command without freeing it.
  void Pop();
  // The newest command; the stack must not be empty.
  TBaseCommand* Peek() const;
  // Frees every command.
  void Clear();
  bool IsEmpty() const { return FItems.empty(); }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  int GetLimit() const { return FLimit; }
  // A limit of 0 or less is an assertion failure. Nothing is trimmed until the next push.
  void SetLimit(int Limit);

protected:
  void Destroy() override;

private:
  std::deque<TBaseCommand*> FItems;  // oldest first, newest at the back
  int FLimit{DefaultLimit};
};

class TCommandManager : public TBaseCommand {
  RW_CLASS(TCommandManager, TBaseCommand)
public:
  void Init() override;

  // Takes a command its caller has already executed successfully. Frees the redo stack,
  // then hands the command to the open group, or pushes it on the undo stack.
  void AddCommand(TBaseCommand* Command);
  void BeginGroup();
  void EndGroup();
  bool InGroup() const { return FGroup != nullptr; }

  void Undo();
  void Redo();
  bool CanUndo() const { return !FUndoStack->IsEmpty(); }
  bool CanRedo() const { return !FRedoStack->IsEmpty(); }
  int GetUndoCount() const { return FUndoStack->GetCount(); }
  int GetRedoCount() const { return FRedoStack->GetCount(); }
  // The newest command of the stack, nil when it is empty.
  TBaseCommand* PeekUndo() const;
  TBaseCommand* PeekRedo() const;
  // Frees every command of both stacks; an open group stays open.
  void Clear();
  // Limits the undo stack (the redo stack keeps the default). 0 or less: assertion failure.
  void SetUndoLimit(int Limit);

  // The manager as a command: Execute redoes everything (the undo stack must be empty and
  // the redo stack not), Unexecute frees the redo stack and undoes everything. When one of
  // the commands refuses or raises half-way, the commands already moved in this call are
  // moved back first, so the manager stays wholly applied or wholly reverted.
  bool Execute() override;
  bool Unexecute() override;

protected:
  void Destroy() override;
  // Hands the command to the open group or pushes it on the undo stack.
  void Record(TBaseCommand* Command);

private:
  enum class TStep { Done, Empty, Refused };
  // One undo or redo without the checks of Undo and Redo; exceptions pass.
  TStep StepBack();
  TStep StepForward();
  // Runs the newest command of From and, when it does not refuse, moves it onto To.
  TStep Step(TCommandStack* From, TCommandStack* To, bool (TBaseCommand::*Run)());
  // Steps until the stack is empty; when a command refuses or raises, steps back over what
  // this call did, then raises.
  using TStepper = TStep (TCommandManager::*)();
  void RunAll(TStepper Step, TStepper Back);

  TCommandStack* FUndoStack = nullptr;
  TCommandStack* FRedoStack = nullptr;
  TCommandManager* FGroup = nullptr;  // the open group, owned
};

// The local stack of a dialog: it may record a command without dropping the steps the user
// undid inside the dialog.
class TCommandManager2 : public TCommandManager {
  RW_CLASS(TCommandManager2, TCommandManager)
public:
  // As AddCommand, but the redo stack is kept.
  void AddCommandKeepRedo(TBaseCommand* Command);
};
