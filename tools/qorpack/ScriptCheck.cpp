/*
 * Checks an installer script for lines the module would ignore, cut or read differently from what
 * was meant. ReadLines splits the text with ReadScriptLine, so keywords and values are judged as
 * that reader delivers them. Checker::run then walks the lines once, looks each keyword up in
 * kCommands and lets checkValue consume the line, or a whole block through checkBlock. Findings
 * collect in problems_ and come back sorted by line number; the check does not stop at the first
 * one.
 */
#include "ScriptCheck.h"

#include <algorithm>
#include <cctype>

#include "platform/Paths.h"
#include "report/RunState.h"
#include "shell/Script.h"
#include "shell/ShellState.h"

namespace {

// What a command's value may be. The names are the module's commands; the module ignores
// unknown lines, which is why they are worth a word here.
enum class Value {
  kRequired,   // Title=TEXT
  kNone,       // SavePath
  kOptional,   // TempMode or TempMode=QUESTION@TITLE
  kLevel,      // Silent, Overwrite: nothing or one of 0, 1, 2
  kTextBlock,  // Text=TEXT, or Text and a block
  kBlock,      // License=TITLE (optional) and a block
  kShortcut,   // KIND,TARGET[,FOLDER,DESCRIPTION,NAME,ICON]
};

struct Command {
  const char* name;
  Value value;
};

constexpr Command kCommands[] = {
    {"Title", Value::kRequired},    {"Text", Value::kTextBlock},   {"License", Value::kBlock},
    {"Path", Value::kRequired},     {"SavePath", Value::kNone},    {"Silent", Value::kLevel},
    {"Overwrite", Value::kLevel},   {"Presetup", Value::kRequired}, {"Setup", Value::kRequired},
    {"Delete", Value::kRequired},   {"Shortcut", Value::kShortcut}, {"TempMode", Value::kOptional},
    {"ExtSign", Value::kOptional},
};

// Compares the keyword untrimmed, so 'Title ' with its space finds nothing; run() relies on this
// to tell a stray space from an unknown word.
const Command* Find(const std::string& keyword) {
  for (const auto& c : kCommands)
    if (CompareTextNoCase(c.name, keyword.c_str()) == 0) return &c;
  return nullptr;
}

// Edits between two words, ignoring case; for "did you mean".
size_t Distance(const std::string& a, const std::string& b) {
  // One row of the edit-distance table is kept: row[j] is the cost of turning the part of a read
  // so far into the first j characters of b.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      // The old row[j] is saved before it is overwritten, as it is the diagonal for the next
      // column.
      const size_t above = row[j];
      const bool same = std::tolower(uint8_t(a[i - 1])) == std::tolower(uint8_t(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string Suggestion(const std::string& keyword) {
  const Command* best = nullptr;
  // Only a distance below 3 is accepted: 'Titel' is 2 from 'Title' and gets the hint. On a tie the
  // earlier table entry wins.
  size_t bestDistance = 3;
  for (const auto& c : kCommands) {
    const size_t d = Distance(keyword, c.name);
    if (d < bestDistance) best = &c, bestDistance = d;
  }
  return best ? std::string(" (did you mean '") + best->name + "'?)" : "";
}

bool Blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

struct Line {
  int number;
  std::string keyword, value;
  bool hasEquals;
  bool cut;  // longer than the module's line buffer
};

// The lines as the module's reader splits them; a value is taken as written (its %NAME% are
// the run-time environment's, not known here).
std::vector<Line> ReadLines(const std::string& text) {
  // Reading lines touches neither record; the host only expands, and here copies.
  static ShellState shell;
  static RunState run;
  ScriptHost plain(shell, run);
  std::vector<Line> lines;
  // Shared buffers that each line overwrites; push_back copies them into strings. Being static,
  // they allow one call at a time.
  static char keyword[kScriptFieldSize], value[kScriptFieldSize];
  const char* start = text.c_str();
  int number = 1;
  for (const char* p = start; p != nullptr && *p != 0; number++) {
    bool hasEquals = false;
    const char* next = ReadScriptLine(plain, p, keyword, value, &hasEquals);
    size_t length = 0;
    while (p + length < next && p[length] != '\r' && p[length] != '\n') length++;
    lines.push_back({number, keyword, value, hasEquals, length >= size_t(kScriptFieldSize)});
    p = next;
  }
  return lines;
}

class Checker {
public:
  explicit Checker(const std::string& text) : lines_(ReadLines(text)) {}

  std::vector<ScriptProblem> run() {
    for (size_t i = 0; i < lines_.size(); i++) {
      const Line& l = lines_[i];
      if (l.cut)
        say(l, "the line is longer than " + std::to_string(kScriptFieldSize - 1) + " bytes; the module cuts it there");
      const std::string trimmed = Trimmed(l.keyword);
      // A blank keyword with an '=' is not skipped: it goes on and is reported as an unknown
      // command. If the keyword is empty after trimming, trimmed[0] is the string's terminating
      // null.
      if (Blank(l.keyword) && !l.hasEquals) continue;
      if (trimmed[0] == ';' || trimmed[0] == '#' || trimmed.rfind("//", 0) == 0) continue;  // a comment
      // checkBlock consumes the braces of the blocks it reads, so one that turns up here belongs
      // to none.
      if (trimmed[0] == '{' || trimmed[0] == '}') {
        say(l, std::string("a block's '") + trimmed[0] + "' without a Text or License command before it");
        continue;
      }
      const Command* c = Find(l.keyword);
      if (!c) {
        if (const Command* spaced = Find(trimmed)) {
          say(l, l.keyword.back() == ' ' || l.keyword.back() == '\t'
                     ? std::string("a space before '='; the module reads '") + l.keyword + "' as no command (write '" +
                           spaced->name + "=')"
                     : std::string("a space before '") + spaced->name + "'; the module reads it as no command");
        } else {
          say(l, "unknown command '" + trimmed + "'" + Suggestion(trimmed) + "; the module ignores the line");
        }
        continue;
      }
      // The index moves to the last line the command took; a block ending at index 7 makes the
      // loop go on at 8.
      i = checkValue(*c, i);
    }
    // checkBlock can report on a block's head after reporting on lines inside it, so the order
    // needs restoring; a stable sort keeps several findings on one line in the order they were
    // made.
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const ScriptProblem& a, const ScriptProblem& b) { return a.line < b.line; });
    // Moves the findings out of the object, so run() is good for one call.
    return std::move(problems_);
  }

private:
  void say(const Line& l, std::string message) { problems_.push_back({l.number, std::move(message)}); }

  // Returns the index of the last line the command takes (its block's end).
  size_t checkValue(const Command& c, size_t i) {
    const Line& l = lines_[i];
    const std::string name = c.name;
    switch (c.value) {
      case Value::kRequired:
        if (!l.hasEquals || Blank(l.value)) say(l, name + " needs a value (" + name + "=...)");
        return i;
      case Value::kNone:
        if (l.hasEquals) say(l, name + " takes no value; the module ignores '=" + l.value + "'");
        return i;
      case Value::kOptional:
        return i;
      case Value::kLevel:
        // 'Silent' and 'Silent=' both pass; 'Silent=3' is reported, and so is 'Silent=01', since
        // the text is compared, not a number.
        if (l.hasEquals && !(l.value == "0" || l.value == "1" || l.value == "2" || l.value.empty()))
          say(l, name + "=" + l.value + " is out of range: " + name + " takes 0, 1 or 2");
        return i;
      case Value::kShortcut:
        return checkShortcut(l, i);
      case Value::kTextBlock:
        // With '=' the text is on this line and no block is read; a bare Text is handled like
        // License.
        if (l.hasEquals) return i;
        [[fallthrough]];
      case Value::kBlock:
        return checkBlock(name, i);
    }
    return i;
  }

  size_t checkShortcut(const Line& l, size_t i) {
    std::vector<std::string> args;
    char arg[kScriptFieldSize];
    for (const char* p = l.value.c_str(); p != nullptr && *p != 0;) {
      p = SplitArgument(p, arg);
      args.push_back(arg);
    }
    if (args.size() < 2 || Blank(args[0]) || Blank(args[1]))
      say(l, "Shortcut needs at least KIND,TARGET (KIND,TARGET,FOLDER,DESCRIPTION,NAME,ICON)");
    else if (args.size() > size_t(kScriptArgs))
      say(l, "Shortcut takes " + std::to_string(kScriptArgs) + " fields; the module ignores the " +
                 std::to_string(args.size() - kScriptArgs) + " after them");
    return i;
  }

  // The module takes the lines up to the next one starting with '}' (a first line starting
  // with '{' is left out) and runs every line of the script as a command as well, the block's
  // lines included.
  size_t checkBlock(const std::string& name, size_t i) {
    const Line& head = lines_[i];
    // Tests the very first character, so an indented brace neither opens nor closes a block.
    auto startsWith = [&](size_t k, char c) { return !lines_[k].keyword.empty() && lines_[k].keyword[0] == c; };
    size_t k = i + 1;
    // Without the '{' k stays on the line after the head, which is then counted as block text.
    if (k < lines_.size() && startsWith(k, '{')) k++;
    else say(head, name + " is followed by its block: a line starting with '{' is expected after it");
    size_t bytes = 0;
    for (; k < lines_.size(); k++) {
      const Line& l = lines_[k];
      if (startsWith(k, '}')) {
        if (bytes >= size_t(kScriptBlockSize))
          say(head, "the " + name + " block holds " + std::to_string(bytes) + " bytes; the module keeps the first " +
                        std::to_string(kScriptBlockSize - 1));
        return k;
      }
      if (l.cut) say(l, "the line is longer than " + std::to_string(kScriptFieldSize - 1) + " bytes; the module cuts it there");
      // Two bytes are added per line for its line end: 'Path=abc' counts 4 + 1 + 3 + 2 = 10.
      bytes += l.keyword.size() + (l.hasEquals ? 1 + l.value.size() : 0) + 2;
      if (const Command* c = Find(l.keyword))
        say(l, "this line of the " + name + " block reads as the command '" + c->name +
                   "' too: the module runs every line of the script");
    }
    say(head, "the " + name + " block is not closed: no line starting with '}' after it");
    // Past the last index, so the loop in run() ends: an unclosed block has taken the rest of the
    // script.
    return lines_.size();
  }

  std::vector<Line> lines_;
  std::vector<ScriptProblem> problems_;
};

}  // namespace

std::vector<ScriptProblem> CheckScript(const std::string& text) { return Checker(text).run(); }
