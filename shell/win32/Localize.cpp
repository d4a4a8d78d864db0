#include "shell/win32/Localize.h"

#include "shell/MessageTable.h"
#include "shell/win32/DialogArt.h"
#include "shell/win32/WideText.h"

#ifndef WS_EX_LAYOUTRTL
#define WS_EX_LAYOUTRTL 0x00400000L
#endif

namespace {

constexpr int kMaxChildren = 512;

// Empty texts stay empty: the key of the empty text is the template's size factors.
void TranslateWindowText(HWND window, const char* templateName) {
  // UTF-8 both ways: a text outside the code page set before (a file name in a prompt) comes
  // back as it was; the block's translations, in its own code page, are widened in that one.
  char text[kDialogTextSize];
  GetShellText(window, text, sizeof text);
  if (text[0] == 0) return;
  Translate(text, text, sizeof text, templateName, kKindDialog);
  SetShellText(window, text);
}

}  // namespace

bool DialogsRightToLeft() {
  static int resource = -1;
  if (resource < 0) resource = FindResourceA(nullptr, "RTL", MAKEINTRESOURCEA(5) /* RT_DIALOG */) != nullptr;
  return resource != 0 || MessageTableRtl();
}

void DialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM, const char* templateName) {
  if (message == WM_SETFONT) {
    // The dialog receives its font before WM_INITDIALOG: early enough for the controls that are
    // created with it to follow the layout.
    if (DialogsRightToLeft())
      SetWindowLongA(dialog, GWL_EXSTYLE, GetWindowLongA(dialog, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
  } else if (message == WM_INITDIALOG) {
    LocalizeDialog(dialog, templateName);
  }
  // After the translation's size factors: the pictures follow the controls' final sizes.
  DialogArtHook(dialog, message, wParam, templateName);
}

void LocalizeDialog(HWND dialog, const char* templateName) {
  int x = 100, y = 100;
  DialogSizeFactors(templateName, &x, &y);
  const bool resize = x != 100 || y != 100;

  RECT w, c;
  GetWindowRect(dialog, &w);
  GetClientRect(dialog, &c);
  const int bw = (w.right - w.left + 1) - c.right;
  const int bh = (w.bottom - w.top + 1) - c.bottom;
  if (resize)
    SetWindowPos(dialog, nullptr, 0, 0, c.right * x / 100 + bw, c.bottom * y / 100 + bh,
                 SWP_NOMOVE | SWP_NOZORDER);

  TranslateWindowText(dialog, templateName);

  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  for (int handled = 0; child != nullptr && handled < kMaxChildren; handled++) {
    TranslateWindowText(child, templateName);
    if (resize) {
      RECT r;
      GetWindowRect(child, &r);
      const int width = (r.right - r.left + 1) * x / 100;
      const int height = (r.bottom - r.top + 1) * y / 100;
      // The position in the dialog's own coordinates, which is what SetWindowPos takes. In a
      // right-to-left dialog those count from the right edge, so an offset from the window's
      // left edge would mirror every control; the mapping knows the layout.
      MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
      const int left = r.left < r.right ? r.left : r.right;
      SetWindowPos(child, nullptr, left * x / 100, r.top * y / 100, width, height, SWP_NOZORDER);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}
