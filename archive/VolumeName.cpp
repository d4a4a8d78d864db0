// Names of the volumes of a set. Two schemes: the extension counts up (a.qor, a.q00, a.q01 ...)
// or a number inside the name does (a.part1.qor, a.part2.qor ...).
#include <cstring>

#include "archive/ArchiveReader.h"
#include "platform/Paths.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Inserts `c` at `at`, moving the rest right; the name stays within its buffer.
void InsertChar(char* name, char* at, char c) {
  size_t length = std::strlen(name);
  if (length + 1 >= size_t(kNameBufferSize)) return;
  std::memmove(at + 1, at, length - size_t(at - name) + 1);
  *at = c;
}

void SetExtension(char* name, char* dot, const char* ext) {
  const size_t room = size_t(kNameBufferSize) - size_t(dot - name) - 1;
  size_t n = std::strlen(ext);
  if (n > room) n = room;
  std::memcpy(dot + 1, ext, n);
  dot[1 + n] = 0;
}

// Adds one to the decimal number whose last digit is at `last`, growing it by a leading "1"
// when every digit carried.
void IncrementNumber(char* name, char* last) {
  char* p = last;
  for (;;) {
    if (!IsDigit(*p)) {
      InsertChar(name, p + 1, '1');
      return;
    }
    if (*p != '9') {
      ++*p;
      return;
    }
    *p = '0';
    if (p == name) {
      InsertChar(name, p, '1');
      return;
    }
    --p;
  }
}

}  // namespace

void ArchiveReader::nextVolumeName(char* name, bool extensionScheme) {
  char* dot = ExtensionOf(name);
  if (!dot) {
    const size_t length = std::strlen(name);
    if (length + 4 >= size_t(kNameBufferSize)) return;
    std::memcpy(name + length, ".qor", 5);
    dot = name + length;
  }
  if (dot[1] == 0 || CompareTextNoCase(dot + 1, "exe") == 0 || CompareTextNoCase(dot + 1, "sfx") == 0)
    SetExtension(name, dot, "qor");

  if (extensionScheme) {
    char* ext = dot + 1;
    if (!IsDigit(ext[1]) || !IsDigit(ext[2])) {
      const char counted[4] = {ext[0] ? ext[0] : 'q', '0', '0', 0};
      SetExtension(name, dot, counted);
      return;
    }
    for (char* p = ext + 2;; --p) {
      if (p == ext) {
        *p = *p == '9' ? 'A' : char(*p + 1);
        return;
      }
      if (*p != '9') {
        ++*p;
        return;
      }
      *p = '0';
    }
  }

  // Numbered scheme: the volume number is the last digit run of the name part, unless an earlier
  // run stands in a name part that has a dot before it ("data.part3of5" counts the 3, not the 5).
  // Digits of the folders are never counted: the volumes of a set lie side by side in one folder.
  char* const namePart = NamePartOf(name);
  char* last = name + std::strlen(name) - 1;
  while (last > namePart && !IsDigit(*last)) --last;
  if (!IsDigit(*last)) {
    // A name without any number starts the count before its extension.
    InsertChar(name, dot, '1');
    return;
  }
  ptrdiff_t q = last - name;
  const ptrdiff_t start = namePart - name;
  while (q > start && IsDigit(name[q - 1])) --q;
  for (--q; q >= start && name[q] != '.'; --q) {
    if (IsDigit(name[q])) {
      if (name + q > namePart && std::memchr(namePart, '.', size_t(name + q - namePart)))
        last = name + q;
      break;
    }
  }
  IncrementNumber(name, last);
}
