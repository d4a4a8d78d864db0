#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Blocks of this size and more (the decoder's window, the models, the match finder's tables) are
// placed on huge-page boundaries and offered to the kernel as huge pages: a match or a model
// context may reach anywhere in them, and with small pages most such reaches miss the address
// translation cache. Where huge pages are not available the advice is simply not taken.
constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

// malloc(0) may return null; a zero-sized request still gets a unique block, as on the heap.
void* MemAlloc(size_t size) {
  if (size >= kHugePage) {
    void* block = std::aligned_alloc(kHugePage, (size + kHugePage - 1) & ~(kHugePage - 1));
    if (block != nullptr) {
      madvise(block, size, MADV_HUGEPAGE);
      return block;
    }
  }
  return std::malloc(size != 0 ? size : 1);
}

void* MemRealloc(void* block, size_t size) { return std::realloc(block, size != 0 ? size : 1); }

void MemFree(void* block) { std::free(block); }

namespace {

constexpr size_t kLargePage = kHugePage;
constexpr size_t kPage = 4096;

size_t RoundUp(size_t size, size_t unit) { return (size + unit - 1) & ~(unit - 1); }

}  // namespace

// A mapping aligned to the large page, so that the kernel can back its whole large pages with
// them; the excess of the over-sized mapping is unmapped at once. A last partial large page stays
// in small pages: it would cost a whole large page of zeroing for a few bytes.
void* MemAllocLarge(size_t size) {
  size_t length = RoundUp(size != 0 ? size : 1, kPage);
  if (length < size || length > SIZE_MAX - kLargePage) return nullptr;
  size_t mapped = length + kLargePage;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(p);
  uintptr_t aligned = (start + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
  if (aligned != start) munmap(p, aligned - start);
  size_t tail = mapped - (aligned - start) - length;
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
#ifdef MADV_HUGEPAGE
  // Only advice: without large pages the block works the same.
  size_t whole = length & ~(kLargePage - 1);
  if (whole != 0) madvise(reinterpret_cast<void*>(aligned), whole, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void MemFreeLarge(void* block, size_t size) {
  if (block != nullptr) munmap(block, RoundUp(size != 0 ? size : 1, kPage));
}
