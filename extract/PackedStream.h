// The data path between the archive and the decoder: packed bytes of the current entry in, never
// past the entry's end, following it into further volumes and decrypting when needed; unpacked
// bytes out to a file, a memory area or nowhere (test mode), with CRCs on both sides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypt/KeyCache.h"
#include "unpack/UnpackIo.h"

class ArchiveReader;
class DiskFile;
struct EntryHeader;

class PackedStream : public UnpackIo {
public:
  PackedStream() { init(); }

  // Back to the initial state (no files, no decryption, counters 0, CRC registers all ones).
  void init();
  // Sets whichever is given; null leaves the field as it was.
  void setFiles(ArchiveReader* source, DiskFile* destination);
  // version 0 (or an empty password) switches decryption off.
  void setDecryption(int version, const char* password, const uint8_t* salt, bool handsOff);
  void setMemoryDestination(uint8_t* address, size_t size);
  // Forgets source and destination once their entry is done, so no stale file is kept.
  void detachFiles() {
    source = nullptr;
    destination = nullptr;
  }

  // Up to `count` packed bytes into `buffer`, which must have room for `count` rounded up to 16.
  // 0 when the entry's data is exhausted, -1 when it cannot be continued (volume missing).
  int readPacked(uint8_t* buffer, int count) override;
  void writeUnpacked(const uint8_t* buffer, size_t count) override;
  // Copies a stored entry; a negative size means no limit.
  void copyStored(int64_t size);

  uint64_t remainingPacked;
  bool showProgress;
  bool testMode;
  bool skipUnpackedCrc;
  bool continuesInNextVolume;
  bool nextVolumeMissing;
  uint64_t archiveSize;
  uint64_t packedRead;
  uint64_t unpackedWritten;
  uint32_t unpackedCrc;
  uint32_t packedCrc;
  // When set, this header (not the reader's file entry) tells whether the packed bytes of a
  // split part are checksummed.
  const EntryHeader* serviceEntry;

private:
  ArchiveReader* source;
  DiskFile* destination;
  uint8_t* memoryDest;
  size_t memoryRemaining;
  bool memoryDestination;
  int decryptVersion;
  CipherContext cipher;
};
