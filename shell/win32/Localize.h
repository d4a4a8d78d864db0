// Translated titles and control texts, scaled and right-to-left dialogs. Every dialog
// procedure passes each message here first, with its template name.
#pragma once

#include <windows.h>

void DialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const char* templateName);
