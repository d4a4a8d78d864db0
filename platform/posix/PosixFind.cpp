// The host's search: the folder part of the pattern is listed and each entry matched against
// the name part with the system's own wildcard rules, without regard to case, as Windows does.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/Backend.h"
#include "platform/Charset.h"
#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/posix/HostTime.h"

// One search in progress, allocated by OsFindFirstNarrow and freed by OsFindClose. folder is
// either empty or ends in its separator, because FillEntry joins it to a name without adding one.
struct OsFindState {
  DIR* dir;  // null for a pattern without wildcards (one result only)
  char folder[kNameBufferSize * 4];
  char mask[kNameBufferSize * 4];
};

namespace {

// Joins folder and name, asks the host about the result and translates the answer. The entry is
// written to only after the last check has passed, so a false result leaves it as it was.
bool FillEntry(const char* folder, const char* name, OsFindEntry& entry) {
  char path[kNameBufferSize * 8];
  const size_t f = std::strlen(folder), n = std::strlen(name);
  if (f + n + 1 >= sizeof path || n >= static_cast<size_t>(kNameBufferSize)) return false;
  std::memcpy(path, folder, f);
  std::memcpy(path + f, name, n + 1);
  struct stat st;
  // stat follows a link, so the target's data is reported; lstat is the second try and keeps a
  // link whose target is gone among the results.
  if (stat(path[0] != 0 ? path : ".", &st) != 0 && lstat(path, &st) != 0) return false;
  std::memcpy(entry.name, name, n + 1);
  entry.shortName[0] = 0;
  entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode))
    a |= 0x10;
  else if ((st.st_mode & S_IWUSR) == 0)
    a |= 0x01;
  // 0x80 is used only when no other bit is set: a file its owner may write gives 0x80, one without
  // that permission 0x01, and a folder 0x10 whatever its permissions.
  entry.attributes = a != 0 ? a : 0x80;
  entry.lastWriteTime = FileTimeFromTimespec(st.st_mtim);
  entry.lastAccessTime = FileTimeFromTimespec(st.st_atim);
  // No settable birth time on the host: the modification time stands in for it.
  entry.creationTime = entry.lastWriteTime;
  return true;
}

// A match that cannot be examined, such as one deleted since it was listed, is passed over and the
// search goes on. Nothing here drops "." and "..", so they are results when the mask matches them.
bool NextMatch(OsFindState* state, OsFindEntry& entry) {
  if (state->dir == nullptr) return false;
  while (dirent* d = readdir(state->dir)) {
    if (!WildcardMatch(state->mask, d->d_name, false)) continue;
    if (FillEntry(state->folder, d->d_name, entry)) return true;
  }
  return false;
}

}  // namespace

OsFindState* OsFindFirstNarrow(const char* pattern, OsFindEntry& entry) {
  const size_t length = std::strlen(pattern);
  if (length == 0 || length >= sizeof(OsFindState::folder)) return nullptr;
  auto* state = static_cast<OsFindState*>(MemAlloc(sizeof(OsFindState)));
  if (state == nullptr) return nullptr;
  const char* namePart = NamePartOf(pattern);
  const auto folderLength = static_cast<size_t>(namePart - pattern);
  std::memcpy(state->folder, pattern, folderLength);
  state->folder[folderLength] = 0;
  for (char* p = state->folder; *p != 0; p++)
    if (*p == '\\') *p = '/';
  std::strcpy(state->mask, namePart);
  // Set before OsFindClose can be reached, since that reads dir to decide whether there is a
  // folder to close. If opendir fails below, dir is null again and NextMatch gives false.
  state->dir = nullptr;
  bool found;
  if (std::strpbrk(state->mask, "*?") == nullptr) {
    found = state->mask[0] != 0 && FillEntry(state->folder, state->mask, entry);
  } else {
    state->dir = opendir(state->folder[0] != 0 ? state->folder : ".");
    found = NextMatch(state, entry);
  }
  if (!found) {
    OsFindClose(state);
    return nullptr;
  }
  return state;
}

bool OsFindNextNarrow(OsFindState* state, OsFindEntry& entry) { return NextMatch(state, entry); }

OsFindState* OsFindFirstWide(const WideChar* pattern, OsFindEntry& entry) {
  char narrow[kNameBufferSize * 4];
  if (!WideToUtf8(pattern, narrow, sizeof narrow)) return nullptr;
  OsFindState* state = OsFindFirstNarrow(narrow, entry);
  // The narrow search does not touch wideName, so it is set here; an empty one means the name
  // could not be converted.
  if (state != nullptr && !Utf8ToWideStrict(entry.name, entry.wideName, kNameBufferSize)) entry.wideName[0] = 0;
  return state;
}

bool OsFindNextWide(OsFindState* state, OsFindEntry& entry) {
  if (!NextMatch(state, entry)) return false;
  if (!Utf8ToWideStrict(entry.name, entry.wideName, kNameBufferSize)) entry.wideName[0] = 0;
  return true;
}

void OsFindClose(OsFindState* state) {
  if (state == nullptr) return;
  if (state->dir != nullptr) closedir(state->dir);
  MemFree(state);
}
