// Setup and Presetup: starting the program a script names, and waiting for it.
#include <windows.h>

#include <shellapi.h>

#include <cstring>
#include <initializer_list>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "shell/ActionRules.h"
#include "shell/ShellState.h"
#include "shell/win32/Actions.h"
#include "shell/win32/ShellWindows.h"
#include "shell/win32/WideText.h"

namespace {

// Waits for the started program without letting the dialog act: its messages are removed so
// that the queue does not fill up, but none is dispatched, and the dialog is out of sight.
void WaitForProgram(HANDLE process) {
  HWND dialog = static_cast<HWND>(gShell.dialogWindow);
  const bool hide = dialog != nullptr && IsWindowVisible(dialog);
  if (hide) ShowWindow(dialog, SW_HIDE);
  WaitForInputIdle(process, 2000);
  while (WaitForSingleObject(process, 100) == WAIT_TIMEOUT) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
  }
  if (hide) ShowWindow(dialog, SW_SHOW);
}

// The full path of `file` in the current folder when it exists there, as written or, without an
// extension, with ".exe" appended. Such a program is started by that path, so that the system
// never looks for a file of the same name in the module's own folder or along the search path.
bool LocateInDestination(const char* file, char* fullPath, int capacity) {
  if (file[0] == 0 || std::strlen(file) >= static_cast<size_t>(kNameBufferSize) - 4) return false;
  char name[kNameBufferSize];
  CopyText(name, file, sizeof name);
  for (bool asWritten : {true, false}) {
    if (!asWritten) {
      if (ExtensionOf(file) != nullptr) return false;
      AppendText(name, ".exe", sizeof name);
    }
    const ShellPath program(name);
    if (PathExists(program.narrow, program.pair())) break;
    if (!asWritten) return false;
  }
  ShellFullPath(name, fullPath, capacity);
  return true;
}

}  // namespace

bool StartProgram(const char* command, bool presetup) {
  static char text[kCommandSize];
  static ProgramCommand cut;
  CopyText(text, command, sizeof text);
  AppendSetupSwitches(text, sizeof text, gShell.setupSwitches);
  CutProgramCommand(text, &cut);

  char fullPath[3 * kNameBufferSize];
  const bool local = LocateInDestination(cut.file, fullPath, sizeof fullPath);
  if (presetup && !local) return false;

  const WideText parameters(cut.parameters[0] != 0 ? cut.parameters : nullptr);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = cut.installVerb ? L"Install" : nullptr;
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  BOOL started;
  {
    const WideText file(local ? fullPath : cut.file);
    info.lpFile = file;
    started = ShellExecuteExW(&info);
  }
  if (!started) {
    // Once more with the system's own error box (none in a silent run). A program found in the
    // destination keeps its full path; otherwise the text as the script wrote it.
    if (!Unattended()) info.fMask &= ~SEE_MASK_FLAG_NO_UI;
    const WideText file(local ? fullPath : cut.rawFile);
    info.lpFile = file;
    if (!ShellExecuteExW(&info)) return false;
  }
  if (info.hProcess != nullptr) {
    if (presetup || gShell.tempMode) WaitForProgram(info.hProcess);
    CloseHandle(info.hProcess);
  }
  // A document or script is handed to another program, which needs a moment to open it before
  // the module goes on (and, in temporary mode, removes the folder the file lies in).
  if (!IsExecutableName(cut.file)) Sleep(gShell.tempMode && !presetup ? 7000 : presetup ? 200 : 1000);
  return true;
}
