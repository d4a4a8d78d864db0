// For tests of the decoder and the PPM model that link only those objects: no shell and no
// platform layer, so the heap is the C library's and running out of memory ends the test process.
#include <cstdio>
#include <cstdlib>

#include "platform/Memory.h"
#include "report/ExitStatus.h"

// Counted, so that tests can see when the model memory is allocated anew.
int gMemAllocCalls = 0;

void* MemAlloc(size_t size) {
  gMemAllocCalls++;
  return std::malloc(size != 0 ? size : 1);
}
void* MemRealloc(void* block, size_t size) { return std::realloc(block, size != 0 ? size : 1); }
void MemFree(void* block) { std::free(block); }
void* MemAllocLarge(size_t size) { return MemAlloc(size); }
void MemFreeLarge(void* block, size_t) { MemFree(block); }

void ReportOutOfMemory() {
  std::fputs("Not enough memory\n", stderr);
  std::abort();
}

void* AllocOrReport(size_t size) {
  void* p = MemAlloc(size);
  if (p == nullptr) ReportOutOfMemory();
  return p;
}

void* ReallocOrReport(void* block, size_t size) {
  void* p = MemRealloc(block, size);
  if (p == nullptr) ReportOutOfMemory();
  return p;
}
