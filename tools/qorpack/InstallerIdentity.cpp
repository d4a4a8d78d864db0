/*
 * Chooses the execution level for an installer module and writes it, with any icon and version
 * strings, into the module's bytes in memory. A level named in the options wins; otherwise the
 * script is narrowed to plain text, read line by line, and judged by its TempMode and Path lines.
 * The module is changed only after the options, script and icon have been read without error.
 */
#include "InstallerIdentity.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "PathText.h"
#include "platform/Paths.h"
#include "report/ExitStatus.h"
#include "report/RunState.h"
#include "shell/Script.h"
#include "shell/ShellState.h"
#include "tools/lib/pe/PeImage.h"

namespace {

// The script as the module's line reader takes it: narrow text, UTF-16 brought down to its
// ASCII (the keywords and the start of a Path are all the rule looks at).
std::string NarrowScript(const std::vector<uint8_t>& script) {
  std::string text;
  if (script.size() >= 2 && script[0] == 0xFF && script[1] == 0xFE) {
    for (size_t i = 2; i + 1 < script.size(); i += 2) {
      // Low byte first: 50 00 gives 0x0050, 'P'. A unit from 0x80 up becomes one '?', and the loop
      // bound drops an odd last byte.
      const unsigned unit = script[i] | script[i + 1] << 8;
      if (unit == 0) break;
      text.push_back(unit < 0x80 ? char(unit) : '?');
    }
  } else {
    for (uint8_t c : script) {
      if (c == 0) break;
      text.push_back(char(c));
    }
  }
  return text;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  // tolower is undefined for negative values other than EOF, so bytes from 0x80 up pass through
  // uint8_t first.
  for (size_t i = 0; i < n; i++)
    if (std::tolower(uint8_t(text[i])) != std::tolower(uint8_t(prefix[i]))) return false;
  return true;
}

// An absolute destination below the program files folder: "C:\Program Files\..." (either of
// the two folders) or one of the variables that name them.
bool InProgramFiles(const std::string& path) {
  static const char* const kVariables[] = {"%ProgramFiles%", "%ProgramFiles(x86)%", "%ProgramW6432%",
                                           "%CommonProgramFiles%", "%CommonProgramFiles(x86)%"};
  for (const char* v : kVariables)
    if (StartsWithNoCase(path, v)) return true;
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return false;
  const std::string rest = path.substr(3);
  for (const char* folder : {"Program Files", "Program Files (x86)"}) {
    if (StartsWithNoCase(rest, folder)) {
      // The name must end here, or "Program Files Old" would match too. "Program Files (x86)\App"
      // fails the first folder because a space follows, then matches the second. A quote counts as
      // an end because the caller strips only the opening one.
      const size_t n = std::strlen(folder);
      if (rest.size() == n || rest[n] == '\\' || rest[n] == '"') return true;
    }
  }
  return false;
}

// False, with `level` untouched, for other names including the empty one; PrepareInstallerModule
// then derives the level from the script.
bool LevelFromName(const std::string& name, ExecutionLevel& level) {
  if (name == "user") level = ExecutionLevel::kAsInvoker;
  else if (name == "admin") level = ExecutionLevel::kRequireAdministrator;
  else if (name == "highest") level = ExecutionLevel::kHighestAvailable;
  else return false;
  return true;
}

bool ReadFile(const std::string& name, std::vector<uint8_t>& out) {
  std::ifstream in(PathFromArg(name), std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

ExecutionLevel DefaultExecutionLevel(const std::vector<uint8_t>& script, std::string& reason) {
  const std::string text = NarrowScript(script);
  // No expansion: a %variable% is judged by its name. Only lines are read, so the records the
  // passes would set are left alone.
  static ShellState shell;
  static RunState run;
  ScriptHost plain(shell, run);
  static char keyword[kScriptFieldSize], value[kScriptFieldSize];
  bool hasEquals = false, tempMode = false, havePath = false;
  std::string path;
  // p points into `text`, which must stay unchanged until the reader returns null.
  for (const char* p = text.c_str(); (p = ReadScriptLine(plain, p, keyword, value, &hasEquals)) != nullptr;) {
    if (CompareTextNoCase(keyword, "TempMode") == 0) tempMode = true;
    if (CompareTextNoCase(keyword, "Path") == 0 && hasEquals) {
      havePath = true;  // the last one counts, as in the module
      path = value[0] == '"' ? value + 1 : value;
    }
  }
  // Tested after the whole script is read, so TempMode outranks a Path wherever either stands.
  if (tempMode) {
    reason = "TempMode installs into a temporary folder";
    return ExecutionLevel::kAsInvoker;
  }
  if (!havePath) {
    reason = "the script sets no Path: the installer's current folder";
    return ExecutionLevel::kAsInvoker;
  }
  if (path.compare(0, 2, ".\\") == 0) {
    reason = "Path is relative to the current folder";
    return ExecutionLevel::kAsInvoker;
  }
  // "D:\Games" is absolute and outside, so the user's own level is enough; "MyApp" is not absolute
  // and needs administrator rights. An empty Path also counts as not absolute, since path[0] is
  // then the terminating null. Other variables, such as "%TEMP%", count as absolute.
  const bool absolute = path[0] == '\\' || (path.size() > 1 && path[1] == ':') || path[0] == '%';
  if (!absolute || InProgramFiles(path)) {
    reason = "Path lies below the program files folder";
    return ExecutionLevel::kRequireAdministrator;
  }
  reason = "Path lies outside the program files folder";
  return ExecutionLevel::kAsInvoker;
}

int PrepareInstallerModule(const Options& o, std::vector<uint8_t>& module, std::string& error) {
  // Separates a requested change, which must succeed or be reported, from the default treatment,
  // which lets a module that does not parse pass unchanged.
  const bool asked = !o.elevation.empty() || !o.icon.empty() || !o.versionInfo.empty();
  if (o.sfxModule.empty()) {
    if (!asked) return kExitSuccess;
    error = std::string(!o.elevation.empty() ? "--elevation" : !o.icon.empty() ? "--icon" : "--version-info") +
            " needs --sfx";
    return kExitFatal;
  }
  PeImage image;
  // The parse only checks that this is a usable executable; `image` is not needed afterwards.
  if (!ParsePeImage(module, image, error)) {
    if (!asked) return kExitSuccess;
    error = Printable(o.sfxModule) + ": " + error;
    return kExitFatal;
  }

  ModuleIdentity identity;
  // Stands only when --elevation names a known level; DefaultExecutionLevel overwrites it
  // otherwise.
  std::string reason = "--elevation " + o.elevation;
  if (!LevelFromName(o.elevation, identity.level)) {
    std::vector<uint8_t> script;
    // Without a script the bytes stay empty, which DefaultExecutionLevel treats as a script with
    // no Path: the user's own level.
    if (!o.script.empty() && !ReadFile(o.script, script)) {
      error = "cannot open " + Printable(o.script) + ": " + std::strerror(errno);
      return kExitOpen;
    }
    identity.level = DefaultExecutionLevel(script, reason);
  }
  if (!o.icon.empty() && !ReadFile(o.icon, identity.icon)) {
    error = "cannot open " + Printable(o.icon) + ": " + std::strerror(errno);
    return kExitOpen;
  }
  // An empty file reads without error but leaves the same empty vector as no --icon at all, so it
  // is refused here.
  if (!o.icon.empty() && identity.icon.empty()) {
    error = Printable(o.icon) + ": not an icon file";
    return kExitFatal;
  }
  identity.versionStrings = o.versionInfo;
  if (!ApplyModuleIdentity(module, identity, error)) {
    // rfind from position 0 tests for a prefix. Only the icon message gets the icon's file name in
    // front; other errors pass through as they are.
    if (error.rfind("not an icon file", 0) == 0) error = Printable(o.icon) + ": " + error;
    return kExitFatal;
  }
  if (!o.quiet) std::printf("execution level: %s (%s)\n", ExecutionLevelName(identity.level), reason.c_str());
  return kExitSuccess;
}
