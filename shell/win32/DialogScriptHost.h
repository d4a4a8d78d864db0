// The script's reach outside its text, for a pass run from a dialog (or from none, for the
// setup pass after the start dialog has closed).
#pragma once

#include <windows.h>

#include "shell/Script.h"
#include "shell/ShellState.h"

class DialogScriptHost : public ScriptHost {
 public:
  explicit DialogScriptHost(HWND window) : ScriptHost(gShell, gRun), window_(window) {}

  void expand(const char* in, char* out, int capacity) override;
  void setTitle(const char* title) override;
  bool readProgramFilesDir(char* out, int capacity) override;
  bool loadSavedDestination(const char* scriptPath, char* out, int capacity) override;
  void showDestination(const char* destination, const char* scriptPath) override;
  void setLicenseTitle(const char* title) override;
  void runProgram(const char* command, bool presetup) override;
  void deleteMatching(const char* value) override;
  void createShortcut(const ScriptLine& line) override;
  bool createTempFolder(char* out, int capacity) override;
  bool askYesNo(const char* text, const char* title) override;
  void endDialog() override;

 private:
  HWND window_;
};

// RunScript with the dialog (or null) as the pass's window.
void RunScriptPass(HWND window, ScriptPass pass);
