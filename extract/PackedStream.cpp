/*
 * Moves one entry's bytes at a time from the archive to their destination. beginEntry sets the
 * counters, key and endpoints; a decoder, or copyStored for stored data, then pulls packed bytes
 * through readPacked and hands results to writeUnpacked. readPacked follows a split entry through
 * nextVolume and continueWith, and decrypts in the caller's buffer. A memory destination must be
 * set after init, which clears it, and before the entry's data is written.
 */
#include "extract/PackedStream.h"

#include <cstring>

#include "archive/ArchiveReader.h"
#include "crypt/Crc32.h"
#include "file/DiskFile.h"
#include "report/ExitStatus.h"
#include "report/Texts.h"

// Nothing else in the class turns showProgress back on or drops a memory destination, so a stream
// that served a service entry needs this call before it reports progress for files again.
void PackedStream::init() {
  memoryDestination = false;
  memoryDest = nullptr;
  memoryRemaining = 0;
  remainingPacked = 0;
  showProgress = true;
  testMode = false;
  skipUnpackedCrc = false;
  source = nullptr;
  destination = nullptr;
  serviceEntry = nullptr;
  decryptVersion = 0;
  continuesInNextVolume_ = false;
  nextVolumeMissing_ = false;
  archiveSize = 0;
  packedRead = 0;
  unpackedWritten_ = 0;
  unpackedCrc_ = 0xFFFFFFFFu;
  packedCrc = 0xFFFFFFFFu;
}

void PackedStream::beginArchive(uint64_t size) {
  archiveSize = size;
  continuesInNextVolume_ = false;
}

void PackedStream::atEntry(const EntryHeader& entry) {
  continuesInNextVolume_ = entry.hasFlag(kEntFlagContinuesInNext);
  nextVolumeMissing_ = false;
}

void PackedStream::beginEntry(const EntryDataJob& job, ArchiveReader& src, DiskFile* dest) {
  const EntryHeader& entry = *job.header;
  packedRead = 0;
  unpackedWritten_ = 0;
  unpackedCrc_ = 0xFFFFFFFFu;
  packedCrc = 0xFFFFFFFFu;
  // The CRC of a service entry's split parts follows its own header, not the file entry's.
  serviceEntry = job.isService ? &entry : nullptr;
  // Service data (the comment, streams) is read outside the progress of the files.
  if (job.isService) showProgress = false;
  if (entry.hasFlag(kEntFlagEncrypted))
    setDecryption(entry.version, job.password, entry.hasFlag(kEntFlagSalt) ? entry.salt : nullptr,
                  entry.version >= kVersionLz36);
  else
    setDecryption(0, nullptr, nullptr, false);
  remainingPacked = job.packedSize;
  continuesInNextVolume_ = entry.hasFlag(kEntFlagContinuesInNext);
  source = &src;
  if (dest) destination = dest;
  testMode = job.action != EntryAction::Write;
  // Data decoded just to keep a solid sequence going is neither written nor checksummed, while a
  // tested entry is not written but still gets its CRC.
  skipUnpackedCrc = job.action == EntryAction::DecodeForSolid;
}

void PackedStream::continueWith(const EntryHeader* next) {
  continuesInNextVolume_ = next && next->hasFlag(kEntFlagContinuesInNext);
  remainingPacked = next ? next->fullPackedSize : 0;
  // Progress is counted per volume: readPacked adds packedRead to the reader's block position, so
  // both the total and the count start over with the new volume.
  archiveSize = uint64_t(source->fileLength());
  packedRead = 0;
  packedCrc = 0xFFFFFFFFu;
}

bool PackedStream::nextVolume() {
  // The part just finished carries the CRC of its packed bytes.
  const EntryHeader& part = serviceEntry ? *serviceEntry : source->fileEntry;
  // The register is the complement of the finished CRC, hence the ~. This comparison has to
  // precede continueWith, which resets packedCrc for the next part. A mismatch is reported but
  // does not stop the extraction.
  if (part.hasFlag(kEntFlagContinuesInNext) && part.version >= kVersionPartCrc &&
      part.dataCrc != kNoPackedCrc && packedCrc != ~part.dataCrc)
    ReportError(source->name(), LoadText(kTextPackedCrcFailed), part.name);
  const EntryHeader* next = nullptr;
  if (!source->switchToNextVolume(&next)) return false;
  continueWith(next);
  return true;
}

