#include "QzApiHook.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Opcode tables for 32-bit code.
enum : uint8_t {
  kModRM = 0x01,  // a ModR/M byte follows
  kImm1 = 0x02,   // 8-bit immediate
  kImm2 = 0x04,   // 16-bit immediate
  kImmZ = 0x08,   // operand-size immediate: 4 bytes, 2 after 66
  kFar = 0x10,    // far pointer: operand size + 2
  kMoffs = 0x20,  // memory offset: 4 bytes, 2 after 67
  kBad = 0x40,    // unknown here: refused
  kRel = 0x80,    // relative branch (its immediate is a displacement)
};

struct TOpcodeMaps {
  std::array<uint8_t, 256> One{};
  std::array<uint8_t, 256> Two{};
};

void Set(std::array<uint8_t, 256>& M, int From, int To, uint8_t Flags) {
  for (int i = From; i <= To; ++i) M[size_t(i)] = Flags;
}

TOpcodeMaps BuildMaps() {
  TOpcodeMaps t;
  auto& o = t.One;
  // ALU blocks 00-3F: r/m forms, AL,imm8 and eAX,immz; the rest are one-byte instructions.
  for (int base = 0; base < 0x40; base += 8) {
    Set(o, base, base + 3, kModRM);
    o[size_t(base + 4)] = kImm1;
    o[size_t(base + 5)] = kImmZ;
  }
  o[0x0F] = kBad;  // escape, handled before the table
  Set(o, 0x40, 0x61, 0);
  o[0x62] = kModRM;  // BOUND (the register form is refused below)
  o[0x63] = kModRM;
  o[0x68] = kImmZ;
  o[0x69] = kModRM | kImmZ;
  o[0x6A] = kImm1;
  o[0x6B] = kModRM | kImm1;
  Set(o, 0x6C, 0x6F, 0);
  Set(o, 0x70, 0x7F, kImm1 | kRel);
  o[0x80] = kModRM | kImm1;
  o[0x81] = kModRM | kImmZ;
  o[0x82] = kModRM | kImm1;
  o[0x83] = kModRM | kImm1;
  Set(o, 0x84, 0x8F, kModRM);
  Set(o, 0x90, 0x99, 0);
  o[0x9A] = kFar;
  Set(o, 0x9B, 0x9F, 0);
  Set(o, 0xA0, 0xA3, kMoffs);
  Set(o, 0xA4, 0xA7, 0);
  o[0xA8] = kImm1;
  o[0xA9] = kImmZ;
  Set(o, 0xAA, 0xAF, 0);
  Set(o, 0xB0, 0xB7, kImm1);
  Set(o, 0xB8, 0xBF, kImmZ);
  o[0xC0] = kModRM | kImm1;
  o[0xC1] = kModRM | kImm1;
  o[0xC2] = kImm2;
  o[0xC3] = 0;
  o[0xC4] = kModRM;  // LES/LDS (register forms are VEX: refused below)
  o[0xC5] = kModRM;
  o[0xC6] = kModRM | kImm1;
  o[0xC7] = kModRM | kImmZ;
  o[0xC8] = kImm2 | kImm1;  // ENTER imm16, imm8
  o[0xC9] = 0;
  o[0xCA] = kImm2;
  Set(o, 0xCB, 0xCC, 0);
  o[0xCD] = kImm1;
  Set(o, 0xCE, 0xCF, 0);
  Set(o, 0xD0, 0xD3, kModRM);
  o[0xD4] = kImm1;
  o[0xD5] = kImm1;
  o[0xD6] = kBad;  // undefined
  o[0xD7] = 0;
  Set(o, 0xD8, 0xDF, kModRM);  // floating point escapes
  Set(o, 0xE0, 0xE3, kImm1 | kRel);
  Set(o, 0xE4, 0xE7, kImm1);
  o[0xE8] = kImmZ | kRel;
  o[0xE9] = kImmZ | kRel;
  o[0xEA] = kFar;
  o[0xEB] = kImm1 | kRel;
  Set(o, 0xEC, 0xEF, 0);
  o[0xF1] = 0;
  o[0xF4] = 0;
  o[0xF5] = 0;
  o[0xF6] = kModRM;  // group 3: /0 and /1 take an immediate
  o[0xF7] = kModRM;
  Set(o, 0xF8, 0xFD, 0);
  o[0xFE] = kModRM;
  o[0xFF] = kModRM;

  auto& w = t.Two;
  Set(w, 0x00, 0xFF, kModRM);  // most of the two-byte map are r/m instructions
  for (int b : {0x04, 0x0A, 0x0C, 0x24, 0x25, 0x26, 0x27, 0x36, 0x39, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
                0x7A, 0x7B, 0xA6, 0xA7})
    w[size_t(b)] = kBad;
  for (int b : {0x05, 0x06, 0x07, 0x08, 0x09, 0x0B, 0x0E, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x37, 0x77,
                0xA0, 0xA1, 0xA2, 0xA8, 0xA9, 0xAA})
    w[size_t(b)] = 0;
  w[0x0F] = kModRM | kImm1;  // 3DNow!: the opcode is a trailing byte
  Set(w, 0x70, 0x73, kModRM | kImm1);
  Set(w, 0x80, 0x8F, kImmZ | kRel);
  w[0xA4] = kModRM | kImm1;
  w[0xAC] = kModRM | kImm1;
  w[0xBA] = kModRM | kImm1;
  w[0xC2] = kModRM | kImm1;
  Set(w, 0xC4, 0xC6, kModRM | kImm1);
  Set(w, 0xC8, 0xCF, 0);
  return t;
}

