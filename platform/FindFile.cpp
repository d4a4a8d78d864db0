// The search step shared by the folder scanner and the one-name look-up: runs the wide or the
// narrow system search and fills a FoundFile with full paths, times and the two name forms.
#include "platform/FindFile.h"

#include <cstring>

#include "platform/Backend.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace {

// Replaces the name part of `pattern` with `found`, cut to the name buffer.
template <typename Char>
void JoinFound(const Char* pattern, const Char* found, Char* out) {
  const size_t folder = static_cast<size_t>(NamePartOf(pattern) - pattern);
  size_t n = 0;
  for (; n < folder && n < kNameBufferSize - 1; n++) out[n] = pattern[n];
  for (size_t k = 0; found[k] != 0 && n < kNameBufferSize - 1; k++) out[n++] = found[k];
  out[n] = 0;
}

void FillCommon(const OsFindEntry& entry, FoundFile& found) {
  found.size = entry.size;
  found.attributes = entry.attributes;
  found.rawCreationTime = entry.creationTime;
  found.rawLastAccessTime = entry.lastAccessTime;
  found.rawLastWriteTime = entry.lastWriteTime;
  TimeFieldsFromFileTime(found.modificationTime, entry.lastWriteTime);
  TimeFieldsFromFileTime(found.creationTime, entry.creationTime);
  TimeFieldsFromFileTime(found.lastAccessTime, entry.lastAccessTime);
  found.dosTime = TimeFieldsToDos(found.modificationTime);
  std::memcpy(found.shortName, entry.shortName, sizeof found.shortName);
  found.shortName[kNameBufferSize - 1] = 0;
}

// One step; *state is null for the first one and becomes null when the search ends.
bool FindStep(OsFindState** state, const char* name, const WideChar* wide, FoundFile& found) {
  OsFindEntry entry;
  entry.shortName[0] = 0;
  if (IsNtPlatform() != 0) {
    WideChar pattern[kNameBufferSize];
    if (wide != nullptr && wide[0] != 0) {
      WideCopyN(pattern, wide, kNameBufferSize - 1);
      pattern[kNameBufferSize - 1] = 0;
    } else if (!AnsiToWide(name, pattern, kNameBufferSize)) {
      return false;
    }
    if (*state == nullptr) {
      *state = OsFindFirstWide(pattern, entry);
      if (*state == nullptr) return false;
    } else if (!OsFindNextWide(*state, entry)) {
      OsFindClose(*state);
      *state = nullptr;
      return false;
    }
    JoinFound(pattern, entry.wideName, found.wideName);
    if (!WideToAnsi(found.wideName, found.name, kNameBufferSize)) found.name[0] = 0;
    FillCommon(entry, found);
    if (IsPrintableAscii(found.wideName)) found.wideName[0] = 0;
  } else {
    char pattern[kNameBufferSize];
    if (name != nullptr && name[0] != 0) {
      std::strncpy(pattern, name, kNameBufferSize - 1);
      pattern[kNameBufferSize - 1] = 0;
    } else if (wide == nullptr || !WideToAnsi(wide, pattern, kNameBufferSize)) {
      return false;
    }
    if (*state == nullptr) {
      *state = OsFindFirstNarrow(pattern, entry);
      if (*state == nullptr) return false;
    } else if (!OsFindNextNarrow(*state, entry)) {
      OsFindClose(*state);
      *state = nullptr;
      return false;
    }
    JoinFound(pattern, entry.name, found.name);
    if (!AnsiToWide(found.name, found.wideName, kNameBufferSize)) found.wideName[0] = 0;
    FillCommon(entry, found);
    if (IsPrintableAscii(found.name)) found.wideName[0] = 0;
  }
  found.isFolder = IsFolderAttribute(found.attributes);
  return true;
}

bool IsDotEntry(const char* path) {
  const char* part = NamePartOf(path);
  return std::strcmp(part, ".") == 0 || std::strcmp(part, "..") == 0;
}

}  // namespace

FolderScanner::FolderScanner() : first_(true), find_(nullptr) {
  mask_[0] = 0;
  wideMask_[0] = 0;
}

FolderScanner::~FolderScanner() {
  if (find_ != nullptr) OsFindClose(find_);
}

void FolderScanner::SetMask(const char* mask) {
  std::strncpy(mask_, mask, kNameBufferSize - 1);
  mask_[kNameBufferSize - 1] = 0;
  // Always re-derived: a wide mask left over from an earlier mask would search the old place.
  if (!AnsiToWide(mask_, wideMask_, kNameBufferSize)) wideMask_[0] = 0;
  if (find_ != nullptr) OsFindClose(find_);
  find_ = nullptr;
  first_ = true;
}

void FolderScanner::SetWideMask(const WideChar* mask) {
  WideCopyN(wideMask_, mask, kNameBufferSize - 1);
  wideMask_[kNameBufferSize - 1] = 0;
}

bool FolderScanner::Next(FoundFile& found) {
  if (mask_[0] == 0) return false;
  for (;;) {
    // A search that has ended stays ended: a null handle after the first step means the end,
    // not a fresh start.
    if (!first_ && find_ == nullptr) return false;
    if (!FindStep(&find_, mask_, wideMask_, found)) {
      first_ = false;
      return false;
    }
    first_ = false;
    if (!IsDotEntry(found.name)) return true;
  }
}

bool FindSingle(const char* name, const WideChar* wide, FoundFile& found) {
  if (ContainsWildcards(name, wide)) return false;
  OsFindState* state = nullptr;
  if (!FindStep(&state, name, wide, found)) return false;
  OsFindClose(state);
  return true;
}
