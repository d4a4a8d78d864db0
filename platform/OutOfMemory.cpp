#include "platform/Memory.h"

#include "platform/Process.h"

namespace {
// Constant-initialised, so that it is valid before any static constructor runs.
OutOfMemoryHandler gOutOfMemoryHandler = nullptr;
constexpr int kOutOfMemoryExitCode = 8;  // the reporting layer's kExitMemory
}  // namespace

void OutOfMemory() {
  if (gOutOfMemoryHandler != nullptr)
    gOutOfMemoryHandler();
  else
    ProcessExit(kOutOfMemoryExitCode);
}

OutOfMemoryHandler SetOutOfMemoryHandler(OutOfMemoryHandler handler) {
  const OutOfMemoryHandler previous = gOutOfMemoryHandler;
  gOutOfMemoryHandler = handler;
  return previous;
}
