// The start dialog drives the installation: at initialisation it loads the script, runs the
// early passes, shows the text and the license and, when silent, presses Install itself; Install
// enters the destination, runs the pre-extraction passes, extracts and runs the shortcut pass.
//
// States: Idle (Install enabled) -> Extracting (Install, Browse and the destination disabled;
// Cancel only sets a flag that the extraction hooks act on) -> Failed (the button reads "Close",
// the text area shows the log) or Ended (EndDialog).
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include <initializer_list>

#include "ResourceIds.h"
#include "extract/Extraction.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "report/ExitStatus.h"
#include "report/Texts.h"
#include "shell/LoadScript.h"
#include "shell/Script.h"
#include "shell/win32/Actions.h"
#include "shell/win32/DialogScriptHost.h"
#include "shell/win32/Localize.h"
#include "shell/win32/ShellWindows.h"
#include "shell/win32/WideText.h"
#include "textview/win32/HtmlView.h"

namespace {

// The plain edit of the template becomes a rich edit of the same place, when one can be made,
// so that error lines can stand out.
void ReplaceTextArea(HWND dialog) {
  HWND plain = GetDlgItem(dialog, IDC_START_TEXT);
  RECT r;
  GetWindowRect(plain, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  // The wide class of the newer library: the older one keeps its text in the code page.
  HWND rich = CreateWindowExW(0, L"RichEdit20W", L"",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY |
                                  ES_MULTILINE | ES_AUTOVSCROLL,
                              r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, dialog,
                              reinterpret_cast<HMENU>(IDC_START_TEXT), ModuleInstance(), nullptr);
  if (rich == nullptr) return;
  SetWindowPos(rich, plain, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  DestroyWindow(plain);
  SendMessageW(rich, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
  SendMessageW(rich, EM_EXLIMITTEXT, 0, 4194304);
}

// The default help text: the six help strings, each after a space.
void ShowDefaultText(HWND dialog) {
  static char text[6 * kLoadTextSize + 8];
  text[0] = 0;
  for (int id = kTextHelp1; id <= kTextHelp6; id++) {
    AppendText(text, " ", sizeof text);
    AppendText(text, LoadText(id), sizeof text);
  }
  if (gStartView != nullptr) gStartView->Show(ModuleInstance(), GetDlgItem(dialog, IDC_START_TEXT), text);
}

void ShowScriptText(HWND dialog) {
  if (gShell.textHtml == nullptr) return;
  if (gShell.silentLevel == 0 && gStartView != nullptr)
    gStartView->Show(ModuleInstance(), GetDlgItem(dialog, IDC_START_TEXT), gShell.textHtml);
  // The view keeps showing the text; it is released with the views at exit.
}

BOOL OnInitDialog(HWND dialog) {
  gShell.dialogWindow = gShell.ownerWindow = dialog;
  // The icons and the side picture are the dialog hook's (DialogArt.h).
  ReplaceTextArea(dialog);

  WCHAR folder[kNameBufferSize];
  if (GetCurrentDirectoryW(kNameBufferSize, folder) == 0) folder[0] = 0;
  // A destination given on the command line is shown from the start; the script's Path gives way
  // to it too.
  if (gShell.commandDestination[0] != 0)
    SetShellItemText(dialog, IDC_START_DESTINATION, gShell.commandDestination);
  else
    SetDlgItemTextW(dialog, IDC_START_DESTINATION, folder);
  EnableAutoComplete(GetDlgItem(dialog, IDC_START_DESTINATION));

  gShell.logStarted = false;
  LoadScript(gShell, gShell.modulePath, gModuleWidePath);
  const bool haveScript = gShell.scriptLength > 0;
  if (haveScript) RunScriptPass(dialog, OptionsPass);
  if (!gShell.logStarted && gShell.silentLevel == 0) ShowDefaultText(dialog);

  if (haveScript) {
    RunScriptPass(dialog, LayoutPass);
    ShowScriptText(dialog);
    if (gShell.silentLevel != 1 &&
        DialogBoxParamW(ModuleInstance(), L"LICENSEDLG", dialog, LicenseDialogProc, 0) == 0) {
      gRun.cancelState = kCancelRequested;
      EndDialog(dialog, 1);
      return TRUE;
    }
    RunScriptPass(dialog, TempFolderPass);
  }
  if (gShell.silentLevel == 2) EnableWindow(GetDlgItem(dialog, IDC_START_DESTINATION), FALSE);
  if (gShell.tempMode) {
    EnableWindow(GetDlgItem(dialog, IDC_START_BROWSE), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_START_DESTINATION), FALSE);
  }
  if (gShell.silentLevel != 0 && gRun.cancelState == kCancelNone) {
    // Level 1 installs before the dialog is ever shown; other levels show it first.
    if (gShell.silentLevel == 1)
      SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    else
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  } else if (Unattended()) {
    // Cancelled before Install: a silent run ends rather than show the dialog.
    EndDialog(dialog, 0);
  }
  if (gRun.fatalReported) SetShellItemText(dialog, IDOK, LoadText(kTextClose));
  FlushDialogLog();
  return TRUE;
}

void SetExtracting(HWND dialog, bool extracting) {
  gRun.extracting = extracting;
  EnableWindow(GetDlgItem(dialog, IDC_START_BROWSE), !extracting && !gShell.tempMode);
  EnableWindow(GetDlgItem(dialog, IDC_START_DESTINATION),
               !extracting && !gShell.tempMode && gShell.silentLevel != 2);
  EnableWindow(GetDlgItem(dialog, IDOK), !extracting);
}

void OnInstall(HWND dialog) {
  char destination[3 * kNameBufferSize];
  GetShellItemText(dialog, IDC_START_DESTINATION, destination, sizeof destination);
  if (gRun.finished) {
    if (gRun.fatalReported) gRun.cancelState = kCancelClosed;
    EndDialog(dialog, 1);
    return;
  }
  HWND area = GetDlgItem(dialog, IDC_START_TEXT);
  if (gRun.errorCount == 0) {
    SendMessageW(area, EM_SETSEL, 0, -1);
    SendMessageW(area, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
  }
  SetFocus(area);

  // The folder by its wide name: one typed outside the code page is still the folder meant.
  const ShellPath folder(destination);
  CreateFolderPath(folder.narrow, folder.pair(), false);
  if (folder.wide[0] == 0 || !SetCurrentDirectoryW(folder.wide)) {
    // One error line for the log file; a silent run, which has nobody to tell, reports it as
    // the folder it could not create.
    LogError("\"%s\" %s", destination, LoadText(kTextFolderNotAccessible));
    if (Unattended()) {
      gExitStatus.SetCode(kExitCreate);
    } else {
      char text[sizeof destination + kLoadTextSize + 8];
      FormatText(text, sizeof text, "\"%s\"\n%s", destination, LoadText(kTextFolderNotAccessible));
      gExitStatus.SetCode(kExitWarning);
      ShellMessageBox(dialog, text, LoadText(kTextError), MB_ICONEXCLAMATION | MB_OK);
    }
    EndDialog(dialog, 0);
    return;
  }
  if (gShell.savePathEnabled) SaveDestination(destination);

  SetExtracting(dialog, true);
  RunScriptPass(dialog, PresetupPass);
  RunScriptPass(dialog, DeletePass);
  RunExtraction(gShell.modulePath, gModuleWidePath, false);
  RunScriptPass(dialog, ShortcutPass);
  FlushDialogLog();
  EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
  gRun.extracting = false;

  if (gRun.errorCount > 0 && !Unattended()) {
    gRun.finished = true;
    SetShellItemText(dialog, IDOK, LoadText(kTextClose));
    const int text = gExitStatus.code == kExitCreate ? kTextFilesNotCreated
                     : gExitStatus.code == kExitCrc  ? kTextFilesCorrupt
                                                     : kTextErrorsEncountered;
    // A dialog that installs by itself may not be in sight yet: the box points at it.
    ShowWindow(dialog, SW_SHOWNORMAL);
    ShellMessageBox(dialog, LoadText(text), LoadText(kTextError), MB_ICONEXCLAMATION | MB_OK);
    // Closing the box gave the focus back to the log, which selected all of it.
    DeselectLog();
    return;
  }
  EndDialog(dialog, 1);
}

void OnCancel(HWND dialog) {
  if (gRun.extracting) gRun.cancelState = kCancelRequested;
  if (!gRun.extracting || gRun.errorCount == 0) {
    gRun.cancelState = kCancelClosed;
    EndDialog(dialog, 0);
  }
}

void OnBrowse(HWND dialog) {
  WCHAR folder[kNameBufferSize];
  GetDlgItemTextW(dialog, IDC_START_DESTINATION, folder, MAX_PATH);
  if (ChooseFolder(dialog, WideText(LoadText(kTextSelectDestination)), folder, ProductFolderName()))
    SetDlgItemTextW(dialog, IDC_START_DESTINATION, folder);
}

// The picker opens on the folder it was given, or on the nearest folder above it that exists
// (the destination is usually not made yet).
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM start) {
  if (message != BFFM_INITIALIZED) return 0;
  WCHAR folder[MAX_PATH];
  lstrcpynW(folder, reinterpret_cast<LPCWSTR>(start), MAX_PATH);
  for (;;) {
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
    WCHAR* cut = nullptr;
    for (WCHAR* p = folder; *p != 0; p++)
      if (*p == L'\\' || *p == L'/') cut = p;
    if (cut == nullptr) return 0;
    // A drive keeps its backslash: "C:" alone would be the drive's current folder.
    WCHAR* end = cut + (cut > folder && cut[-1] == L':' ? 1 : 0);
    if (*end == 0) return 0;
    *end = 0;
  }
  SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder));
  return 0;
}

}  // namespace

