#include "shell/win32/WideText.h"

WideText::WideText(const char* utf8) : text_(nullptr) {
  if (utf8 == nullptr) return;
  UINT codePage = CP_UTF8;
  int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (units == 0) {
    codePage = CP_ACP;
    units = MultiByteToWideChar(codePage, 0, utf8, -1, nullptr, 0);
  }
  text_ = inline_;
  if (units > kInline) {
    text_ = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), 0, sizeof(WCHAR) * static_cast<SIZE_T>(units)));
    // Without memory a text is shown empty rather than not at all.
    if (text_ == nullptr) {
      text_ = inline_;
      units = 0;
    }
  }
  text_[0] = 0;
  if (units > 0) MultiByteToWideChar(codePage, 0, utf8, -1, text_, units);
}

WideText::~WideText() {
  if (text_ != inline_ && text_ != nullptr) HeapFree(GetProcessHeap(), 0, text_);
}

void WideToShellText(LPCWSTR wide, char* out, int capacity) {
  if (capacity <= 0) return;
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, capacity, nullptr, nullptr) == 0) out[0] = 0;
}

void GetShellText(HWND window, char* out, int capacity) {
  WCHAR wide[4096];
  if (GetWindowTextW(window, wide, 4096) == 0) wide[0] = 0;
  WideToShellText(wide, out, capacity);
}

void GetShellItemText(HWND dialog, int control, char* out, int capacity) {
  GetShellText(GetDlgItem(dialog, control), out, capacity);
}

void SetShellText(HWND window, const char* text) { SetWindowTextW(window, WideText(text)); }

void SetShellItemText(HWND dialog, int control, const char* text) {
  SetShellText(GetDlgItem(dialog, control), text);
}

int ShellMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  WideText wide(text);
  // Some systems size the text by its glyphs' advances but draw it with their overhang, and
  // break inside a word that no longer fits: the last character of the longest line went onto
  // a line of its own, out of sight. A no-break space behind the text widens the measure by one
  // space and is itself invisible.
  static WCHAR padded[4096];
  lstrcpynW(padded, wide, 4094);
  lstrcatW(padded, L"\u00A0");
  return MessageBoxW(owner, padded, WideText(caption), type);
}

ShellPath::ShellPath(const char* utf8) {
  if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 1024) == 0) wide[0] = 0;
  narrow[0] = 0;
}

void ShellFullPath(const char* utf8, char* out, int capacity) {
  const WideText name(utf8);
  WCHAR full[1024];
  const DWORD n = GetFullPathNameW(name, 1024, full, nullptr);
  if (n == 0 || n >= 1024) {
    lstrcpynA(out, utf8, capacity);
    return;
  }
  WideToShellText(full, out, capacity);
}
