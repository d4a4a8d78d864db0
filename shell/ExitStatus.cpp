/*
 * Turns failures into an exit code and ends the process when the run cannot go on. The memory,
 * close, read and write Report functions log a line and then call Fatal, while the Log functions
 * only log and return to the caller. User interface work goes through Hooks(), and pumping it is
 * what lets a cancellation reach gShell.cancelState during long work.
 */
#include "shell/ExitStatus.h"

#include "extract/DiskFile.h"
#include "platform/Memory.h"
#include "platform/OsFile.h"
#include "platform/Process.h"
#include "shell/ShellState.h"
#include "shell/Texts.h"

ExitStatus gExitStatus;

void ExitStatus::Reset() {
  code = 0;
  count = 0;
  userBreakExits = true;
}

// A warning or user break fills only an empty code, kExitFatal also replaces a warning, and other
// codes replace whatever is there. So a warning, then kExitWrite, then kExitFatal leaves
// kExitWrite, with count at 3, since calls that change nothing count too.
void ExitStatus::SetCode(int c) {
  if (c == kExitWarning || c == kExitUserBreak) {
    if (code == 0) code = c;
  } else if (c == kExitFatal) {
    if (code == 0 || code == kExitWarning) code = c;
  } else {
    code = c;
  }
  count++;
}

void ExitStatus::Fatal(int c) {
  // Returns with nothing recorded, so a caller passing kExitUserBreak must be ready to continue.
  if (c == kExitUserBreak && !userBreakExits) return;
  SetCode(c);
  // Files being written are deleted rather than left half-written.
  DiskFile::closeAll();
  // Set before the hook, so code it runs already sees the run as ended.
  gShell.finished = true;
  gShell.extracting = false;
  gShell.fatalReported = true;
  Hooks().fatalShutdown(c);
  ProcessExit(c);
}

void ReportOutOfMemory() {
  LogError("%s", LoadText(kTextNoMemory));
  gExitStatus.Fatal(kExitMemory);
}

void ReportCloseError(const char* fileName) {
  ReportError(nullptr, "%s", LoadText(kTextCloseError));
  gExitStatus.Fatal(kExitFatal);
}

void ReportReadError(const char* fileName) {
  ReportError(nullptr, LoadText(kTextReadError), fileName);
  gExitStatus.Fatal(kExitFatal);
}

void ReportWriteError(const char* archiveName, const char* fileName) {
  ReportError(archiveName, LoadText(kTextWriteError), fileName);
  gExitStatus.Fatal(kExitWrite);
}

void ReportSeekError(const char* fileName) { gExitStatus.Fatal(kExitFatal); }

void LogOpenError(const char* archiveName, const char* fileName) {
  ReportError(archiveName, LoadText(kTextCannotOpen), fileName);
}

void LogCreateError(const char* archiveName, const char* fileName) {
  ReportError(archiveName, LoadText(kTextCannotCreate), fileName);
}

void LogReadError(const char* archiveName, const char* fileName) {
  ReportError(archiveName, LoadText(kTextReadError), fileName);
}

void LogWriteError(const char* archiveName, const char* fileName) {
  ReportError(archiveName, LoadText(kTextWriteError), fileName);
}

void ReportSystemError() {}

bool AskRetryRead(const char* fileName) { return false; }

bool AskRetryWrite(const char* fileName) {
  // The prompt may make system calls that overwrite the last error; restoring it keeps the write's
  // own error readable.
  const uint32_t lastError = OsLastError();
  const bool retry = Hooks().askRetryWrite(fileName);
  OsSetLastError(lastError);
  return retry;
}

void Exit(int code) { gExitStatus.Fatal(code); }

void* AllocOrReport(size_t size) {
  void* p = MemAlloc(size);
  // Any null counts as out of memory and ends the process, so callers need no null test.
  if (p == nullptr) ReportOutOfMemory();
  return p;
}

void* ReallocOrReport(void* block, size_t size) {
  void* p = MemRealloc(block, size);
  if (p == nullptr) ReportOutOfMemory();
  return p;
}

bool NotifyEntry(const char* name, bool skipping) {
  LogLine(LoadText(skipping ? kTextSkipping : kTextExtracting), name);
  // Pumped before the test, so a cancellation made here already stops this entry.
  Hooks().pump();
  return gShell.cancelState == kCancelNone;
}

int ProgressPercent(uint64_t position, uint64_t size) {
  // Archives beyond 4 GB are scaled into 32 bits first; below that this is exactly the rule of
  // the progress bar (low words, shifted by 8 past a million).
  while (size > 0xFFFFFFFFu) {
    size >>= 1;
    position >>= 1;
  }
  if (position > 0xFFFFFFFFu) return 100;
  auto p = static_cast<uint32_t>(position);
  auto s = static_cast<uint32_t>(size);
  // Keeps p * 100 within 32 bits: at most 16777215 * 100. 5000000 of 20000000 becomes 19531 of
  // 78125, which gives 24, as the division rounds down.
  if (p > 1000000) {
    p >>= 8;
    s >>= 8;
  }
  // Tested after the shift, which can turn a size below 256 into zero.
  if (s == 0) return 0;
  if (p > s) return 100;
  return static_cast<int>(p * 100 / s);
}

void ShowProgress(uint64_t archiveSize, uint64_t archivePos, uint64_t entrySize, uint64_t entryPos) {
  Hooks().progress(ProgressPercent(archivePos, archiveSize), archiveSize, archivePos, entrySize, entryPos);
  Hooks().pump();
}

namespace {
bool gWaitStarted = false;
uint32_t gWaitFirstTick = 0;
}  // namespace

void WaitHook() {
  const uint32_t now = TickCount();
  if (!gWaitStarted) {
    gWaitStarted = true;
    gWaitFirstTick = now;
  }
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x64 is 116.
  // The first tick is not renewed, so after 100 ms each call goes on to the check and the pump.
  if (now - gWaitFirstTick <= 100) return;
  if (gShell.cancelState != kCancelNone) {
    // Recorded here because Fatal returns without recording while userBreakExits is false; the
    // wait then goes on pumping.
    gExitStatus.SetCode(kExitUserBreak);
    gExitStatus.Fatal(kExitUserBreak);
  }
  Hooks().pump();
}

// The next WaitHook call starts a new 100 ms delay.
void ResetWaitHook() { gWaitStarted = false; }
