#include "extract/OutputFile.h"

#include <cstring>

#include "extract/DiskFile.h"
#include "platform/FileSystem.h"
#include "platform/FindFile.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "report/ExitStatus.h"

namespace {

// `out` = `path` with its name part replaced by `namePart`; false when it does not fit.
bool WithNamePart(const char* path, const char* namePart, char* out) {
  const size_t folder = size_t(NamePartOf(path) - path);
  const size_t length = std::strlen(namePart);
  if (folder + length >= size_t(kNameBufferSize)) return false;
  std::memmove(out, path, folder);
  std::memcpy(out + folder, namePart, length + 1);
  return true;
}

}  // namespace

bool freeShortNameClash(const char* name, const WideChar* wideName) {
  FoundFile found;
  if (!FindSingle(name, wideName, found) || !found.name[0] || !found.shortName[0]) return false;
  const char* longPart = NamePartOf(found.name);
  if (CompareTextNoCase(longPart, found.shortName) == 0 ||
      CompareTextNoCase(NamePartOf(name), found.shortName) != 0)
    return false;

  char candidate[kNameBufferSize];
  bool freeFound = false;
  for (int k = 0; k < 10000; k += 123) {
    char part[32];
    FormatText(part, sizeof part, "rtmp%d", k);
    if (!WithNamePart(name, part, candidate)) return false;
    if (!PathExists(candidate)) {
      freeFound = true;
      break;
    }
  }
  if (!freeFound) return false;

  char full[kNameBufferSize];
  if (!WithNamePart(name, longPart, full) || !MovePath(full, candidate)) return false;
  // While the long-named file is away, a placeholder takes the alias so that the file receives
  // a different one when it comes back.
  DiskFile placeholder;
  const bool placed = !PathExists(name, wideName) && placeholder.create(name, wideName);
  MovePath(candidate, full);
  if (placed) placeholder.remove();
  return true;
}

bool createOutputFile(DiskFile* file, char* name, WideChar* wideName, bool* userRejected,
                      uint64_t unpackedSize, uint32_t dosTime) {
  *userRejected = false;
  bool shortNameTried = false;
  while (PathExists(name, wideName)) {
    if (!shortNameTried) {
      shortNameTried = true;
      if (freeShortNameClash(name, wideName)) continue;
    }
    char proposed[kNameBufferSize];
    CopyText(proposed, name, sizeof proposed);
    // Keeping the existing file is the answer when the question cannot be asked.
    char answer = kReplaceNo;
    AskReplace(&answer, proposed, uint32_t(unpackedSize), dosTime);
    if (answer == kReplaceYes) break;
    if (answer == kReplaceRename) {
      if (NamePartOf(proposed) == proposed) {
        char renamed[kNameBufferSize];
        if (WithNamePart(name, proposed, renamed)) CopyText(name, renamed, kNameBufferSize);
      } else {
        CopyText(name, proposed, kNameBufferSize);
      }
      if (wideName) wideName[0] = 0;
      continue;
    }
    if (answer == kReplaceCancel) {
      gExitStatus.Fatal(kExitUserBreak);
      return false;
    }
    *userRejected = true;
    return false;
  }

  if (file && file->create(name, wideName)) return true;
  ClearAttributes(name, wideName);
  CreateFolderPath(name, wideName, true);
  return file ? file->create(name, wideName) : DeletePath(name, wideName);
}
