#include "shell/ActionRules.h"

#include <cstring>

#include "platform/Charset.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

// Copies `length` bytes of `src` into `dst` of kCommandSize bytes, cut to fit, terminated.
void CopySpan(char* dst, const char* src, size_t length) {
  if (length > static_cast<size_t>(kCommandSize - 1)) length = kCommandSize - 1;
  std::memcpy(dst, src, length);
  dst[length] = 0;
}

}  // namespace

void AppendSetupSwitches(char* command, int capacity, const char* switches) {
  if (switches[0] == 0) return;
  if (switches[0] != ' ') AppendText(command, " ", static_cast<size_t>(capacity));
  AppendText(command, switches, static_cast<size_t>(capacity));
}

void CutProgramCommand(const char* command, ProgramCommand* out) {
  out->parameters[0] = 0;
  const bool quoted = command[0] == '"';
  const char* fileStart = quoted ? command + 1 : command;
  const char* fileEnd = nullptr;  // end of the file part; null: the whole rest
  const char* rawEnd = nullptr;   // end of the text used for the second attempt
  const char* parameters = nullptr;
  for (const char* p = command; *p != 0; p++) {
    if (*p == '"') {
      const char* closing = std::strchr(p + 1, '"');
      if (closing == nullptr) break;  // unclosed: everything after it is the file
      // The closing quote counts as the space that cuts the command, so spaces between the
      // quotes stay part of the name.
      fileEnd = rawEnd = closing;
      parameters = closing + 1;
      break;
    }
    if (*p == ' ') {
      fileEnd = rawEnd = p;
      parameters = p + 1;
      break;
    }
    if (p[1] == '/') {
      // "setup.exe/S": the switch starts the parameters and the name ends before it, so that
      // the program is found.
      fileEnd = rawEnd = p + 1;
      parameters = p + 1;
      break;
    }
  }
  if (fileEnd == nullptr) fileEnd = rawEnd = command + std::strlen(command);
  if (fileEnd < fileStart) fileEnd = fileStart;
  CopySpan(out->file, fileStart, static_cast<size_t>(fileEnd - fileStart));
  CopySpan(out->rawFile, command, static_cast<size_t>(rawEnd - command));
  if (parameters != nullptr) CopyText(out->parameters, parameters, kCommandSize);
  out->installVerb = ExtensionIs(out->file, "inf");
}

bool IsExecutableName(const char* file) { return ExtensionIs(file, "exe"); }

void SplitShortcutTarget(const char* text, PathProbe exists, char* target, char* arguments) {
  arguments[0] = 0;
  if (text[0] == '"') {
    const char* start = text + 1;
    const char* closing = start[0] == 0 ? nullptr : FindCharMb(start + 1, '"');
    if (closing == nullptr) {
      CopyText(target, start, kCommandSize);
      return;
    }
    CopySpan(target, start, static_cast<size_t>(closing - start));
    CopyText(arguments, closing + 1, kCommandSize);
    return;
  }
  CopyText(target, text, kCommandSize);
  if (exists(text)) return;
  // The longest prefix that names something decides, so "C:\My Tools\run.exe /x" finds the
  // program although "C:\My" does not exist.
  char prefix[kCommandSize];
  const char* cut = nullptr;
  for (const char* p = text; *p != 0; p = NextCharPos(p)) {
    if (*p != ' ' && *p != '/') continue;
    CopySpan(prefix, text, static_cast<size_t>(p - text));
    if (exists(prefix)) cut = p;
  }
  if (cut == nullptr) return;
  target[cut - text] = 0;
  const char* rest = cut;
  if (*rest == ' ')
    while (*rest == ' ') rest++;
  CopyText(arguments, rest, kCommandSize);
}

void EnsureTrailingBackslash(char* path) {
  if (path[0] != 0 && *LastCharOf(path) == '\\') return;
  AppendText(path, "\\", kNameBufferSize);
}

int ShortcutFolderId(const char* kind) {
  switch (OemUpperChar(static_cast<uint8_t>(kind[0]))) {
    case 'P': return 2;   // CSIDL_PROGRAMS
    case 'S': return 11;  // CSIDL_STARTMENU
    case 'T': return 7;   // CSIDL_STARTUP
    default: return 16;   // CSIDL_DESKTOPDIRECTORY
  }
}

void ComposeLinkPath(const char* specialFolder, const char* subFolder, const char* name,
                     const char* target, char* linkPath, char* folderOut) {
  CopyText(linkPath, specialFolder, kNameBufferSize);
  EnsureTrailingBackslash(linkPath);
  if (subFolder[0] != 0) {
    AppendText(linkPath, subFolder, kNameBufferSize);
    EnsureTrailingBackslash(linkPath);
  }
  CopyText(folderOut, linkPath, kNameBufferSize);
  AppendText(linkPath, NamePartOf(name[0] != 0 ? name : target), kNameBufferSize);
  if (!ExtensionIs(linkPath, "lnk")) AppendText(linkPath, ".lnk", kNameBufferSize);
}

bool IsInsideDestination(const char* value) {
  if (IsPathSeparatorChar(static_cast<uint8_t>(value[0]))) return false;  // root, UNC, device
  if (value[0] != 0 && IsDriveColon(static_cast<uint8_t>(value[1]))) return false;
  // The system drops trailing dots and spaces of every component, so ".. " and "..." climb out
  // like "..": refuse every component made of dots and spaces with more than one dot.
  const char* component = value;
  for (const char* p = value;; p = NextCharPos(p)) {
    if (*p == 0 || IsPathSeparatorChar(static_cast<uint8_t>(*p))) {
      int dots = 0;
      bool onlyDotsAndSpaces = true;
      for (const char* c = component; c < p; c++) {
        if (*c == '.') dots++;
        else if (*c != ' ') onlyDotsAndSpaces = false;
      }
      if (onlyDotsAndSpaces && dots > 1) return false;
      if (*p == 0) break;
      component = p + 1;
    }
  }
  return true;
}

void SavedDestinationName(const char* scriptPath, char* out) {
  CopyText(out, scriptPath, kNameBufferSize);
  for (char* p = out; *p != 0; p = NextCharPos(p))
    if (*p == ':' || *p == '\\' || *p == '/') *p = '%';
}

void InUseName(const char* name, int number, char* out) {
  FormatText(out, kNameBufferSize, "%s.%d.tmp", name, number);
}
