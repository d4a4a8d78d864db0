// Unpacking the data of a service entry (the comment, streams, security descriptors) through a
// packed stream, verified by its CRC like a file's data.
#pragma once

#include <cstdint>

#include "platform/GrowArray.h"

class ArchiveReader;

// The most a service entry may unpack into memory: the largest kind kept there is the comment
// (its own limit is the same); a security descriptor is at most 64 KiB. A header claiming more is
// damage, not an allocation.
inline constexpr uint64_t kMaxServiceDataInMemory = uint64_t(16) << 20;
class DiskFile;
class PackedStream;

// Unpacks and verifies the data of the reader's current service entry through `stream` into
// `buffer` (sized to the unpacked size, at most kMaxServiceDataInMemory) or, when a destination is given, into that file. Damaged
// data set exit status 3 and empty the buffer; an unsupported method or an encrypted entry
// without a known password just fail. Nothing is logged and no password is asked for.
// `runPassword` (kPasswordBufferSize bytes, may be null) replaces the reader's own password, as
// when an extraction run has one typed at an entry prompt.
bool UnpackServiceData(ArchiveReader& reader, PackedStream& stream, GrowArray<uint8_t>* buffer,
                       DiskFile* destination, const char* runPassword = nullptr);
