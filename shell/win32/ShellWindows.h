// What the Windows side of the installer shell shares between its files: the dialog procedures,
// the two text views, the message pump, the prompts' hooks and the system libraries.
#pragma once

#include <windows.h>

#include "shell/ShellState.h"

class HtmlView;

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The module's own path in its wide form (empty where the system has no wide calls); the
// narrow one is gShell.modulePath.
extern WideChar gModuleWidePath[kNameBufferSize];

// The views of the start and license dialogs (created by WinMain, null before and after).
extern HtmlView* gStartView;
extern HtmlView* gLicenseView;

inline HWND StartDialogWindow() { return static_cast<HWND>(gShell.dialogWindow); }
inline HWND OwnerWindow() { return static_cast<HWND>(gShell.ownerWindow); }
HINSTANCE ModuleInstance();

// What a dialog's OK (1) or Cancel (0, also Esc and the close box) command ends it with; -1 for
// any other command.
inline int OkCancelResult(WPARAM wParam) {
  return LOWORD(wParam) == IDOK ? 1 : LOWORD(wParam) == IDCANCEL ? 0 : -1;
}

// A silent run (-s, /s or Silent=1): it never waits for a person and shows no window. Every
// question has its unattended answer, and errors end the run with the exit code.
bool Unattended();

// Reads the command line (after the message table is loaded, before the start dialog): the
// silent switch, the setup switches, the destination, the password and the log file. Ends the
// process after the list of switches (-?, code 0), for a value too long to use (code 2) and when
// the log file cannot be created (code 9).
void ApplyCommandLine();
// The log file: OpenLogFile creates it with `firstLine` and puts it in front of the message
// log's sink, so that it gets every line; false when it cannot be created. CloseLogFile ends it
// with the exit code as its last line; nothing when none is open.
bool OpenLogFile(const char* path, const char* firstLine);
void CloseLogFile(int code);

// Takes and dispatches one waiting window message, if there is one.
void PumpOneMessage();

// Installs the dialog side of the extraction hooks and of the message log.
void InstallDialogHooks();
// Hands the log lines gathered so far to the text area.
void FlushDialogLog();
// Leaves the log with nothing selected and the caret at its end, once the dialog has done with
// the focus.
void DeselectLog();

// System libraries are looked up in the system folder only, never beside the installer (where a
// downloaded file could have been planted). Called first thing at start-up.
void RestrictLibrarySearch();
HMODULE LoadSystemLibrary(const char* name);
// The edit-control and common-control libraries and the shell allocator.
void LoadUiLibraries();
void ReleaseUiLibraries();
// Frees an item list of a shell folder call with the shell allocator.
void FreeItemList(void* itemList);

// The folder picker, opened on `path` (MAX_PATH units, in and out). True when a folder was
// chosen; with `keepName` that name is appended to the chosen folder unless it already ends in it.
bool ChooseFolder(HWND owner, LPCWSTR title, WCHAR* path, const char* keepName);
// The last folder name of the script's Path (UTF-8), or null when it names none (a drive).
const char* ProductFolderName();
// File-system completion for an edit (or the edit inside a combo box), where the system has it.
void EnableAutoComplete(HWND control);
