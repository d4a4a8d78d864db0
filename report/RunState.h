// The flags that the extraction and its front end share: cancellation, the error count, the
// answers that settle the replace question for the rest of the process, the password typed once,
// and where the start dialog stands. One process-wide instance; every field starts as zero.
// The installer shell's own record (paths, script, views, windows) is ShellState in shell/.
#pragma once

inline constexpr int kPasswordBufferSize = 128;

// cancelState values.
inline constexpr int kCancelNone = 0;       // running
inline constexpr int kCancelRequested = 1;  // the user or a prompt asked to stop
inline constexpr int kCancelClosed = 2;     // the dialog is closed or being closed

struct RunState {
  int cancelState;
  int errorCount;  // error lines written to the log and other counted failures
  bool extracting;
  bool finished;  // the Install button has become "Close"
  bool fatalReported;
  bool overwriteAll;
  bool skipExisting;
  char password[kPasswordBufferSize];  // zero-filled before exit
  bool passwordTyped;  // the password came from a prompt of this run (a wrong one is asked again)
};

extern RunState gRun;
