/*
 * Unpacks the reader's current service entry into memory or a file by preparing a PackedStream and
 * running DecodeEntryData on it. Refusals come first, before the stream is reset and the reader
 * moved.
 */
#include "extract/ServiceData.h"

#include "archive/ArchiveReader.h"
#include "extract/EntryData.h"
#include "extract/PackedStream.h"
#include "report/ExitStatus.h"

bool UnpackServiceData(ArchiveReader& reader, PackedStream& stream, GrowArray<uint8_t>* buffer,
                       DiskFile* destination, const char* runPassword) {
  const char* key = runPassword ? runPassword : reader.password;
  const EntryHeader& entry = reader.serviceEntry;
  if (reader.headerCrc != entry.headerCrc) {
    gExitStatus.SetCode(kExitCrc);
    return false;
  }
  if (entry.method < kMethodStored || entry.method > kMethodBest || entry.version > kVersionLz36)
    return false;
  // An entry without data succeeds and leaves the buffer as the caller passed it.
  if (entry.packedLow == 0 && !entry.hasFlag(kEntFlagContinuesInNext)) return true;
  // Service data never asks for a password: without one an encrypted entry is simply unread.
  const bool encrypted = entry.hasFlag(kEntFlagEncrypted);
  if (encrypted && key[0] == 0) return false;

  // Must come before setMemoryDestination, which it would undo.
  stream.init();
  const uint32_t size = entry.unpackedLow;
  if (!destination && buffer) {
    // Tests the full size, because the 32-bit size used for the allocation cannot show a larger
    // claim.
    if (entry.fullUnpackedSize > kMaxServiceDataInMemory) {
      gExitStatus.SetCode(kExitCrc);
      return false;
    }
    if (!buffer->resize(size)) return false;
    stream.setMemoryDestination(buffer->data(), size);
  }
  // The data ends where the next block starts: with that at 1000 and 200 packed bytes, reading
  // begins at 800.
  reader.seek(int64_t(reader.nextBlockPos - entry.fullPackedSize), SeekOrigin::Begin);

  EntryDataJob job;
  job.header = &reader.serviceEntry;
  job.isService = true;
  job.packedSize = entry.packedLow;
  job.unpackedSize = size;
  job.password = key;
  if (!DecodeEntryData(stream, nullptr, reader, destination, job).sound) {
    gExitStatus.SetCode(kExitCrc);
    if (buffer) buffer->clear();
    return false;
  }
  const uint64_t written = stream.unpackedWritten();
  // Data shorter than the header claims must not leave unwritten (uninitialised) bytes in the
  // buffer.
  if (!destination && buffer && written < size) buffer->resize(size_t(written));
  return true;
}
