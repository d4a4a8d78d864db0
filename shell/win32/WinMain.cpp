// Process entry of the self-extracting module: start-up before the start dialog and shutdown
// after it. WinMain never returns; the process ends with the accumulated exit code.
#include <windows.h>

#include <cstring>

#include "crypt/KeyCache.h"
#include "crypt/PasswordUnits.h"
#include "crypt/Wipe.h"
#include "extract/Extraction.h"
#include "platform/Charset.h"
#include "platform/Types.h"
#include "platform/win32/WideCast.h"
#include "shell/CommandLine.h"
#include "report/ExitStatus.h"
#include "shell/ShellState.h"

namespace {

// The module's own path as a name pair. The narrow form loses every character outside the ANSI
// code page, so an installer saved under such a name could not open itself without the wide
// one (which stays empty where the system has no wide calls). A path that does not fit the name
// buffer is left empty: a cut path would name some other file.
WideChar gModuleWidePath[kNameBufferSize];

void TakeModulePath() {
  DWORD length = GetModuleFileNameA(nullptr, gShell.modulePath, kNameBufferSize);
  if (length == 0 || length >= static_cast<DWORD>(kNameBufferSize)) gShell.modulePath[0] = 0;
  length = GetModuleFileNameW(nullptr, W(gModuleWidePath), kNameBufferSize);
  if (length == 0 || length >= static_cast<DWORD>(kNameBufferSize)) gModuleWidePath[0] = 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Every narrow-string walk below depends on the code page's lead bytes.
  BuildLeadByteTable();
  // Passwords are typed and stored in the ANSI code page, so that is what the key derivation must
  // widen from, not UTF-8. A password that cannot be converted derives from the empty text.
  SetPasswordWidener([](const char* password, WideChar* units, size_t capacity) {
    if (!AnsiToWide(password, units, static_cast<int>(capacity))) units[0] = 0;
  });

  CommandLineInfo commandLine;
  ParseCommandLine(GetCommandLineA(), &commandLine);
  std::memcpy(gShell.setupSwitches, commandLine.setupSwitches, sizeof gShell.setupSwitches);
  if (commandLine.silent) {
    gShell.silentLevel = 1;
    gShell.silentFromCommandLine = true;
  }

  // Published for the setup programs started later and for "%sfxname%" in script values.
  // A failure only means they do not see it.
  TakeModulePath();
  if (gShell.modulePath[0] != 0) SetEnvironmentVariableA("sfxname", gShell.modulePath);

  // ---- THE START DIALOG GOES HERE ------------------------------------------------------------
  // Icon 100 and bitmap 101, the UI libraries, the message table, the two text views, the
  // "STARTDLG" dialog (which extracts when Install is pressed, or by itself in silent mode),
  // then the Setup pass and the clean-up of views, temporary folder, password and script.
  // Until the dialog exists, a silent run extracts straight into the current folder and an
  // interactive run does nothing.
  if (gShell.silentLevel == 1) RunExtraction(gShell.modulePath, gModuleWidePath, false);
  // ---------------------------------------------------------------------------------------------

  // Nothing of a password outlives the process's use of it: neither the text nor the keys
  // derived from it. The wipe cannot be dropped as a dead store before ExitProcess.
  SecureWipe(gRun.password, sizeof gRun.password);
  WipeKeyCache();

  int code = FinalExitCode(gExitStatus, gRun.cancelState);
  gRun.cancelState = kCancelClosed;
  ExitProcess(static_cast<UINT>(code));
}
