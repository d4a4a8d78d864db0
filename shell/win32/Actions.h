// What the script does outside the archive: programs before and after extraction, deleting in
// the destination, shortcuts, the saved destination and the temporary folder. None of these
// reports an error or changes the exit status; the text rules they follow are in
// shell/ActionRules.h.
#pragma once

struct ScriptLine;

// Setup (`presetup` false) and Presetup (`presetup` true): starts `command` with the module's own
// switches appended. A program that exists in the current folder (the destination), as written
// or with ".exe" appended, is started by its full path. Presetup skips a program that exists in
// neither form and always waits for it; Setup waits only in temporary mode. False when nothing
// was started.
bool StartProgram(const char* command, bool presetup);
// Delete: removes what `value` names inside the current folder (the destination); a value that
// reaches outside it is skipped with a log line.
void DeleteMatching(const char* value);
// Shortcut: a shell link from the six arguments of the command line.
void CreateShortcut(const ScriptLine& line);
// The shell link itself; `description`, `arguments` and `iconFile` may be null. True when saved.
bool CreateShortcutFile(const char* target, const char* linkPath, const char* description,
                        const char* arguments, const char* iconFile);
// SavePath: remembers the destination for the script's Path (gShell.scriptPath), when
// gShell.savePathEnabled.
void SaveDestination(const char* destination);
// The destination saved earlier for scriptPath into out (kNameBufferSize bytes), when
// gShell.savePathEnabled. False (out untouched) when there is none.
bool LoadSavedDestination(const char* scriptPath, char* out);
// TempMode: creates a fresh folder in the system's temporary folder; its path into out
// (kNameBufferSize bytes). Remembered for RemoveTempFolder. A second call gives the same folder.
bool CreateTempFolder(char* out);
// Removes the folder CreateTempFolder made (and only that), with everything in it; with
// gShell.keepTempFolder only when it is still empty. Nothing when no folder was made.
void RemoveTempFolder();
// A folder and everything in it, without confirmation, progress or the recycle bin.
void DeleteFolderTree(const char* name);
