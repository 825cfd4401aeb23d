/*
 * Loads SSL.dll on first use and hands callers one process-wide entry table.
 */
#include "SSLInterface.h"

#include <windows.h>

#include <cstring>
#include <mutex>

namespace {

// Filled once under gLoadLock, then only read.
std::mutex gLoadLock;
HMODULE gLibrary = nullptr;
TCreateSSLInterfaceProc gCreate = nullptr;
TSSLInterfaceTable gTable{};
bool gFilled = false;

}  // namespace

const TSSLInterfaceTable* SSLInterface() {
  {
    std::lock_guard<std::mutex> lock(gLoadLock);
    // Once gLibrary is set this block is skipped, so a missing export or a zero answer from
    // gCreate stays a failure until UnloadSSLInterface; a failed load is tried again on the next
    // call.
    if (!gLibrary) {
      gLibrary = LoadLibraryW(L"SSL.dll");
      if (gLibrary) {
        gCreate = reinterpret_cast<TCreateSSLInterfaceProc>(
            reinterpret_cast<void*>(GetProcAddress(gLibrary, "CreateSSLInterface")));
        if (gCreate) {
          std::memset(&gTable, 0, sizeof gTable);
          gFilled = gCreate(&gTable) != 0;
        }
      }
    }
    if (!gFilled) return nullptr;
  }
  // Runs outside the lock and on each successful call, not just the loading one.
  if (auto init = SSLEntry<TSSLInitProc>(&gTable, 0)) init();
  return &gTable;
}

void UnloadSSLInterface() {
  std::lock_guard<std::mutex> lock(gLoadLock);
  if (gLibrary) FreeLibrary(gLibrary);
  gLibrary = nullptr;
  gCreate = nullptr;
  gFilled = false;
  std::memset(&gTable, 0, sizeof gTable);
}
