// Process heap. Every allocation in the core goes through these three so that the module has one
// out-of-memory behaviour: callers test the result and call ReportOutOfMemory (report/ExitStatus.h),
// which ends the process with code 8. AllocOrReport there does both steps in one call. Code of
// this layer that cannot return a failure to such a caller calls OutOfMemory instead.
#pragma once

#include <cstddef>

// New memory is not zero-filled. Returns null on failure.
void* MemAlloc(size_t size);

// A null block is allocated. On failure returns null and the old block stays valid.
void* MemRealloc(void* block, size_t size);

// Freeing null does nothing.
void MemFree(void* block);

// A large block that is read and written at random places, such as a model memory: where the
// host offers it, the block is backed by large pages so that fewer address translations miss.
// Not zero-filled. Returns null on failure. MemFreeLarge takes the size that was asked for.
void* MemAllocLarge(size_t size);
void MemFreeLarge(void* block, size_t size);

// Running out of memory where no caller can be asked to report it (GrowArray's growth): calls the
// handler set by the layer that reports errors (it logs "Not enough memory" and ends the process
// with code 8), or without one ends the process with code 8 through ProcessExit. Returns only
// when a test replaced the exit.
void OutOfMemory();
using OutOfMemoryHandler = void (*)();
// Returns the previous handler; null restores the plain exit.
OutOfMemoryHandler SetOutOfMemoryHandler(OutOfMemoryHandler handler);
