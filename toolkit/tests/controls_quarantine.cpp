// Freed memory kept filled with 0xDD while a test asks for it, so that any later use of a
// freed object shows: a virtual call through the filled table crashes, a write is found
// when the quarantine ends.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
struct TBlock {
  void* P;
  size_t N;
};
constexpr size_t kMaxBlocks = 1 << 16;
TBlock gBlocks[kMaxBlocks];
size_t gCount = 0;
bool gOn = false;
}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) { return operator new(n); }

void operator delete(void* p) noexcept {
  if (!p) return;
  if (gOn && gCount < kMaxBlocks) {
    size_t n = _msize(p);
    std::memset(p, 0xDD, n);
    gBlocks[gCount++] = {p, n};
    return;
  }
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {
void BeginQuarantineImpl() {
  gCount = 0;
  gOn = true;
}
bool EndQuarantineImpl() {
  gOn = false;
  bool clean = true;
  for (size_t i = 0; i < gCount; ++i) {
    auto* b = static_cast<unsigned char*>(gBlocks[i].P);
    for (size_t k = 0; k < gBlocks[i].N; ++k)
      if (b[k] != 0xDD) clean = false;
    std::free(gBlocks[i].P);
  }
  gCount = 0;
  return clean;
}
}  // namespace

void BeginQuarantine();
bool EndQuarantine();
void BeginQuarantine() { BeginQuarantineImpl(); }
bool EndQuarantine() { return EndQuarantineImpl(); }
