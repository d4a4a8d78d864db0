#include "Terminal.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "PathText.h"
#include "report/Wipe.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "tools/lib/archive/NameField.h"
#define QOR_ISATTY(f) _isatty(_fileno(f))
#else
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#define QOR_ISATTY(f) isatty(fileno(f))
#endif

namespace {
// Room for the longest password a reader accepts, several times over, before the string grows.
constexpr size_t kHiddenReserve = 512;
}  // namespace

bool StdoutIsTerminal() { return QOR_ISATTY(stdout); }
bool StderrIsTerminal() { return QOR_ISATTY(stderr); }
bool StdinIsTerminal() { return QOR_ISATTY(stdin); }

bool CanAskHidden() {
#ifdef _WIN32
  // The null device counts as a character device, so only a console mode tells a console.
  DWORD mode = 0;
  return StdinIsTerminal() && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
#else
  termios t{};
  return StdinIsTerminal() && tcgetattr(STDIN_FILENO, &t) == 0;
#endif
}

// Output that goes to a file or a pipe is read by a program, not watched: no bar then.
ProgressBar::ProgressBar(bool enabled)
    : enabled_(enabled && StderrIsTerminal() && StdoutIsTerminal()) {}

void ProgressBar::update(uint64_t done, const std::string& label) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < std::chrono::milliseconds(100) && done < total_) return;
  last_ = now;
  const int percent = total_ ? int(done * 100 / total_) : 100;
  constexpr int kWidth = 30;
  const int filled = percent * kWidth / 100;
  std::string bar(size_t(filled), '#');
  bar.append(size_t(kWidth - filled), '.');
  std::string shown = label;
  if (shown.size() > 40) shown = "..." + shown.substr(shown.size() - 37);
  std::fprintf(stderr, "\r[%s] %3d%% %-40s", bar.c_str(), percent, shown.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::clear() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r%*s\r", 30 + 2 + 5 + 41, "");
  std::fflush(stderr);
  drawn_ = false;
}

namespace {

#ifndef _WIN32
volatile sig_atomic_t gHiddenSignal = 0;
extern "C" void OnHiddenSignal(int sig) { gHiddenSignal = sig; }
#endif

// Keeps a typed secret out of stdio's and iostream's buffers: the bytes go from the terminal
// into `answer` (reserved up front so that it does not move and leave copies behind) and
// nowhere else.
bool ReadHidden(std::string& answer) {
  answer.clear();
  answer.reserve(kHiddenReserve);
#ifdef _WIN32
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &saved)) return false;
  SetConsoleMode(in, (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~DWORD(ENABLE_ECHO_INPUT));
  // Read as UTF-16 and kept as UTF-8, the form the command line's passwords take too.
  std::u16string wide;
  wide.reserve(kHiddenReserve);
  bool ok = false;
  for (;;) {
    wchar_t c = 0;
    DWORD got = 0;
    if (!ReadConsoleW(in, &c, 1, &got, nullptr) || got == 0) break;
    if (c == L'\n') {
      ok = true;
      break;
    }
    if (c == 26 && wide.empty()) break;  // Ctrl-Z: the end of input
    if (c != L'\r') wide.push_back(char16_t(c));
  }
  SetConsoleMode(in, saved);
  std::fputc('\n', stderr);
  if (ok) answer = WideToUtf8(wide);
  if (!wide.empty()) SecureWipe(wide.data(), wide.size() * sizeof(char16_t));
  return ok;
#else
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  // Ctrl-C while echo is off must not leave the terminal without echo: the signal only ends the
  // read here, and is raised again once the terminal is as it was.
  struct sigaction catcher {}, oldInt{}, oldTerm{}, oldHup{};
  catcher.sa_handler = OnHiddenSignal;
  sigemptyset(&catcher.sa_mask);
  gHiddenSignal = 0;
  sigaction(SIGINT, &catcher, &oldInt);
  sigaction(SIGTERM, &catcher, &oldTerm);
  sigaction(SIGHUP, &catcher, &oldHup);
  termios quiet = saved;
  quiet.c_lflag &= ~tcflag_t(ECHO);
  quiet.c_lflag |= tcflag_t(ECHONL | ICANON);
  bool ok = false;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) {
    for (;;) {
      char c = 0;
      const ssize_t n = read(STDIN_FILENO, &c, 1);
      if (n < 0 && errno == EINTR && !gHiddenSignal) continue;
      if (n <= 0) break;
      if (c == '\n') {
        ok = true;
        break;
      }
      answer.push_back(c);
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!ok) std::fputc('\n', stderr);
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
  if (gHiddenSignal) {
    WipeString(answer);
    raise(gHiddenSignal);
    return false;
  }
  return ok;
#endif
}

}  // namespace

bool AskLine(const std::string& prompt, std::string& answer, bool hidden) {
  if (!StdinIsTerminal()) return false;
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  if (hidden) {
    if (ReadHidden(answer)) return true;
    WipeString(answer);
    return false;
  }
  answer.clear();
  return bool(std::getline(std::cin, answer));
}

void WipeString(std::string& s) {
  if (!s.empty()) SecureWipe(s.data(), s.size());
  s.clear();
}

std::string Printable(const std::string& text, bool multiline) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = s[i];
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    uint32_t c = len == 1 ? b : len == 2 ? b & 0x1Fu : len == 3 ? b & 0x0Fu : b & 0x07u;
    bool valid = len != 0 && i + len <= n;
    for (size_t k = 1; valid && k < len; k++) {
      valid = (s[i + k] & 0xC0) == 0x80;
      c = c << 6 | (s[i + k] & 0x3Fu);
    }
    static constexpr uint32_t kMinForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && c >= kMinForLength[len] && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
    const bool layout = multiline && valid && (c == '\n' || c == '\t' || (c == '\r' && i + 1 < n && s[i + 1] == '\n'));
    if (!layout && (!valid || c < 0x20 || c == 0x7F)) {
      const uint8_t v = valid ? uint8_t(c) : b;
      out += "\\x";
      out.push_back(kHex[v >> 4]);
      out.push_back(kHex[v & 15]);
      i += valid ? len : 1;
      continue;
    }
    const bool control = (c >= 0x80 && c < 0xA0) || c == 0x200E || c == 0x200F ||
                         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    if (control) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 15]);
    } else {
      out.append(text, i, len);
    }
    i += len;
  }
  return out;
}
