/*
 * Interprets the installer script. RunScript walks the text from the top for one pass, has
 * ReadScriptLine cut each line into keyword and expanded value and SplitArgument cut the value
 * into arguments, then acts on the keyword if the pass is the one it belongs to. Results go into
 * the host's shell and run records or out through its virtual calls. Line and question buffers are
 * static, so two passes must not run at the same time.
 */
#include "shell/Script.h"

#include <cstring>

#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "report/ExitStatus.h"
#include "report/RunState.h"
#include "shell/ShellState.h"

namespace {

// The order must match kKeywords, because FindKeyword turns an index of that table into the
// enumerator. kNoKeyword stays last: it is also the loop's bound.
enum Keyword : int {
  kDelete,
  kText,
  kTitle,
  kPath,
  kSilent,
  kOverwrite,
  kSetup,
  kTempMode,
  kLicense,
  kPresetup,
  kExtSign,
  kShortcut,
  kSavePath,
  kNoKeyword,
};

// Compared with the whole keyword part of a line, ignoring case.
constexpr const char* kKeywords[] = {
    "Delete",  "Text",     "Title",  "Path",     "Silent",   "Overwrite", "Setup",
    "TempMode", "License", "Presetup", "ExtSign", "Shortcut", "SavePath",
};

Keyword FindKeyword(const char* keyword) {
  for (int i = 0; i < kNoKeyword; i++)
    if (CompareTextNoCase(keyword, kKeywords[i]) == 0) return static_cast<Keyword>(i);
  return kNoKeyword;
}

// The start dialog's text grows by one Text command at a time, and a script may hold a great
// many: its length and room are kept here, so that each command costs its own length only. A
// text the shell got from elsewhere (or lost) is taken as it is.
GrowingText gStartText;

// Appends `text` to the start text `html` (owned, may be null). Out of memory ends the process.
void AppendStartText(char*& html, const char* text) {
  // The pointer tells whether the kept length still belongs to this text. If not, the room is
  // taken as the text plus its terminator, the least its buffer must have.
  if (html != gStartText.text) {
    gStartText.text = html;
    gStartText.length = html != nullptr ? std::strlen(html) : 0;
    gStartText.capacity = html != nullptr ? gStartText.length + 1 : 0;
  }
  if (!AppendGrowing(gStartText, text, std::strlen(text))) {
    ReportOutOfMemory();
    return;
  }
  html = gStartText.text;
}

// Only the first character counts: "0" gives level 0, while an empty value or a non-digit gives 2.
// Level 1 is final, so no later line can take it back.
void ApplySilent(ShellState& shell, const char* value) {
  if (shell.silentLevel == 1) return;
  shell.silentLevel = (value[0] >= '0' && value[0] <= '9') ? value[0] - '0' : 2;
}

// Each accepted value writes both flags, so they never end up both set here and the last such line
// wins. An empty value means the same as 1; an unknown one changes nothing.
void ApplyOverwrite(RunState& run, const char* value) {
  switch (value[0]) {
    case 0:
    case '1':
      run.overwriteAll = true;
      run.skipExisting = false;
      break;
    case '0':
      run.overwriteAll = false;
      run.skipExisting = false;
      break;
    case '2':
      run.skipExisting = true;
      run.overwriteAll = false;
      break;
    default:
      break;
  }
}

void ApplyText(ScriptHost& host, const ScriptLine& line, const char* next) {
  char* block = nullptr;
  const char* text = line.value;
  if (!line.hasEquals) {
    block = ReadBlock(host, next);
    if (block == nullptr) return;
    text = block;
  }
  char*& html = host.shell.textHtml;
  // A further Text command starts on a new line; the first gets no break in front.
  if (html != nullptr && html[0] != 0) AppendStartText(html, "<br>");
  AppendStartText(html, text);
  MemFree(block);
}

void ApplyPath(ScriptHost& host, const char* value) {
  const char* v = value[0] == '"' ? value + 1 : value;
  char destination[kNameBufferSize];
  // ".\Foo" becomes the relative "Foo", "\Foo" and "C:\Foo" stay as they are, and a bare "Foo"
  // goes below the program files folder, or stays bare when that cannot be read.
  if (v[0] == '.' && v[1] == '\\') {
    CopyText(destination, v + 2, sizeof destination);
  } else if (v[0] == '\\' || (v[0] != 0 && v[1] == ':')) {
    CopyText(destination, v, sizeof destination);
  } else if (host.readProgramFilesDir(destination, sizeof destination)) {
    const size_t n = std::strlen(destination);
    if (n == 0 || destination[n - 1] != '\\') AppendText(destination, "\\", sizeof destination);
    AppendText(destination, v, sizeof destination);
  } else {
    CopyText(destination, v, sizeof destination);
  }
  // A closing quote of a quoted value.
  const size_t n = std::strlen(destination);
  if (n > 0 && destination[n - 1] == '"') destination[n - 1] = 0;

  ShellState& shell = host.shell;
  // Stored before a saved or command-line destination replaces the local copy: scriptPath stays
  // the script's own path, which is what the saved destination is looked up by.
  CopyText(shell.scriptPath, destination, sizeof shell.scriptPath);
  if (shell.savePathEnabled) {
    char saved[kNameBufferSize];
    if (host.loadSavedDestination(shell.scriptPath, saved, sizeof saved))
      CopyText(destination, saved, sizeof destination);
  }
  // The caller's choice on the command line is above both.
  if (shell.commandDestination[0] != 0) CopyText(destination, shell.commandDestination, sizeof destination);
  host.showDestination(destination, shell.scriptPath);
}

// "\n" becomes a line feed and "\\" one backslash; everything else stays.
void UnescapeQuestion(char* text) {
  // Works in place, as two characters become one and the writer never overtakes the reader. The
  // second character of a pair is skipped, so a doubled backslash before "n" yields a backslash
  // and an "n", not a line feed.
  char* out = text;
  for (const char* p = text; *p != 0; p++) {
    if (p[0] == '\\' && (p[1] == 'n' || p[1] == '\\')) {
      *out++ = p[1] == 'n' ? '\n' : '\\';
      p++;
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
}

void ApplyTempFolder(ScriptHost& host, const ScriptLine& line) {
  char folder[kNameBufferSize];
  if (host.createTempFolder(folder, sizeof folder)) host.showDestination(folder, nullptr);

  // A silent run asks nothing, whether the switch or the script made it silent.
  if (line.value[0] == 0 || host.shell.silentFromCommandLine || host.shell.silentLevel == 1) return;
  static char text[kScriptFieldSize];
  static char title[kScriptFieldSize];
  const char* at = std::strchr(line.value, '@');
  bool split = false;
  // Without any comma, "Go on?@Setup" asks "Go on?" under the title "Setup". With a comma, or with
  // nothing after the "@", the first two arguments are used instead.
  if (std::strchr(line.value, ',') == nullptr && at != nullptr && at[1] != 0) {
    const size_t n = static_cast<size_t>(at - line.value);
    std::memcpy(text, line.value, n);
    text[n] = 0;
    CopyText(title, at + 1, sizeof title);
    split = true;
  }
  if (!split) {
    CopyText(text, line.args[0], sizeof text);
    CopyText(title, line.args[1], sizeof title);
  }
  UnescapeQuestion(text);
  if (!host.askYesNo(text, title)) {
    host.shell.keepTempFolder = true;
    host.run.cancelState = kCancelRequested;
    host.endDialog();
  }
}

}  // namespace

const char* ReadScriptLine(ScriptHost& host, const char* position, char* keyword, char* value,
                           bool* hasEquals) {
  if (hasEquals != nullptr) *hasEquals = false;
  if (position == nullptr || *position == 0) return nullptr;

  // Characters past a buffer's end are dropped, the line is still consumed whole.
  static char raw[kScriptFieldSize];
  char* target = keyword;
  int length = 0;
  const char* p = position;
  for (; *p != 0 && *p != '\r' && *p != '\n'; p++) {
    // Only the first "=" splits, since target then points at raw: "Setup=a.exe /x=1" has the value
    // "a.exe /x=1". Without a value buffer the "=" stays in the keyword part.
    if (value != nullptr && target == keyword && *p == '=') {
      keyword[length] = 0;
      if (hasEquals != nullptr) *hasEquals = true;
      target = raw;
      length = 0;
      continue;
    }
    if (length < kScriptFieldSize - 1) target[length++] = *p;
  }
  target[length] = 0;
  if (*p == '\r') {
    p++;
    // The test keeps a carriage return at the very end from moving p past the terminator.
    if (*p != 0) p++;  // taken to be the line feed
  } else if (*p == '\n') {
    p++;
  }

  if (value != nullptr) {
    if (target == raw)
      host.expand(raw, value, kScriptFieldSize);
    else
      value[0] = 0;
  }
  return p;
}

const char* SplitArgument(const char* position, char* out) {
  // Cleared before the null test, so that a call past the last argument still leaves an empty
  // string in out.
  out[0] = 0;
  if (position == nullptr || *position == 0) return nullptr;
  int length = 0;
  auto put = [&](char c) {
    if (length < kScriptFieldSize - 1) out[length++] = c;
  };
  const char* p = position;
  bool quoted = false;
  while (*p != 0) {
    // A pair at the start, followed by a comma or the end, is an empty argument; elsewhere it is
    // one quote, so a""b gives a"b.
    if (p[0] == '"' && p[1] == '"') {
      // An empty quoted argument, or one literal quote.
      if (p == position && (p[2] == ',' || p[2] == 0)) {
        p += 2;
        continue;
      }
      put('"');
      p += 2;
      continue;
    }
    if (*p == '"') {
      // A quote opens only when another follows later in the value; a lone one, as in 5" disk, is
      // kept as text. Between quotes a comma does not separate: "b, c",d gives "b, c" without its
      // quotes, then "d".
      if (quoted || std::strchr(p + 1, '"') != nullptr) {
        quoted = !quoted;
      } else {
        put('"');
      }
      p++;
      continue;
    }
    if (*p == ',' && !quoted) {
      p++;
      while (*p == ' ' || *p == '\t') p++;
      out[length] = 0;
      return p;
    }
    put(*p++);
  }
  out[length] = 0;
  return p;
}

char* ReadBlock(ScriptHost& host, const char* position) {
  char* result = static_cast<char*>(AllocOrReport(kScriptBlockSize));
  if (result == nullptr) return nullptr;
  result[0] = 0;
  size_t length = 0;
  static char line[kScriptFieldSize];
  // With no value buffer, lines containing "=" come back whole and unexpanded. The end of the
  // script closes a block that has no "}" line.
  while ((position = ReadScriptLine(host, position, line, nullptr, nullptr)) != nullptr) {
    // Skipped only while nothing has been collected; after the first line, even a blank one, a
    // leading "{" is text.
    if (length == 0 && line[0] == '{') continue;
    if (line[0] == '}') break;
    // From the end kept, not by searching for it: a block of many short lines stays linear.
    length += CopyText(result + length, line, kScriptBlockSize - length);
    while (length > 0 && result[length - 1] == ' ') result[--length] = 0;
    length += CopyText(result + length, "\r\n", kScriptBlockSize - length);
  }
  return result;
}

void RunScript(ScriptHost& host, ScriptPass pass) {
  if (host.shell.scriptText == nullptr) return;
  // On the heap: the line and its six arguments take 32 KB.
  ScriptLine* line = static_cast<ScriptLine*>(AllocOrReport(sizeof(ScriptLine)));
  if (line == nullptr) return;
  const char* position = host.shell.scriptText;
  while ((position = ReadScriptLine(host, position, line->keyword, line->value, &line->hasEquals)) !=
         nullptr) {
    const char* argument = line->value;
    // All six are written for every line, the unused ones as empty strings, so nothing of the
    // previous line's arguments remains.
    for (char* arg : line->args) argument = SplitArgument(argument, arg);

    switch (FindKeyword(line->keyword)) {
      case kDelete:
        if (pass == DeletePass) host.deleteMatching(line->value);
        break;
      case kText:
        // position is passed by value, so the loop goes on to read the block's lines itself as
        // ordinary script lines.
        if (pass == LayoutPass) ApplyText(host, *line, position);
        break;
      case kTitle:
        if (pass == LayoutPass) host.setTitle(line->value);
        break;
      case kPath:
        if (pass == LayoutPass) ApplyPath(host, line->value);
        break;
      // Silent and Overwrite have no pass test and are applied again in every pass.
      case kSilent:
        ApplySilent(host.shell, line->value);
        break;
      case kOverwrite:
        ApplyOverwrite(host.run, line->value);
        break;
      case kSetup:
        if (pass == SetupPass) host.runProgram(line->value, false);
        break;
      case kTempMode:
        // The options pass only sets the flags, raising an interactive run to level 2; the folder
        // and the question wait for the temporary folder pass.
        if (pass == OptionsPass) {
          if (host.shell.silentLevel == 0) host.shell.silentLevel = 2;
          host.shell.tempMode = true;
        } else if (pass == TempFolderPass) {
          ApplyTempFolder(host, *line);
        }
        break;
      case kLicense:
        if (pass == LicensePass) {
          if (line->value[0] != 0) host.setLicenseTitle(line->value);
          char* block = ReadBlock(host, position);
          if (block != nullptr) {
            // The old text is released only once the new block exists, so running out of memory
            // keeps it. A later License replaces the text, where Text appends.
            MemFree(host.shell.licenseText);
            host.shell.licenseText = block;
          }
        }
        break;
      case kPresetup:
        if (pass == PresetupPass) host.runProgram(line->value, true);
        break;
      case kShortcut:
        if (pass == ShortcutPass) host.createShortcut(*line);
        break;
      case kSavePath:
        if (pass == OptionsPass) host.shell.savePathEnabled = true;
        break;
      case kExtSign:
      case kNoKeyword:
        break;
    }
  }
  MemFree(line);
}
