// Loading the libraries the dialogs need, from the system folder only.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "platform/Strings.h"
#include "shell/win32/ShellWindows.h"

namespace {

constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
// Set once by RestrictLibrarySearch and read by LoadSystemLibrary, so a library loaded before that
// call takes the full-path route.
bool gSearchFlagsKnown = false;                // the system understands kSearchSystem32
HMODULE gRichEdit1 = nullptr;
HMODULE gRichEdit2 = nullptr;
IMalloc* gShellMalloc = nullptr;

}  // namespace

void RestrictLibrarySearch() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  // The function's presence shows that the loader knows the search flag; when it is missing or
  // fails, the flag stays false and the older measure below is tried.
  if (setDefault != nullptr && setDefault(kSearchSystem32)) {
    gSearchFlagsKnown = true;
    return;
  }
  // Older systems: at least take the current folder out of the search.
  using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
  auto setDirectory = reinterpret_cast<SetDllDirectoryFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")));
  if (setDirectory != nullptr) setDirectory("");
}

HMODULE LoadSystemLibrary(const char* name) {
  if (gSearchFlagsKnown) return LoadLibraryExA(name, nullptr, kSearchSystem32);
  // A full path leaves the loader nothing to search.
  char path[MAX_PATH + 32];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, with no path written. The longest accepted
  // folder, 259 characters, leaves room for the backslash, a 31-character name and the terminator
  // in the 292 bytes.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  AppendText(path, "\\", sizeof path);
  AppendText(path, name, sizeof path);
  return LoadLibraryA(path);
}

void LoadUiLibraries() {
  gRichEdit1 = LoadSystemLibrary("riched32.dll");
  // Loading this registers RichEdit20W; without it ReplaceTextArea keeps the plain edit. The
  // handle is held because the class lives only as long as the library.
  gRichEdit2 = LoadSystemLibrary("riched20.dll");
  InitCommonControls();
  if (HMODULE controls = LoadSystemLibrary("comctl32.dll")) {
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = reinterpret_cast<InitFn>(
        reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
    if (init != nullptr) {
      INITCOMMONCONTROLSEX classes = {sizeof(INITCOMMONCONTROLSEX), 0x7FF};
      init(&classes);
    }
    // Drops only the reference taken here; the direct call to InitCommonControls keeps the library
    // loaded.
    FreeLibrary(controls);
  }
  if (FAILED(SHGetMalloc(&gShellMalloc))) gShellMalloc = nullptr;
}

// For use once no rich edit window is left. The handles are cleared, so a second call does
// nothing.
void ReleaseUiLibraries() {
  if (gRichEdit1 != nullptr) FreeLibrary(gRichEdit1);
  if (gRichEdit2 != nullptr) FreeLibrary(gRichEdit2);
  gRichEdit1 = gRichEdit2 = nullptr;
  if (gShellMalloc != nullptr) gShellMalloc->Release();
  gShellMalloc = nullptr;
}

void FreeItemList(void* itemList) {
  if (itemList != nullptr && gShellMalloc != nullptr) gShellMalloc->Free(itemList);
}
