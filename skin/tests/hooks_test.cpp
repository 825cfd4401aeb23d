// API hooking: the instruction-length decoder against the cross objdump over whole code
// sections of real system DLLs, hand-made encodings, inline hooks placed, removed and
// placed again while another thread calls the function, and import patching.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "QzApiHook.h"

namespace {

// An export of user32 as the given function type.
template <class F>
F User32(const char* Name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), Name)));
}

std::vector<uint8_t> Hex(const std::string& S) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i + 1 < S.size(); i += 2) b.push_back(uint8_t(std::stoul(S.substr(i, 2), nullptr, 16)));
  return b;
}

std::string ToHex(const uint8_t* P, size_t N) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < N; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", P[i]);
    s += buf;
  }
  return s;
}

// A Linux path of the test environment as a Wine path.
std::string WinePath(const char* Unix) { 
  std::string p = std::string("Z:") + Unix;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

TEST(InstructionLength, AgreesWithObjdumpOnSystemDlls) {
  const char* bin = std::getenv("RW_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  std::ifstream in(WinePath(bin) + "\\insn_lengths.txt");
  ASSERT_TRUE(in) << "the build writes insn_lengths.txt beside the tests";
  struct TInsn {
    size_t Offset;
    size_t Length;
    bool Bad;
  };
  struct TSection {
    std::string Name;
    std::vector<uint8_t> Bytes;
    std::vector<TInsn> Insns;
  };
  std::vector<TSection> sections;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == 'S') {
      sections.push_back(TSection{line.substr(2), {}, {}});
      continue;
    }
    ASSERT_FALSE(sections.empty());
    bool bad = line[0] == '!';
    std::vector<uint8_t> b = Hex(bad ? line.substr(1) : line);
    TSection& s = sections.back();
    s.Insns.push_back(TInsn{s.Bytes.size(), b.size(), bad});
    s.Bytes.insert(s.Bytes.end(), b.begin(), b.end());
  }
  ASSERT_GE(sections.size(), 2u);
  size_t total = 0, refused = 0, fwaits = 0;
  std::vector<std::string> mismatches;
  for (TSection& s : sections) {
    s.Bytes.resize(s.Bytes.size() + 16, 0);  // the decoder may look past the last one
    for (const TInsn& i : s.Insns) {
      if (i.Bad) continue;
      ++total;
      int n = InstructionLength(s.Bytes.data() + i.Offset);
      const uint8_t* at = s.Bytes.data() + i.Offset;
      // objdump shows FWAIT (9B) together with the floating-point instruction after it;
      // they are two instructions, and the decoder must measure both.
      if (at[0] == 0x9B && n == 1 && i.Length > 1 && size_t(InstructionLength(at + 1)) == i.Length - 1) {
        ++fwaits;
        continue;
      }
      if (n == 0) {
        ++refused;
      } else if (size_t(n) != i.Length) {
        if (mismatches.size() < 20)
          mismatches.push_back(ToHex(s.Bytes.data() + i.Offset, i.Length) + " objdump " + std::to_string(i.Length) +
                               " ours " + std::to_string(n));
      }
    }
  }
  std::printf("instructions compared: %zu, refused: %zu, FWAIT pairs: %zu\n", total, refused, fwaits);
  EXPECT_GT(total, 100000u);
  std::string list;
  for (const auto& m : mismatches) list += m + "\n";
  EXPECT_TRUE(mismatches.empty()) << list;
  // Refusals are rare encodings (other instruction sets), never common code.
  EXPECT_LT(refused * 1000, total);
}

