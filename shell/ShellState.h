// The process-wide record of the installer shell (the flags it shares with the extraction are
// RunState, below it). Every field starts as zero, false, empty or
// null. Window and view handles are opaque here so that portable code can read the flags.
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "report/RunState.h"

struct ShellState {
  char modulePath[kNameBufferSize];
  char setupSwitches[kNameBufferSize];
  int silentLevel;  // 0 interactive, 1 fully silent, other: unattended but visible
  bool silentFromCommandLine;
  // The destination given on the command line (-d, /D=), empty when none: it is what the start
  // dialog shows, over the script's Path and a saved destination.
  char commandDestination[kNameBufferSize];
  char* scriptText;  // owned (MemAlloc), zero-terminated, or null
  int scriptLength;
  char* textHtml;     // owned or null
  char* licenseText;  // owned or null
  bool logStarted;
  bool tempMode;
  bool keepTempFolder;
  bool savePathEnabled;
  char scriptPath[kNameBufferSize];
  void* dialogWindow;  // HWND of the start dialog while it exists
  void* ownerWindow;   // HWND owning message boxes raised during extraction
  void* appIcon;
  void* appBitmap;
};

// The one instance (zero-initialised at start).
extern ShellState gShell;
