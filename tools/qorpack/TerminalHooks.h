// qorpack's answers to the questions an extraction asks, and the console as its message log.
#pragma once

#include <string>

#include "Options.h"
#include "Terminal.h"
#include "report/ExitStatus.h"
#include "report/Texts.h"

// Log lines on the console; the progress bar is cleared before a line so the two never mix.
// Names are shown with '/' between folders on POSIX, as the files are made there. In test mode
// each entry's line reads "Testing NAME", followed by "OK" once the entry checked out or by the
// failure. A CRC failure of encrypted data, which is what a wrong password looks like, is
// counted instead of being repeated for every entry, and said once by finish().
class TerminalLogSink final : public LogSink {
public:
  TerminalLogSink(ProgressBar& bar, bool quiet, bool testing);
  void addLine(const char* text, bool error) override;
  // Every error line, the counted ones included.
  int errorLines() const { return errorLines_; }
  // Ends the last entry's line and says what was counted. Call once the run is over.
  void finish();
  // The volume the run looked for and did not find, named in the line that says so.
  void setMissingVolume(const std::string& name) { missingVolume_ = name; }

  struct Form {  // a message text split around its one "%s"
    std::string before, after;
    bool matches(const std::string& line) const;
    std::string argument(const std::string& line) const;
  };

private:
  void print(const std::string& line, bool error);
  void closeEntry();
  void showEntryHead();

  ProgressBar& bar_;
  bool quiet_;
  bool testing_;
  int errorLines_ = 0;
  Form entry_, skipping_, encryptedCrc_, volumeAbsent_;
  std::string missingVolume_;
  // The entry being tested.
  bool pending_ = false;
  bool pendingHidden_ = false;  // decoded only to keep a solid stream going: not shown
  bool pendingShown_ = false;   // its head is out, something came between
  bool pendingFailed_ = false;
  std::string pendingName_;
  int wrongPasswordEntries_ = 0;
  bool wrongPasswordHeaders_ = false;
};

class TerminalHooks final : public ExtractHooks {
public:
  TerminalHooks(const Options& options, ProgressBar& bar, TerminalLogSink& sink)
      : options_(options), bar_(bar), sink_(sink) {}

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
  TerminalLogSink& sink_;
  int skipped_ = 0;
};

// Installs the hooks and the sink for the lifetime of the object, and turns Ctrl-C into the
// extraction's cancellation (which deletes the file being written and ends with code 255).
// With `testing`, the entry lines read "Testing" instead of "Extracting".
class TerminalSession {
public:
  explicit TerminalSession(const Options& options, bool testing = false);
  ~TerminalSession();
  ProgressBar& bar() { return bar_; }
  const TerminalHooks& hooks() const { return hooks_; }
  TerminalLogSink& sink() { return sink_; }

private:
  ProgressBar bar_;
  TerminalLogSink sink_;
  TerminalHooks hooks_;
  LogSink* previousSink_;
  ExtractHooks* previousHooks_;
  bool translated_;
  TextTranslator previousTranslator_ = nullptr;
};
