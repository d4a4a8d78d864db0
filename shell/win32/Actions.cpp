// Placeholder bodies until the actions are written.
#include "shell/win32/Actions.h"

bool StartProgram(const char*, bool) { return false; }
void DeleteMatching(const char*) {}
void CreateShortcut(const ScriptLine&) {}
void SaveDestination(const char*) {}
bool LoadSavedDestination(const char*, char* out) { return false; }
bool CreateTempFolder(char* out) { return false; }
void RemoveTempFolder() {}
