#include "extract/Comment.h"

#include <climits>
#include <cstring>

#include "archive/ArchiveReader.h"
#include "extract/PackedStream.h"
#include "extract/ServiceData.h"
#include "file/PositionGuard.h"
#include "platform/Charset.h"
#include "report/ExitStatus.h"

bool ReadArchiveComment(ArchiveReader& reader, GrowArray<uint8_t>& text) {
  // A wrong header password closes the archive during the look-ahead at open time.
  if (!reader.hasComment || !reader.isOpen()) return false;
  PositionGuard guard(reader);
  const ArchiveHeader& archiveHeader = reader.archiveHeader;

  if (archiveHeader.flags & kArcFlagOldComment) {
    // Old-style comments are not supported as scripts; the block is only stepped over, and a
    // "CMT" entry of such an archive is not looked for.
    reader.seek(int64_t(reader.archiveOffset) + kFirstBlockOffset, SeekOrigin::Begin);
    reader.readNextBlock();
    return false;
  }

  const int64_t afterHeader =
      int64_t(reader.archiveOffset) + int64_t(kArchiveMarkerSize) + archiveHeader.headerSize;
  reader.seek(afterHeader, SeekOrigin::Begin);
  if (reader.findServiceEntry(kServiceComment) == 0) return false;
  PackedStream stream;
  return DecodeCommentEntry(reader, stream, text) != 0;
}

size_t DecodeCommentEntry(ArchiveReader& reader, PackedStream& stream, GrowArray<uint8_t>& text) {
  const bool unicode = (reader.serviceEntry.attributes & kServiceFlagUnicodeComment) != 0;
  reader.commentIsUtf8 = false;
  if (reader.serviceEntry.fullUnpackedSize > kMaxCommentSize) {
    gExitStatus.SetCode(kExitCrc);
    return 0;
  }
  if (!UnpackServiceData(reader, stream, &text, nullptr)) return 0;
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
  // UTF-8 keeps every character; a code page would lose all it has no room for.
  if (!WideToUtf8(wide, narrow, int(capacity))) narrow[0] = 0;
  narrow[4 * units] = 0;
  MemFree(wide);
  reader.commentIsUtf8 = true;
  text.resize(std::strlen(narrow));
  return text.size();
}