const TOpcodeMaps& Maps() {
  static const TOpcodeMaps maps = BuildMaps();
  return maps;
}

struct TDecoded {
  int Length = 0;
  bool Relative = false;
};

TDecoded Decode(const uint8_t* p) {
  TDecoded d;
  if (!p) return d;
  const uint8_t* start = p;
  bool opsize16 = false, addr16 = false;
  for (;;) {
    uint8_t b = *p;
    if (b == 0x66) opsize16 = true;
    else if (b == 0x67) addr16 = true;
    else if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0xF0 ||
             b == 0xF2 || b == 0xF3) {
    } else break;
    if (++p - start > 14) return d;  // longer than any instruction
  }
  const TOpcodeMaps& maps = Maps();
  uint8_t op = *p++;
  uint8_t flags;
  int extraImm = 0;
  bool twoByte = false;
  if (op == 0x0F) {
    twoByte = true;
    op = *p++;
    if (op == 0x38) {  // three-byte map: r/m, no immediate
      ++p;
      flags = kModRM;
    } else if (op == 0x3A) {  // three-byte map: r/m and imm8
      ++p;
      flags = kModRM | kImm1;
    } else {
      flags = maps.Two[op];
    }
  } else {
    flags = maps.One[op];
  }
  if (flags & kBad) return d;
  if (flags & kModRM) {
    uint8_t modrm = *p++;
    int mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
    if (!twoByte) {
      // Register forms that are other instruction sets in 32-bit code (EVEX, VEX, XOP).
      if ((op == 0x62 || op == 0xC4 || op == 0xC5) && mod == 3) return d;
      if (op == 0x8F && reg != 0) return d;
      if (op == 0xF6 && reg <= 1) extraImm = 1;
      if (op == 0xF7 && reg <= 1) extraImm = opsize16 ? 2 : 4;
      if (op == 0xFE && reg > 1) return d;
      if (op == 0xFF && reg == 7) return d;
      if ((op == 0xC6 || op == 0xC7) && reg != 0 && !(reg == 7 && mod == 3 && rm == 0)) return d;
    }
    if (mod != 3) {
      if (addr16) {
        if (mod == 1) p += 1;
        else if (mod == 2) p += 2;
        else if (rm == 6) p += 2;
      } else {
        if (rm == 4) {
          uint8_t sib = *p++;
          if (mod == 0 && (sib & 7) == 5) p += 4;
        }
        if (mod == 1) p += 1;
        else if (mod == 2) p += 4;
        else if (rm == 5) p += 4;
      }
    }
  }
  int imm = extraImm;
  if (flags & kImm1) imm += 1;
  if (flags & kImm2) imm += 2;
  if (flags & kImmZ) imm += opsize16 ? 2 : 4;
  if (flags & kFar) imm += (opsize16 ? 2 : 4) + 2;
  if (flags & kMoffs) imm += addr16 ? 2 : 4;
  p += imm;
  int n = int(p - start);
  if (n > 15) return d;
  d.Length = n;
  d.Relative = (flags & kRel) != 0;
  return d;
}

// ---------------------------------------------------------------------------------------
// Trampoline blocks: 256 bytes each, executable.
//   +0 function address, +4 n, +5 the saved instructions, +5+n JMP back to function + n.
constexpr size_t kBlockSize = 256;

struct TBlockHeader {
  void* Function;
  uint8_t Count;
};

