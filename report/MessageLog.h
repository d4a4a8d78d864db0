// The message log: ordinary and error lines, cut to 1023 characters, delivered to a sink. The
// start dialog's text area is one sink (Windows side), the console another, a capture for tests
// a third. Without a sink lines go nowhere, but error lines are still counted in
// gRun.errorCount.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/GrowArray.h"

inline constexpr int kLogLineMax = 1023;

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void addLine(const char* text, bool error) = 0;
};

// Returns the previous sink; null removes it. The sink must outlive its installation.
LogSink* SetLogSink(LogSink* sink);

#if defined(__GNUC__)
#define QOR_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define QOR_PRINTF(f, a)
#endif

// Adds an ordinary line.
void LogLine(const char* format, ...) QOR_PRINTF(1, 2);
// Null format: errorCount += 1 only. Empty format: nothing. Else an error line and
// errorCount += 1.
void LogError(const char* format, ...) QOR_PRINTF(1, 2);
// Unless cancelled or the format is empty: the formatted text as an error line. Keeps the
// system's last-error value. The archive name is accepted and not shown.
void ReportError(const char* archiveName, const char* format, ...) QOR_PRINTF(2, 3);
void ReportErrorV(const char* archiveName, const char* format, va_list args);

// Writes ordinary lines to standard output and error lines to standard error.
class ConsoleLogSink : public LogSink {
 public:
  void addLine(const char* text, bool error) override;
};

// Keeps every line for inspection.
class CaptureLogSink : public LogSink {
 public:
  void addLine(const char* text, bool error) override;
  int lineCount() const { return static_cast<int>(starts_.size()); }
  const char* line(int i) const { return text_.data() + starts_[static_cast<size_t>(i)]; }
  bool isError(int i) const { return errors_[static_cast<size_t>(i)] != 0; }
  int errorLines() const;
  // True when some line contains `text`.
  bool contains(const char* text) const;
  void clear();

 private:
  GrowArray<char> text_;
  GrowArray<uint32_t> starts_;
  GrowArray<uint8_t> errors_;
};
