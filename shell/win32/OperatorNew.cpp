// The module's operator new and delete on the process heap. The runtime's versions throw (or
// wrap the throwing one), which would pull the whole exception machinery, its demangler and a
// printf into an executable that never unwinds. Running out of memory ends the process with
// code 8, as every other allocation in the module does.
#include <cstddef>
#include <new>

#include "platform/Memory.h"
#include "report/ExitStatus.h"

void* operator new(std::size_t size) { return AllocOrReport(size != 0 ? size : 1); }
void* operator new[](std::size_t size) { return AllocOrReport(size != 0 ? size : 1); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return MemAlloc(size != 0 ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return MemAlloc(size != 0 ? size : 1); }
void operator delete(void* block) noexcept { MemFree(block); }
void operator delete[](void* block) noexcept { MemFree(block); }
void operator delete(void* block, std::size_t) noexcept { MemFree(block); }
void operator delete[](void* block, std::size_t) noexcept { MemFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { MemFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { MemFree(block); }
