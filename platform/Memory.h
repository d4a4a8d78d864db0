// Process heap. Every allocation in the core goes through these three so that the module has one
// out-of-memory behaviour: callers test the result and call ReportOutOfMemory (shell/ExitStatus.h),
// which ends the process with code 8. AllocOrReport there does both steps in one call.
#pragma once

#include <cstddef>

// New memory is not zero-filled. Returns null on failure.
void* MemAlloc(size_t size);

// A null block is allocated. On failure returns null and the old block stays valid.
void* MemRealloc(void* block, size_t size);

// Freeing null does nothing.
void MemFree(void* block);
