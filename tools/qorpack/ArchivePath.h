// An archive named on the command line in the two forms the reader takes: narrow (UTF-8 on the
// host, where that is the file system's code page) and wide (used on Windows).
#pragma once

#include <filesystem>
#include <string>

#include "platform/Types.h"

struct ArchivePath {
  std::filesystem::path path;
  std::string narrow;
  std::u16string wide;
  const WideChar* wideName() const { return reinterpret_cast<const WideChar*>(wide.c_str()); }
  // Both forms fit the reader's name buffers.
  bool fits() const {
    return narrow.size() < size_t(kNameBufferSize) && wide.size() < size_t(kNameBufferSize);
  }
  bool exists() const {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  }
};

// Made absolute, so that messages and volume names do not depend on the current folder.
inline ArchivePath MakeArchivePath(const std::string& utf8) {
  ArchivePath a;
  std::error_code ec;
  a.path = std::filesystem::absolute(std::filesystem::path(std::u8string(utf8.begin(), utf8.end())), ec);
  const auto u8 = a.path.u8string();
  a.narrow.assign(u8.begin(), u8.end());
  a.wide = a.path.u16string();
  return a;
}
