// The license dialog: the script's License block, to accept or decline before anything happens.
// Without a License command it ends before it is shown, as accepted.
#include <windows.h>
#include <richedit.h>

#include "ResourceIds.h"
#include "shell/win32/DialogScriptHost.h"
#include "shell/win32/Localize.h"
#include "shell/win32/ShellWindows.h"
#include "textview/win32/HtmlView.h"

INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, wParam, lParam, "LICENSEDLG");
  switch (message) {
    case WM_INITDIALOG: {
      SendDlgItemMessageW(dialog, IDC_LICENSE_TEXT, EM_EXLIMITTEXT, 0, 65536);
      SendDlgItemMessageW(dialog, IDC_LICENSE_TEXT, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
      RunScriptPass(dialog, LicensePass);
      if (gShell.licenseText == nullptr) {
        // No license: accepted without being shown.
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (gLicenseView != nullptr)
        gLicenseView->Show(ModuleInstance(), GetDlgItem(dialog, IDC_LICENSE_TEXT), gShell.licenseText);
      return TRUE;
    }
    case WM_COMMAND: {
      // Accept or Decline.
      const int result = OkCancelResult(wParam);
      if (result < 0) break;
      EndDialog(dialog, result);
      return TRUE;
    }
  }
  return FALSE;
}
