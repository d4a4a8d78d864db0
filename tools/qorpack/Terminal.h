// The terminal side of qorpack: whether a person is watching, a progress bar on standard error,
// and questions answered on the terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

bool StdoutIsTerminal();
bool StderrIsTerminal();
bool StdinIsTerminal();
// Whether a hidden answer can be read: standard input is a terminal whose echo can be turned off.
bool CanAskHidden();

// One line redrawn in place on standard error; silent unless standard output and standard error
// are both terminals.
class ProgressBar {
public:
  explicit ProgressBar(bool enabled);
  ~ProgressBar() { clear(); }
  void setTotal(uint64_t total) { total_ = total; }
  // Redraws at most a few times a second.
  void update(uint64_t done, const std::string& label);
  void clear();
  bool enabled() const { return enabled_; }

private:
  bool enabled_;
  bool drawn_ = false;
  uint64_t total_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

// Reads one line from the terminal after showing `prompt` on standard error; false at the end
// of input or when standard input is not a terminal. Hidden input is not echoed and is read
// past every buffer of the runtime, so that a password stays in `answer` alone.
bool AskLine(const std::string& prompt, std::string& answer, bool hidden = false);

// Overwrites what the string holds (a password) before emptying it.
void WipeString(std::string& s);
