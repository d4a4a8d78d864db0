// The text rules of the script's actions outside the archive: how a Setup command is cut into
// the file to start and its parameters, how a Shortcut target is told from its arguments and
// where its link goes, which Delete values stay inside the destination, and the names the
// actions make up. Pure text processing; the Windows side (shell/win32/Actions*.cpp) does the
// starting, deleting, linking and registry work.
#pragma once

#include "platform/Types.h"

// Commands are script values, so they share the script's field size.
inline constexpr int kCommandSize = 4096;

// A Setup or Presetup command cut into what ShellExecuteEx needs.
struct ProgramCommand {
  char file[kCommandSize];        // the program or document, its quotes removed
  char rawFile[kCommandSize];     // the command from its first character up to the cut, for the
                                  // second attempt (a leading double quote kept)
  char parameters[kCommandSize];  // empty when there are none
  bool installVerb;               // the file is an ".inf": started with the verb "Install"
};

// Appends the module's own switches (the command-line tail) to a command of `capacity` bytes:
// a space first unless the switches begin with one. Nothing when the switches are empty.
void AppendSetupSwitches(char* command, int capacity, const char* switches);

// Cuts a command: a leading double quote is dropped and the file part ends at its closing
// quote; otherwise at the first space, or before a "/" that follows a character directly
// ("setup.exe/S" starts "setup.exe" with "/S"). An unclosed quote makes the rest the file.
void CutProgramCommand(const char* command, ProgramCommand* out);

// True when the program is to be left alone after starting it for a while: anything that is not
// an ".exe" (a document, a script) hands over to some other program that needs time to open it.
bool IsExecutableName(const char* file);

// The existence test the shortcut rules ask (PathExists on Windows, a table in tests).
using PathProbe = bool (*)(const char* path);

// A Shortcut's second argument split into the target and its arguments (both kCommandSize
// bytes; `arguments` empty when there are none). A leading double quote encloses the target;
// else the whole text when it exists; else the longest prefix before a space or "/" that exists
// (arguments after the space with leading spaces skipped, or from the "/"); else all of it.
void SplitShortcutTarget(const char* text, PathProbe exists, char* target, char* arguments);

// Appends "\" unless the path (kNameBufferSize bytes) ends with one; "" becomes "\".
void EnsureTrailingBackslash(char* path);

// The shortcut's folder kind from the first argument's first character: the CSIDL of the
// programs menu ('P'), the start menu ('S'), the start-up group ('T'), else the desktop.
int ShortcutFolderId(const char* kind);

// The link file (kNameBufferSize bytes) for a Shortcut: the special folder, the sub-folder
// (may be empty), then the name part of `name`, or of `target` as written when `name` is empty,
// with ".lnk" appended unless it already ends so. `folderOut` (kNameBufferSize bytes) receives
// the folder the link is put into.
void ComposeLinkPath(const char* specialFolder, const char* subFolder, const char* name,
                     const char* target, char* linkPath, char* folderOut);

// True when a Delete value names something inside the destination (and a Shortcut folder lies
// inside its menu or desktop): a relative path without a drive, without a leading separator
// (which also rules out network paths) and without a component that climbs out (".." and the
// forms the system reads as "..", like ". ." or "...").
bool IsInsideDestination(const char* value);

// The registry value name for a script's Path: ':', '\' and '/' become '%'.
void SavedDestinationName(const char* scriptPath, char* out);

// "name.N.tmp", the name a file in use is moved to before it is deleted at the next restart.
void InUseName(const char* name, int number, char* out);
