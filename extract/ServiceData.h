// Unpacking the data of a service entry (the comment, streams, security descriptors) through a
// packed stream, verified by its CRC like a file's data.
#pragma once

#include <cstdint>

#include "platform/GrowArray.h"

class ArchiveReader;
class DiskFile;
class PackedStream;

// Unpacks and verifies the data of the reader's current service entry through `stream` into
// `buffer` (sized to the unpacked size) or, when a destination is given, into that file. Damaged
// data set exit status 3 and empty the buffer; an unsupported method or an encrypted entry
// without a known password just fail. Nothing is logged and no password is asked for.
// `runPassword` (kPasswordBufferSize bytes, may be null) replaces the reader's own password, as
// when an extraction run has one typed at an entry prompt.
bool UnpackServiceData(ArchiveReader& reader, PackedStream& stream, GrowArray<uint8_t>* buffer,
                       DiskFile* destination, const char* runPassword = nullptr);
