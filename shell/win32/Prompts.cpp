// The questions the extraction asks through modal dialogs owned by the start dialog: the
// password, the next volume, and what to do with a file that already exists.
#include "shell/win32/Prompts.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstring>

#include "ResourceIds.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "report/Hooks.h"
#include "report/Texts.h"
#include "report/Wipe.h"
#include "shell/win32/Localize.h"
#include "shell/win32/ShellWindows.h"
#include "shell/win32/WideText.h"

namespace {

// ---- password -------------------------------------------------------------------------------

struct PasswordRequest {
  const char* fileName;
  char* out;
  int capacity;
};

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, wParam, lParam, "GETPASSWORD1");
  static PasswordRequest* request = nullptr;
  switch (message) {
    case WM_INITDIALOG:
      request = reinterpret_cast<PasswordRequest*>(lParam);
      SetShellItemText(dialog, IDC_PASSWORD_NAME, request->fileName);
      // A UTF-8 form of that many characters may not fit the buffer; the conversion below cuts
      // it at a character then.
      SendDlgItemMessageW(dialog, IDC_PASSWORD_EDIT, EM_LIMITTEXT, kPasswordBufferSize - 1, 0);
      return TRUE;
    case WM_COMMAND: {
      const int result = OkCancelResult(wParam);
      if (result < 0) break;
      if (result == 1) {
        // Read in UTF-16 and kept in UTF-8, which the key derivation widens back exactly: every
        // character typed counts, whatever the code page.
        WCHAR typed[kPasswordBufferSize];
        GetDlgItemTextW(dialog, IDC_PASSWORD_EDIT, typed, kPasswordBufferSize);
        WideToShellText(typed, request->out, request->capacity);
        SecureWipe(typed, sizeof typed);
        // The edit's copy of the secret is not left behind in the dialog's memory.
        SetDlgItemTextW(dialog, IDC_PASSWORD_EDIT, L"");
      }
      EndDialog(dialog, result);
      return TRUE;
    }
  }
  return FALSE;
}

// ---- next volume ----------------------------------------------------------------------------

INT_PTR CALLBACK NextVolumeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, wParam, lParam, "ASKNEXTVOL");
  static char* name = nullptr;
  switch (message) {
    case WM_INITDIALOG:
      name = reinterpret_cast<char*>(lParam);
      SetShellItemText(dialog, IDC_NEXTVOL_NAME, name);
      return TRUE;
    case WM_COMMAND: {
      if (LOWORD(wParam) == IDC_NEXTVOL_BROWSE) {
        // The mask is the expected volume's own file name.
        char mask[kNameBufferSize];
        CopyText(mask, NamePartOf(name), sizeof mask);
        if (ChooseFile(dialog, LoadText(kTextNextVolume), name, mask))
          SetShellItemText(dialog, IDC_NEXTVOL_NAME, name);
        return TRUE;
      }
      const int result = OkCancelResult(wParam);
      if (result < 0) break;
      if (result == 1) GetShellItemText(dialog, IDC_NEXTVOL_NAME, name, kNameBufferSize);
      EndDialog(dialog, result);
      return TRUE;
    }
  }
  return FALSE;
}

// ---- replace and rename ---------------------------------------------------------------------

struct ReplaceRequest {
  const char* fileName;
  uint32_t newSize;
  uint32_t newDosTime;
  HICON icon;
};

// "modified on <date> <time>" of a file time in the user's formats.
void FormatModified(const SYSTEMTIME& time, char* out, int capacity) {
  // In UTF-16 and then UTF-8, as the label is: the user's formats may hold any character.
  WCHAR date[50], clock[50];
  if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, 50) == 0) date[0] = 0;
  if (GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, 50) == 0) clock[0] = 0;
  char dateText[150], clockText[150];
  WideToShellText(date, dateText, sizeof dateText);
  WideToShellText(clock, clockText, sizeof clockText);
  FormatText(out, capacity, "%s %s %s", LoadText(kTextModifiedOn), dateText, clockText);
}

void SetSizeText(HWND dialog, int control, uint32_t size) {
  char number[20], text[64];
  FormatNumber(size, number);
  FormatText(text, sizeof text, "%s %s", number, LoadText(kTextBytes));
  SetShellItemText(dialog, control, text);
}

