// Unpacking the data of a service entry (the comment, streams, security descriptors) through the
// reader's own packed stream, verified by its CRC like a file's data.
#include "archive/ArchiveReader.h"
#include "extract/EntryData.h"
#include "report/ExitStatus.h"

bool ArchiveReader::unpackServiceData(GrowArray<uint8_t>* buffer, DiskFile* destination,
                                      const char* runPassword) {
  const char* key = runPassword ? runPassword : password;
  const EntryHeader& entry = serviceEntry;
  if (headerCrc != entry.headerCrc) {
    gExitStatus.SetCode(kExitCrc);
    return false;
  }
  if (entry.method < kMethodStored || entry.method > kMethodBest || entry.version > kVersionLz36)
    return false;
  if (entry.packedLow == 0 && !entry.hasFlag(kEntFlagContinuesInNext)) return true;
  // Service data never asks for a password: without one an encrypted entry is simply unread.
  const bool encrypted = entry.hasFlag(kEntFlagEncrypted);
  if (encrypted && key[0] == 0) return false;

  PackedStream& stream = serviceStream;
  stream.init();
  const uint32_t size = entry.unpackedLow;
  if (!destination && buffer) {
    if (!buffer->resize(size)) return false;
    stream.setMemoryDestination(buffer->data(), size);
  }
  stream.showProgress = false;
  seek(int64_t(nextBlockPos - entry.fullPackedSize), SeekOrigin::Begin);

  EntryDataJob job;
  job.header = &serviceEntry;
  job.isService = true;
  job.packedSize = entry.packedLow;
  job.unpackedSize = size;
  job.password = key;
  if (!DecodeEntryData(stream, nullptr, *this, destination, job)) {
    gExitStatus.SetCode(kExitCrc);
    if (buffer) buffer->clear();
    return false;
  }
  const uint64_t written = stream.unpackedWritten;
  // Data shorter than the header claims must not leave unwritten (uninitialised) bytes in the
  // buffer.
  if (!destination && buffer && written < size) buffer->resize(size_t(written));
  return true;
}
