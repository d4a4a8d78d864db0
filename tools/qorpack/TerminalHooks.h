// qorpack's answers to the questions an extraction asks, and the console as its message log.
#pragma once

#include <string>

#include "Options.h"
#include "Terminal.h"
#include "report/ExitStatus.h"

// Log lines on the console; the progress bar is cleared before a line so the two never mix.
class TerminalLogSink final : public LogSink {
public:
  TerminalLogSink(ProgressBar& bar, bool quiet) : bar_(bar), quiet_(quiet) {}
  void addLine(const char* text, bool error) override;
  int errorLines() const { return errorLines_; }

private:
  ProgressBar& bar_;
  bool quiet_;
  int errorLines_ = 0;
};

class TerminalHooks final : public ExtractHooks {
public:
  TerminalHooks(const Options& options, ProgressBar& bar) : options_(options), bar_(bar) {}

  void progress(int percent, uint64_t, uint64_t, uint64_t, uint64_t) override;
  bool askPassword(const char* fileName, char* out, int capacity) override;
  bool passwordIsTyped() override;
  bool askNextVolume(char* volumeName, int capacity) override;
  char askReplace(char* fileName, int capacity, uint32_t newSize, uint32_t newDosTime) override;
  bool askRetryWrite(const char* fileName) override;
  bool describeSystemError(uint32_t error, char* out, int capacity) override;
  void fatalShutdown(int code) override;
  // Existing files kept because of --skip-existing.
  int skipped() const { return skipped_; }

private:
  const Options& options_;
  ProgressBar& bar_;
  int skipped_ = 0;
};

// Installs the hooks and the sink for the lifetime of the object, and turns Ctrl-C into the
// extraction's cancellation (which deletes the file being written and ends with code 255).
class TerminalSession {
public:
  TerminalSession(const Options& options);
  ~TerminalSession();
  ProgressBar& bar() { return bar_; }
  const TerminalHooks& hooks() const { return hooks_; }
  const TerminalLogSink& sink() const { return sink_; }

private:
  ProgressBar bar_;
  TerminalLogSink sink_;
  TerminalHooks hooks_;
  LogSink* previousSink_;
  ExtractHooks* previousHooks_;
};
