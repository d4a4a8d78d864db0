/*
 * Turns the script runner's requests into Windows calls: variable expansion, a registry read, the
 * dialog's title and destination field, a yes/no box. Programs, shortcuts, deletions and the
 * temporary folder are passed on to free functions. RunScriptPass builds one host on the stack for
 * each pass, so what must outlast the pass belongs in gShell and gRun, which the base class is
 * given. With a null window the methods that change the dialog return without effect.
 */
#include "shell/win32/DialogScriptHost.h"

#include <cstring>

#include "ResourceIds.h"
#include "platform/Strings.h"
#include "shell/win32/Actions.h"
#include "shell/win32/WideText.h"

void DialogScriptHost::expand(const char* in, char* out, int capacity) {
  // In UTF-16, so that neither the value nor what the variables hold loses a character.
  const WideText wide(in);
  static WCHAR expanded[kScriptFieldSize];
  // The returned length counts the terminating null, so a length equal to the buffer size still
  // fits; a larger one means the text was not stored whole.
  const DWORD length = ExpandEnvironmentStringsW(wide, expanded, kScriptFieldSize);
  // A result that does not fit is not used half-expanded.
  if (length == 0 || length > static_cast<DWORD>(kScriptFieldSize) ||
      WideCharToMultiByte(CP_UTF8, 0, expanded, -1, out, capacity, nullptr, nullptr) == 0)
    CopyText(out, in, static_cast<size_t>(capacity));
}

void DialogScriptHost::setTitle(const char* title) {
  if (window_ != nullptr) SetShellText(window_, title);
}

bool DialogScriptHost::readProgramFilesDir(char* out, int capacity) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return false;
  WCHAR folder[kNameBufferSize];
  DWORD type = 0;
  // One character is held back because registry strings need not end in a null; the terminator
  // written after the read then stays inside the array even when the value fills the rest.
  DWORD size = sizeof folder - sizeof(WCHAR);
  const LONG result =
      RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  folder[size / sizeof(WCHAR)] = 0;
  WideToShellText(folder, out, capacity);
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
  SetShellItemText(window_, IDC_START_DESTINATION, destination);
  if (scriptPath == nullptr) return;
  HWND field = GetDlgItem(window_, IDC_START_DESTINATION);
  SendMessageW(field, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(WideText(scriptPath))));
  // The comparison is case-sensitive: C:\Games and c:\games give two list entries, identical paths
  // one.
  if (std::strcmp(destination, scriptPath) != 0)
    SendMessageW(field, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(WideText(destination))));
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
  // Any result but Yes, a failed box included, counts as no.
  return ShellMessageBox(window_, text, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void DialogScriptHost::endDialog() {
  // EndDialog only marks the dialog for closing, so control returns here and the pass continues.
  if (window_ != nullptr) EndDialog(window_, 1);
}

void RunScriptPass(HWND window, ScriptPass pass) {
  DialogScriptHost host(window);
  RunScript(host, pass);
}
