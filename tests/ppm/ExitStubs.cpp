// These tests run without the shell: running out of memory ends the test process.
#include <cstdio>
#include <cstdlib>

#include "platform/Memory.h"
#include "shell/ExitStatus.h"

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
