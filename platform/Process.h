// Process-level services: the exit with its test seam, the tick counter and console output.
#pragma once

#include <cstddef>
#include <cstdint>

// Ends the process with the code (ExitProcess / _exit after flushing stdio). When a hook is
// installed it is called instead and ProcessExit returns to its caller: tests use that to observe
// a fatal exit without dying.
void ProcessExit(int code);

using ProcessExitHook = void (*)(int code);
// Returns the previous hook; null restores the real exit.
ProcessExitHook SetProcessExitHook(ProcessExitHook hook);

// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount).
uint32_t TickCount();
// Tests only: replace the tick source (null restores it).
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

// The process's id: names that another process might take at the same moment include it.
uint32_t ProcessId();

// Writes bytes to standard output (toError false) or standard error. For console front ends.
void ConsoleWrite(const char* text, size_t length, bool toError);
