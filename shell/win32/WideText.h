// The shell's text is UTF-8 (the script, the texts, the log); the system's wide calls take
// UTF-16. These convert at that edge, so nothing a person reads or types passes through the
// ANSI code page.
#pragma once

#include <windows.h>

#include "platform/Types.h"

// UTF-8 as UTF-16 for one call: on the stack when short, on the heap otherwise. Bytes that are
// not UTF-8 are read in the ANSI code page (a text from before the script was converted). Null
// stays null.
class WideText {
 public:
  explicit WideText(const char* utf8);
  ~WideText();
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  operator LPCWSTR() const { return text_; }
  LPWSTR data() { return text_; }

 private:
  static constexpr int kInline = 1024;
  WCHAR inline_[kInline];
  WCHAR* text_;
};

// UTF-16 into UTF-8 (capacity bytes, terminator included); empty when it does not fit: a cut
// path would name some other file.
void WideToShellText(LPCWSTR wide, char* out, int capacity);

// A control's or window's text as UTF-8.
void GetShellText(HWND window, char* out, int capacity);
void GetShellItemText(HWND dialog, int control, char* out, int capacity);
// Sets UTF-8 text with the wide call.
void SetShellText(HWND window, const char* text);
void SetShellItemText(HWND dialog, int control, const char* text);
// A message box of UTF-8 texts.
int ShellMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// A UTF-8 path as the platform layer's name pair: the wide form only, which the file calls take
// whenever a pair has one (the narrow one stays empty).
struct ShellPath {
  explicit ShellPath(const char* utf8);
  char narrow[1];
  WCHAR wide[1024];
  const WideChar* pair() const { return reinterpret_cast<const WideChar*>(wide); }
};

// The full path of a UTF-8 name (relative to the current folder) into out, UTF-8; the name
// itself when it cannot be completed.
void ShellFullPath(const char* utf8, char* out, int capacity);
