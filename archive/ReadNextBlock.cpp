// The block header reader: one header at the current position into the record of its type.
#include <cstring>

#include "archive/ArchiveReader.h"
#include "archive/WideNameCodec.h"
#include "crypt/Crc32.h"
#include "file/PositionGuard.h"
#include "platform/Charset.h"
#include "platform/Paths.h"
#include "report/ExitStatus.h"
#include "report/Hooks.h"
#include "report/Texts.h"

namespace {
// A u16 header size plus cipher filler: the most one header can occupy.
constexpr size_t kHeaderStorage = 0x10000 + 2 * kHeaderCipherUnit;
// Names longer than this are cut; the remaining name bytes are left undecoded.
constexpr size_t kNameScratch = 4096;
}  // namespace

// Plain headers are read exactly n bytes at a time. Encrypted ones are read in whole cipher units,
// and the decrypted surplus between validLength and arrayLength serves the next call. Asking for 7
// bytes reads 16 and leaves 9 over; asking for 30 more then lacks 21, reads 32, and ends with
// validLength 37 and arrayLength 48.
bool ArchiveReader::fillHeader(size_t n) {
  if (n == 0) return true;
  // Allocated once and reused for every later block; the destructor frees it.
  if (!headerStorage) {
    headerStorage = static_cast<uint8_t*>(MemAlloc(kHeaderStorage));
    if (!headerStorage) ReportOutOfMemory();
    header.bytes = headerStorage;
  }
  if (!header.decrypt) {
    // The prefix and the rest never exceed 7 + 0xFFFF - 7 bytes in all.
    uint8_t* at = header.bytes + header.validLength;
    header.arrayLength = header.validLength + n;
    const int got = read(at, n);
    if (got > 0) header.validLength += size_t(got);
    return got == int(n);
  }
  const size_t decrypted = header.arrayLength - header.validLength;
  if (n > decrypted) {
    const size_t missing = n - decrypted;
    // Rounds up to a multiple of 16, so 21 missing bytes become 32.
    const size_t units = (missing + kHeaderCipherUnit - 1) & ~(kHeaderCipherUnit - 1);
    uint8_t* at = header.bytes + header.arrayLength;
    // A short read must not leave stale bytes to be taken for header fields.
    std::memset(at, 0, units);
    const int got = read(at, units);
    header.arrayLength += units;
    headerCipher.DecryptBlocks(at, units);
    // After a partial read the full n still counts as valid, because the zero-filled rest was
    // decrypted along with it. The CRC comparison in readNextBlock has to reject such a header.
    if (got > 0) header.validLength += n;
    return got == int(units);
  }
  header.validLength += n;
  return true;
}

// Fields beyond the valid bytes decode as zero: a header too short for its fields must not be
// read past its end.
uint8_t ArchiveReader::getByte() {
  const size_t at = header.readPos++;
  return at < header.validLength ? header.bytes[at] : 0;
}

uint16_t ArchiveReader::getU16() {
  // The low byte is fetched in its own statement because C++ does not fix the order in which the
  // operands of | are evaluated. Bytes 34 12 (hex) give 0x1234.
  const uint16_t lo = getByte();
  return uint16_t(lo | getByte() << 8);
}

uint32_t ArchiveReader::getU32() {
  const uint32_t lo = getU16();
  return lo | uint32_t(getU16()) << 16;
}

void ArchiveReader::getBytes(void* dest, size_t n) {
  uint8_t* out = static_cast<uint8_t*>(dest);
  const size_t at = header.readPos;
  const size_t avail = at < header.validLength ? header.validLength - at : 0;
  const size_t copied = n < avail ? n : avail;
  if (copied) std::memcpy(out, header.bytes + at, copied);
  if (copied < n) std::memset(out + copied, 0, n - copied);
  // Advances by the full n even when part of it was zero-filled, so readPos can pass validLength;
  // crcOfHeader clamps it for that reason.
  header.readPos += n;
}

uint32_t ArchiveReader::crcOfHeader(bool processedOnly) const {
  // Too few bytes to cover anything yield all ones, which headerCheck inverts to 0.
  if (header.validLength < 3) return 0xFFFFFFFFu;
  // With processedOnly the range ends at the decoding position, so the result depends on how far
  // the fields have been read at the moment of the call.
  size_t end = processedOnly ? header.readPos : header.validLength;
  if (end > header.validLength) end = header.validLength;
  if (end <= kHeaderCrcStart) return 0xFFFFFFFFu;
  return Crc32Update(0xFFFFFFFFu, header.bytes + kHeaderCrcStart, end - kHeaderCrcStart);
}

