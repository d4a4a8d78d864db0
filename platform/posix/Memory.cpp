#include "platform/Memory.h"

#include <cstdlib>

// malloc(0) may return null; a zero-sized request still gets a unique block, as on the heap.
void* MemAlloc(size_t size) { return std::malloc(size != 0 ? size : 1); }

void* MemRealloc(void* block, size_t size) { return std::realloc(block, size != 0 ? size : 1); }

void MemFree(void* block) { std::free(block); }
