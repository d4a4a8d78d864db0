// Placeholder until dialogs are localized.
#include "shell/win32/Localize.h"

void DialogHook(HWND, UINT, WPARAM, LPARAM, const char*) {}
