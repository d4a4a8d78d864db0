// The archive comment: the installer script, stored as a "CMT" service entry in front of the
// first file entry.
#include <climits>
#include <cstring>

#include "archive/ArchiveReader.h"
#include "platform/Charset.h"
#include "report/ExitStatus.h"

bool ArchiveReader::readArchiveComment(GrowArray<uint8_t>& text) {
  // A wrong header password closes the archive during the look-ahead at open time.
  if (!hasComment || !isOpen()) return false;
  PositionGuard guard(*this);

  if (archiveHeader.flags & kArcFlagOldComment) {
    // Old-style comments are not supported as scripts; the block is only stepped over, and a
    // "CMT" entry of such an archive is not looked for.
    seek(int64_t(archiveOffset) + kFirstBlockOffset, SeekOrigin::Begin);
    readNextBlock();
    return false;
  }

  seek(int64_t(archiveOffset) + int64_t(kArchiveMarkerSize) + archiveHeader.headerSize,
       SeekOrigin::Begin);
  if (findServiceEntry(kServiceComment) == 0) return false;
  return decodeCommentEntry(text) != 0;
}

size_t ArchiveReader::decodeCommentEntry(GrowArray<uint8_t>& text) {
  const bool unicode = (serviceEntry.attributes & kServiceFlagUnicodeComment) != 0;
  if (!unpackServiceData(&text, nullptr)) return 0;
  if (!unicode) return text.size();

  const size_t units = text.size() / 2;
  // Every UTF-16 unit takes at most four narrow bytes (a pair of them, four in all).
  if (units > (size_t(INT_MAX) - 1) / 4) {
    ReportOutOfMemory();
    return 0;
  }
  WideChar* wide = static_cast<WideChar*>(AllocOrReport((units + 1) * sizeof(WideChar)));
  if (!wide) return 0;
  LeBytesToWide(text.data(), wide, int(units));
  wide[units] = 0;

  const size_t capacity = 4 * units + 1;
  if (!text.resize(capacity)) {
    MemFree(wide);
    return 0;
  }
  char* narrow = reinterpret_cast<char*>(text.data());
  WideToAnsi(wide, narrow, int(capacity));
  narrow[4 * units] = 0;
  MemFree(wide);
  text.resize(std::strlen(narrow));
  return text.size();
}