const char* ProductFolderName() {
  // The script's own folder name, kept below whatever parent the user picks.
  const char* path = gShell.scriptPath;
  const char* name = path;
  for (const char* p = path; *p != 0; p++)
    if ((*p == '\\' || *p == '/') && p[1] != 0) name = p + 1;
  if (name == path && (path[0] == 0 || path[1] == ':')) return nullptr;
  return name;
}

bool ChooseFolder(HWND owner, LPCWSTR title, WCHAR* path, const char* keepName) {
  WCHAR display[MAX_PATH];
  WCHAR start[MAX_PATH];
  lstrcpynW(start, path, MAX_PATH);
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pszDisplayName = display;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(start);
  LPITEMIDLIST item = SHBrowseForFolderW(&info);
  if (item == nullptr) return false;
  const bool ok = SHGetPathFromIDListW(item, path) != 0;
  FreeItemList(item);
  if (!ok || keepName == nullptr) return ok;
  // The product folder below the chosen parent, unless the parent already is that folder.
  const WideText name(keepName);
  int length = lstrlenW(path);
  const int nameLength = lstrlenW(name);
  if (length >= nameLength && lstrcmpiW(path + length - nameLength, name) == 0 &&
      (length == nameLength || path[length - nameLength - 1] == L'\\'))
    return true;
  if (length + nameLength + 2 > MAX_PATH) return true;
  if (length > 0 && path[length - 1] != L'\\') path[length++] = L'\\';
  lstrcpyW(path + length, name);
  return true;
}

