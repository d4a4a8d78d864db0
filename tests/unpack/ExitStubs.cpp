// The decoder allocates through the platform heap and reports running out of memory through the
// shell's exit status; these tests run without either, on the C heap, and a failed allocation
// ends the test process.
#include <cstdio>
#include <cstdlib>

#include "platform/Memory.h"
#include "shell/ExitStatus.h"

void* MemAlloc(size_t size) { return std::malloc(size != 0 ? size : 1); }
void* MemRealloc(void* block, size_t size) { return std::realloc(block, size != 0 ? size : 1); }
void MemFree(void* block) { std::free(block); }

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
