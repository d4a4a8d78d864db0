// Unpacking the data of a service entry (the comment, streams, security descriptors) through the
// reader's own packed stream, verified by its CRC like a file's data.
#include "archive/ArchiveReader.h"
#include "report/ExitStatus.h"
#include "unpack/LzDecoder.h"

bool ArchiveReader::unpackServiceData(GrowArray<uint8_t>* buffer, DiskFile* destination) {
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
  if (encrypted && settings.password[0] == 0) return false;

  PackedStream& stream = serviceStream;
  stream.init();
  const uint32_t size = entry.unpackedLow;
  if (!destination && buffer) {
    if (!buffer->resize(size)) return false;
    stream.setMemoryDestination(buffer->data(), size);
  }
  if (encrypted)
    stream.setDecryption(entry.version, settings.password,
                         entry.hasFlag(kEntFlagSalt) ? entry.salt : nullptr,
                         entry.version >= kVersionLz36);
  stream.remainingPacked = entry.packedLow;
  stream.showProgress = false;
  stream.setFiles(this, destination);
  stream.continuesInNextVolume = entry.hasFlag(kEntFlagContinuesInNext);
  // The CRC of split parts follows the service entry's own header, not the file entry's.
  stream.serviceEntry = &serviceEntry;
  seek(int64_t(nextBlockPos - entry.fullPackedSize), SeekOrigin::Begin);

  if (entry.method == kMethodStored) {
    stream.copyStored(int64_t(size));
  } else {
    // The window is needed only here, and only for as long as this entry is decoded.
    LzDecoder decoder(stream);
    decoder.PrepareWindow();
    decoder.SetExpectedSize(size);
    decoder.DecodeEntry(entry.version, false);
  }
  stream.detachFiles();
  const uint64_t written = stream.unpackedWritten;

  // A split entry is checked against its last part, the service header now current.
  if (stream.unpackedCrc != ~serviceEntry.dataCrc) {
    gExitStatus.SetCode(kExitCrc);
    if (buffer) buffer->clear();
    return false;
  }
  // Data shorter than the header claims must not leave unwritten (uninitialised) bytes in the
  // buffer.
  if (!destination && buffer && written < size) buffer->resize(size_t(written));
  return true;
}
