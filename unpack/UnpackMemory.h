// Allocation for the decoder: a failure ends the process with the out-of-memory exit, so callers
// never see null.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "platform/Memory.h"
#include "report/ExitStatus.h"

inline void* UnpackAlloc(size_t size) {
  void* p = AllocOrReport(size);
  // Only a test that replaced the process exit gets here; there is no way to go on.
  if (p == nullptr) std::abort();
  return p;
}

inline void* UnpackRealloc(void* block, size_t size) {
  void* p = ReallocOrReport(block, size);
  if (p == nullptr) std::abort();
  return p;
}
