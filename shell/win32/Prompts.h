// The extraction's questions as dialogs. The rules that hold whatever the front end (the
// password asked once, "to all" answers) are AskPassword / AskReplace in report/Hooks.h; these
// only show the dialogs.
#pragma once

#include <windows.h>

#include <cstdint>

// GETPASSWORD1. True for OK, with the text (maybe empty) in out.
bool AskPasswordDialog(const char* fileName, char* out, int capacity);
// ASKNEXTVOL with Browse. True for OK; volumeName (kNameBufferSize bytes) holds the name.
bool AskNextVolumeDialog(char* volumeName);
// REPLACEFILEDLG (and RENAMEDLG for Rename): one of the kReplace* answers.
char AskReplaceDialog(char* fileName, uint32_t newSize, uint32_t newDosTime);
// The file-open picker with an optional mask as the first filter. name holds kNameBufferSize bytes.
bool ChooseFile(HWND owner, const char* title, char* name, const char* mask);
// The number with the user's thousands separator, into out (20 bytes).
void FormatNumber(uint32_t value, char* out);