// Every block ever made, with the live flag. Guarded by gHookLock (hooks are placed on the
// GUI thread; the lock keeps a stray second caller from interleaving).
struct TBlock {
  uint8_t* Memory;
  bool Live;
};
std::mutex gHookLock;
std::vector<TBlock>& Blocks() {
  static std::vector<TBlock> blocks;
  return blocks;
}

TBlock* FindBlockOfFunction(void* Function) {
  for (TBlock& b : Blocks())
    if (*reinterpret_cast<void**>(b.Memory) == Function) return &b;
  return nullptr;
}

TBlock* FindBlockOfTrampoline(void* Trampoline) {
  for (TBlock& b : Blocks())
    if (b.Memory + 5 == Trampoline) return &b;
  return nullptr;
}

// Bytes to write over code, with the page protection they had.
struct TCodePatch {
  uint8_t* Target;
  const uint8_t* Bytes;
  size_t Count;
  DWORD Old;
};

// The threads of this process from one query of the system's process list; false when
// the query is not available. (A snapshot walk costs a system round trip for each thread
// of every process.)
bool QueryProcessThreads(DWORD Pid, std::vector<DWORD>& Ids) {
  using TQuery = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<TQuery>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return false;
  constexpr ULONG kProcessList = 5;             // SystemProcessInformation
  constexpr LONG kTooSmall = LONG(0xC0000004);  // STATUS_INFO_LENGTH_MISMATCH
  std::vector<uint8_t> buffer(256 * 1024);
  LONG status = kTooSmall;
  for (int attempt = 0; attempt < 4 && status == kTooSmall; ++attempt) {
    ULONG needed = 0;
    status = query(kProcessList, buffer.data(), ULONG(buffer.size()), &needed);
    if (status == kTooSmall) buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 64 * 1024));
  }
  if (status < 0) return false;
  // Each entry: the process record, then its thread records.
  for (size_t at = 0;;) {
    if (buffer.size() - at < sizeof(SYSTEM_PROCESS_INFORMATION)) return false;
    const auto* p = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + at);
    if (DWORD(uintptr_t(p->UniqueProcessId)) == Pid) {
      const size_t first = at + sizeof(SYSTEM_PROCESS_INFORMATION);
      if (p->NumberOfThreads > (buffer.size() - first) / sizeof(SYSTEM_THREADS)) return false;
      const auto* t = reinterpret_cast<const SYSTEM_THREADS*>(buffer.data() + first);
      for (ULONG i = 0; i < p->NumberOfThreads; ++i)
        Ids.push_back(DWORD(uintptr_t(t[i].ClientId.UniqueThread)));
      return true;
    }
    if (p->NextEntryOffset == 0) return false;
    at += p->NextEntryOffset;
  }
}

// The threads of this process from a snapshot of the system's threads.
void SnapshotProcessThreads(DWORD Pid, std::vector<DWORD>& Ids) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
    if (te.th32OwnerProcessID == Pid) Ids.push_back(te.th32ThreadID);
  CloseHandle(snap);
}

// The other threads of the process, suspended for the time of a code write.
class TThreadFreeze {
public:
  TThreadFreeze() {
    DWORD self = GetCurrentThreadId(), pid = GetCurrentProcessId();
    std::vector<DWORD> ids;
    if (!QueryProcessThreads(pid, ids)) {
      ids.clear();
      SnapshotProcessThreads(pid, ids);
    }
    for (DWORD id : ids) {
      if (id == self) continue;
      HANDLE h = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, id);
      if (h) FThreads.push_back(h);
    }
    FSuspended.reserve(FThreads.size());
  }
  ~TThreadFreeze() {
    Thaw();
    for (HANDLE h : FThreads) CloseHandle(h);
  }
  // Suspends them; true when none stands inside any patch's bytes (a patch's first byte
  // itself is a safe place).
  bool Freeze(const TCodePatch* Patches, size_t Count) {
    bool clear = true;
    for (HANDLE h : FThreads) {
      if (SuspendThread(h) == DWORD(-1)) continue;
      FSuspended.push_back(h);
      CONTEXT c{};
      c.ContextFlags = CONTEXT_CONTROL;
      if (GetThreadContext(h, &c)) {
        auto* ip = reinterpret_cast<const uint8_t*>(uintptr_t(c.Eip));
        for (size_t i = 0; i < Count; ++i)
          if (ip > Patches[i].Target && ip < Patches[i].Target + Patches[i].Count) clear = false;
      }
    }
    return clear;
  }
  void Thaw() {
    for (HANDLE h : FSuspended) ResumeThread(h);
    FSuspended.clear();
  }