void ArchiveReader::reportCorrupt(const char* entryName) {
  ReportError(name(), LoadText(kTextHeaderCorrupt), entryName);
}

// Overwrites the stored value for hosts 3 and up. normaliseFileEntry has already done so from host
// 6 on, which leaves hosts 3 to 5 with their own attribute bits until this is called.
void ArchiveReader::convertAttributes() {
  if (fileEntry.hostSystem > kHostWin32)
    fileEntry.attributes = isDirectory() ? kEntAttrDirectory : kEntAttrArchive;
}

void ArchiveReader::normaliseFileEntry(EntryHeader& entry) {
  // Has to come before the host test below, which reads the directory mask that this may set.
  if (entry.version < kVersionPartCrc && (entry.attributes & kEntAttrDirectory))
    entry.flags |= kEntDirectoryMask;
  if (entry.hostSystem >= 6)
    entry.attributes =
        (entry.flags & kEntDirectoryMask) == kEntDirectoryMask ? kEntAttrDirectory : kEntAttrArchive;
  for (char* p = entry.name; *p; p = NextCharPos(p))
    if (*p == '/') *p = '\\';
  for (WideChar* w = entry.wideName; *w; ++w)
    if (*w == u'/') *w = u'\\';
}

void ArchiveReader::decodeExtendedTimes(EntryHeader& entry) {
  const unsigned mask = getU16();
  TimeFields* const times[4] = {&entry.modificationTime, &entry.creationTime, &entry.accessTime,
                                &entry.archiveTime};
  for (int i = 0; i < 4; ++i) {
    // The top nibble belongs to the modification time: a mask of 0xA800 means modification time
    // with two sub-second bytes and creation time with none.
    const unsigned m = mask >> (12 - 4 * i) & 0xF;
    if (!(m & kExtTimePresent)) continue;
    TimeFields& t = *times[i];
    // The modification time has no DOS time here; decodeEntry must already have set it from
    // dosTime.
    if (i != 0) TimeFieldsFromDos(t, getU32());
    // DOS seconds are even, so the extra second never carries into the minute.
    if (m & kExtTimeOddSecond) t.second += 1;
    const unsigned count = m & kExtTimeByteCountMask;
    uint32_t rest = 0;
    // Stored bytes fill the 24-bit count from the top. With count = 2, bytes 34 12 (hex) are
    // shifted by 8 and 16 and give 0x123400.
    for (unsigned j = 0; j < count; ++j) rest |= uint32_t(getByte()) << (8 * (j + 3 - count));
    t.subSecond = int32_t(rest);
  }
}

