/*
 * Formats log lines into a bounded local buffer and passes them to the one installed sink. Without
 * a sink the text is dropped, but errors are still counted in gRun. ReportError adds two rules to
 * LogError: it is silent once a cancellation is under way, and it preserves the system's last
 * error. The sinks here write to the console or keep the lines in memory.
 */
#include "report/MessageLog.h"

#include <cstring>

#include "platform/Format.h"
#include "platform/OsFile.h"
#include "platform/Process.h"
#include "report/RunState.h"

namespace {
LogSink* gSink = nullptr;

void AddLine(const char* text, bool error) {
  if (gSink != nullptr) gSink->addLine(text, error);
}
}  // namespace

LogSink* SetLogSink(LogSink* sink) {
  LogSink* previous = gSink;
  gSink = sink;
  return previous;
}

void LogLine(const char* format, ...) {
  char line[kLogLineMax + 1];
  va_list args;
  va_start(args, format);
  FormatTextV(line, sizeof line, format, args);
  va_end(args);
  AddLine(line, false);
}

void LogError(const char* format, ...) {
  // A null format counts an error without a line, while an empty one neither logs nor counts.
  if (format == nullptr) {
    gRun.errorCount++;
    return;
  }
  if (format[0] == 0) return;
  char line[kLogLineMax + 1];
  va_list args;
  va_start(args, format);
  FormatTextV(line, sizeof line, format, args);
  va_end(args);
  AddLine(line, true);
  gRun.errorCount++;
}

void ReportErrorV(const char* archiveName, const char* format, va_list args) {
  const uint32_t lastError = OsLastError();
  if (gRun.cancelState == kCancelNone && format != nullptr && format[0] != 0) {
    char text[kLogLineMax + 1];
    FormatTextV(text, sizeof text, format, args);
    // The text is already formatted, so it is passed as an argument to keep its percent signs from
    // being read again.
    LogError("%s", text);
  }
  OsSetLastError(lastError);
}

void ReportError(const char* archiveName, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportErrorV(archiveName, format, args);
  va_end(args);
}

void ConsoleLogSink::addLine(const char* text, bool error) {
  ConsoleWrite(text, std::strlen(text), error);
  ConsoleWrite("\n", 1, error);
}

void CaptureLogSink::addLine(const char* text, bool error) {
  // Stores the line's offset before the text is added. The terminator is stored too, so each line
  // is a string of its own: "ab" and then "c" start at 0 and 3.
  starts_.push(static_cast<uint32_t>(text_.size()));
  text_.append(text, std::strlen(text) + 1);
  errors_.push(error ? 1 : 0);
}

int CaptureLogSink::errorLines() const {
  int n = 0;
  // Each flag is 1 for an error and 0 otherwise, so the sum is the number of error lines.
  for (size_t i = 0; i < errors_.size(); i++) n += errors_[i];
  return n;
}

// Searches line by line, so a text that spans two lines is not found.
bool CaptureLogSink::contains(const char* text) const {
  for (int i = 0; i < lineCount(); i++)
    if (std::strstr(line(i), text) != nullptr) return true;
  return false;
}

void CaptureLogSink::clear() {
  text_.clear();
  starts_.clear();
  errors_.clear();
}
