// Translated titles and control texts, scaled and right-to-left dialogs. Every dialog
// procedure passes each message here first, with its template name.
#pragma once

#include <windows.h>

void DialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const char* templateName);

// Title and control texts through the message table, then the size factors of the template.
// DialogHook calls it on WM_INITDIALOG, before the dialog's own initialisation.
void LocalizeDialog(HWND dialog, const char* templateName);

// True when dialogs are laid out right to left: the block says so, or the module carries a
// dialog resource named "RTL".
bool DialogsRightToLeft();