// Each get call moves the shared readPos, so the statements must stay in on-disk order. The record
// is reused from entry to entry, which is why optional fields are reset when absent.
void ArchiveReader::decodeEntry(EntryHeader& entry, bool isService) {
  entry.packedLow = getU32();
  entry.unpackedLow = getU32();
  entry.hostSystem = getByte();
  entry.dataCrc = getU32();
  entry.dosTime = getU32();
  entry.version = getByte();
  entry.method = getByte();
  entry.nameSize = getU16();
  entry.attributes = getU32();
  if (entry.hasFlag(kEntFlagLargeSizes)) {
    entry.packedHigh = getU32();
    entry.unpackedHigh = getU32();
  } else {
    entry.packedHigh = entry.unpackedHigh = 0;
    // Turns the 32-bit "size unknown" mark into the 64-bit value that sizeKnown() tests for.
    if (entry.unpackedLow == kOpenEndedLow) {
      entry.unpackedLow = 0;
      entry.unpackedHigh = kOpenEndedHigh;
    }
  }
  entry.fullPackedSize = uint64_t(entry.packedHigh) << 32 | entry.packedLow;
  entry.fullUnpackedSize = uint64_t(entry.unpackedHigh) << 32 | entry.unpackedLow;

  uint8_t scratch[kNameScratch];
  const size_t nameBytes = entry.nameSize < kNameScratch - 1 ? entry.nameSize : kNameScratch - 1;
  getBytes(scratch, nameBytes);
  scratch[nameBytes] = 0;
  // A zero inside the name field separates the narrow name from an encoded wide form, so this can
  // be shorter than nameSize.
  const size_t narrowLength = std::strlen(reinterpret_cast<char*>(scratch));
  {
    const size_t cut = narrowLength < size_t(kNameBufferSize) - 1 ? narrowLength : kNameBufferSize - 1;
    std::memcpy(entry.name, scratch, cut);
    entry.name[cut] = 0;
  }
  entry.wideName[0] = 0;

  if (isService) {
    // Service data is what the header holds beyond fixed fields, name and salt: 53 bytes with a
    // 3-byte name and a salt leave 10. Signed arithmetic makes a header that is too short come out
    // negative and be skipped instead of wrapping to a huge size.
    long extra = long(entry.headerSize) - long(entry.nameSize) - long(kEntFixedSize);
    if (entry.hasFlag(kEntFlagSalt)) extra -= long(kEntSaltSize);
    entry.serviceDataSize = 0;
    if (extra > 0) {
      // The buffer only grows and is kept for later service entries; serviceDataSize tells how
      // much of it belongs to this one.
      if (size_t(extra) > entry.serviceDataCapacity) {
        void* p = MemRealloc(entry.serviceData, size_t(extra));
        if (!p) ReportOutOfMemory();
        entry.serviceData = static_cast<uint8_t*>(p);
        entry.serviceDataCapacity = size_t(extra);
      }
      getBytes(entry.serviceData, size_t(extra));
      entry.serviceDataSize = size_t(extra);
    }
  } else {
    if (entry.hasFlag(kEntFlagWideName)) {
      // Without a zero in the field the whole name is UTF-8, and the narrow name is rebuilt from
      // it. Otherwise the bytes after the zero are decoded with the narrow name's help: a 20-byte
      // field with an 8-byte narrow name has 11 encoded bytes.
      if (narrowLength == entry.nameSize) {
        Utf8ToWide(reinterpret_cast<char*>(scratch), entry.wideName, kNameBufferSize - 1);
        WideToAnsi(entry.wideName, entry.name, kNameBufferSize - 1);
        AnsiToOem(entry.name, entry.name, kNameBufferSize);
      } else {
        // Only the bytes actually held in the scratch area can be decoded.
        const size_t encoded = nameBytes > narrowLength ? nameBytes - narrowLength - 1 : 0;
        DecodeCompactWideName(scratch, narrowLength, scratch + narrowLength + 1, encoded,
                              entry.wideName, kNameBufferSize);
      }
      // Keeps the flag in step with wideName, so a file entry with the flag set has a wide name.
      if (entry.wideName[0] == 0) entry.flags &= uint16_t(~kEntFlagWideName);
    }
    normaliseFileEntry(entry);
  }

  if (entry.hasFlag(kEntFlagSalt)) getBytes(entry.salt, kEntSaltSize);
  TimeFieldsFromDos(entry.modificationTime, entry.dosTime);
  // Clears the previous entry's times before any extended ones are decoded.
  entry.creationTime = entry.accessTime = entry.archiveTime = TimeFields{};
  if (entry.hasFlag(kEntFlagExtTime)) decodeExtendedTimes(entry);
}

// The tolerated case of an encrypted end block: the volume was padded with zeros after it.
bool ArchiveReader::zeroTailBeforePosition() {
  PositionGuard guard(*this);
  const int64_t here = tell();
  if (here < int64_t(kPrefixSize)) return false;
  // Reads the bytes from the file again, because the copy in the header buffer has been decrypted
  // in place.
  seek(here - int64_t(kPrefixSize), SeekOrigin::Begin);
  for (size_t i = 0; i < kPrefixSize; ++i)
    if (readByte() != 0) return false;
  return true;
}

