// The command line put into effect at start-up: the silent switch, the tail for setup programs,
// the destination and the password for the run, the log file, and the list of switches when it
// is asked for.
#include <windows.h>

#include <cstring>

#include "platform/Format.h"
#include "platform/Strings.h"
#include "report/ExitStatus.h"
#include "report/Texts.h"
#include "report/Wipe.h"
#include "shell/CommandLine.h"
#include "shell/win32/ShellWindows.h"
#include "shell/win32/WideText.h"

namespace {

void ShowSwitchList() {
  char text[5 * kLoadTextSize + 8];
  text[0] = 0;
  for (int id = kTextSwitches1; id <= kTextSwitches5; id++) {
    if (id != kTextSwitches1) AppendText(text, "\n\n", sizeof text);
    AppendText(text, LoadText(id), sizeof text);
  }
  ShellMessageBox(nullptr, text, LoadText(kTextSwitchesTitle), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

bool Unattended() { return gShell.silentLevel == 1; }

void ApplyCommandLine() {
  // Off the stack: it holds four name buffers.
  static CommandLineInfo line;
  {
    // Read wide and scanned as UTF-8: a destination or password outside the code page reaches
    // the run as typed, and the setup programs get the same UTF-8 tail, widened again when
    // they are started. Room for the longest line the system passes (32,767 units, at most
    // three bytes each), so an overlong value is seen as one rather than cut here.
    static char utf8[3 * 32768];
    WideToShellText(GetCommandLineW(), utf8, sizeof utf8);
    ParseCommandLine(utf8, &line);
    SecureWipe(utf8, std::strlen(utf8));
  }
  const bool silent = line.silent;
  if (line.help || line.overlong) {
    // Help was asked for, so it is shown even in a silent run; a value too long to use is only
    // answered with the list where someone can read it.
    if (line.help || !silent) ShowSwitchList();
    SecureWipe(line.password, sizeof line.password);
    ExitProcess(line.help ? kExitSuccess : kExitFatal);
  }
  std::memcpy(gShell.setupSwitches, line.setupSwitches, sizeof gShell.setupSwitches);
  std::memcpy(gShell.commandDestination, line.destination, sizeof gShell.commandDestination);
  if (silent) {
    gShell.silentLevel = 1;
    gShell.silentFromCommandLine = true;
  }
  // The password is the run's from here on (wiped at exit); the command line's copy goes now.
  std::memcpy(gRun.password, line.password, sizeof gRun.password);
  SecureWipe(line.password, sizeof line.password);

  if (line.logFile[0] != 0) {
    char first[2 * kNameBufferSize];
    char module[kNameBufferSize];
    WideToShellText(reinterpret_cast<LPCWSTR>(gModuleWidePath), module, sizeof module);
    FormatText(first, sizeof first, "%s%s", module[0] != 0 ? module : gShell.modulePath, line.shownSwitches);
    // A caller who asked for a log relies on it: without one nothing is installed.
    if (!OpenLogFile(line.logFile, first)) {
      if (!silent) {
        char text[kNameBufferSize + kLoadTextSize];
        FormatText(text, sizeof text, LoadText(kTextCannotCreate), line.logFile);
        ShellMessageBox(nullptr, text, LoadText(kTextError), MB_OK | MB_ICONEXCLAMATION);
      }
      SecureWipe(gRun.password, sizeof gRun.password);
      ExitProcess(kExitCreate);
    }
  }
}
