// The start dialog as the extraction's front end: its text area as the message log, its
// progress bar, the prompts, and the fatal exit that lets the user read the log before the
// process ends.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include "ResourceIds.h"
#include "crypt/KeyCache.h"
#include "platform/Format.h"
#include "platform/Strings.h"
#include "report/ExitStatus.h"
#include "report/Texts.h"
#include "report/Wipe.h"
#include "shell/win32/Actions.h"
#include "shell/win32/Prompts.h"
#include "shell/win32/ShellWindows.h"
#include "shell/win32/WideText.h"
#include "textview/win32/HtmlView.h"

namespace {

// Where the log's lines are gathered first (kept out of the initialised data).
char gLogLines[16384];

// The log in control 103: bold dark-red error lines, ordinary lines in the default format.
// Ordinary lines (one per extracted file) are gathered and handed to the control together when
// the dialog next gets a look at its messages, before an error line or a question, and at the
// end: every message to the control costs, and a rich edit slows with each insertion. A silent
// run never shows its dialog, so its lines are not laid out at all (the log file, when there is
// one, has them).
class DialogLogSink : public LogSink {
 public:
  void addLine(const char* text, bool error) override {
    HWND area = textArea();
    if (area == nullptr || Unattended()) return;
    if (!gShell.logStarted) {
      // From the first line on the text area shows the log instead of the script's text.
      if (gStartView != nullptr) gStartView->DestroyHostWindow();
      ShowWindow(area, SW_SHOW);
      SendMessageW(area, EM_SETSEL, 0, -1);
      SendMessageW(area, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
      gShell.logStarted = true;
    }
    if (!error) {
      if (pendingLength_ + kLogLineMax + 3 > sizeof gLogLines) flush();
      pendingLength_ += CopyText(gLogLines + pendingLength_, text, kLogLineMax + 1);
      gLogLines[pendingLength_++] = '\r';
      gLogLines[pendingLength_++] = '\n';
      gLogLines[pendingLength_] = 0;
      return;
    }
    flush();
    toEnd(area);
    CHARFORMATW format = {};
    format.cbSize = sizeof format;
    SendMessageW(area, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    format.dwEffects = CFE_BOLD;
    format.crTextColor = RGB(160, 0, 0);
    format.dwMask = CFM_BOLD | CFM_COLOR;
    SendMessageW(area, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    replaceSelection(area, text);
    toEnd(area);
    format.dwEffects = CFE_AUTOCOLOR;
    SendMessageW(area, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    SendMessageW(area, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"\r\n"));
  }

  // The gathered ordinary lines, in the default format (an error line restores it behind itself).
  void flush() {
    if (pendingLength_ == 0) return;
    if (HWND area = textArea()) {
      toEnd(area);
      replaceSelection(area, gLogLines);
    }
    pendingLength_ = 0;
    gLogLines[0] = 0;
  }

 private:
  // Looked up once per dialog: finding a child is a round trip to the window system on some
  // systems, and the log asks for every line.
  HWND textArea() {
    HWND dialog = StartDialogWindow();
    if (dialog != areaDialog_) {
      areaDialog_ = dialog;
      area_ = dialog != nullptr ? GetDlgItem(dialog, IDC_START_TEXT) : nullptr;
    }
    return area_;
  }
  static void toEnd(HWND area) {
    constexpr LPARAM kEnd = 100000000;
    SendMessageW(area, EM_SETSEL, kEnd, kEnd);
  }
  // The lines are UTF-8; the control takes them in UTF-16.
  static void replaceSelection(HWND area, const char* text) {
    SendMessageW(area, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(WideText(text))));
  }

  HWND areaDialog_ = nullptr;
  HWND area_ = nullptr;
  size_t pendingLength_ = 0;
};

DialogLogSink gDialogLog;

class DialogHooks : public ExtractHooks {
 public:
  // A look at the message queue is a round trip to the window system on some systems, and the
  // extraction asks for one per buffer it reads or writes: a look every few milliseconds keeps
  // the dialog as lively and a Cancel as prompt, at a fraction of the cost.
  void pump() override {
    const DWORD now = GetTickCount();
    if (now - lastPump_ < kPumpInterval) return;
    lastPump_ = now;
    gDialogLog.flush();
    PumpOneMessage();
  }

  void progress(int percent, uint64_t, uint64_t, uint64_t, uint64_t) override {
    // Only a new value is worth a message: each one repaints the bar.
    HWND dialog = StartDialogWindow();
    if (dialog == nullptr || percent == shownPercent_) return;
    shownPercent_ = percent;
    SendDlgItemMessageW(dialog, IDC_START_PROGRESS, PBM_SETPOS, percent, 0);
  }

  // A silent run answers every question itself: no password (the run ends as when the prompt is
  // cancelled), no further volume (likewise), replace every file (as Yes to All: the script's
  // Overwrite, when it has one, decides before the question is asked), no retry of a write.
  bool askPassword(const char* fileName, char* out, int capacity) override {
    if (Unattended()) {
      LogLine(LoadText(kTextNoPassword), fileName);
      return false;
    }
    gDialogLog.flush();
    return AskPasswordDialog(fileName, out, capacity);
  }

  bool askNextVolume(char* volumeName, int) override {
    if (Unattended()) {
      LogLine(LoadText(kTextCannotOpen), volumeName);
      return false;
    }
    gDialogLog.flush();
    return AskNextVolumeDialog(volumeName);
  }

  char askReplace(char* fileName, int, uint32_t newSize, uint32_t newDosTime) override {
    if (Unattended()) return kReplaceYesToAll;
    gDialogLog.flush();
    return AskReplaceDialog(fileName, newSize, newDosTime);
  }

  void replacing(const char* fileName) override { LogLine(LoadText(kTextReplacing), fileName); }

  bool askRetryWrite(const char* fileName) override {
    if (Unattended()) return false;
    gDialogLog.flush();
    char text[kLogLineMax + 1];
    FormatText(text, sizeof text, LoadText(kTextWriteError), fileName);
    return ShellMessageBox(OwnerWindow(), text, LoadText(kTextError), MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDRETRY;
  }

  void fatalShutdown(int code) override {
    // A silent run ends at once: the log is the file's, the outcome the exit code.
    HWND dialog = Unattended() ? nullptr : StartDialogWindow();
    if (dialog != nullptr) {
      gDialogLog.flush();
      DeselectLog();
      SetShellItemText(dialog, IDOK, LoadText(kTextClose));
      EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
      ShowWindow(dialog, SW_SHOWNORMAL);
      // With nothing to read the dialog closes by itself.
      if (gShell.scriptLength == 0 && !gShell.logStarted) SendMessageW(dialog, WM_COMMAND, IDOK, 0);
      while (gRun.cancelState != kCancelClosed) {
        MSG message;
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) break;
        if (!IsDialogMessageW(dialog, &message)) {
          TranslateMessage(&message);
          DispatchMessageW(&message);
        }
      }
    }
    if (gShell.tempMode) RemoveTempFolder();
    // The process ends from here: the secret goes first.
    SecureWipe(gRun.password, sizeof gRun.password);
    WipeKeyCache();
    CloseLogFile(code);
  }

 private:
  static constexpr DWORD kPumpInterval = 10;  // milliseconds
  DWORD lastPump_ = 0;
  int shownPercent_ = -1;
};

DialogHooks gDialogHooks;

}  // namespace

void PumpOneMessage() {
  MSG message;
  // The wide forms throughout: the narrow ones would turn typed characters into the code page's.
  if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
  if (GetMessageW(&message, nullptr, 0, 0) <= 0) return;
  HWND dialog = StartDialogWindow();
  // Keyboard navigation (Esc for Cancel) works during extraction too.
  if (dialog != nullptr && IsDialogMessageW(dialog, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void FlushDialogLog() { gDialogLog.flush(); }

void DeselectLog() {
  // The caret behind the last line, where the errors are, and nothing selected. Posted: the
  // dialog selects the whole text of the control it gives the focus to once it is shown.
  HWND dialog = StartDialogWindow();
  HWND area = dialog != nullptr ? GetDlgItem(dialog, IDC_START_TEXT) : nullptr;
  if (area == nullptr) return;
  constexpr LPARAM kEnd = 100000000;
  PostMessageW(area, EM_SETSEL, kEnd, kEnd);
  PostMessageW(area, EM_SCROLLCARET, 0, 0);
}

void InstallDialogHooks() {
  SetExtractHooks(&gDialogHooks);
  SetLogSink(&gDialogLog);
}