// Reads the prefix to learn the header size, then the rest, decodes it by type and checks the
// result. A bad CRC in a plain header does not give 0: entries are reported here and still
// returned, while for an archive header the caller compares headerCrc.
size_t ArchiveReader::readNextBlock() {
  // A wrong header password closes the archive; nothing can follow.
  if (!isOpen()) return 0;
  blockPos = uint64_t(tell());
  header.arrayLength = header.validLength = header.readPos = 0;
  header.decrypt = false;

  // The archive header itself stays plain: with archiveOffset 1000 it is read at 1007, and
  // decryption starts at 1020.
  const bool decrypt = headersEncrypted && blockPos >= uint64_t(archiveOffset) + kFirstBlockOffset;
  if (decrypt) {
    uint8_t salt[kEntSaltSize];
    if (read(salt, sizeof salt) != int(sizeof salt)) return 0;
    if (password[0] == 0 &&
        !AskPassword(name(), password)) {
      close();
      gExitStatus.Fatal(kExitUserBreak);
      return 0;
    }
    // Done for each block, as each brings its own salt.
    SetupKey(headerCipher, password, salt, archiveHeader.encryptVersion > 35, false);
    header.decrypt = true;
  }

  fillHeader(kPrefixSize);
  if (header.validLength == 0) {
    const uint64_t length = uint64_t(fileLength());
    // nextBlockPos still belongs to the previous block here. Ending exactly at the file's length
    // is a normal end; a position beyond it means that block's data was cut off.
    if (blockPos > length || nextBlockPos > length) {
      ReportError(name(), "%s", LoadText(kTextUnexpectedEnd));
      gExitStatus.SetCode(kExitWarning);
    }
    return 0;
  }

  BlockPrefix prefix;
  prefix.headerCrc = getU16();
  prefix.type = getByte();
  prefix.flags = getU16();
  prefix.headerSize = getU16();
  // A smaller size would make the subtraction below wrap around.
  if (prefix.headerSize < kPrefixSize) {
    reportCorrupt("???");
    brokenHeader = true;
    gExitStatus.SetCode(kExitCrc);
    return 0;
  }

  size_t rest = prefix.headerSize - kPrefixSize;
  // Only 6 more bytes are read in these cases, which also limits headerCrc to the first 13.
  // nextBlockPos still uses the full header size and so steps over the embedded comment.
  if (prefix.type == kBlockOldComment ||
      (prefix.type == kBlockArchive && (prefix.flags & kArcFlagOldComment)))
    rest = kOldCommentReadSize - kPrefixSize;
  fillHeader(rest);
  nextBlockPos = blockPos + prefix.headerSize;

  switch (prefix.type) {
    case kBlockArchive:
      static_cast<BlockPrefix&>(archiveHeader) = prefix;
      archiveHeader.reservedWord = getU16();
      archiveHeader.reservedDword = getU32();
      archiveHeader.encryptVersion = (prefix.flags & kArcFlagEncryptVersion) ? getByte() : 0;
      break;
    case kBlockFile:
    case kBlockService: {
      const bool isService = prefix.type == kBlockService;
      EntryHeader& entry = isService ? serviceEntry : fileEntry;
      // Copies just the prefix part, so the record keeps its service data buffer and capacity.
      static_cast<BlockPrefix&>(entry) = prefix;
      decodeEntry(entry, isService);
      nextBlockPos += entry.fullPackedSize;
      const bool processedOnly = entry.hasFlag(kEntFlagOldComment);
      // Must directly follow decodeEntry, since the processed-only check ends at the current
      // readPos.
      if (headerCheck(processedOnly) != entry.headerCrc) {
        if (isService) {
          const size_t len = std::strlen(entry.name);
          // Five characters and the terminator need six bytes. The changed name also keeps a
          // damaged entry from matching a search by name.
          if (len + 5 < size_t(kNameBufferSize)) std::memcpy(entry.name + len, "- ???", 6);
        }
        brokenHeader = true;
        gExitStatus.SetCode(kExitWarning);
        reportCorrupt(OemToAnsiShared(entry.name));
      }
      break;
    }
    case kBlockEnd:
      static_cast<BlockPrefix&>(endHeader) = prefix;
      endHeader.dataCrc = (prefix.flags & kEndFlagDataCrc) ? getU32() : 0;
      endHeader.volumeNumber = (prefix.flags & kEndFlagVolumeNumber) ? getU16() : 0;
      break;
    default:
      if (prefix.flags & kFlagHasDataSize) nextBlockPos += getU32();
      break;
  }

  headerCrc = headerCheck(false);
  blockType = prefix.type;

  if (decrypt) {
    // Adds the salt and the cipher filler: a 37-byte header takes 48 bytes of cipher units, so 8 +
    // 11 is added and the block spans 56 bytes before any data.
    nextBlockPos += kEntSaltSize + (header.arrayLength - header.validLength);
    if (headerCrc != prefix.headerCrc) {
      const bool tolerated = prefix.type == kBlockEnd && (prefix.flags & kEndFlagZeroTailOk) &&
                             zeroTailBeforePosition();
      if (!tolerated && blockPos == firstEncryptedBlock() && gRun.passwordTyped) {
        // The first encrypted header tells a wrong password before anything else is read: the
        // prompt comes back, a few times, and then the run ends as a cancelled prompt does.
        if (++headerPasswordTries < kPasswordTries && AskPasswordAgain(password)) {
          seek(int64_t(blockPos), SeekOrigin::Begin);
          return readNextBlock();
        }
        close();
        gExitStatus.Fatal(kExitUserBreak);
        return 0;
      }
      if (!tolerated) {
        ReportError(name(), LoadText(kTextCrcEncrypted), name());
        close();
        brokenHeader = true;
        gExitStatus.SetCode(kExitCrc);
        return 0;
      }
    }
  }

  // A huge packed size can wrap the 64-bit sum: 2^64 - 100 after a 50-byte header lands 50 bytes
  // before blockPos. Following it would send a walk backwards, perhaps endlessly.
  if (nextBlockPos <= blockPos) {
    reportCorrupt("???");
    brokenHeader = true;
    gExitStatus.SetCode(kExitCrc);
    return 0;
  }
  return header.validLength;
}
