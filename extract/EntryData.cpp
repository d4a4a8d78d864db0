#include "extract/EntryData.h"

#include "archive/ArchiveReader.h"
#include "archive/HeaderRecords.h"
#include "extract/PackedStream.h"
#include "unpack/LzDecoder.h"

namespace {

// The window is needed only for as long as this entry is decoded.
void DecodeWithOwnWindow(PackedStream& stream, const EntryDataJob& job) {
  LzDecoder decoder(stream);
  decoder.PrepareWindow();
  decoder.SetExpectedSize(job.unpackedSize);
  decoder.DecodeEntry(job.header->version, false);
}

}  // namespace

bool DecodeEntryData(PackedStream& stream, LzDecoder* decoder, ArchiveReader& source,
                     DiskFile* destination, const EntryDataJob& job) {
  const EntryHeader& entry = *job.header;
  stream.packedRead = 0;
  stream.unpackedWritten = 0;
  stream.unpackedCrc = 0xFFFFFFFFu;
  stream.packedCrc = 0xFFFFFFFFu;
  // The CRC of a service entry's split parts follows its own header, not the file entry's.
  stream.serviceEntry = job.isService ? &entry : nullptr;
  if (entry.hasFlag(kEntFlagEncrypted))
    stream.setDecryption(entry.version, job.password,
                         entry.hasFlag(kEntFlagSalt) ? entry.salt : nullptr,
                         entry.version >= kVersionLz36);
  else
    stream.setDecryption(0, nullptr, nullptr, false);
  stream.remainingPacked = job.packedSize;
  stream.continuesInNextVolume = entry.hasFlag(kEntFlagContinuesInNext);
  stream.setFiles(&source, destination);
  stream.testMode = job.testMode;
  stream.skipUnpackedCrc = job.skipCrc;

  if (entry.method == kMethodStored) {
    stream.copyStored(int64_t(job.unpackedSize));
  } else if (decoder) {
    decoder->SetExpectedSize(job.unpackedSize);
    decoder->DecodeEntry(entry.version, job.solid);
  } else {
    DecodeWithOwnWindow(stream, job);
  }
  stream.detachFiles();
  // A split entry is checked against its last part, the header now current.
  return job.skipCrc || stream.unpackedCrc == ~job.header->dataCrc;
}
