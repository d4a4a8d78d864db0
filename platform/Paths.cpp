// Path rules shared by both backends. Only the comparisons and ExpandToFullPath need the system
// and live in the backends.
#include "platform/Paths.h"

#include <cstring>

#include "platform/Charset.h"

namespace {

template <typename Char>
size_t Length(const Char* s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

template <typename Char>
void CopyBounded(Char* out, const Char* src, size_t n) {
  if (n > kNameBufferSize - 1) n = kNameBufferSize - 1;
  // The regions may overlap, as StripUnsafe copies the tail of a name over its own start when out
  // is the name itself.
  std::memmove(out, src, n * sizeof(Char));
  out[n] = 0;
}

// A path component that the system may resolve to the parent folder: ".." itself, and ".."
// followed by further dots or spaces, which Windows trims from a component before resolving it.
template <typename Char>
bool IsParentComponent(const Char* begin, const Char* end) {
  // "..." and ".. " qualify, while "..a" is an ordinary name.
  if (end - begin < 2 || begin[0] != '.' || begin[1] != '.') return false;
  for (const Char* p = begin + 2; p < end; p++)
    if (*p != '.' && *p != ' ') return false;
  return true;
}

template <typename Char>
const Char* FindUnit(const Char* s, Char c) {
  for (; *s != 0; s++)
    if (*s == c) return s;
  return nullptr;
}

// Without out nothing is written and the result is a pointer to the part that is kept. That start
// only ever moves forward, so the second loop must end.
template <typename Char>
const Char* StripUnsafe(const Char* name, Char* out) {
  // Everything up to the last component that climbs out of its parent is dropped.
  const Char* start = name;
  const Char* component = name;
  for (const Char* s = name; *s != 0; s++) {
    if (!IsPathSeparatorChar(*s)) continue;
    // In "a\..\b" the component ".." ends at the second separator, so start moves to "b".
    if (IsParentComponent(component, s)) start = s + 1;
    component = s + 1;
  }
  // Then drive prefixes, network roots and leading runs of separators and dots, repeatedly.
  for (;;) {
    // One pass can expose another prefix: "C:\D:\x" becomes "D:\x", then "x", and the next pass
    // changes nothing and ends the loop.
    const Char* p = start;
    if (p[0] != 0 && IsDriveColon(p[1])) p += 2;
    if (p[0] == '\\' && p[1] == '\\') {
      const Char* server = FindUnit(p + 2, static_cast<Char>('\\'));
      if (server != nullptr) {
        // "\\server\share\dir" goes on at "dir". When no separator follows the share, p stays put
        // and the step below removes just the leading separators, leaving "server\share".
        const Char* share = FindUnit(server + 1, static_cast<Char>('\\'));
        if (share != nullptr) p = share + 1;
      }
    }
    const Char* next = p;
    for (const Char* q = p; IsPathSeparatorChar(*q) || *q == '.'; q++)
      if (IsPathSeparatorChar(*q)) next = q + 1;
    if (next == start) break;
    start = next;
  }
  // Static, because without out the caller receives this pointer itself rather than one into name.
  static constexpr Char kEmpty[1] = {0};
  if (IsParentComponent(start, start + Length(start))) start = kEmpty;
  if (out == nullptr) return start;
  CopyBounded(out, start, Length(start));
  return out;
}

template <typename Char>
bool IsPrintable(const Char* s) {
  for (; *s != 0; s++)
    if (*s < 32 || *s > 127) return false;
  return true;
}

inline bool IsForbiddenExtended(unsigned c) {
  return c == '?' || c == '*' || c == '<' || c == '>' || c == '|' || c == '"';
}

template <typename Char>
void CutName(Char* path) {
  Char* p = const_cast<Char*>(NamePartOf(static_cast<const Char*>(path)));
  *p = 0;
  if (p > path && IsPathSeparatorChar(p[-1])) {
    // In "C:\name" the separator is at index 2 behind a drive colon, so it stays; "C:" alone would
    // mean the current folder of that drive.
    const bool root = (p - 1 == path) || (p - 1 == path + 2 && IsDriveColon(path[1]));
    if (!root) p[-1] = 0;
  }
}

}  // namespace

// Walks forward from the start because the second byte of a double-byte character may equal '\',
// and a backward scan would take it for a separator.
const char* NamePartOf(const char* path) {
  const char* after = nullptr;
  for (const char* p = path; *p != 0; p = NextCharPos(p))
    if (IsPathSeparatorChar(static_cast<uint8_t>(*p))) after = p + 1;
  if (after != nullptr) return after;
  // After a lead byte, path[1] is the second half of a character and not a drive colon.
  const bool singleByteFirst = !(IsMultiByteAnsi() && LeadBytes().isLead[static_cast<uint8_t>(path[0])]);
  if (path[0] != 0 && IsDriveColon(path[1]) && singleByteFirst) return path + 2;
  return path;
}

const WideChar* NamePartOf(const WideChar* path) {
  for (const WideChar* p = path + WideLength(path); p > path; p--)
    if (IsPathSeparatorChar(p[-1])) return p;
  if (path[0] != 0 && IsDriveColon(path[1])) return path + 2;
  return path;
}

const char* LastCharOf(const char* path) {
  const char* last = path;
  for (const char* p = path; *p != 0; p = NextCharPos(p)) last = p;
  return last;
}

void CopyFolderPart(const char* path, char* out) {
  CopyBounded(out, path, static_cast<size_t>(NamePartOf(path) - path));
}

void CopyFolderPart(const WideChar* path, WideChar* out) {
  CopyBounded(out, path, static_cast<size_t>(NamePartOf(path) - path));
}

void CutNamePart(char* path) { CutName(path); }
void CutNamePart(WideChar* path) { CutName(path); }

// Searching the name part alone keeps a folder's dot from counting: "a.b\c" has no extension.
const char* ExtensionOf(const char* name) { return FindLastCharMb(NamePartOf(name), '.'); }

bool ExtensionIs(const char* name, const char* ext) {
  const char* dot = ExtensionOf(name);
  return dot != nullptr && CompareTextNoCase(dot + 1, ext) == 0;
}

bool ContainsWildcards(const char* narrow, const WideChar* wide) {
  if (wide != nullptr && wide[0] != 0) {
    static constexpr WideChar kWild[] = {'*', '?', 0};
    return WideFindAnyOf(wide, kWild) != nullptr;
  }
  return narrow != nullptr && std::strpbrk(narrow, "*?") != nullptr;
}

const char* StripUnsafePathPrefix(const char* name, char* out) { return StripUnsafe(name, out); }
const WideChar* StripUnsafePathPrefix(const WideChar* name, WideChar* out) {
  return StripUnsafe(name, out);
}

bool IsCreatableName(const char* path) {
  if (path[0] == 0) return false;
  if (path[1] != 0 && std::strchr(path + 2, ':') != nullptr) return false;
  for (const char* p = path; *p != 0; p = NextCharPos(p))
    if (static_cast<uint8_t>(*p) < 32) return false;
  for (const char* p = path; *p != 0; p++)
    if (IsForbiddenExtended(static_cast<uint8_t>(*p))) return false;
  return true;
}

// Steps by character so that a trail byte is never overwritten. A colon at index 1 survives as a
// drive prefix: "C:a:b" becomes "C:a_b".
void ReplaceUncreatableChars(char* path, bool extended) {
  for (char* p = path; *p != 0; p = NextCharPos(p)) {
    const auto c = static_cast<uint8_t>(*p);
    const bool forbidden = extended ? (IsForbiddenExtended(c) || c < 32) : (c == '?' || c == '*');
    if (forbidden || (c == ':' && p - path >= 2)) *p = '_';
  }
}

void ReplaceUncreatableChars(WideChar* path, bool extended) {
  for (WideChar* p = path; *p != 0; p++) {
    const WideChar c = *p;
    const bool forbidden = extended ? (IsForbiddenExtended(c) || c < 32) : (c == '?' || c == '*');
    if (forbidden || (c == ':' && p - path >= 2)) *p = '_';
  }
}

char* ForwardToBackSlashes(char* src, char* out, int outSize) {
  char* s = src;
  if (out != nullptr && out != src) {
    const size_t n = std::strlen(src);
    // Tested before the cast below, which would turn a negative size into a huge one.
    if (outSize <= 0) return out;
    if (n >= static_cast<size_t>(outSize)) {
      out[0] = 0;
      return out;
    }
    std::memcpy(out, src, n + 1);
    s = out;
  }
  for (char* p = s; *p != 0; p = NextCharPos(p))
    if (*p == '/') *p = '\\';
  return s;
}

void ForwardToBackSlashes(WideChar* path) {
  for (; *path != 0; path++)
    if (*path == '/') *path = '\\';
}

bool StartsWithDriveLetter(const char* path) {
  if (path[0] == 0) return false;
  const uint8_t up = OemUpperChar(static_cast<uint8_t>(path[0]));
  return up >= 'A' && up <= 'Z' && path[1] == ':';
}

// out is cleared before path is read, so the two must not be the same buffer. "C:name" also yields
// "C:\", since just the first two characters are checked.
void RootOfPath(const char* path, char* out) {
  out[0] = 0;
  if (StartsWithDriveLetter(path)) {
    out[0] = path[0];
    out[1] = ':';
    out[2] = '\\';
    out[3] = 0;
    return;
  }
  if (path[0] != '\\' || path[1] != '\\') return;
  const char* server = std::strchr(path + 2, '\\');
  if (server == nullptr) return;
  const char* share = std::strchr(server + 1, '\\');
  // For "\\server\share\dir" n is 15, which takes in the separator after the share.
  const size_t n = share != nullptr ? static_cast<size_t>(share + 1 - path) : std::strlen(path);
  CopyBounded(out, path, n);
}

uint32_t SplitVersionSuffix(char* narrow, WideChar* wide, bool strip) {
  uint32_t version = 0;
  char* semicolon = FindLastCharMb(narrow, ';');
  if (semicolon != nullptr)
    for (const char* p = semicolon + 1; *p >= '0' && *p <= '9'; p++)
      version = version * 10 + static_cast<uint32_t>(*p - '0');
  WideChar* wideSemicolon = wide != nullptr ? WideFindLastChar(wide, ';') : nullptr;
  // Both numbers are read before either name is cut. "a;12" gives 1, then 1 * 10 + 2 = 12; "a;x"
  // gives 0 but is still cut when strip is set.
  if (version == 0 && wideSemicolon != nullptr) version = WideToNumber(wideSemicolon + 1);
  if (strip) {
    if (semicolon != nullptr) *semicolon = 0;
    if (wideSemicolon != nullptr) *wideSemicolon = 0;
  }
  return version;
}

int CompareNameText(const char* a, const char* b, bool caseSensitive) {
  return caseSensitive ? std::strcmp(a, b) : CompareTextNoCase(a, b);
}

int CompareNameTextN(const char* a, const char* b, int n, bool caseSensitive) {
  // A negative n becomes 0 here, as the cast alone would make it a huge limit.
  return caseSensitive ? std::strncmp(a, b, static_cast<size_t>(n < 0 ? 0 : n)) : CompareTextNoCaseN(a, b, n);
}

bool IsPrintableAscii(const char* name) {
  return IsPrintable(reinterpret_cast<const uint8_t*>(name));
}
bool IsPrintableAscii(const WideChar* name) { return IsPrintable(name); }

bool WildcardMatch(const char* mask, const char* name, bool caseSensitive) {
  for (;;) {
    auto m = static_cast<uint8_t>(*mask);
    auto c = static_cast<uint8_t>(*name);
    if (m == 0) return c == 0;
    if (m == '?') {
      if (c == 0) return false;
      mask++, name++;
      continue;
    }
    if (m == '*') {
      const char* rest = mask + 1;
      if (*rest == 0) return true;
      if (*rest == '.') {
        if (rest[1] == '*' && rest[2] == 0) return true;
        const char* dot = std::strchr(name, '.');
        if (rest[1] == 0) return dot == nullptr || dot[1] == 0;
        if (dot != nullptr) {
          name = dot;
          const char* maskExt = rest + 1;
          // With a literal extension and a single dot left, one comparison decides. "a.b.txt" has
          // two dots, so "*.txt" goes through the loop below and matches at the second.
          if (std::strpbrk(maskExt, "*?") == nullptr && std::strchr(dot + 1, '.') == nullptr)
            return CompareNameText(maskExt, dot + 1, caseSensitive) == 0;
        }
      }
      for (; *name != 0; name++)
        if (WildcardMatch(rest, name, caseSensitive)) return true;
      return false;
    }
    if (!caseSensitive) {
      m = AnsiUpperChar(m);
      c = AnsiUpperChar(c);
    }
    if (m == c) {
      mask++, name++;
      continue;
    }
    // The name ended at the mask's dot: "abc.*" against "abc" goes on with "*" and succeeds, while
    // "abc.txt" then fails at its 't'.
    if (m == '.' && c == 0) return WildcardMatch(mask + 1, name, caseSensitive);
    return false;
  }
}

bool MaskMatchesName(const char* mask, const char* name) {
  const size_t n = std::strlen(mask);
  // A case-insensitive match may pair strings of different lengths, so the length is checked
  // before the character at n is read.
  if (std::strlen(name) >= n && CompareTextNoCaseN(mask, name, static_cast<int>(n)) == 0) {
    // Mask "dir" accepts "dir\a" because a separator follows, but not "dir2\a".
    const char after = name[n];
    if (after == 0 || IsPathSeparatorChar(static_cast<uint8_t>(after))) return true;
  }
  char maskFolder[kNameBufferSize];
  char nameFolder[kNameBufferSize];
  CopyFolderPart(mask, maskFolder);
  CopyFolderPart(name, nameFolder);
  // Covers a mask with a trailing separator: "dir\" against "dir\a" fails the test above, where
  // 'a' follows.
  if (CompareTextNoCase(mask, nameFolder) == 0) return true;
  if (std::strpbrk(maskFolder, "*?") != nullptr) return WildcardMatch(mask, name, false);
  if (std::strpbrk(mask, "*?") != nullptr) {
    const size_t folderLength = std::strlen(maskFolder);
    // The mask's folder need only be a prefix, so "dir\*.txt" also reaches "dir\sub\a.txt", and
    // "*.txt" with no folder applies at any depth.
    if (folderLength != 0 && CompareTextNoCaseN(maskFolder, nameFolder, static_cast<int>(folderLength)) != 0)
      return false;
  } else if (CompareTextNoCase(maskFolder, nameFolder) != 0) {
    // Without wildcards the folders must be equal, so "a.txt" does not match "dir\a.txt".
    return false;
  }
  const char* namePart = NamePartOf(name);
  // 6 is the length of kTempNamePrefix; the two must change together.
  if (CompareTextNoCaseN(namePart, kTempNamePrefix, 6) == 0) return false;
  return WildcardMatch(NamePartOf(mask), namePart, false);
}
