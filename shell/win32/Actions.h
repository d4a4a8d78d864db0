// What the script does outside the archive: programs before and after extraction, deleting in
// the destination, shortcuts, the saved destination and the temporary folder.
#pragma once

struct ScriptLine;

// Setup and Presetup: starts `command` with the module's own switches appended; waits for it
// when `wait`. False when it could not be started.
bool StartProgram(const char* command, bool wait);
// Delete: removes what `value` names inside the current folder (the destination).
void DeleteMatching(const char* value);
// Shortcut: a shell link from the six arguments of the command line.
void CreateShortcut(const ScriptLine& line);
// SavePath: remembers the destination for the script's Path (gShell.scriptPath).
void SaveDestination(const char* destination);
// The destination saved earlier for scriptPath into out (kNameBufferSize bytes).
bool LoadSavedDestination(const char* scriptPath, char* out);
// TempMode: creates a fresh folder in the system's temporary folder; its path into out
// (kNameBufferSize bytes). Remembered for RemoveTempFolder.
bool CreateTempFolder(char* out);
// Removes the folder CreateTempFolder made (and only that), unless gShell.keepTempFolder.
void RemoveTempFolder();
