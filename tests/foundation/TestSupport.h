// Shared fixtures: a scratch folder, clean process-wide state, scripted hooks and an exit that
// records instead of ending the test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "report/ExitStatus.h"
#include "shell/ShellState.h"

namespace test {

inline std::vector<int>& ExitCodes() {
  static std::vector<int> codes;
  return codes;
}

inline void RecordExit(int code) { ExitCodes().push_back(code); }

// Answers the questions from a script and counts what was asked.
class ScriptedHooks : public ExtractHooks {
 public:
  std::vector<bool> retryAnswers;  // consumed front to back; false when empty
  std::vector<char> replaceAnswers;
  std::string password;
  bool passwordOk = true;
  int passwordQuestions = 0;
  int retryQuestions = 0;
  int replaceQuestions = 0;
  int pumps = 0;
  int lastPercent = -1;
  std::vector<int> fatalCodes;
  std::function<void()> beforeRetryAnswer;

  void pump() override { pumps++; }
  void progress(int percent, uint64_t, uint64_t, uint64_t, uint64_t) override { lastPercent = percent; }
  bool askPassword(const char*, char* out, int capacity) override {
    passwordQuestions++;
    snprintf(out, static_cast<size_t>(capacity), "%s", password.c_str());
    return passwordOk;
  }
  char askReplace(char*, int, uint32_t, uint32_t) override {
    replaceQuestions++;
    if (replaceAnswers.empty()) return kReplaceUnanswered;
    const char a = replaceAnswers.front();
    replaceAnswers.erase(replaceAnswers.begin());
    return a;
  }
  bool askRetryWrite(const char*) override {
    retryQuestions++;
    if (beforeRetryAnswer) beforeRetryAnswer();
    if (retryAnswers.empty()) return false;
    const bool a = retryAnswers.front();
    retryAnswers.erase(retryAnswers.begin());
    return a;
  }
  void fatalShutdown(int code) override { fatalCodes.push_back(code); }
};

class CaptureSink : public LogSink {
 public:
  struct Line {
    std::string text;
    bool error;
  };
  std::vector<Line> lines;
  void addLine(const char* text, bool error) override { lines.push_back({text, error}); }
};

// Fresh global state, hooks and log for every test; the process exit is recorded.
class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    gShell = ShellState{};
    gRun = RunState{};
    gExitStatus = ExitStatus{};
    ExitCodes().clear();
    previousExit_ = SetProcessExitHook(RecordExit);
    previousHooks_ = SetExtractHooks(&hooks);
    previousSink_ = SetLogSink(&log);
  }
  void TearDown() override {
    SetProcessExitHook(previousExit_);
    SetExtractHooks(previousHooks_);
    SetLogSink(previousSink_);
  }

  ScriptedHooks hooks;
  CaptureSink log;

 private:
  ProcessExitHook previousExit_ = nullptr;
  ExtractHooks* previousHooks_ = nullptr;
  LogSink* previousSink_ = nullptr;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("qor_foundation_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    // Read-only entries would stop the removal.
    for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace test