void InitReplaceDialog(HWND dialog, ReplaceRequest& request) {
  char name[kNameBufferSize];
  CopyText(name, request.fileName, sizeof name);
  for (char* p = name; *p != 0; p++)
    if (*p == '/') *p = '\\';
  SetShellItemText(dialog, IDC_REPLACE_NAME, name);

  const WideText wideName(request.fileName);
  SHFILEINFOW info = {};
  request.icon = nullptr;
  if (SHGetFileInfoW(wideName, 0, &info, sizeof info, SHGFI_ICON) != 0) request.icon = info.hIcon;
  if (request.icon != nullptr)
    SendDlgItemMessageW(dialog, IDC_REPLACE_OLD_ICON, STM_SETICON, reinterpret_cast<WPARAM>(request.icon), 0);

  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(wideName, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  FindClose(find);

  char text[400];
  FILETIME local;
  SYSTEMTIME time;
  if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &time)) {
    FormatModified(time, text, sizeof text);
    SetShellItemText(dialog, IDC_REPLACE_OLD_DATE, text);
  }
  const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!folder) SetSizeText(dialog, IDC_REPLACE_OLD_SIZE, found.nFileSizeLow);

  if (request.icon != nullptr)
    SendDlgItemMessageW(dialog, IDC_REPLACE_NEW_ICON, STM_SETICON, reinterpret_cast<WPARAM>(request.icon), 0);
  FILETIME entryTime;
  // The archive's DOS time is local time already: no zone conversion.
  if (DosDateTimeToFileTime(HIWORD(request.newDosTime), LOWORD(request.newDosTime), &entryTime) &&
      FileTimeToSystemTime(&entryTime, &time)) {
    FormatModified(time, text, sizeof text);
    SetShellItemText(dialog, IDC_REPLACE_NEW_DATE, text);
  }
  if (!(folder && request.newSize == 0)) SetSizeText(dialog, IDC_REPLACE_NEW_SIZE, request.newSize);
}

// Dialog results by button.
constexpr struct {
  int control;
  int result;
} kReplaceButtons[] = {
    {IDC_REPLACE_YES, 1},    {IDC_REPLACE_NO, 2},     {IDC_REPLACE_YES_ALL, 3}, {IDC_REPLACE_RENAME, 4},
    {IDC_REPLACE_CANCEL, 5}, {IDCANCEL, 5},           {IDC_REPLACE_NO_ALL, 6},
};

INT_PTR CALLBACK ReplaceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, wParam, lParam, "REPLACEFILEDLG");
  static ReplaceRequest* request = nullptr;
  switch (message) {
    case WM_INITDIALOG:
      request = reinterpret_cast<ReplaceRequest*>(lParam);
      InitReplaceDialog(dialog, *request);
      return TRUE;
    case WM_COMMAND:
      for (const auto& button : kReplaceButtons) {
        if (button.control != LOWORD(wParam)) continue;
        if (request->icon != nullptr) DestroyIcon(request->icon);
        request->icon = nullptr;
        EndDialog(dialog, button.result);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

INT_PTR CALLBACK RenameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, wParam, lParam, "RENAMEDLG");
  static char* name = nullptr;
  switch (message) {
    case WM_INITDIALOG:
      name = reinterpret_cast<char*>(lParam);
      SetShellItemText(dialog, IDC_RENAME_OLD, name);
      SetShellItemText(dialog, IDC_RENAME_NEW, name);
      return TRUE;
    case WM_COMMAND: {
      const int result = OkCancelResult(wParam);
      if (result < 0) break;
      // At most 79 characters, as the field has always taken; their UTF-8 form fits the name
      // buffer whatever they are.
      if (result == 1) {
        WCHAR typed[80];
        GetDlgItemTextW(dialog, IDC_RENAME_NEW, typed, 80);
        WideToShellText(typed, name, kNameBufferSize);
      }
      EndDialog(dialog, result);
      return TRUE;
    }
  }
  return FALSE;
}

INT_PTR ShowDialog(const char* templateName, DLGPROC procedure, LPARAM parameter) {
  return DialogBoxParamW(ModuleInstance(), WideText(templateName), StartDialogWindow(), procedure, parameter);
}

}  // namespace

bool AskPasswordDialog(const char* fileName, char* out, int capacity) {
  PasswordRequest request = {fileName, out, capacity};
  out[0] = 0;
  return ShowDialog("GETPASSWORD1", PasswordDialogProc, reinterpret_cast<LPARAM>(&request)) == 1;
}

bool AskNextVolumeDialog(char* volumeName) {
  return ShowDialog("ASKNEXTVOL", NextVolumeDialogProc, reinterpret_cast<LPARAM>(volumeName)) == 1;
}

