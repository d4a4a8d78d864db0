// Calls one post-extraction action the way the installer's script does, for the Wine cases.
// Prints what it finds on standard output and appends "returned" to QOR_RECORD (when set) once
// the action is back, so a case can tell whether a started program was waited for.
//
//   qor_actions start presetup|setup temp|plain SWITCHES COMMAND
//   qor_actions delete VALUE
//   qor_actions shortcut A1 A2 A3 A4 A5 A6
//   qor_actions save SCRIPTPATH DESTINATION        (in the current folder's terms)
//   qor_actions load SCRIPTPATH
//   qor_actions temp keep|remove [FILE]            create, chdir into it, optionally write FILE
//                                                  there, remove; prints folder= and gone=
//   qor_actions remove                             RemoveTempFolder without creating a folder
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/Charset.h"
#include "platform/Strings.h"
#include "report/MessageLog.h"
#include "shell/Script.h"
#include "shell/ShellState.h"
#include "shell/win32/Actions.h"

namespace {

void NoteReturned() {
  char path[4096];
  if (GetEnvironmentVariableA("QOR_RECORD", path, sizeof path) == 0) return;
  if (FILE* f = std::fopen(path, "ab")) {
    std::fputs("returned\n", f);
    std::fclose(f);
  }
}

int Usage() {
  std::puts("usage: qor_actions start|delete|shortcut|save|load|temp|remove ...");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  BuildLeadByteTable();
  ConsoleLogSink sink;
  SetLogSink(&sink);
  if (argc < 2) return Usage();
  const char* action = argv[1];
  if (std::strcmp(action, "start") == 0 && argc == 6) {
    gShell.tempMode = std::strcmp(argv[3], "temp") == 0;
    CopyText(gShell.setupSwitches, argv[4], sizeof gShell.setupSwitches);
    const bool started = StartProgram(argv[5], std::strcmp(argv[2], "presetup") == 0);
    NoteReturned();
    std::printf("started=%d\n", started ? 1 : 0);
    return 0;
  }
  if (std::strcmp(action, "delete") == 0 && argc == 3) {
    DeleteMatching(argv[2]);
    return 0;
  }
  if (std::strcmp(action, "shortcut") == 0 && argc == 8) {
    static ScriptLine line;
    for (int i = 0; i < kScriptArgs; i++) CopyText(line.args[i], argv[2 + i], kScriptFieldSize);
    CreateShortcut(line);
    return 0;
  }
  if (std::strcmp(action, "save") == 0 && argc == 4) {
    gShell.savePathEnabled = true;
    CopyText(gShell.scriptPath, argv[2], sizeof gShell.scriptPath);
    SaveDestination(argv[3]);
    return 0;
  }
  if (std::strcmp(action, "load") == 0 && argc == 3) {
    gShell.savePathEnabled = true;
    char out[kNameBufferSize];
    std::printf("saved=%s\n", LoadSavedDestination(argv[2], out) ? out : "(none)");
    return 0;
  }
  if (std::strcmp(action, "temp") == 0 && (argc == 3 || argc == 4)) {
    char folder[kNameBufferSize];
    if (!CreateTempFolder(folder)) {
      std::puts("folder=(none)");
      return 1;
    }
    char again[kNameBufferSize];
    CreateTempFolder(again);
    std::printf("folder=%s\nsame=%d\n", folder, std::strcmp(folder, again) == 0 ? 1 : 0);
    std::fflush(stdout);
    SetCurrentDirectoryA(folder);
    if (argc == 4) {
      HANDLE h = CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    gShell.keepTempFolder = std::strcmp(argv[2], "keep") == 0;
    RemoveTempFolder();
    std::printf("gone=%d\n", GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES ? 1 : 0);
    return 0;
  }
  if (std::strcmp(action, "remove") == 0 && argc == 2) {
    RemoveTempFolder();
    return 0;
  }
  return Usage();
}
