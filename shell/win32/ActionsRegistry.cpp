// SavePath: the destination remembered per script Path under the current user.
#include <windows.h>

#include "platform/Strings.h"
#include "shell/ActionRules.h"
#include "shell/ShellState.h"
#include "shell/win32/Actions.h"

namespace {

constexpr char kSavedDestinationsKey[] = "Software\\Ambrel SFX";

}  // namespace

void SaveDestination(const char* destination) {
  if (!gShell.savePathEnabled || gShell.scriptPath[0] == 0) return;
  char name[kNameBufferSize];
  SavedDestinationName(gShell.scriptPath, name);
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSavedDestinationsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(destination),
                 static_cast<DWORD>(lstrlenA(destination) + 1));
  RegCloseKey(key);
}

bool LoadSavedDestination(const char* scriptPath, char* out) {
  if (!gShell.savePathEnabled) return false;
  char name[kNameBufferSize];
  SavedDestinationName(scriptPath, name);
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSavedDestinationsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  char value[kNameBufferSize];
  DWORD type = 0;
  DWORD size = sizeof value - 1;
  const bool ok = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                      ERROR_SUCCESS &&
                  (type == REG_SZ || type == REG_EXPAND_SZ);
  RegCloseKey(key);
  if (!ok) return false;
  value[size] = 0;  // the stored string need not carry its terminator
  CopyText(out, value, kNameBufferSize);
  return true;
}
