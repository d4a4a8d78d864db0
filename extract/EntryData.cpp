#include "extract/EntryData.h"

#include "archive/ArchiveReader.h"
#include "archive/HeaderRecords.h"
#include "extract/PackedStream.h"
#include "unpack/LzDecoder.h"

namespace {

// The window is needed only for as long as this entry is decoded.
DecodeResult DecodeWithOwnWindow(PackedStream& stream, const EntryDataJob& job) {
  LzDecoder decoder(stream);
  decoder.PrepareWindow();
  decoder.SetExpectedSize(job.unpackedSize);
  return decoder.DecodeEntry(job.header->version, false);
}

}  // namespace

EntryDataResult DecodeEntryData(PackedStream& stream, LzDecoder* decoder, ArchiveReader& source,
                                DiskFile* destination, const EntryDataJob& job) {
  const EntryHeader& entry = *job.header;
  // Asked before the data: a volume switch puts the last part's header into the same record.
  const bool sizeKnown = entry.sizeKnown();
  stream.beginEntry(job, source, destination);

  EntryDataResult result;
  if (entry.method == kMethodStored) {
    result.decoded = stream.copyStored(int64_t(job.unpackedSize));
  } else if (decoder) {
    decoder->SetExpectedSize(job.unpackedSize);
    result.decoded = decoder->DecodeEntry(entry.version, job.solid);
  } else {
    result.decoded = DecodeWithOwnWindow(stream, job);
  }
  stream.detachFiles();
  if (job.action == EntryAction::DecodeForSolid) return result;
  // A size is a claim the data must meet: data that end early, with a CRC made to match what
  // there is, would otherwise pass as a whole file. A split entry is checked against its last
  // part, the header now current.
  result.sound = !(sizeKnown && stream.unpackedWritten() != job.unpackedSize) &&
                 stream.unpackedCrc() == ~job.header->dataCrc;
  return result;
}
