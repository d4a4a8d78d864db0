// The log file a caller asks for with /LOG= or -log: every line of the message log, in UTF-8
// after its local time, written as the run goes, so that a run that is killed leaves the lines so
// far. It sits in front of the dialog's log and hands every line on to it.
#include <windows.h>

#include "platform/Format.h"
#include "report/MessageLog.h"
#include "report/Texts.h"
#include "shell/win32/ShellWindows.h"
#include "shell/win32/WideText.h"

namespace {

class FileLogSink : public LogSink {
 public:
  HANDLE file = nullptr;  // none; null, unlike INVALID_HANDLE_VALUE, needs no start-up code
  LogSink* next = nullptr;

  void addLine(const char* text, bool error) override {
    write(text);
    if (next != nullptr) next->addLine(text, error);
  }

  // The log's lines are UTF-8 already, as the file is whatever the system's code page.
  void write(const char* text) {
    if (file == nullptr) return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    static char line[kLogLineMax + 32];
    const int length = FormatText(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u %s\r\n", t.wYear, t.wMonth,
                                  t.wDay, t.wHour, t.wMinute, t.wSecond, text);
    DWORD written;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
  }
};

FileLogSink gFileLog;

}  // namespace

bool OpenLogFile(const char* path, const char* firstLine) {
  // Others may read it while the run goes on; nobody may write to it.
  HANDLE file =
      CreateFileW(WideText(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  gFileLog.file = file;
  gFileLog.write(firstLine);
  gFileLog.next = SetLogSink(&gFileLog);
  return true;
}

void CloseLogFile(int code) {
  if (gFileLog.file == nullptr) return;
  char line[kLoadTextSize + 16];
  FormatText(line, sizeof line, "%s %d", LoadText(kTextExitCode), code);
  gFileLog.write(line);
  CloseHandle(gFileLog.file);
  gFileLog.file = nullptr;
}
