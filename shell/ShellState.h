// The process-wide record of the installer shell. Every field starts as zero, false, empty or
// null. Window and view handles are opaque here so that portable code can read the flags.
#pragma once

#include <cstdint>

#include "platform/Types.h"

inline constexpr int kPasswordBufferSize = 128;

// cancelState values.
inline constexpr int kCancelNone = 0;       // running
inline constexpr int kCancelRequested = 1;  // the user or a prompt asked to stop
inline constexpr int kCancelClosed = 2;     // the dialog is closed or being closed

struct ShellState {
  char modulePath[kNameBufferSize];
  char setupSwitches[kNameBufferSize];
  int silentLevel;  // 0 interactive, 1 fully silent, other: unattended but visible
  bool silentFromCommandLine;
  char* scriptText;  // owned (MemAlloc), zero-terminated, or null
  int scriptLength;
  char* textHtml;     // owned or null
  char* licenseText;  // owned or null
  int cancelState;
  int errorCount;
  bool extracting;
  bool finished;
  bool fatalReported;
  bool logStarted;
  bool tempMode;
  bool keepTempFolder;
  bool savePathEnabled;
  char scriptPath[kNameBufferSize];
  bool overwriteAll;
  bool skipExisting;
  char password[kPasswordBufferSize];
  void* dialogWindow;  // HWND of the start dialog while it exists
  void* ownerWindow;   // HWND owning message boxes raised during extraction
  void* appIcon;
  void* appBitmap;
  void* startView;    // HtmlView*
  void* licenseView;  // HtmlView*
};

// The one instance (zero-initialised at start).
extern ShellState gShell;
