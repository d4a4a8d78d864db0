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

// A tail being built, cut to the buffer.
struct Tail {
  char* text;
  size_t length = 0;
  void put(char c) {
    if (length < kNameBufferSize - 1) text[length++] = c;
  }
  void put(const char* from, const char* to) {
    while (from < to) put(*from++);
  }
};

// The value from `p` to the next space outside double quotes, quotes dropped, into out. Returns
// where it ends; a value that does not fit leaves out empty and sets *overlong.
const char* ReadValue(const char* p, char* out, size_t capacity, bool* overlong) {
  bool quoted = false;
  size_t n = 0;
  bool fits = true;
  for (; *p != 0 && (quoted || *p != ' '); p++) {
    if (*p == '"') {
      quoted = !quoted;
    } else if (n + 1 < capacity) {
      out[n++] = *p;
    } else {
      fits = false;
    }
  }
  out[fits ? n : 0] = 0;
  if (!fits) *overlong = true;
  return p;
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

  Tail setup{out->setupSwitches};
  Tail shown{out->shownSwitches};
  int quotes = 0;
  for (const char* s = tail; *s != 0;) {
    const char c = *s;
    if (c == '"') quotes++;
    const bool tokenStart = s == tail || s[-1] == ' ';
    if (quotes % 2 == 0 && (c == '/' || (c == '-' && tokenStart))) {
      if (SameLetter(s[1], 's') && EndsToken(s[2])) out->silent = true;
      if (tokenStart && (s[1] == '?' || (c == '-' && SameLetter(s[1], 'h'))) && EndsToken(s[2])) out->help = true;
      const size_t prefix = tokenStart ? ValueSwitchLength(s) : 0;
      if (prefix != 0) {
        const char* value = s + prefix;
        const char kind = s[1] | 0x20;
        const bool password = kind == 'p';
        char* target = password ? out->password : kind == 'd' ? out->destination : out->logFile;
        const char* end =
            ReadValue(value, target, password ? sizeof out->password : kNameBufferSize, &out->overlong);
        shown.put(s, value);
        if (password) {
          shown.put("***", "***" + 3);
        } else {
          shown.put(value, end);
        }
        // The switch goes with the space that separated it.
        if (setup.length > 0 && setup.text[setup.length - 1] == ' ') setup.length--;
        s = end;
        continue;
      }
    }
    setup.put(c);
    shown.put(c);
    s++;
  }
  setup.text[setup.length] = 0;
  shown.text[shown.length] = 0;
  if (std::strspn(setup.text, " ") == setup.length) setup.text[0] = 0;
}

int FinalExitCode(ExitStatus& status, int cancelState) {
  if (status.code == 0 && cancelState != 0) status.SetCode(kExitUserBreak);
  return status.code;
}
