#include "shell/CommandLine.h"

#include <cstring>

#include "platform/Strings.h"
#include "report/ExitStatus.h"

namespace {

// Case-insensitive for letters; '-', '/', '=' and '?' already have the bit set.
bool SameLetter(char c, char lower) { return (c | 0x20) == lower; }
bool EndsToken(char c) { return c == 0 || c == ' '; }

// The switches that take a value, each ended by a zero byte, letters in lower case. The letter
// after the "-" or "/" tells what the value is.
constexpr char kValueSwitches[] = "-d\0/d=\0-p\0-log\0/log=\0";

// The length of the value switch `s` starts with; 0 for none.
size_t ValueSwitchLength(const char* s) {
  for (const char* prefix = kValueSwitches; *prefix != 0;) {
    size_t k = 0;
    while (prefix[k] != 0 && SameLetter(s[k], prefix[k])) k++;
    if (prefix[k] == 0) return k;
    prefix += std::strlen(prefix) + 1;
  }
  return 0;
}

}  // namespace

void ParseCommandLine(const char* line, CommandLineInfo* out) {
  std::memset(out, 0, sizeof *out);
  const char* p = line;
  if (*p == '"') {
    p = std::strchr(p + 1, '"');
    if (p == nullptr) return;
  }
  const char* tail = std::strpbrk(p, " /");
  if (tail == nullptr) return;

  // Both tails are cut to their buffers (the terminators are there from the memset).
  char* setup = out->setupSwitches;
  char* shown = out->shownSwitches;
  char* const setupEnd = setup + kNameBufferSize - 1;
  char* const shownEnd = shown + kNameBufferSize - 1;
  bool quoted = false;
  for (const char* s = tail; *s != 0;) {
    const char c = *s;
    if (c == '"') quoted = !quoted;
    const bool wordStart = s == tail || s[-1] == ' ';
    size_t prefix = 0;
    if (!quoted && (c == '/' || (c == '-' && wordStart))) {
      const char letter = s[1] | 0x20;
      const bool alone = EndsToken(s[2]);
      if (alone && letter == 's') out->silent = true;
      if (alone && wordStart && (letter == '?' || (c == '-' && letter == 'h'))) out->help = true;
      if (wordStart) prefix = ValueSwitchLength(s);
    }
    if (prefix == 0) {
      if (setup < setupEnd) *setup++ = c;
      if (shown < shownEnd) *shown++ = c;
      s++;
      continue;
    }

    // A consumed switch: it goes with the space that separated it. Its value runs to the next
    // space outside double quotes, which are dropped from it; the log is shown the switch as
    // written, a password as "***".
    if (setup > out->setupSwitches && setup[-1] == ' ') setup--;
    const char letter = s[1] | 0x20;
    const bool password = letter == 'p';
    char* target = password ? out->password : letter == 'd' ? out->destination : out->logFile;
    const size_t capacity = password ? sizeof out->password : kNameBufferSize;
    const char* value = s + prefix;
    size_t length = 0;
    bool inQuotes = false;
    bool fits = true;
    for (; *s != 0 && (inQuotes || *s != ' '); s++) {
      const bool inValue = s >= value;
      if (shown < shownEnd && !(password && inValue)) *shown++ = *s;
      if (!inValue) continue;
      if (*s == '"') {
        inQuotes = !inQuotes;
      } else if (length + 1 < capacity) {
        target[length++] = *s;
      } else {
        fits = false;
      }
    }
    // Left empty rather than cut.
    target[fits ? length : 0] = 0;
    if (!fits) out->overlong = true;
    if (password)
      for (int i = 0; i < 3 && shown < shownEnd; i++) *shown++ = '*';
  }
  *setup = 0;
  *shown = 0;
  if (std::strspn(out->setupSwitches, " ") == static_cast<size_t>(setup - out->setupSwitches))
    out->setupSwitches[0] = 0;
}

int FinalExitCode(ExitStatus& status, int cancelState) {
  if (status.code == 0 && cancelState != 0) status.SetCode(kExitUserBreak);
  return status.code;
}
