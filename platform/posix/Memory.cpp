#include "platform/Memory.h"

#include <sys/mman.h>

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
