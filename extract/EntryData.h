// Decoding one entry's data: the set-up of the packed stream, the stored copy or the decoder,
// and the check of the unpacked CRC. File entries (the extraction run) and service entries (the
// comment, streams) go through the same path, so both treat split parts, encryption and damaged
// data alike.
#pragma once

#include <cstdint>

#include "unpack/DecodeResult.h"

class ArchiveReader;
class DiskFile;
class LzDecoder;
class PackedStream;
struct EntryHeader;

// What the extraction does with an entry, decided once for it.
enum class EntryAction {
  Skip,            // its data is not read
  Write,           // decoded into the output
  Test,            // decoded and checked, nothing written
  DecodeForSolid,  // decoded only to keep a solid stream's state: nothing written, no CRC
};

struct EntryDataJob {
  // The reader's own record of the entry (its fileEntry or serviceEntry): method, version, flags
  // and salt come from it, and after the last part, which a volume switch reads into the same
  // record, its CRC.
  const EntryHeader* header = nullptr;
  bool isService = false;
  uint64_t packedSize = 0;
  uint64_t unpackedSize = 0;
  const char* password = nullptr;  // used only for an encrypted entry
  // Continues the decoder state of the entry before (solid archives); needs the run's decoder.
  bool solid = false;
  EntryAction action = EntryAction::Write;  // Skip is decided before a job is made
};

// How an entry's data came out of DecodeEntryData.
struct EntryDataResult {
  // What the decoder (or the stored copy) saw on its way: where the damage was met.
  DecodeResult decoded = DecodeResult::Ok;
  // The final word: as many bytes came out as the header claims (unless it claims no size) and
  // the unpacked CRC matches the header; true unchecked when decoding only for a solid stream.
  bool sound = true;
};

// Sets up `stream` for the job (PackedStream::beginEntry), decodes from `source` into
// `destination` (may be null: a memory destination set on the stream beforehand, or nothing)
// with `decoder`, or with a decoder of its own window when `decoder` is null, and forgets the
// files. The source must stand at the entry's packed data.
EntryDataResult DecodeEntryData(PackedStream& stream, LzDecoder* decoder, ArchiveReader& source,
                                DiskFile* destination, const EntryDataJob& job);
