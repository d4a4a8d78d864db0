// The archive comment: the installer script, stored as a "CMT" service entry in front of the
// first file entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/GrowArray.h"

class ArchiveReader;
class PackedStream;

// The largest comment read: the script is read whole into memory, and a size beyond any script
// (a damaged or hostile header) is damage, not an allocation. qorpack refuses larger scripts.
inline constexpr uint64_t kMaxCommentSize = uint64_t(16) << 20;

// The archive comment (the installer script) without a terminator, into the empty `text`,
// unpacked through a stream of its own: a UTF-16 comment as UTF-8 (the reader's commentIsUtf8
// then tells so), a plain one as its bytes are. True when at least one byte was read. The
// file position is kept, unless the comment went on into further volumes (the reader is then on
// the last of them). An archive with an old embedded comment yields none.
bool ReadArchiveComment(ArchiveReader& reader, GrowArray<uint8_t>& text);

// The text of the reader's current "CMT" service entry, unpacked through `stream` and converted
// from UTF-16 to UTF-8 when its service flags say so (reader.commentIsUtf8). Its length in bytes, 0 on failure.
size_t DecodeCommentEntry(ArchiveReader& reader, PackedStream& stream, GrowArray<uint8_t>& text);
