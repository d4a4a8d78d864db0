// The installer script: the archive comment, kept as text and run again in passes at fixed
// moments of the installation. Each pass reads every line from the top and carries out only the
// commands that belong to it. Pure text processing: the text, the flags a command sets and what it
// does outside the text (the dialog, the registry, programs, files) are all reached through
// ScriptHost, so the passes touch nothing of the process that their host does not lend them.
#pragma once

#include "platform/Strings.h"
#include "platform/Types.h"

struct RunState;
struct ShellState;

// The moments at which the script runs (values as the passes are numbered).
enum ScriptPass : int {
  LayoutPass = 0,
  TempFolderPass = 1,
  DeletePass = 2,
  LicensePass = 3,
  SetupPass = 4,
  PresetupPass = 5,
  ShortcutPass = 6,
  OptionsPass = 7,
};

inline constexpr int kScriptFieldSize = 4096;  // keyword part, value and each argument
inline constexpr int kScriptArgs = 6;
inline constexpr int kScriptBlockSize = 65536;  // a Text or License block, terminator included

// One command line.
struct ScriptLine {
  char keyword[kScriptFieldSize];
  char value[kScriptFieldSize];  // expanded
  bool hasEquals;
  char args[kScriptArgs][kScriptFieldSize];  // arg1 .. arg6 split from the value
};

// What the passes need from outside the text. The defaults do nothing, so tests override only
// what they watch. Every member is defined here: the core has no type information to lend.
class ScriptHost {
 public:
  // The records the passes read and set: the script text, the silent level, the text and
  // license, the temporary mode and SavePath (shell); the Overwrite answers and the cancellation
  // of a declined TempMode question (run). The module lends gShell and gRun; tests their own.
  ShellState& shell;
  RunState& run;

  ScriptHost(ShellState& shellState, RunState& runState) : shell(shellState), run(runState) {}
  virtual ~ScriptHost() = default;
  // %name% expansion from the process environment into out (capacity bytes). Default: a copy.
  virtual void expand(const char* in, char* out, int capacity) {
    CopyText(out, in, static_cast<size_t>(capacity));
  }
  // Title: the start dialog's title.
  virtual void setTitle(const char* title) {}
  // The program files folder from the registry; false when it cannot be read.
  virtual bool readProgramFilesDir(char* out, int capacity) { return false; }
  // A destination saved earlier for scriptPath (SavePath); false when there is none.
  virtual bool loadSavedDestination(const char* scriptPath, char* out, int capacity) { return false; }
  // The destination field: its text, and the drop-down entries (scriptPath, then destination
  // when it differs).
  virtual void showDestination(const char* destination, const char* scriptPath) {}
  // License with a value: the license dialog's title.
  virtual void setLicenseTitle(const char* title) {}
  // Setup (presetup false) and Presetup (true). Presetup programs are always waited for, setup
  // programs in temporary mode; the program's side decides that (and the pause after a
  // document) from both flags.
  virtual void runProgram(const char* command, bool presetup) {}
  virtual void deleteMatching(const char* value) {}
  virtual void createShortcut(const ScriptLine& line) {}
  // TempMode: a fresh temporary folder, created; its full path into out. False when none.
  // (showDestination then gets it with a null scriptPath: the field only, no drop-down entry.)
  virtual bool createTempFolder(char* out, int capacity) { return false; }
  // TempMode's question; true for Yes.
  virtual bool askYesNo(const char* text, const char* title) { return true; }
  // The start dialog ends (the TempMode question was declined).
  virtual void endDialog() {}
};

// One pass over the whole script in host.shell.scriptText.
void RunScript(ScriptHost& host, ScriptPass pass);

// Reads one line from `position`: the keyword part into `keyword`; with a value buffer the first
// "=" ends the keyword part and the expanded rest is the value. Returns the position after the
// line, or null at the end of the text. Buffers hold kScriptFieldSize bytes.
const char* ReadScriptLine(ScriptHost& host, const char* position, char* keyword, char* value,
                           bool* hasEquals);
// The next comma-separated argument of a value into `out` (kScriptFieldSize bytes); returns where
// the next one starts, or null when there is none.
const char* SplitArgument(const char* position, char* out);
// The text block after a command line (Text and License), owned by the caller (MemFree); null
// when memory runs out.
char* ReadBlock(ScriptHost& host, const char* position);