TEST(InstructionLength, HandMadeEncodings) {
  struct Case {
    std::string Bytes;
    int Length;
  } const cases[] = {
      {"8bff", 2},                 // mov edi, edi
      {"8b442408", 4},             // SIB with 8-bit displacement
      {"8b0425efbeadde", 7},       // SIB, no base: 32-bit displacement
      {"8b8424efbeadde", 7},       // SIB with 32-bit displacement
      {"8b05efbeadde", 6},         // absolute memory operand
      {"66b83412", 4},             // operand size: 16-bit immediate
      {"67a13412", 4},             // address size: 16-bit offset
      {"64a100000000", 6},         // segment prefix and 32-bit offset
      {"678b4602", 4},             // 16-bit addressing, [bp+2]
      {"678b063412", 5},           // 16-bit addressing, absolute
      {"f3a4", 2},                 // rep movsb: REP belongs to the instruction
      {"f00fb10a", 4},             // lock cmpxchg
      {"9a78563412cdab", 7},       // far call
      {"c8100000", 4},             // enter
      {"c21000", 3},               // ret imm16
      {"f7c078563412", 6},         // test r/m32, imm32 (group 3 /0)
      {"f6c001", 3},               // test r/m8, imm8
      {"f7d0", 2},                 // not: group 3 without immediate
      {"0f8412345678", 6},         // jz rel32
      {"660f3a0fc108", 6},         // palignr (three-byte map, imm8)
      {"0f3800c1", 4},             // pshufb
      {"d9ee", 2},                 // fldz
      {"dd442408", 4},             // fld qword [esp+8]
      {"0f1f440000", 5},           // long nop
      {"f30f1efb", 4},             // endbr32
      {"e812345678", 5},           // call rel32
      {"d6", 0},                   // undefined: refused
      {"0f04", 0},                 // undefined two-byte opcode
      {"c5f877", 0},               // VEX (vzeroupper): not decoded here
      {"fff8", 0},                 // FF /7
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> b = Hex(c.Bytes);
    b.resize(b.size() + 16, 0);
    EXPECT_EQ(InstructionLength(b.data()), c.Length) << c.Bytes;
  }
  EXPECT_EQ(InstructionLength(nullptr), 0);
}

// ---------------------------------------------------------------------------------------
// Hand-made functions in executable memory.
class TCodePage {
public:
  TCodePage() {
    FMem = static_cast<uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    std::memset(FMem, 0xCC, 4096);
  }
  ~TCodePage() { VirtualFree(FMem, 0, MEM_RELEASE); }
  uint8_t* Put(size_t At, const std::string& HexBytes) {
    std::vector<uint8_t> b = Hex(HexBytes);
    std::memcpy(FMem + At, b.data(), b.size());
    FlushInstructionCache(GetCurrentProcess(), FMem + At, b.size());
    return FMem + At;
  }

private:
  uint8_t* FMem = nullptr;
};

using TAddFn = int(__cdecl*)(int);
TAddFn gAddTrampoline = nullptr;
int __cdecl AddReplacement(int X) { return gAddTrampoline(X) * 100; }

TEST(InlineHook, SavesWholeInstructionsAndJumpsBackBehindThem) {
  TCodePage page;
  // mov eax,[esp+4] (4 bytes); add eax,7 (6 bytes); ret
  uint8_t* fn = page.Put(0, "8b44240481c007000000c3");
  std::vector<uint8_t> before(fn, fn + 16);
  void* tramp = nullptr;
  ASSERT_TRUE(HookInlineAt(fn, reinterpret_cast<void*>(&AddReplacement), tramp));
  gAddTrampoline = reinterpret_cast<TAddFn>(tramp);
  auto* t = static_cast<uint8_t*>(tramp);
  EXPECT_EQ(t[-1], 10);  // saved byte count
  EXPECT_EQ(std::memcmp(t, before.data(), 10), 0);
  ASSERT_EQ(t[10], 0xE9);
  int32_t disp;
  std::memcpy(&disp, t + 11, 4);
  EXPECT_EQ(t + 15 + disp, fn + 10);
  EXPECT_EQ(fn[0], 0xE9);
  EXPECT_EQ(reinterpret_cast<TAddFn>(fn)(5), 1200);
  EXPECT_EQ(gAddTrampoline(5), 12);
  ASSERT_TRUE(UnhookInline(tramp));
  EXPECT_EQ(std::vector<uint8_t>(fn, fn + 16), before);
  EXPECT_EQ(reinterpret_cast<TAddFn>(fn)(5), 12);
  EXPECT_FALSE(UnhookInline(tramp));  // not live any more
  EXPECT_FALSE(UnhookInline(nullptr));
}

