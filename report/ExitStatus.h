// The exit-code accumulator, the fatal exit and the error reporters. Every Part that can fail
// reports through here. Including this header also gives the message log and the hooks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "report/Hooks.h"
#include "report/MessageLog.h"

// Exit codes: a contract with whoever runs the module or qorpack (the README's table says what
// each means for a caller; keep the two alike).
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitWarning = 1;  // nothing extracted, unknown method, truncated archive
inline constexpr int kExitFatal = 2;    // archive unusable, read/seek/close failure, bad command line
inline constexpr int kExitCrc = 3;      // damaged data or header, or a wrong password
inline constexpr int kExitWrite = 5;    // write failure (disk full)
inline constexpr int kExitOpen = 6;     // the archive could not be opened
inline constexpr int kExitMemory = 8;
inline constexpr int kExitCreate = 9;       // a file, a folder, the silent run's destination, the log file
inline constexpr int kExitUserBreak = 255;  // cancelled or declined

class ExitStatus {
 public:
  int code = 0;
  int count = 0;
  // A fatal exit with 255 ends the process only when set; false until the first Reset.
  bool userBreakExits = false;

  // code = 0, count = 0, userBreakExits = true. Run at the start of every archive pass.
  void Reset();
  // 1 and 255 only replace 0; 2 replaces 0 and 1; any other code always wins.
  void SetCode(int c);
  // Records the code, sweeps the open files, lets the front end show the log, ends the process.
  // Returns only when ignored (255 without userBreakExits) or when a test replaced the exit.
  void Fatal(int c);
};

extern ExitStatus gExitStatus;

// Called by Fatal before anything else happens: closes or deletes the files being written. The
// file layer registers itself when it opens its first file; the last registration wins.
using OpenFileSweep = void (*)();
void SetOpenFileSweep(OpenFileSweep sweep);

// Reporters. "Ends" means gExitStatus.Fatal with that code.
void ReportOutOfMemory();                                            // "Not enough memory", ends 8
void ReportCloseError(const char* fileName);                         // "File close error", ends 2
void ReportReadError(const char* fileName);                          // ends 2
void ReportWriteError(const char* archiveName, const char* fileName);  // ends 5
void ReportSeekError(const char* fileName);                          // no line, ends 2
// These two and ReportFileError read the system's last error when called: the hooks may add
// its reason to the line.
void LogOpenError(const char* archiveName, const char* fileName);    // "Cannot open %s"
void LogCreateError(const char* archiveName, const char* fileName);  // "Cannot create %s"
// ReportError of `format` with the file name, followed by the system's reason when the hooks
// give one.
void ReportFileError(const char* archiveName, const char* format, const char* fileName);
bool AskRetryRead(const char* fileName);   // always false: reads are never retried
bool AskRetryWrite(const char* fileName);  // the hooks' Retry/Cancel question; keeps last-error
void Exit(int code);                       // Fatal(code)

// MemAlloc that reports a failure (ReportOutOfMemory). Null only when a test replaced the exit.
void* AllocOrReport(size_t size);
void* ReallocOrReport(void* block, size_t size);

// Extraction hooks (the UI work is the installed ExtractHooks').

// Logs "Extracting %s" or "Skipping %s", pumps one message; true while not cancelled.
bool NotifyEntry(const char* name, bool skipping);
// Progress percentage of the archive position, then one message.
void ShowProgress(uint64_t archiveSize, uint64_t archivePos, uint64_t entrySize, uint64_t entryPos);
// Quiet for the first 100 ms after its first call; afterwards every call turns a cancellation
// into the user-break exit and pumps one message.
void WaitHook();
// Tests only: forget the first call's time.
void ResetWaitHook();

// The progress bar value, 0..100, of position within size (0 when the size is 0).
int ProgressPercent(uint64_t position, uint64_t size);
