#include "shell/LoadScript.h"

#include <cstring>

#include "archive/ArchiveReader.h"
#include "crypt/Crc32.h"
#include "extract/Comment.h"
#include "platform/Charset.h"
#include "platform/Memory.h"
#include "report/ExitStatus.h"
#include "shell/ShellState.h"

namespace {

// The shell keeps its text in UTF-8: a script written in the system's code page is converted
// once here (released and replaced). Plain ASCII is the same in both.
char* AnsiScriptToUtf8(char* text) {
  const char* p = text;
  while (*p != 0 && static_cast<uint8_t>(*p) < 0x80) p++;
  if (*p == 0) return text;
  const size_t length = std::strlen(text);
  // Every byte becomes at most one UTF-16 unit and every unit at most three UTF-8 bytes.
  WideChar* wide = static_cast<WideChar*>(MemAlloc((length + 1) * sizeof(WideChar)));
  char* utf8 = static_cast<char*>(MemAlloc(3 * length + 1));
  const bool ok = wide != nullptr && utf8 != nullptr && AnsiToWide(text, wide, int(length + 1)) &&
                  WideToUtf8(wide, utf8, int(3 * length + 1));
  MemFree(wide);
  if (!ok) {
    MemFree(utf8);
    return text;
  }
  MemFree(text);
  return utf8;
}

}  // namespace

void LoadScript(ShellState& shell, const char* path, const WideChar* widePath) {
  BuildCrc32Table();
  gExitStatus.Reset();
  ArchiveReader reader;
  if (!reader.openChecked(path, widePath)) return;
  GrowArray<uint8_t> comment;
  if (!ReadArchiveComment(reader, comment) || comment.size() == 0) return;
  char* text = static_cast<char*>(MemAlloc(comment.size() + 1));
  if (text == nullptr) return;
  std::memcpy(text, comment.data(), comment.size());
  text[comment.size()] = 0;
  size_t length = comment.size();
  if (!reader.commentIsUtf8) {
    char* converted = AnsiScriptToUtf8(text);
    if (converted != text) length = std::strlen(converted);
    text = converted;
  }
  shell.scriptText = text;
  shell.scriptLength = static_cast<int>(length);
}

void ReleaseScript(ShellState& shell) {
  MemFree(shell.scriptText);
  shell.scriptText = nullptr;
  shell.scriptLength = 0;
}