TEST(InlineHook, SeveralHooksInOneWriteTakeOrRefuseEachOnItsOwn) {
  TCodePage page;
  uint8_t* first = page.Put(0, "8b44240481c007000000c3");
  uint8_t* branch = page.Put(64, "e800000000c3");  // refused: a relative call
  uint8_t* second = page.Put(128, "8b44240481c007000000c3");
  std::vector<uint8_t> before(first, first + 16);
  void* trampolines[3] = {nullptr, nullptr, nullptr};
  TInlineHook hooks[] = {{first, reinterpret_cast<void*>(&AddReplacement), &trampolines[0], false},
                         {branch, reinterpret_cast<void*>(&AddReplacement), &trampolines[1], false},
                         {second, reinterpret_cast<void*>(&AddReplacement), &trampolines[2], false}};
  EXPECT_EQ(HookInlineAll(hooks, 3), 2);
  EXPECT_TRUE(hooks[0].Placed);
  EXPECT_FALSE(hooks[1].Placed);
  EXPECT_TRUE(hooks[2].Placed);
  EXPECT_EQ(trampolines[1], nullptr);
  gAddTrampoline = reinterpret_cast<TAddFn>(trampolines[0]);
  EXPECT_EQ(reinterpret_cast<TAddFn>(first)(5), 1200);
  EXPECT_EQ(reinterpret_cast<TAddFn>(second)(5), 1200);
  EXPECT_EQ(reinterpret_cast<TAddFn>(trampolines[2])(5), 12);
  // Hooked already: nothing is placed twice.
  EXPECT_EQ(HookInlineAll(hooks, 1), 0);
  ASSERT_TRUE(UnhookInline(trampolines[0]));
  ASSERT_TRUE(UnhookInline(trampolines[2]));
  EXPECT_EQ(std::vector<uint8_t>(first, first + 16), before);
  EXPECT_EQ(std::vector<uint8_t>(second, second + 16), before);
}

TEST(InlineHook, RefusesRelativeBranchesAndUnknownCode) {
  TCodePage page;
  for (const char* code : {"e800000000c3", "eb03909090c3", "8bff7403c39090", "d6c3909090"}) {
    uint8_t* fn = page.Put(64, code);
    std::vector<uint8_t> before(fn, fn + 8);
    void* tramp = nullptr;
    EXPECT_FALSE(HookInlineAt(fn, reinterpret_cast<void*>(&AddReplacement), tramp)) << code;
    EXPECT_EQ(tramp, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(fn, fn + 8), before);
  }
  void* tramp = nullptr;
  EXPECT_FALSE(HookInline(L"no-such-module.dll", "Anything", reinterpret_cast<void*>(&AddReplacement), tramp));
  EXPECT_FALSE(HookInline(L"user32.dll", "NoSuchExport", reinterpret_cast<void*>(&AddReplacement), tramp));
  EXPECT_EQ(tramp, nullptr);
}

// ---------------------------------------------------------------------------------------
using TGetSysColor = DWORD(WINAPI*)(int);
TGetSysColor gRealGetSysColor = nullptr;
std::atomic<int> gReplaced{0};
constexpr DWORD kMagic = 0x00123456;
DWORD WINAPI GetSysColorReplacement(int Index) {
  ++gReplaced;
  if (Index == COLOR_WINDOW) return kMagic;
  return gRealGetSysColor(Index);
}

using TDrawEdge = BOOL(WINAPI*)(HDC, LPRECT, UINT, UINT);
TDrawEdge gRealDrawEdge = nullptr;
std::atomic<int> gEdges{0};
BOOL WINAPI DrawEdgeReplacement(HDC Dc, LPRECT R, UINT Edge, UINT Flags) {
  ++gEdges;
  return gRealDrawEdge(Dc, R, Edge, Flags);
}

TEST(InlineHook, SystemProloguesHookAndRestoreExactly) {
  // A hot-patch prologue, a jump thunk and a plain prologue (the three shapes of user32).
  for (const char* name : {"GetSysColor", "SetScrollInfo", "ShowScrollBar", "DrawEdge"}) {
    auto* fn = reinterpret_cast<uint8_t*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name));
    ASSERT_NE(fn, nullptr);
    std::vector<uint8_t> before(fn, fn + 16);
    void* tramp = nullptr;
    ASSERT_TRUE(HookInlineAt(fn, reinterpret_cast<void*>(&DrawEdgeReplacement), tramp)) << name;
    int n = static_cast<uint8_t*>(tramp)[-1];
    EXPECT_GE(n, 5) << name;
    EXPECT_LE(n, 8) << name;
    ASSERT_TRUE(UnhookInline(tramp));
    EXPECT_EQ(std::vector<uint8_t>(fn, fn + 16), before) << name;
  }
  // DrawEdge through the hook still draws.
  auto* drawEdge = User32<TDrawEdge>("DrawEdge");
  void* tramp = nullptr;
  ASSERT_TRUE(HookInlineAt(reinterpret_cast<void*>(drawEdge), reinterpret_cast<void*>(&DrawEdgeReplacement), tramp));
  gRealDrawEdge = reinterpret_cast<TDrawEdge>(tramp);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(GetDC(nullptr), 20, 20);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT r{0, 0, 20, 20};
  EXPECT_TRUE(DrawEdge(dc, &r, EDGE_RAISED, BF_RECT));
  EXPECT_EQ(gEdges.load(), 1);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ASSERT_TRUE(UnhookInline(tramp));
}

