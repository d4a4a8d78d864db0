// The data path between the archive and the decoder: packed bytes of the current entry in, never
// past the entry's end, following it into further volumes and decrypting when needed; unpacked
// bytes out to a file, a memory area or nowhere (test mode), with CRCs on both sides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypt/KeyCache.h"
#include "extract/EntryData.h"
#include "unpack/DecodeResult.h"
#include "unpack/UnpackIo.h"

class ArchiveReader;
class DiskFile;
struct EntryHeader;

class PackedStream : public UnpackIo {
public:
  PackedStream() { init(); }

  // Back to the initial state (no files, no decryption, counters 0, CRC registers all ones).
  void init();
  // An archive opened for a run: its size for the progress, and no entry going on from before.
  void beginArchive(uint64_t archiveSize);
  // The file entry the run has reached, decoded or not: whether it goes on in the next volume
  // (so that a volume ending without an end block is followed).
  void atEntry(const EntryHeader& entry);
  // Sets up the job's entry: counters and CRC registers reset, decryption, packed size,
  // continuation into the next volume, what is done with the unpacked bytes, the files (a null
  // destination keeps a memory destination set beforehand, or writes nowhere).
  void beginEntry(const EntryDataJob& job, ArchiveReader& source, DiskFile* destination);
  // The entry goes on in the volume just opened, with `next` (the part's header), or ends here
  // when `next` is null.
  void continueWith(const EntryHeader* next);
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
  // Copies a stored entry; a negative size means no limit. Ok when the size was reached (or the
  // data ran out without one), Corrupt when the data ended before it, OutputLimit when bytes
  // past it were dropped, InputFailed when the data could not be continued.
  DecodeResult copyStored(int64_t size);

  uint64_t unpackedWritten() const { return unpackedWritten_; }
  // The CRC register of the unpacked bytes (the entry's CRC is its complement).
  uint32_t unpackedCrc() const { return unpackedCrc_; }
  bool continuesInNextVolume() const { return continuesInNextVolume_; }
  // A volume the entry goes on in could not be opened.
  bool nextVolumeMissing() const { return nextVolumeMissing_; }

private:
  // version 0 (or an empty password) switches decryption off.
  void setDecryption(int version, const char* password, const uint8_t* salt, bool handsOff);
  // Checks the finished part's packed CRC, opens the next volume and continues there.
  bool nextVolume();

  uint64_t remainingPacked;
  bool showProgress;
  bool testMode;
  bool skipUnpackedCrc;
  bool continuesInNextVolume_;
  bool nextVolumeMissing_;
  uint64_t archiveSize;
  uint64_t packedRead;
  uint64_t unpackedWritten_;
  uint32_t unpackedCrc_;
  uint32_t packedCrc;
  // When set, this header (not the reader's file entry) tells whether the packed bytes of a
  // split part are checksummed.
  const EntryHeader* serviceEntry;
  ArchiveReader* source;
  DiskFile* destination;
  uint8_t* memoryDest;
  size_t memoryRemaining;
  bool memoryDestination;
  int decryptVersion;
  CipherContext cipher;
};
