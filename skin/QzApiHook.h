// Redirecting calls of system functions to our own replacements, for 32-bit x86 code of
// this process, in two ways:
//
// Inline hooks overwrite the first 5 bytes of a function with a relative JMP to the
// replacement. The whole instructions covered by those bytes are copied into a trampoline
// block, followed by a JMP back behind them; calling the trampoline runs the original
// function. A function whose first instructions contain a relative branch, or an encoding
// the length decoder does not know, is refused (the copy would run wrong code). While the
// bytes are written every other thread of the process is suspended, and the write waits
// until none of them stands inside the bytes being replaced. UnhookInline puts the saved
// bytes back exactly. The trampoline block stays allocated after unhooking (and is used
// again when the same function is hooked again), so a thread still inside a replacement
// can finish its call through it.
//
// Import patching rewrites the import-address-table slots that point at a function, in
// the program's module and every module reachable through its imports (each visited
// once). Each slot is an aligned 32-bit word written in one store. Patches stay.
//
// Hook before other threads start when possible; the GUI thread places and removes hooks.
#pragma once

#include <windows.h>

#include <cstdint>

// Byte count of the instruction at Code; 0 for nil and for encodings the decoder does not
// know (never a guess). Prefixes (operand and address size, segments, LOCK, REP) belong
// to the instruction they precede.
int InstructionLength(const void* Code);

// Copies the whole instructions covering at least 5 bytes of Source to Destination and
// appends a JMP to Source + n; answers n, or 0 when an instruction is unknown or is a
// relative branch (nothing is written then).
int CopyInstructions(const void* Source, void* Destination);

// Places an inline hook on the exported Function of the already loaded Module. Trampoline
// is set before the jump is written (a replacement calling through it never finds it
// unset) and keeps its old value when the hook could not be placed.
bool HookInline(const wchar_t* Module, const char* Function, const void* Replacement, void*& Trampoline);
bool HookInlineAt(void* Function, const void* Replacement, void*& Trampoline);
// Several hooks as HookInlineAt each, written under one suspension of the other threads
// (each costs a system round trip per thread); Placed tells which took. Answers how many.
struct TInlineHook {
  void* Function;
  const void* Replacement;
  void** Trampoline;
  bool Placed;
};
int HookInlineAll(TInlineHook* Hooks, int Count);
// Restores the function of a trampoline given by HookInlineAt; false for nil or a block
// that is not a live hook.
bool UnhookInline(void* Trampoline);

// The target of an import stub "JMP [slot]" (FF 25), else Address itself.
void* ResolveImportStub(void* Address);
// Rewrites every import slot that points at Stub's function to Replacement; Real receives
// the function. Answers the number of slots rewritten.
int HookImport(void* Stub, const void* Replacement, void*& Real);
// Rewrites the import slots equal to Target, in the program's module and every module
// reachable through the imports.
int PatchImports(void* Target, const void* Replacement);