private:
  std::vector<HANDLE> FThreads;
  std::vector<HANDLE> FSuspended;
};

// Writes every patch while no other thread runs or stands inside any of them: one round of
// suspensions for all (each costs a system round trip per thread). All or none is written.
bool WriteCode(TCodePatch* Patches, size_t Count) {
  size_t open = 0;
  for (; open < Count; ++open)
    if (!VirtualProtect(Patches[open].Target, Patches[open].Count, PAGE_EXECUTE_READWRITE,
                        &Patches[open].Old))
      break;
  bool written = false;
  if (open == Count) {
    TThreadFreeze freeze;
    for (int attempt = 0; attempt < 50 && !written; ++attempt) {
      if (freeze.Freeze(Patches, Count)) {
        // Nothing here may take a lock a suspended thread could hold: plain stores only.
        for (size_t i = 0; i < Count; ++i) std::memcpy(Patches[i].Target, Patches[i].Bytes, Patches[i].Count);
        written = true;
      }
      freeze.Thaw();
      if (!written) Sleep(1);  // let the thread leave the prologue
    }
  }
  for (size_t i = 0; i < open; ++i) {
    if (written) FlushInstructionCache(GetCurrentProcess(), Patches[i].Target, Patches[i].Count);
    DWORD ignored = 0;
    VirtualProtect(Patches[i].Target, Patches[i].Count, Patches[i].Old, &ignored);
  }
  return written;
}

bool WriteCode(uint8_t* Target, const uint8_t* Bytes, size_t Count) {
  TCodePatch patch{Target, Bytes, Count, 0};
  return WriteCode(&patch, 1);
}

bool Readable(const void* P, size_t Size) {
  MEMORY_BASIC_INFORMATION mbi{};
  if (!P || !VirtualQuery(P, &mbi, sizeof mbi)) return false;
  if (mbi.State != MEM_COMMIT || (mbi.Protect & (PAGE_NOACCESS | PAGE_GUARD))) return false;
  auto end = static_cast<const uint8_t*>(mbi.BaseAddress) + mbi.RegionSize;
  return static_cast<const uint8_t*>(P) + Size <= end;
}

}  // namespace

// =======================================================================================
int InstructionLength(const void* Code) { return Decode(static_cast<const uint8_t*>(Code)).Length; }

int CopyInstructions(const void* Source, void* Destination) {
  auto* src = static_cast<const uint8_t*>(Source);
  int n = 0;
  while (n < 5) {
    TDecoded d = Decode(src + n);
    if (d.Length == 0 || d.Relative) return 0;
    n += d.Length;
  }
  auto* dst = static_cast<uint8_t*>(Destination);
  std::memcpy(dst, src, size_t(n));
  dst[n] = 0xE9;
  int32_t disp = int32_t(uintptr_t(src + n) - uintptr_t(dst + n + 5));
  std::memcpy(dst + n + 1, &disp, 4);
  return n;
}

