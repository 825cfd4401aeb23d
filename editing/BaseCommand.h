// The base of every undoable command.
//
// Whoever makes a command calls Execute first and hands the command to an undo manager
// (TCommandManager::AddCommand) only when it answered true; otherwise the maker frees it
// and nothing is recorded. From then on the manager owns the command and calls Unexecute
// (undo) and Execute (redo) on it; during undo or redo a false answer is a programming
// error, and the command stays where it was.
#pragma once

#include "system.h"

class TBaseCommand : public TObject {
  RW_CLASS(TBaseCommand, TObject)
public:
  // Applies the command; true when it was applied.
  virtual bool Execute() = 0;
  // Reverts the command; true when it was reverted.
  virtual bool Unexecute() = 0;
};
