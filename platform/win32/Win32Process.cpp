/*
 * Wraps process exit, the tick counter, the process id and console output. Exit and ticks each go
 * through a replaceable pointer, where null selects the system call.
 */
#include "platform/Process.h"

#include <windows.h>

namespace {
ProcessExitHook gExitHook = nullptr;
TickSource gTickSource = nullptr;
}  // namespace

void ProcessExit(int code) {
  if (gExitHook != nullptr) {
    // The hook may return, so code after ProcessExit can still run.
    gExitHook(code);
    return;
  }
  ExitProcess(static_cast<UINT>(code));
}

ProcessExitHook SetProcessExitHook(ProcessExitHook hook) {
  const ProcessExitHook previous = gExitHook;
  gExitHook = hook;
  return previous;
}

uint32_t TickCount() { return gTickSource != nullptr ? gTickSource() : GetTickCount(); }

void SetTickSource(TickSource source) { gTickSource = source; }

uint32_t ProcessId() { return GetCurrentProcessId(); }

void ConsoleWrite(const char* text, size_t length, bool toError) {
  HANDLE h = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (length > 0) {
    DWORD n = 0;
    // A write may take only part of the text, so the loop goes on with the rest; stopping at 0
    // bytes prevents an endless loop.
    if (!WriteFile(h, text, static_cast<DWORD>(length), &n, nullptr) || n == 0) return;
    text += n;
    length -= n;
  }
}