int HookInlineAll(TInlineHook* Hooks, int Count) {
  std::lock_guard<std::mutex> lock(gHookLock);
  // Every block is made before the other threads stop: nothing allocates while they are.
  std::vector<size_t> blocks(size_t(std::max(Count, 0)));
  std::vector<std::array<uint8_t, 5>> jumps(blocks.size());
  std::vector<TCodePatch> patches;
  std::vector<int> which;
  std::vector<void*> previous(blocks.size());
  for (int i = 0; i < Count; ++i) {
    TInlineHook& h = Hooks[i];
    h.Placed = false;
    auto* fn = static_cast<uint8_t*>(h.Function);
    if (!fn || !h.Replacement || !h.Trampoline || !Readable(fn, 16)) continue;
    TBlock* found = FindBlockOfFunction(fn);
    if (found && found->Live) continue;  // hooked already
    if (!found) {
      auto* mem = static_cast<uint8_t*>(
          VirtualAlloc(nullptr, kBlockSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
      if (!mem) continue;
      std::memset(mem, 0xCC, kBlockSize);
      int n = CopyInstructions(fn, mem + 5);
      if (n == 0) {
        VirtualFree(mem, 0, MEM_RELEASE);
        continue;
      }
      *reinterpret_cast<void**>(mem) = fn;
      mem[4] = uint8_t(n);
      FlushInstructionCache(GetCurrentProcess(), mem, kBlockSize);
      Blocks().push_back(TBlock{mem, false});
      blocks[i] = Blocks().size() - 1;
    } else if (std::memcmp(found->Memory + 5, fn, found->Memory[4]) != 0) {
      continue;  // someone else changed the function since our last hook
    } else {
      blocks[i] = size_t(found - Blocks().data());
    }
    jumps[i][0] = 0xE9;
    int32_t disp = int32_t(uintptr_t(h.Replacement) - uintptr_t(fn + 5));
    std::memcpy(jumps[i].data() + 1, &disp, 4);
    patches.push_back(TCodePatch{fn, jumps[i].data(), 5, 0});
    which.push_back(i);
  }
  if (patches.empty()) return 0;
  // The trampolines are handed out before the jumps exist, so a replacement that calls
  // through the caller's pointer never finds it unset.
  for (int i : which) {
    previous[i] = *Hooks[i].Trampoline;
    *Hooks[i].Trampoline = Blocks()[blocks[i]].Memory + 5;
  }
  if (!WriteCode(patches.data(), patches.size())) {
    for (int i : which) *Hooks[i].Trampoline = previous[i];
    return 0;
  }
  for (int i : which) {
    Blocks()[blocks[i]].Live = true;
    Hooks[i].Placed = true;
  }
  return int(which.size());
}

bool HookInlineAt(void* Function, const void* Replacement, void*& Trampoline) {
  TInlineHook h{Function, Replacement, &Trampoline, false};
  return HookInlineAll(&h, 1) == 1;
}

bool HookInline(const wchar_t* Module, const char* Function, const void* Replacement, void*& Trampoline) {
  HMODULE m = Module ? GetModuleHandleW(Module) : nullptr;
  if (!m || !Function) return false;
  void* f = reinterpret_cast<void*>(GetProcAddress(m, Function));
  return f && HookInlineAt(f, Replacement, Trampoline);
}

bool UnhookInline(void* Trampoline) {
  if (!Trampoline) return false;
  std::lock_guard<std::mutex> lock(gHookLock);
  TBlock* block = FindBlockOfTrampoline(Trampoline);
  if (!block || !block->Live) return false;
  auto* fn = *reinterpret_cast<uint8_t**>(block->Memory);
  int n = block->Memory[4];
  if (!WriteCode(fn, block->Memory + 5, size_t(n))) return false;
  block->Live = false;  // the block stays: a caller may still be on its way through it
  return true;
}

// ---------------------------------------------------------------------------------------
void* ResolveImportStub(void* Address) {
  if (!Address || !Readable(Address, 6)) return Address;
  auto* p = static_cast<const uint8_t*>(Address);
  if (p[0] != 0xFF || p[1] != 0x25) return Address;
  void** slot = *reinterpret_cast<void** const*>(p + 2);
  if (!Readable(slot, sizeof(void*))) return Address;
  return *slot;
}

namespace {

int PatchModuleImports(HMODULE Module, void* Target, const void* Replacement, std::vector<HMODULE>& Visited) {
  if (!Module || std::find(Visited.begin(), Visited.end(), Module) != Visited.end()) return 0;
  Visited.push_back(Module);
  auto* base = reinterpret_cast<uint8_t*>(Module);
  if (!Readable(base, 64) || base[0] != 'M' || base[1] != 'Z') return 0;
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  if (!Readable(nt, sizeof *nt) || nt->Signature != IMAGE_NT_SIGNATURE) return 0;
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return 0;
  int count = 0;
  for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       Readable(desc, sizeof *desc) && desc->Name != 0; ++desc) {
    const char* name = reinterpret_cast<const char*>(base + desc->Name);
    count += PatchModuleImports(GetModuleHandleA(name), Target, Replacement, Visited);
    for (auto* slot = reinterpret_cast<void**>(base + desc->FirstThunk); Readable(slot, 4) && *slot; ++slot) {
      if (ResolveImportStub(*slot) != Target) continue;
      DWORD old = 0;
      if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) continue;
      // One aligned 32-bit store: a thread reading the slot sees the old or the new value.
      InterlockedExchange(reinterpret_cast<volatile LONG*>(slot), LONG(uintptr_t(Replacement)));
      DWORD ignored = 0;
      VirtualProtect(slot, sizeof *slot, old, &ignored);
      ++count;
    }
  }
  return count;
}

}  // namespace

int PatchImports(void* Target, const void* Replacement) {
  if (!Target || !Replacement) return 0;
  std::vector<HMODULE> visited;
  return PatchModuleImports(GetModuleHandleA(nullptr), Target, Replacement, visited);
}

int HookImport(void* Stub, const void* Replacement, void*& Real) {
  Real = ResolveImportStub(Stub);
  return PatchImports(Real, Replacement);
}
