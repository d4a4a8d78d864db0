/*
 * Ends the process, supplies a millisecond clock and writes console text straight to the standard
 * descriptors. An exit hook and a tick source, both null at first, replace the host calls while
 * set; a hook that returns makes ProcessExit return too.
 */
#include "platform/Process.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

namespace {
ProcessExitHook gExitHook = nullptr;
TickSource gTickSource = nullptr;
}  // namespace

void ProcessExit(int code) {
  if (gExitHook != nullptr) {
    gExitHook(code);
    return;
  }
  // Like ExitProcess: no static destructors, but what the console tool printed is delivered.
  fflush(stdout);
  fflush(stderr);
  _exit(code);
}

ProcessExitHook SetProcessExitHook(ProcessExitHook hook) {
  const ProcessExitHook previous = gExitHook;
  gExitHook = hook;
  return previous;
}

uint32_t TickCount() {
  if (gTickSource != nullptr) return gTickSource();
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 5 s and 250,000,000 ns give 5250. The 32-bit result wraps after about 49.7 days, so ticks are
  // best compared by unsigned difference.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

void SetTickSource(TickSource source) { gTickSource = source; }

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

void ConsoleWrite(const char* text, size_t length, bool toError) {
  const int fd = toError ? 2 : 1;
  while (length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}
