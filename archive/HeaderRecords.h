// In-memory forms of the block headers, as the reader decodes them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/BlockFormat.h"
#include "platform/TimeFields.h"
#include "platform/Types.h"

struct BlockPrefix {
  uint16_t headerCrc = 0;
  uint8_t type = 0;
  uint16_t flags = 0;
  uint16_t headerSize = 0;
};

struct ArchiveHeader : BlockPrefix {
  uint16_t reservedWord = 0;
  uint32_t reservedDword = 0;
  uint8_t encryptVersion = 0;  // 0 when the header carries none

  ArchiveHeader() {
    type = kBlockArchive;
    headerSize = kArchiveHeaderSize;
  }
};

// File entries and service entries share this layout. The service data is kept in a buffer the
// record owns; it is released by the reader.
struct EntryHeader : BlockPrefix {
  uint32_t packedLow = 0, packedHigh = 0;
  uint32_t unpackedLow = 0, unpackedHigh = 0;
  uint8_t hostSystem = 0;
  uint32_t dataCrc = 0;
  uint32_t dosTime = 0;
  uint8_t version = 0;
  uint8_t method = 0;
  uint16_t nameSize = 0;
  uint32_t attributes = 0;  // service flags for a service entry
  char name[kNameBufferSize] = {};          // OEM code page; "\" separators for file entries
  WideChar wideName[kNameBufferSize] = {};  // empty without a wide form
  uint8_t* serviceData = nullptr;           // in-header service data (service entries)
  size_t serviceDataSize = 0;
  size_t serviceDataCapacity = 0;
  uint8_t salt[kEntSaltSize] = {};
  TimeFields modificationTime{}, creationTime{}, accessTime{}, archiveTime{};
  uint64_t fullPackedSize = 0;
  uint64_t fullUnpackedSize = 0;

  bool hasFlag(uint16_t f) const { return (flags & f) != 0; }
  // False for an entry written while its size was not yet known (a stream): its data then ends
  // where its packed data does, and no size can be checked.
  bool sizeKnown() const { return fullUnpackedSize != uint64_t(kOpenEndedHigh) << 32; }
};

struct EndHeader : BlockPrefix {
  uint32_t dataCrc = 0;
  uint16_t volumeNumber = 0;
};
