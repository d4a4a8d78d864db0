#include "Terminal.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <conio.h>
#include <io.h>
#define QOR_ISATTY(f) _isatty(_fileno(f))
#else
#include <termios.h>
#include <unistd.h>
#define QOR_ISATTY(f) isatty(fileno(f))
#endif

bool StdoutIsTerminal() { return QOR_ISATTY(stdout); }
bool StderrIsTerminal() { return QOR_ISATTY(stderr); }
bool StdinIsTerminal() { return QOR_ISATTY(stdin); }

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

bool AskLine(const std::string& prompt, std::string& answer, bool hidden) {
  if (!StdinIsTerminal()) return false;
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  answer.clear();
#ifdef _WIN32
  if (hidden) {
    for (int c; (c = _getch()) != '\r' && c != '\n';) {
      if (c == 3 || c == EOF) return false;
      if (c == '\b') {
        if (!answer.empty()) answer.pop_back();
      } else {
        answer.push_back(char(c));
      }
    }
    std::fputc('\n', stderr);
    return true;
  }
  return bool(std::getline(std::cin, answer));
#else
  termios saved{};
  const bool masked = hidden && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (masked) {
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = bool(std::getline(std::cin, answer));
  if (masked) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
  }
  return ok;
#endif
}