char AskReplaceDialog(char* fileName, uint32_t newSize, uint32_t newDosTime) {
  for (;;) {
    ReplaceRequest request = {fileName, newSize, newDosTime, nullptr};
    switch (ShowDialog("REPLACEFILEDLG", ReplaceDialogProc, reinterpret_cast<LPARAM>(&request))) {
      case 1:
        return kReplaceYes;
      case 2:
        return kReplaceNo;
      case 3:
        return kReplaceYesToAll;
      case 4: {
        char renamed[kNameBufferSize];
        CopyText(renamed, fileName, sizeof renamed);
        if (ShowDialog("RENAMEDLG", RenameDialogProc, reinterpret_cast<LPARAM>(renamed)) == 1) {
          CopyText(fileName, renamed, kNameBufferSize);
          return kReplaceRename;
        }
        continue;  // the replace question again
      }
      case 5:
        return kReplaceCancel;
      case 6:
        return kReplaceNoToAll;
      default:
        return kReplaceUnanswered;
    }
  }
}

bool ChooseFile(HWND owner, const char* title, char* name, const char* mask) {
  // Wide throughout: the expected volume's name and the folders on the way may hold any
  // character.
  WCHAR filter[2 * kNameBufferSize + 64];
  size_t length = 0;
  auto add = [&](const char* item) {
    const WideText wide(item);
    const size_t n = static_cast<size_t>(lstrlenW(wide));
    if (length + n + 2 > sizeof filter / sizeof filter[0]) return;
    std::memcpy(filter + length, static_cast<LPCWSTR>(wide), (n + 1) * sizeof(WCHAR));
    length += n + 1;
  };
  if (mask != nullptr) {
    add(mask);
    add(mask);
  }
  add(LoadText(kTextAllFiles));
  add("*");
  filter[length] = 0;

  WCHAR folder[kNameBufferSize];
  folder[0] = 0;
  if (NamePartOf(name) == name) GetCurrentDirectoryW(kNameBufferSize, folder);
  WCHAR file[kNameBufferSize];
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, file, kNameBufferSize) == 0) file[0] = 0;
  const WideText wideTitle(title);

  OPENFILENAMEW request = {};
  request.lStructSize = 76;  // the record of every system since the first 32-bit one
  request.hwndOwner = owner;
  request.hInstance = ModuleInstance();
  request.lpstrFilter = filter;
  request.lpstrFile = file;
  request.nMaxFile = kNameBufferSize;
  request.lpstrTitle = wideTitle;
  request.lpstrInitialDir = folder[0] != 0 ? folder : nullptr;
  request.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
  bool chosen = GetOpenFileNameW(&request) != 0;
  if (!chosen && CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
    file[0] = 0;
    chosen = GetOpenFileNameW(&request) != 0;
  }
  // A name whose UTF-8 form does not fit is not taken: a cut one names another file.
  if (!chosen) return false;
  char picked[kNameBufferSize];
  WideToShellText(file, picked, sizeof picked);
  if (picked[0] == 0) return false;
  CopyText(name, picked, kNameBufferSize);
  return true;
}

void FormatNumber(uint32_t value, char* out) {
  // The separator is whatever the user's locale has (a no-break space in some): wide, then
  // UTF-8. The longest result, ten digits and three separators of three bytes, fits 20 bytes.
  static WCHAR separator[4] = {0};
  static bool known = false;
  if (!known) {
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, 4) == 0 || separator[1] != 0)
      separator[0] = separator[1] = 0;
    known = true;
  }
  char digits[16];
  FormatText(digits, sizeof digits, "%u", static_cast<unsigned>(value));
  WCHAR wideDigits[16];
  for (int i = 0; i < 16; i++) wideDigits[i] = static_cast<unsigned char>(digits[i]);
  NUMBERFMTW format = {};
  format.NumDigits = 0;
  format.LeadingZero = 0;
  format.Grouping = 3;
  format.lpDecimalSep = const_cast<WCHAR*>(L".");
  format.lpThousandSep = separator;
  format.NegativeOrder = 0;
  WCHAR grouped[20];
  out[0] = 0;
  if (GetNumberFormatW(LOCALE_USER_DEFAULT, 0, wideDigits, &format, grouped, 20) != 0)
    WideToShellText(grouped, out, 20);
  if (out[0] == 0) CopyText(out, digits, 20);
}
