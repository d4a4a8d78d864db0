#include "extract/OutputFile.h"

#include <cstring>

#include "file/DiskFile.h"
#include "platform/FileSystem.h"
#include "platform/FindFile.h"
#include "platform/OsFile.h"
#include "platform/Process.h"
#include "platform/Charset.h"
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

bool TemporaryNameBeside(const char* name, const WideChar* wideName, uint32_t attempt, char* out,
                         WideChar* wideOut) {
  char suffix[40];
  FormatText(suffix, sizeof suffix, ".qorpack-%u-%u.part", unsigned(ProcessId()), unsigned(attempt));
  const size_t suffixLength = std::strlen(suffix);
  const size_t length = std::strlen(name);
  const size_t wideLength = wideName ? WideLength(wideName) : 0;
  // The whole name first, so that a leftover tells which file it was; the folder alone when
  // the name is too long for that.
  size_t keep = length;
  size_t wideKeep = wideLength;
  if (length + suffixLength >= size_t(kNameBufferSize) ||
      wideLength + suffixLength >= size_t(kNameBufferSize)) {
    keep = size_t(NamePartOf(name) - name);
    wideKeep = wideName ? size_t(NamePartOf(wideName) - wideName) : 0;
    if (keep + suffixLength >= size_t(kNameBufferSize) || wideKeep + suffixLength >= size_t(kNameBufferSize))
      return false;
  }
  std::memcpy(out, name, keep);
  std::memcpy(out + keep, suffix, suffixLength + 1);
  if (wideOut) wideOut[0] = 0;
  if (wideName && wideOut) {
    std::memcpy(wideOut, wideName, wideKeep * sizeof(WideChar));
    for (size_t k = 0; k <= suffixLength; k++) wideOut[wideKeep + k] = WideChar(uint8_t(suffix[k]));
  }
  return true;
}

namespace {

// The temporary names this process has used: each is tried once.
uint32_t gTemporaryCount = 0;

// Creates the file under a free temporary name beside `name`. Only a name that nothing holds is
// taken (an exclusive create): another run's temporary file, a leftover or a link is stepped
// over, never replaced.
bool CreateBeside(DiskFile* file, const char* name, const WideChar* wideName) {
  char temporary[kNameBufferSize];
  WideChar wideTemporary[kNameBufferSize];
  for (int tries = 0; tries < 100; tries++) {
    if (!TemporaryNameBeside(name, wideName, gTemporaryCount++, temporary, wideTemporary))
      return false;
    const WideChar* wide = wideName ? wideTemporary : nullptr;
    if (file->createNew(temporary, wide)) return true;
    // Anything but a taken name (a missing folder, a refusal) is the caller's to handle.
    const uint32_t error = OsLastError();
    const bool taken = PathExists(temporary, wide);
    OsSetLastError(error);
    if (!taken) return false;
  }
  return false;
}

}  // namespace

namespace {

// A create that fails after its folder could not be made fails for the folder's reason (a
// read-only destination, say), not for the missing folder it then meets: that one is reported.
bool KeepFolderReason(uint32_t folderError, bool created) {
  if (!created && folderError != 0) OsSetLastError(folderError);
  return created;
}

}  // namespace

bool CommitTemporary(DiskFile& file, const char* name, const WideChar* wideName) {
  file.close();
  if (ReplacePath(file.name(), file.wideName()[0] ? file.wideName() : nullptr, name, wideName)) return true;
  const uint32_t error = OsLastError();
  DeletePath(file.name(), file.wideName()[0] ? file.wideName() : nullptr);
  OsSetLastError(error);
  return false;
}

bool createOutputFile(DiskFile* file, char* name, WideChar* wideName, bool* userRejected,
                      uint64_t unpackedSize, uint32_t dosTime, bool besideTemporary) {
  *userRejected = false;
  // Mostly nothing of the name is there yet: making the file at once then spares a lookup of
  // the name, which on some systems scans the whole folder. Anything in the way (a file, a
  // folder, a link, a device, a short name, a missing folder) makes it fail untouched, and the
  // steps below take over.
  if (file && !besideTemporary && file->createNew(name, wideName)) return true;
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

  // An empty name has no folder to be beside (the current one is not the destination): it fails
  // as it does without the temporary name.
  if (file && besideTemporary && NamePartOf(name)[0] != 0) {
    if (CreateBeside(file, name, wideName)) return true;
    const uint32_t folderError = CreateFolderPath(name, wideName, true);
    return KeepFolderReason(folderError, CreateBeside(file, name, wideName));
  }
  if (file && file->create(name, wideName)) return true;
  ClearAttributes(name, wideName);
  const uint32_t folderError = CreateFolderPath(name, wideName, true);
  return KeepFolderReason(folderError,
                          file ? file->create(name, wideName) : DeletePath(name, wideName));
}
