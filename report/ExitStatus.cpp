/*
 * Collects the exit code of a run and carries out the fatal exit. The reporters log a line where
 * they have one and then call Fatal, which records the code, sweeps the open files, sets the run
 * flags, tells the hooks and ends the process. The allocation wrappers end there too when memory
 * runs out. Progress and waiting functions pass through the hooks, and cancellation is read from
 * gRun.
 */
#include "report/ExitStatus.h"

#include "platform/Format.h"
#include "platform/Memory.h"
#include "platform/OsFile.h"
#include "platform/Process.h"
#include "report/RunState.h"
#include "report/Texts.h"

ExitStatus gExitStatus;

namespace {
OpenFileSweep gOpenFileSweep = nullptr;
// Growth of the platform layer's arrays reports a failure as every other allocation does.
[[maybe_unused]] const bool gOutOfMemoryHandlerSet =
    (SetOutOfMemoryHandler(&ReportOutOfMemory), true);
}  // namespace

void SetOpenFileSweep(OpenFileSweep sweep) { gOpenFileSweep = sweep; }

void ExitStatus::Reset() {
  code = 0;
  count = 0;
  userBreakExits = true;
}

// Codes 1, 2, 1 in turn leave 2 with a count of 3; a 5 then replaces it, and a later 2 raises only
// the count.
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
  // Returns before the code is recorded, so a caller that wants 255 noted regardless must call
  // SetCode itself, as WaitHook does.
  if (c == kExitUserBreak && !userBreakExits) return;
  SetCode(c);
  // Files being written are deleted rather than left half-written.
  if (gOpenFileSweep != nullptr) gOpenFileSweep();
  gRun.finished = true;
  gRun.extracting = false;
  gRun.fatalReported = true;
  Hooks().fatalShutdown(c);
  // The process ends with c, even where SetCode kept an earlier code. With an exit hook installed
  // this can return, and AllocOrReport then hands back null.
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

void ReportFileError(const char* archiveName, const char* format, const char* fileName) {
  // Taken first and put back at the end, because the hooks and the logging in between may change
  // it.
  const uint32_t error = OsLastError();
  char reason[256];
  if (error != 0 && Hooks().describeSystemError(error, reason, sizeof reason)) {
    char line[kLogLineMax + 1];
    FormatText(line, sizeof line, format, fileName);
    // The finished line goes in as an argument, so a percent sign in a file name is not read as a
    // format.
    ReportError(archiveName, "%s: %s", line, reason);
  } else {
    ReportError(archiveName, format, fileName);
  }
  OsSetLastError(error);
}

void LogOpenError(const char* archiveName, const char* fileName) {
  ReportFileError(archiveName, LoadText(kTextCannotOpen), fileName);
}

void LogCreateError(const char* archiveName, const char* fileName) {
  ReportFileError(archiveName, LoadText(kTextCannotCreate), fileName);
}

bool AskRetryRead(const char* fileName) { return false; }

bool AskRetryWrite(const char* fileName) {
  const uint32_t lastError = OsLastError();
  const bool retry = Hooks().askRetryWrite(fileName);
  OsSetLastError(lastError);
  return retry;
}

void Exit(int code) { gExitStatus.Fatal(code); }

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

bool NotifyEntry(const char* name, bool skipping) {
  LogLine(LoadText(skipping ? kTextSkipping : kTextExtracting), name);
  Hooks().pump();
  // Read after the pump, so a cancellation made during that event already counts.
  return gRun.cancelState == kCancelNone;
}

int ProgressPercent(uint64_t position, uint64_t size) {
  // Exact 64-bit arithmetic: scaling the values down first (to keep a 32-bit product small)
  // loses the last percent, and taking only their low words breaks archives beyond 4 GB.
  if (size == 0) return 0;
  if (position > size) return 100;
  // Up to 2^56, position * 100 stays below 2^63 and cannot overflow. A size of 2^60 is halved four
  // times, and position with it, which keeps the ratio. The division rounds down: 3 of 8 gives 37.
  while (size > (uint64_t{1} << 56)) {
    size >>= 1;
    position >>= 1;
  }
  if (size == 0) return 0;
  return static_cast<int>(position * 100 / size);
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
  // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x60 is 112 ms.
  if (now - gWaitFirstTick <= 100) return;
  if (gRun.cancelState != kCancelNone) {
    // Records the break even if Fatal ignores 255 because userBreakExits is not set.
    gExitStatus.SetCode(kExitUserBreak);
    gExitStatus.Fatal(kExitUserBreak);
  }
  Hooks().pump();
}

void ResetWaitHook() { gWaitStarted = false; }
