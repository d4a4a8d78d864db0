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

bool DecodeEntryData(PackedStream& stream, LzDecoder* decoder, ArchiveReader& source,
                     DiskFile* destination, const EntryDataJob& job, DecodeResult* decoded) {
  const EntryHeader& entry = *job.header;
  stream.beginEntry(job, source, destination);

  DecodeResult result;
  if (entry.method == kMethodStored) {
    stream.copyStored(int64_t(job.unpackedSize));
    if (stream.nextVolumeMissing()) result = DecodeResult::InputFailed;
    else if (stream.unpackedWritten() < job.unpackedSize) result = DecodeResult::Corrupt;
    else result = DecodeResult::Ok;
  } else if (decoder) {
    decoder->SetExpectedSize(job.unpackedSize);
    result = decoder->DecodeEntry(entry.version, job.solid);
  } else {
    result = DecodeWithOwnWindow(stream, job);
  }
  stream.detachFiles();
  if (decoded) *decoded = result;
  // A split entry is checked against its last part, the header now current.
  return job.action == EntryAction::DecodeForSolid || stream.unpackedCrc() == ~job.header->dataCrc;
}
