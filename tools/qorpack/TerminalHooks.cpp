#include "TerminalHooks.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "PathText.h"
#include "report/RunState.h"

namespace {

extern "C" void CancelOnInterrupt(int) {
  // The wait hook of the extraction sees this and ends the run with the user-break code.
  gRun.cancelState = 1;
}

// An output name as the user knows it: on POSIX the folders are separated by '/'.
std::string ShownOutput(const char* name) {
  std::string s = name;
#ifndef _WIN32
  for (char& c : s)
    if (c == '\\') c = '/';
#endif
  return Printable(s);
}

void CopyOut(const std::string& s, char* out, int capacity) {
  const size_t n = std::min(s.size(), size_t(capacity - 1));
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

}  // namespace

namespace {

TerminalLogSink::Form FormOf(int id) {
  const std::string text = LoadText(id);
  const size_t at = text.find("%s");
  if (at == std::string::npos) return {text, ""};
  return {text.substr(0, at), text.substr(at + 2)};
}

// The console's own wording for a test run: the entries are tested, not extracted.
void TestWording(char* text, int capacity) {
  if (std::strcmp(text, EnglishText(kTextExtracting)) == 0) std::snprintf(text, size_t(capacity), "Testing %%s");
  if (std::strcmp(text, EnglishText(kTextExtractingFrom)) == 0) std::snprintf(text, size_t(capacity), "Reading from %%s");
}

}  // namespace

bool TerminalLogSink::Form::matches(const std::string& line) const {
  return line.size() >= before.size() + after.size() && line.compare(0, before.size(), before) == 0 &&
         line.compare(line.size() - after.size(), after.size(), after) == 0;
}

std::string TerminalLogSink::Form::argument(const std::string& line) const {
  return line.substr(before.size(), line.size() - before.size() - after.size());
}

TerminalLogSink::TerminalLogSink(ProgressBar& bar, bool quiet, bool testing)
    : bar_(bar), quiet_(quiet), testing_(testing) {}

void TerminalLogSink::print(const std::string& line, bool error) {
  if (quiet_ && !error) return;
  bar_.clear();
  // Lines carry entry names, which may hold anything.
  const std::string shown = Printable(line);
  if (error) {
    std::fflush(stdout);
    std::fprintf(stderr, "qorpack: %s\n", shown.c_str());
  } else {
    std::fprintf(stdout, "%s\n", shown.c_str());
    std::fflush(stdout);
  }
}

void TerminalLogSink::showEntryHead() {
  if (!pending_ || pendingHidden_ || pendingShown_) return;
  print(entry_.before + pendingName_ + entry_.after, false);
  pendingShown_ = true;
}

void TerminalLogSink::closeEntry() {
  if (!pending_) return;
  pending_ = false;
  if (pendingHidden_ || pendingFailed_) return;
  print(pendingShown_ ? "  OK" : entry_.before + pendingName_ + entry_.after + "  OK", false);
}

void TerminalLogSink::addLine(const char* text, bool error) {
  // The forms are taken when the first line comes, with the wording the run uses.
  if (entry_.before.empty()) {
    entry_ = FormOf(kTextExtracting);
    skipping_ = FormOf(kTextSkipping);
    encryptedCrc_ = FormOf(kTextCrcEncrypted);
    volumeAbsent_ = FormOf(kTextVolumeAbsent);
  }
  std::string line = text;
#ifndef _WIN32
  for (char& c : line)
    if (c == '\\') c = '/';
#endif
  if (!error) {
    const bool entry = entry_.matches(line), skipping = !entry && skipping_.matches(line);
    if (entry || skipping) {
      closeEntry();
      pending_ = true;
      pendingFailed_ = false;
      pendingName_ = (entry ? entry_ : skipping_).argument(line);
      // Extraction shows its lines as they come; a test shows an entry once it knows the result.
      pendingHidden_ = skipping || !testing_;
      pendingShown_ = !testing_;
      if (!testing_) print(line, false);
      return;
    }
    showEntryHead();
    print(line, false);
    return;
  }
  errorLines_++;
  if (encryptedCrc_.matches(line)) {
    if (pending_ && encryptedCrc_.argument(line) == pendingName_) {
      if (!pendingFailed_) wrongPasswordEntries_++;
      if (!pendingHidden_ && !pendingShown_) print(entry_.before + pendingName_ + entry_.after + "  failed", false);
      pendingFailed_ = true;
    } else {
      // Named after the archive, not an entry: its headers did not decrypt.
      wrongPasswordHeaders_ = true;
    }
    return;
  }
  if (line == volumeAbsent_.before && !missingVolume_.empty()) line += ": " + missingVolume_;
  showEntryHead();
  if (pending_) pendingFailed_ = true;
  print(line, true);
}

void TerminalLogSink::finish() {
  closeEntry();
  if (wrongPasswordHeaders_)
    print("wrong password or damaged data: the archive's headers cannot be read", true);
  if (wrongPasswordEntries_ > 0)
    print("wrong password or damaged data: " + std::to_string(wrongPasswordEntries_) +
              (wrongPasswordEntries_ == 1 ? " entry" : " entries") + " failed the check",
          true);
  wrongPasswordHeaders_ = false;
  wrongPasswordEntries_ = 0;
}

void TerminalHooks::progress(int percent, uint64_t, uint64_t, uint64_t, uint64_t) {
  bar_.setTotal(100);
  bar_.update(uint64_t(percent), "");
}

bool TerminalHooks::passwordIsTyped() { return !options_.havePassword; }

bool TerminalHooks::askPassword(const char* fileName, char* out, int capacity) {
  if (options_.havePassword) {
    CopyOut(options_.password, out, capacity);
    return true;
  }
  bar_.clear();
  if (!CanAskHidden()) {
    // Nobody to ask: the same message and code whether names or only data are encrypted, and
    // never "wrong password" for one that was not given.
    std::fprintf(stderr, "qorpack: a password is needed: use --password=PASSWORD or -p PASSWORD\n");
    gExitStatus.Fatal(kExitFatal);
    return false;
  }
  std::string answer;
  if (!AskLine(std::string("Password for ") + Printable(fileName) + ": ", answer, true)) return false;
  CopyOut(answer, out, capacity);
  WipeString(answer);
  return true;
}

bool TerminalHooks::askNextVolume(char* volumeName, int capacity) {
  bar_.clear();
  sink_.setMissingVolume(ShownOutput(volumeName));
  std::string answer;
  if (!AskLine(std::string("Next volume ") + Printable(volumeName) +
                   " not found. Enter its name (empty to try again, Ctrl-D to stop): ",
               answer))
    return false;
  if (!answer.empty()) CopyOut(answer, volumeName, capacity);
  return true;
}

char TerminalHooks::askReplace(char* fileName, int capacity, uint32_t, uint32_t) {
  if (options_.overwrite == OverwriteMode::kAll) return kReplaceYesToAll;
  if (options_.overwrite == OverwriteMode::kSkip) {
    // Asked for each file, so that each one kept is named.
    skipped_++;
    if (!options_.quiet) {
      bar_.clear();
      std::printf("Skipping %s\n", ShownOutput(fileName).c_str());
    }
    return kReplaceNo;
  }
  bar_.clear();
  if (!StdinIsTerminal()) {
    // Nobody to ask: keep what is there rather than destroy it.
    std::fprintf(stderr, "qorpack: %s exists; kept (use --overwrite to replace)\n", ShownOutput(fileName).c_str());
    return kReplaceNo;
  }
  for (;;) {
    std::string answer;
    if (!AskLine(std::string("Replace ") + ShownOutput(fileName) +
                     "? [y]es, [n]o, [a]ll, n[o]ne, [r]ename, [c]ancel: ",
                 answer))
      return kReplaceCancel;
    if (answer == "y" || answer == "yes") return kReplaceYes;
    if (answer == "n" || answer == "no") return kReplaceNo;
    if (answer == "a" || answer == "all") return kReplaceYesToAll;
    if (answer == "o" || answer == "none") return kReplaceNoToAll;
    if (answer == "c" || answer == "cancel") return kReplaceCancel;
    if (answer == "r" || answer == "rename") {
      std::string name;
      if (AskLine("New name: ", name) && !name.empty()) {
        CopyOut(name, fileName, capacity);
        return kReplaceRename;
      }
    }
  }
}

bool TerminalHooks::askRetryWrite(const char* fileName) {
  bar_.clear();
  std::string answer;
  if (!AskLine(std::string("Write error in ") + ShownOutput(fileName) + ". Retry? [y/n]: ", answer)) return false;
  return answer == "y" || answer == "yes";
}

bool TerminalHooks::describeSystemError(uint32_t error, char* out, int capacity) {
#ifdef _WIN32
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                 out, DWORD(capacity), nullptr);
  if (n == 0) {
    std::snprintf(out, size_t(capacity), "system error %lu", static_cast<unsigned long>(error));
    return true;
  }
  // The system's texts end in ".\r\n", which would break the line.
  size_t length = n;
  while (length > 0 && (out[length - 1] == '\r' || out[length - 1] == '\n' || out[length - 1] == '.' ||
                        out[length - 1] == ' '))
    out[--length] = 0;
#else
  std::snprintf(out, size_t(capacity), "%s", std::strerror(int(error)));
#endif
  return out[0] != 0;
}

void TerminalHooks::fatalShutdown(int) {
  bar_.clear();
  std::fflush(stdout);
  std::fflush(stderr);
}

TerminalSession::TerminalSession(const Options& options, bool testing)
    : bar_(!options.quiet), sink_(bar_, options.quiet, testing), hooks_(options, bar_, sink_), translated_(testing) {
  if (translated_) previousTranslator_ = SetTextTranslator(TestWording);
  previousSink_ = SetLogSink(&sink_);
  previousHooks_ = SetExtractHooks(&hooks_);
  std::signal(SIGINT, CancelOnInterrupt);
  std::signal(SIGTERM, CancelOnInterrupt);
#ifdef SIGHUP
  // A closed terminal or ssh session ends the run as Ctrl-C does, cleaning up behind it.
  std::signal(SIGHUP, CancelOnInterrupt);
#endif
}

TerminalSession::~TerminalSession() {
  bar_.clear();
  if (translated_) SetTextTranslator(previousTranslator_);
  SetLogSink(previousSink_);
  SetExtractHooks(previousHooks_);
}
