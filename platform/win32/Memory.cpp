#include "platform/Memory.h"

#include <windows.h>

void* MemAlloc(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void* MemRealloc(void* block, size_t size) {
  if (block == nullptr) return HeapAlloc(GetProcessHeap(), 0, size);
  return HeapReAlloc(GetProcessHeap(), 0, block, size);
}

void MemFree(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

// Large pages need a privilege an installer does not have; the heap serves these too.
void* MemAllocLarge(size_t size) { return MemAlloc(size); }

void MemFreeLarge(void* block, size_t) { MemFree(block); }