void PackedStream::setDecryption(int version, const char* password, const uint8_t* salt,
                                 bool handsOff) {
  const bool havePassword = password && password[0];
  decryptVersion = havePassword ? version : 0;
  if (havePassword) SetupKey(cipher, password, salt, handsOff, version < 29);
}

void PackedStream::setMemoryDestination(uint8_t* address, size_t size) {
  memoryDestination = true;
  memoryDest = address;
  memoryRemaining = size;
}

int PackedStream::readPacked(uint8_t* buffer, int count) {
  int delivered = 0;
  int last = 0;
  while (count > 0) {
    // Never reads past the current part. With count 100 and 30 bytes remaining, the first pass
    // takes 30, nextVolume switches over, and the next pass asks for the other 70. A part with
    // nothing left but a continuation reads 0 bytes and still reaches the switch below.
    const uint64_t want = uint64_t(count) < remainingPacked ? uint64_t(count) : remainingPacked;
    if (!source || !source->isOpen()) return -1;
    // The decoder asks again at the end of an entry's data: that costs the system nothing.
    if (want == 0 && !continuesInNextVolume_) break;
    last = source->read(buffer + delivered, uint32_t(want));
    if (last < 0) break;  // only without error reporting; the reader normally ends the process
    const EntryHeader& governing = serviceEntry ? *serviceEntry : source->fileEntry;
    // Taken before decryption, so the part's CRC covers the bytes as they lie in the archive.
    if (governing.hasFlag(kEntFlagContinuesInNext))
      packedCrc = Crc32Update(packedCrc, buffer + delivered, size_t(last));
    packedRead += uint64_t(last);
    delivered += last;
    count -= last;
    remainingPacked -= uint64_t(last);
    if (remainingPacked == 0 && continuesInNextVolume_) {
      if (!nextVolume()) {
        nextVolumeMissing_ = true;
        return -1;
      }
      if (count > 0) continue;
      break;
    }
    break;
  }

  if (source && showProgress)
    ShowProgress(archiveSize, source->blockPos + packedRead, source->fileEntry.fullUnpackedSize,
                 unpackedWritten_);
  if (last != -1 && decryptVersion != 0 && delivered > 0) {
    // Decryption waits until the loop is done, so a cipher block split between two volumes is
    // whole again by then. The length is rounded up to full blocks: 20 bytes delivered decrypt as
    // 32, which is why the buffer needs the extra room.
    const size_t whole = (size_t(delivered) + kHeaderCipherUnit - 1) & ~(kHeaderCipherUnit - 1);
    cipher.DecryptBlocks(buffer, whole);
  }
  WaitHook();
  return last == -1 ? -1 : delivered;
}

void PackedStream::writeUnpacked(const uint8_t* buffer, size_t count) {
  if (memoryDestination) {
    // An empty memory area may have no address at all.
    if (count != 0 && count <= memoryRemaining) {
      std::memcpy(memoryDest, buffer, count);
      memoryDest += count;
      memoryRemaining -= count;
    }
  } else if (!testMode && destination) {
    destination->write(buffer, uint32_t(count));
  }
  unpackedWritten_ += count;
  if (!skipUnpackedCrc) unpackedCrc_ = Crc32Update(unpackedCrc_, buffer, count);
  WaitHook();
}

DecodeResult PackedStream::copyStored(int64_t size) {
  // 256 KiB steps: with 64 KiB the per-call cost of read, write and the hooks slowed a stored
  // copy measurably; larger steps gained nothing more and only make the progress bar coarser.
  constexpr int kChunk = 0x40000;
  uint8_t* buffer = static_cast<uint8_t*>(AllocOrReport(kChunk));
  if (!buffer) return DecodeResult::InputFailed;
  bool cut = false;
  int got;
  while ((got = readPacked(buffer, kChunk)) > 0) {
    // Encrypted stored data is padded to whole cipher blocks. With size 100 and 112 packed bytes,
    // got is cut to 100, size falls to 0 and the result is OutputLimit. Had only 60 bytes come, 40
    // would remain and the result would be Corrupt.
    if (size >= 0 && got > size) {
      got = int(size);
      cut = true;
    }
    writeUnpacked(buffer, size_t(got));
    if (size >= 0) size -= got;
  }
  MemFree(buffer);
  if (got < 0) return DecodeResult::InputFailed;
  if (size > 0) return DecodeResult::Corrupt;
  return cut ? DecodeResult::OutputLimit : DecodeResult::Ok;
}
