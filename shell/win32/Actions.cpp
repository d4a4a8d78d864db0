// Setup and Presetup: starting the program a script names, and waiting for it.
#include <windows.h>

#include <shellapi.h>

#include <cstring>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "shell/ActionRules.h"
#include "shell/ShellState.h"
#include "shell/win32/Actions.h"
#include "shell/win32/ShellWindows.h"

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
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
  }
  if (hide) ShowWindow(dialog, SW_SHOW);
}

// The full path of `file` in the current folder when it exists there, as written or, without an
// extension, with ".exe" appended. Such a program is started by that path, so that the system
// never looks for a file of the same name in the module's own folder or along the search path.
bool LocateInDestination(const char* file, char* fullPath) {
  if (file[0] == 0 || std::strlen(file) >= static_cast<size_t>(kNameBufferSize) - 4) return false;
  if (PathExists(file)) {
    ExpandToFullPath(file, fullPath);
    return true;
  }
  if (ExtensionOf(file) != nullptr) return false;
  char withExe[kNameBufferSize];
  CopyText(withExe, file, sizeof withExe);
  AppendText(withExe, ".exe", sizeof withExe);
  if (!PathExists(withExe)) return false;
  ExpandToFullPath(withExe, fullPath);
  return true;
}

}  // namespace

bool StartProgram(const char* command, bool presetup) {
  static char text[kCommandSize];
  static ProgramCommand cut;
  CopyText(text, command, sizeof text);
  AppendSetupSwitches(text, sizeof text, gShell.setupSwitches);
  CutProgramCommand(text, &cut);

  char fullPath[kNameBufferSize];
  const bool local = LocateInDestination(cut.file, fullPath);
  if (presetup && !local) return false;

  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = cut.installVerb ? "Install" : nullptr;
  info.lpFile = local ? fullPath : cut.file;
  info.lpParameters = cut.parameters[0] != 0 ? cut.parameters : nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) {
    // Once more with the system's own error box (none in a silent run). A program found in the
    // destination keeps its full path; otherwise the text as the script wrote it.
    if (!Unattended()) info.fMask &= ~SEE_MASK_FLAG_NO_UI;
    info.lpFile = local ? fullPath : cut.rawFile;
    if (!ShellExecuteExA(&info)) return false;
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
