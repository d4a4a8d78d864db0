#include "shell/win32/DialogScriptHost.h"

#include <cstring>

#include "ResourceIds.h"
#include "platform/Strings.h"
#include "shell/win32/Actions.h"

void DialogScriptHost::expand(const char* in, char* out, int capacity) {
  const DWORD length = ExpandEnvironmentStringsA(in, out, static_cast<DWORD>(capacity));
  // A result that does not fit is not used half-expanded.
  if (length == 0 || length > static_cast<DWORD>(capacity)) CopyText(out, in, static_cast<size_t>(capacity));
}

void DialogScriptHost::setTitle(const char* title) {
  if (window_ != nullptr) SetWindowTextA(window_, title);
}

bool DialogScriptHost::readProgramFilesDir(char* out, int capacity) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(capacity - 1);
  const LONG result =
      RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  out[size < static_cast<DWORD>(capacity) ? size : capacity - 1] = 0;
  return true;
}

bool DialogScriptHost::loadSavedDestination(const char* scriptPath, char* out, int capacity) {
  char saved[kNameBufferSize];
  if (!LoadSavedDestination(scriptPath, saved)) return false;
  CopyText(out, saved, static_cast<size_t>(capacity));
  return true;
}

void DialogScriptHost::showDestination(const char* destination, const char* scriptPath) {
  if (window_ == nullptr) return;
  SetDlgItemTextA(window_, IDC_START_DESTINATION, destination);
  if (scriptPath == nullptr) return;
  HWND field = GetDlgItem(window_, IDC_START_DESTINATION);
  SendMessageA(field, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(scriptPath));
  if (std::strcmp(destination, scriptPath) != 0)
    SendMessageA(field, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(destination));
}

void DialogScriptHost::setLicenseTitle(const char* title) { setTitle(title); }

void DialogScriptHost::runProgram(const char* command, bool presetup) { StartProgram(command, presetup); }

void DialogScriptHost::deleteMatching(const char* value) { DeleteMatching(value); }

void DialogScriptHost::createShortcut(const ScriptLine& line) { CreateShortcut(line); }

bool DialogScriptHost::createTempFolder(char* out, int capacity) {
  char folder[kNameBufferSize];
  if (!CreateTempFolder(folder)) return false;
  CopyText(out, folder, static_cast<size_t>(capacity));
  return true;
}

bool DialogScriptHost::askYesNo(const char* text, const char* title) {
  return MessageBoxA(window_, text, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void DialogScriptHost::endDialog() {
  if (window_ != nullptr) EndDialog(window_, 1);
}

void RunScriptPass(HWND window, ScriptPass pass) {
  DialogScriptHost host(window);
  RunScript(host, pass);
}
