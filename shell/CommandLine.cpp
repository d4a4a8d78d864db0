#include "shell/CommandLine.h"

#include <cstring>

#include "platform/Strings.h"
#include "report/ExitStatus.h"

void ParseCommandLine(const char* line, CommandLineInfo* out) {
  out->setupSwitches[0] = 0;
  out->silent = false;
  const char* p = line;
  if (*p == '"') {
    p = std::strchr(p + 1, '"');
    if (p == nullptr) return;
  }
  const char* tail = std::strpbrk(p, " /");
  if (tail == nullptr) return;

  int quotes = 0;
  bool anyNonSpace = false;
  for (size_t i = 0; tail[i] != 0; i++) {
    const char c = tail[i];
    if (c != ' ') anyNonSpace = true;
    if (c == '"') quotes++;
    if (quotes % 2 != 0) continue;
    const bool switchStart = c == '/' || (c == '-' && (i == 0 || tail[i - 1] == ' '));
    if (switchStart && (tail[i + 1] == 's' || tail[i + 1] == 'S') && (tail[i + 2] == 0 || tail[i + 2] == ' ')) {
      out->silent = true;
      break;
    }
  }
  if (anyNonSpace) CopyText(out->setupSwitches, tail, sizeof out->setupSwitches);
}

int FinalExitCode(ExitStatus& status, int cancelState) {
  if (status.code == 0 && cancelState != 0) status.SetCode(kExitUserBreak);
  return status.code;
}
