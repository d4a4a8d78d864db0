// Paths as qorpack shows them and takes them from the command line. On POSIX a name is bytes
// that need not be UTF-8, so nothing here converts them (a conversion would throw on such a
// name); on Windows the wide names become UTF-8.
#pragma once

#include <filesystem>
#include <string>

inline std::string PathText(const std::filesystem::path& p) {
#ifdef _WIN32
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
#else
  return p.native();
#endif
}

inline std::filesystem::path PathFromArg(const std::string& s) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
#else
  return std::filesystem::path(s);
#endif
}

// Text as it can go to a terminal or a pipe: control characters (ESC, CR, LF, DEL, the C1 range
// and the bidirectional overrides) and bytes that are not UTF-8 are written as escapes
// (\x1b, \u202e), so that a name can neither move the cursor nor pass for another name.
// With `multiline`, tabs, line feeds and a carriage return before a line feed stay as they are
// (a comment's lines).
std::string Printable(const std::string& text, bool multiline = false);

// Printable(PathText(p)).
inline std::string Shown(const std::filesystem::path& p) { return Printable(PathText(p)); }
