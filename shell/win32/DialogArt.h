// The pictures of the start and license dialogs at the DPI they are shown at: the window's icons
// in the sizes of that DPI from the module's icon group, and the side picture drawn for the
// picture control's size in pixels (a bitmap 101 in the module is shown instead where there is
// one). DialogHook runs it on WM_INITDIALOG and again once the dialog manager has laid the
// dialog out for a new DPI (WM_DPICHANGED, when it is moved to another monitor).
#pragma once

#include <windows.h>

void DialogArtHook(HWND dialog, UINT message, WPARAM wParam, const char* templateName);
