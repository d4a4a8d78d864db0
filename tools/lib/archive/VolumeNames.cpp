#include "tools/lib/archive/VolumeNames.h"

#include <cctype>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t NamePartStart(const std::string& s) {
  const size_t slash = s.find_last_of("/\\:");
  return slash == std::string::npos ? 0 : slash + 1;
}

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; i++)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return i == a.size() && b[i] == 0;
}

}  // namespace

std::string NextVolumeName(const std::string& input, bool extensionScheme) {
  std::string s = input;
  const size_t part = NamePartStart(s);
  size_t dot = s.rfind('.');
  if (dot == std::string::npos || dot < part) {
    dot = s.size();
    s += ".qor";
  }
  const std::string ext = s.substr(dot + 1);
  if (ext.empty() || EqualsNoCase(ext, "exe") || EqualsNoCase(ext, "sfx")) s = s.substr(0, dot + 1) + "qor";

  if (extensionScheme) {
    const size_t e = dot + 1;
    if (s.size() < e + 3 || !IsDigit(s[e + 1]) || !IsDigit(s[e + 2])) {
      s = s.substr(0, e + 1) + "00";
      return s;
    }
    for (size_t i = e + 2;; i--) {
      if (i == e) {
        s[i] = s[i] == '9' ? 'A' : char(s[i] + 1);
        break;
      }
      if (s[i] != '9') {
        s[i]++;
        break;
      }
      s[i] = '0';
    }
    return s;
  }

  // Numbered: the last digit run, unless an earlier run sits after a dot of the name part
  // (data.part3of5 counts the 3, not the 5).
  size_t d = s.size();
  while (d > part && !IsDigit(s[d - 1])) d--;
  if (d == part) return s;  // nothing to count
  size_t numberEnd = d;     // one past the last digit of the chosen run
  size_t i = d;
  while (i > part && IsDigit(s[i - 1])) i--;
  for (size_t j = i; j > part && s[j - 1] != '.'; j--) {
    if (IsDigit(s[j - 1])) {
      if (s.find('.', part) < j - 1) numberEnd = j;
      break;
    }
  }
  size_t k = numberEnd;
  while (true) {
    if (k == part || !IsDigit(s[k - 1])) {
      s.insert(k, 1, '1');
      break;
    }
    if (s[k - 1] != '9') {
      s[k - 1]++;
      break;
    }
    s[k - 1] = '0';
    k--;
  }
  return s;
}

std::string FirstNumberedVolumeName(const std::string& name) {
  const size_t part = NamePartStart(name);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < part) dot = name.size();
  for (size_t i = part; i < dot; i++)
    if (IsDigit(name[i])) return name;
  return name.substr(0, dot) + ".part1" + name.substr(dot);
}