void EnableAutoComplete(HWND control) {
  using AutoCompleteFn = HRESULT(WINAPI*)(HWND, DWORD);
  static bool looked = false;
  static AutoCompleteFn autoComplete = nullptr;
  if (IsNtPlatform() < 5) return;
  if (!looked) {
    looked = true;
    // Only where the library is already there: it is not loaded for this.
    if (HMODULE shlwapi = GetModuleHandleA("shlwapi.dll"))
      autoComplete = reinterpret_cast<AutoCompleteFn>(
          reinterpret_cast<void*>(GetProcAddress(shlwapi, "SHAutoComplete")));
  }
  if (autoComplete == nullptr) return;
  WCHAR className[16];
  GetClassNameW(control, className, 16);
  if (lstrcmpiW(className, L"EDIT") != 0) control = FindWindowExW(control, nullptr, L"EDIT", nullptr);
  if (control != nullptr) autoComplete(control, 0x10);
}

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, wParam, lParam, "STARTDLG");
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog);
    case WM_WINDOWPOSCHANGING:
      // A silent run's dialog stays out of sight: some dialog managers show a dialog whose
      // initialisation has already ended it.
      if (Unattended()) reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
      break;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          OnInstall(dialog);
          return TRUE;
        case IDCANCEL:
          OnCancel(dialog);
          return TRUE;
        case IDC_START_BROWSE:
          OnBrowse(dialog);
          return TRUE;
      }
      break;
  }
  return FALSE;
}
