#include "tools/lib/archive/VolumeNames.h"

#include <cstring>

#include "archive/ArchiveReader.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t NamePartStart(const std::string& s) {
  const size_t slash = s.find_last_of("/\\:");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string NextVolumeName(const std::string& name, bool extensionScheme) {
  // The reader's own rule names the volumes, so that it finds each one the writer wrote. It works
  // in place in a name buffer and grows a name by at most five characters (".qor" and one digit).
  char buffer[kNameBufferSize];
  if (name.size() + 6 > sizeof buffer || name.find('\0') != std::string::npos) return {};
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  ArchiveReader::nextVolumeName(buffer, extensionScheme);
  return buffer;
}

std::string FirstNumberedVolumeName(const std::string& name) {
  const size_t part = NamePartStart(name);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < part) dot = name.size();
  for (size_t i = part; i < dot; i++)
    if (IsDigit(name[i])) return name;
  return name.substr(0, dot) + ".part1" + name.substr(dot);
}