TEST(InlineHook, InstallRemoveAndReinstallWhileAnotherThreadCalls) {
  auto* fn = User32<TGetSysColor>("GetSysColor");
  ASSERT_NE(fn, nullptr);
  DWORD real = fn(COLOR_WINDOW);
  ASSERT_NE(real, kMagic);
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(fn), reinterpret_cast<uint8_t*>(fn) + 16);
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0}, wrong{0};
  std::thread caller([&] {
    while (!stop) {
      DWORD c = fn(COLOR_WINDOW);
      if (c != real && c != kMagic) ++wrong;
      ++calls;
    }
  });
  void* firstTramp = nullptr;
  for (int round = 0; round < 40; ++round) {
    void* tramp = nullptr;
    ASSERT_TRUE(HookInlineAt(reinterpret_cast<void*>(fn), reinterpret_cast<void*>(&GetSysColorReplacement), tramp));
    if (!firstTramp) firstTramp = tramp;
    EXPECT_EQ(tramp, firstTramp);  // the same block serves again
    gRealGetSysColor = reinterpret_cast<TGetSysColor>(tramp);
    EXPECT_EQ(fn(COLOR_WINDOW), kMagic);
    int seen = gReplaced;
    for (DWORD start = GetTickCount(); gReplaced - seen < 10 && GetTickCount() - start < 2000;) Sleep(0);
    ASSERT_TRUE(UnhookInline(tramp));
    EXPECT_EQ(fn(COLOR_WINDOW), real);
  }
  stop = true;
  caller.join();
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(fn), reinterpret_cast<uint8_t*>(fn) + 16), before);
}

// ---------------------------------------------------------------------------------------
TEST(ImportPatch, RewritesTheProgramsSlotsAndCanBeTurnedBack) {
  void* stub = reinterpret_cast<void*>(&GetSysColor);
  void* real = nullptr;
  gReplaced = 0;
  int n = HookImport(stub, reinterpret_cast<void*>(&GetSysColorReplacement), real);
  auto* exported = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSysColor"));
  EXPECT_EQ(real, exported);
  ASSERT_GE(n, 1);
  gRealGetSysColor = reinterpret_cast<TGetSysColor>(real);
  // Through the program's import, the call reaches the replacement.
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), kMagic);
  EXPECT_GE(gReplaced.load(), 1);
  // Through GetProcAddress it does not: import patching changes only import slots.
  EXPECT_NE(reinterpret_cast<TGetSysColor>(exported)(COLOR_WINDOW), kMagic);
  EXPECT_EQ(PatchImports(reinterpret_cast<void*>(&GetSysColorReplacement), real), n);
  EXPECT_NE(GetSysColor(COLOR_WINDOW), kMagic);
  EXPECT_EQ(PatchImports(reinterpret_cast<void*>(&GetSysColorReplacement), real), 0);
}

TEST(ImportPatch, ResolvesJumpStubs) {
  TCodePage page;
  void* target = reinterpret_cast<void*>(&GetSysColorReplacement);
  void** slot = &target;
  std::string code = "ff25";
  uint32_t addr = uint32_t(uintptr_t(slot));
  code += ToHex(reinterpret_cast<uint8_t*>(&addr), 4);
  uint8_t* stub = page.Put(0, code);
  EXPECT_EQ(ResolveImportStub(stub), target);
  EXPECT_EQ(ResolveImportStub(target), target);
  EXPECT_EQ(ResolveImportStub(nullptr), nullptr);
}

}  // namespace
