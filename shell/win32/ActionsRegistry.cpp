// SavePath: the destination remembered per script Path under the current user.
#include <windows.h>

#include "platform/Strings.h"
#include "shell/ActionRules.h"
#include "shell/ShellState.h"
#include "shell/win32/Actions.h"
#include "shell/win32/WideText.h"

namespace {

constexpr WCHAR kSavedDestinationsKey[] = L"Software\\Ambrel SFX";

}  // namespace

void SaveDestination(const char* destination) {
  if (!gShell.savePathEnabled || gShell.scriptPath[0] == 0) return;
  char name[kNameBufferSize];
  SavedDestinationName(gShell.scriptPath, name);
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSavedDestinationsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  // Name and value in UTF-16: a path outside the code page comes back as it was.
  const WideText value(destination);
  RegSetValueExW(key, WideText(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCWSTR>(value)),
                 static_cast<DWORD>(sizeof(WCHAR) * (lstrlenW(value) + 1)));
  RegCloseKey(key);
}

bool LoadSavedDestination(const char* scriptPath, char* out) {
  if (!gShell.savePathEnabled) return false;
  char name[kNameBufferSize];
  SavedDestinationName(scriptPath, name);
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSavedDestinationsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  WCHAR value[kNameBufferSize];
  DWORD type = 0;
  DWORD size = sizeof value - sizeof(WCHAR);
  const bool ok = RegQueryValueExW(key, WideText(name), nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                      ERROR_SUCCESS &&
                  (type == REG_SZ || type == REG_EXPAND_SZ);
  RegCloseKey(key);
  if (!ok) return false;
  value[size / sizeof(WCHAR)] = 0;  // the stored string need not carry its terminator
  WideToShellText(value, out, kNameBufferSize);
  return true;
}
