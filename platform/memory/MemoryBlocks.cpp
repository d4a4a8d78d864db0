// The fuzz build's heap: the decoders take their windows and models afresh for every input, and
// fresh large blocks cost the kernel's zeroing of every page touched, more than the rest of an
// input together. Freed large blocks are kept here by size and handed out again; while kept they
// are poisoned (the largest at their edges), so that a use after free is still caught by the
// address sanitizer.
#include "platform/Memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QOR_ASAN 1
#endif
#ifdef QOR_ASAN
#include <sanitizer/asan_interface.h>
// The sanitizer runtime's (not every compiler ships its header).
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#include <malloc.h>
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kKeptFrom = size_t(64) << 10;
constexpr int kKeptBlocks = 64;
// What the kept blocks may hold together, well below the fuzz runs' process cap.
constexpr size_t kKeptBytes = size_t(768) << 20;

struct Kept {
  void* block;
  size_t size;
  uint64_t keptAt;  // the count of blocks kept before it
};
uint64_t gKeptCount = 0;
Kept gKept[kKeptBlocks];
size_t gKeptBytes = 0;

size_t SizeOf(void* block) {
#ifdef QOR_ASAN
  return __sanitizer_get_allocated_size(block);
#else
  return malloc_usable_size(block);
#endif
}

// Poisoning costs an eighth of the block in shadow writes each way. Up to this size a kept block
// is poisoned whole, and serving a smaller request leaves its tail poisoned, so that a reach
// past the end is still caught. Beyond it (the models, up to 256 MB) only the edges of a kept
// block are poisoned, and a smaller request gets a poisoned guard behind its end instead.
constexpr size_t kPoisonedWhole = size_t(8) << 20;
constexpr size_t kEdge = 4096;

uint8_t* At(void* block, size_t offset) { return static_cast<uint8_t*>(block) + offset; }

// Large blocks handed out again with a guard: where the guard is, to lift it when freed.
struct Guarded {
  void* block;
  size_t size;  // what was asked for; the guard follows
};
Guarded gGuarded[kKeptBlocks];

void PoisonKept(void* block, size_t size) {
  if (size <= kPoisonedWhole) {
    POISON(block, size);
  } else {
    POISON(block, kEdge);
    POISON(At(block, size - kEdge), kEdge);
  }
}

// The smallest kept block that serves `size` bytes. A block handed out again reads as a fresh
// one from the address sanitizer's heap would in its first bytes, so that an input replays the
// same whatever ran before it.
void* Reuse(size_t size) {
  Kept* best = nullptr;
  for (Kept& k : gKept) {
    // A model's block is not given to a small request: it would be held for nothing.
    if (k.block == nullptr || k.size < size || (k.size > kPoisonedWhole && size <= kPoisonedWhole)) continue;
    if (best == nullptr || k.size < best->size) best = &k;
  }
  if (best == nullptr) return nullptr;
  void* block = best->block;
  const size_t whole = best->size;
  best->block = nullptr;
  gKeptBytes -= whole;
  if (whole <= kPoisonedWhole) {
    UNPOISON(block, size);
  } else {
    UNPOISON(block, kEdge);
    UNPOISON(At(block, whole - kEdge), kEdge);
    const size_t guard = whole - size < kEdge ? whole - size : kEdge;
    if (guard != 0) {
      POISON(At(block, size), guard);
      for (Guarded& g : gGuarded) {
        if (g.block != nullptr) continue;
        g = {block, size};
        break;
      }
    }
  }
  std::memset(block, 0xBE, size < 4096 ? size : 4096);
  return block;
}

// Makes a large block whole again before it is kept or freed: its guard is lifted.
void LiftGuard(void* block, size_t whole) {
  for (Guarded& g : gGuarded) {
    if (g.block != block) continue;
    const size_t guard = whole - g.size < kEdge ? whole - g.size : kEdge;
    UNPOISON(At(block, g.size), guard);
    g.block = nullptr;
    return;
  }
}

// Room for `size` more bytes in a free slot, letting go of the blocks kept longest as needed (a
// block let go of while an input runs is also what makes the fuzzer look for leaks).
Kept* MakeRoom(size_t size) {
  for (;;) {
    Kept* slot = nullptr;
    Kept* oldest = nullptr;
    for (Kept& k : gKept) {
      if (k.block == nullptr) slot = slot != nullptr ? slot : &k;
      else if (oldest == nullptr || k.keptAt < oldest->keptAt) oldest = &k;
    }
    if (slot != nullptr && gKeptBytes + size <= kKeptBytes) return slot;
    if (oldest == nullptr) return nullptr;
    if (oldest->size <= kPoisonedWhole) {
      UNPOISON(oldest->block, oldest->size);
    } else {
      UNPOISON(oldest->block, kEdge);
      UNPOISON(At(oldest->block, oldest->size - kEdge), kEdge);
    }
    std::free(oldest->block);
    gKeptBytes -= oldest->size;
    oldest->block = nullptr;
  }
}

}  // namespace

void* MemAlloc(size_t size) {
  if (size >= kKeptFrom)
    if (void* block = Reuse(size)) return block;
  return std::malloc(size != 0 ? size : 1);
}

void* MemRealloc(void* block, size_t size) {
  // A kept block handed out again may be larger than asked for, and realloc knows only its
  // whole size: it is moved by hand.
  if (block == nullptr) return MemAlloc(size);
  const size_t old = SizeOf(block);
  if (old < kKeptFrom && size < kKeptFrom) return std::realloc(block, size != 0 ? size : 1);
  void* moved = MemAlloc(size);
  if (moved == nullptr) return nullptr;
  size_t used = old;
  if (old <= kPoisonedWhole) UNPOISON(block, old);
  for (const Guarded& g : gGuarded)
    if (g.block == block) used = g.size;
  std::memcpy(moved, block, used < size ? used : size);
  MemFree(block);
  return moved;
}

void MemFree(void* block) {
  if (block == nullptr) return;
  const size_t size = SizeOf(block);
  if (size > kPoisonedWhole) LiftGuard(block, size);
  if (size >= kKeptFrom && size <= kKeptBytes) {
    if (Kept* slot = MakeRoom(size)) {
      *slot = {block, size, gKeptCount++};
      gKeptBytes += size;
      PoisonKept(block, size);
      return;
    }
  }
  if (size <= kPoisonedWhole) UNPOISON(block, size);
  std::free(block);
}

void* MemAllocLarge(size_t size) { return MemAlloc(size); }
void MemFreeLarge(void* block, size_t) { MemFree(block); }
