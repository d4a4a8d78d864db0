// Byte images of the blocks the writer emits, each with its header CRC filled in.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/BlockFormat.h"

// The fields of a file or service entry header. Sizes are full 64-bit values; whether the high
// words are written is `largeSizes`, decided before the data is known because the header's size
// must not change when it is rewritten with the final sizes and CRC.
struct EntryHeaderFields {
  uint8_t type = kBlockFile;
  uint16_t flags = 0;  // everything except kEntFlagLargeSizes and kEntFlagExtTime
  bool largeSizes = false;
  uint64_t packedSize = 0;
  uint64_t unpackedSize = 0;
  uint8_t hostSystem = kHostWin32;
  uint32_t dataCrc = 0;
  uint32_t dosTime = 0;
  uint8_t version = kVersionLz29;
  uint8_t method = kMethodStored;
  uint32_t attributes = 0;
  std::vector<uint8_t> name;
  // Service entries only: the in-header service data after the name. A reader finds its length
  // from the header size less the fixed part, the name and the salt, so such a header has
  // neither the high size words nor extended times.
  std::vector<uint8_t> serviceData;
  std::vector<uint8_t> salt;          // kEntSaltSize bytes; sets kEntFlagSalt when not empty
  std::vector<uint8_t> extendedTime;  // sets kEntFlagExtTime when not empty
};

// Without the high words an unpacked low word of all ones reads as "size unknown", so sizes from
// 0xFFFFFFFF up need them.
inline bool NeedsLargeSizes(uint64_t size) { return size >= kOpenEndedLow; }

// Writes the header into `out` (replacing its contents). Returns false when a field does not fit
// the layout: a name longer than the u16 size field, a salt of the wrong size, or a size that
// needs the high words while `largeSizes` is off, or service data beside the high words or
// extended times.
bool EncodeEntryHeader(const EntryHeaderFields& fields, std::vector<uint8_t>& out);

// The 13-byte archive header with the given archive flags.
std::vector<uint8_t> EncodeArchiveHeader(uint16_t flags);

// The end-of-archive block. A volume number is written for volumes of a set.
std::vector<uint8_t> EncodeEndBlock(bool nextVolumeFollows, bool isVolume, uint16_t volumeNumber);
