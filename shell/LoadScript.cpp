#include "shell/LoadScript.h"

#include <cstring>

#include "archive/ArchiveReader.h"
#include "crypt/Crc32.h"
#include "extract/Comment.h"
#include "platform/Memory.h"
#include "report/ExitStatus.h"
#include "shell/ShellState.h"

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
  shell.scriptText = text;
  shell.scriptLength = static_cast<int>(comment.size());
}

void ReleaseScript(ShellState& shell) {
  MemFree(shell.scriptText);
  shell.scriptText = nullptr;
  shell.scriptLength = 0;
}
