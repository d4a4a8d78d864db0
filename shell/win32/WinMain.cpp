// Process entry of the self-extracting module: start-up, the start dialog (inside which all
// extraction happens), the setup pass, clean-up. WinMain never returns; the process ends with
// the accumulated exit code.
#include <windows.h>

#include <new>

#include "ResourceIds.h"
#include "crypt/KeyCache.h"
#include "platform/Charset.h"
#include "platform/Types.h"
#include "platform/win32/WideCast.h"
#include "report/ExitStatus.h"
#include "report/Wipe.h"
#include "shell/CommandLine.h"
#include "shell/LoadScript.h"
#include "shell/MessageTable.h"
#include "shell/Script.h"
#include "shell/ShellState.h"
#include "shell/win32/Actions.h"
#include "shell/win32/DialogScriptHost.h"
#include "shell/win32/ShellWindows.h"
#include "textview/win32/HtmlView.h"

// The module's own path as a name pair. The narrow form loses every character outside the ANSI
// code page, so an installer saved under such a name could not open itself without the wide
// one (which stays empty where the system has no wide calls). A path that does not fit the name
// buffer is left empty: a cut path would name some other file.
WideChar gModuleWidePath[kNameBufferSize];

HtmlView* gStartView = nullptr;
HtmlView* gLicenseView = nullptr;

namespace {

HINSTANCE gInstance = nullptr;

void TakeModulePath() {
  DWORD length = GetModuleFileNameA(nullptr, gShell.modulePath, kNameBufferSize);
  if (length == 0 || length >= static_cast<DWORD>(kNameBufferSize)) gShell.modulePath[0] = 0;
  length = GetModuleFileNameW(nullptr, W(gModuleWidePath), kNameBufferSize);
  if (length == 0 || length >= static_cast<DWORD>(kNameBufferSize)) gModuleWidePath[0] = 0;
}

}  // namespace

HINSTANCE ModuleInstance() { return gInstance; }

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Before anything can pull in a library: nothing is loaded from the installer's folder.
  RestrictLibrarySearch();
  gInstance = instance;
  // Every narrow-string walk below depends on the code page's lead bytes.
  BuildLeadByteTable();

  // Published for the setup programs started later and for "%sfxname%" in script values.
  // A failure only means they do not see it.
  TakeModulePath();
  if (gModuleWidePath[0] != 0) SetEnvironmentVariableW(L"sfxname", W(gModuleWidePath));

  gShell.appIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MODULE));
  gShell.appBitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(IDB_SIDE));
  LoadUiLibraries();
  LoadMessageTable(gShell.modulePath, gModuleWidePath);
  InstallDialogHooks();
  // After the message table (the list of switches is translated) and the hooks (the log file
  // goes in front of the dialog's log).
  ApplyCommandLine();

  // The views live from here to the clean-up below; the process ends without running static
  // destructors, so they are made and destroyed explicitly.
  alignas(HtmlView) static unsigned char viewStorage[2][sizeof(HtmlView)];
  HtmlView* startView = new (viewStorage[0]) HtmlView;
  HtmlView* licenseView = new (viewStorage[1]) HtmlView;
  gStartView = startView;
  gLicenseView = licenseView;
  // A dialog made by the wide call is a Unicode window, and so are its controls.
  DialogBoxParamW(instance, L"STARTDLG", nullptr, StartDialogProc, 0);
  gShell.dialogWindow = nullptr;
  gStartView = gLicenseView = nullptr;

  if (gRun.cancelState == kCancelNone && gRun.errorCount == 0) RunScriptPass(nullptr, SetupPass);

  startView->~HtmlView();
  licenseView->~HtmlView();
  ReleaseUiLibraries();
  if (gShell.tempMode) RemoveTempFolder();

  // Nothing of a password outlives the process's use of it: neither the text nor the keys
  // derived from it. The wipe cannot be dropped as a dead store before ExitProcess.
  SecureWipe(gRun.password, sizeof gRun.password);
  WipeKeyCache();
  ReleaseScript(gShell);
  if (gShell.appIcon != nullptr) DestroyIcon(static_cast<HICON>(gShell.appIcon));
  if (gShell.appBitmap != nullptr) DeleteObject(static_cast<HBITMAP>(gShell.appBitmap));

  int code = FinalExitCode(gExitStatus, gRun.cancelState);
  gRun.cancelState = kCancelClosed;
  CloseLogFile(code);
  ExitProcess(static_cast<UINT>(code));
}
