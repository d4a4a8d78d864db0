/*
 * Serialises block headers into byte vectors, low byte first. Each encoder calls StartBlock for
 * the seven-byte prefix, appends its own fields in layout order and ends with FinishBlock, which
 * patches the two prefix words left at zero. Appending after FinishBlock would leave both the
 * stored size and the CRC stale.
 */
#include "tools/lib/archive/BlockEncoding.h"

#include "crypt/Crc32.h"

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// Prefix with a zero CRC; FinishBlock fills in the size and the CRC once the block is complete.
void StartBlock(std::vector<uint8_t>& out, uint8_t type, uint16_t flags) {
  out.clear();
  PutU16(out, 0);
  out.push_back(type);
  PutU16(out, flags);
  PutU16(out, 0);
}

bool FinishBlock(std::vector<uint8_t>& out) {
  // The size field is 16 bits wide. An entry's prefix and fixed fields take 32 bytes, so a name
  // alone may have at most 65,503 bytes, although the earlier name check lets 65,535 through.
  if (out.size() > 0xFFFF) return false;
  // The size goes in before the CRC because the check value is computed from the block's bytes
  // with the size in place.
  BlockStoreU16(out.data() + kPrefixHeaderSize, uint16_t(out.size()));
  BlockStoreU16(out.data() + kPrefixHeaderCrc, HeaderCheckValue(out.data(), out.size()));
  return true;
}

}  // namespace

bool EncodeEntryHeader(const EntryHeaderFields& f, std::vector<uint8_t>& out) {
  if (f.name.size() > 0xFFFF) return false;
  if (!f.salt.empty() && f.salt.size() != kEntSaltSize) return false;
  if (!f.largeSizes && (f.packedSize > 0xFFFFFFFFu || NeedsLargeSizes(f.unpackedSize)))
    return false;
  if (!f.serviceData.empty() && (f.type != kBlockService || f.largeSizes || !f.extendedTime.empty()))
    return false;
  // These three bits are derived from the fields, whatever the caller passed, so the flags cannot
  // disagree with the bytes that follow.
  uint16_t flags = f.flags & ~(kEntFlagLargeSizes | kEntFlagExtTime | kEntFlagSalt);
  if (f.largeSizes) flags |= kEntFlagLargeSizes;
  if (!f.salt.empty()) flags |= kEntFlagSalt;
  if (!f.extendedTime.empty()) flags |= kEntFlagExtTime;
  StartBlock(out, f.type, flags);
  PutU32(out, uint32_t(f.packedSize));
  PutU32(out, uint32_t(f.unpackedSize));
  out.push_back(f.hostSystem);
  PutU32(out, f.dataCrc);
  PutU32(out, f.dosTime);
  out.push_back(f.version);
  out.push_back(f.method);
  PutU16(out, uint16_t(f.name.size()));
  PutU32(out, f.attributes);
  // A packed size of 0x100000005 is split into 5 in the fixed field and 1 here.
  if (f.largeSizes) {
    PutU32(out, uint32_t(f.packedSize >> 32));
    PutU32(out, uint32_t(f.unpackedSize >> 32));
  }
  out.insert(out.end(), f.name.begin(), f.name.end());
  out.insert(out.end(), f.serviceData.begin(), f.serviceData.end());
  out.insert(out.end(), f.salt.begin(), f.salt.end());
  out.insert(out.end(), f.extendedTime.begin(), f.extendedTime.end());
  return FinishBlock(out);
}

std::vector<uint8_t> EncodeArchiveHeader(uint16_t flags) {
  std::vector<uint8_t> out;
  StartBlock(out, kBlockArchive, flags);
  PutU16(out, 0);  // reserved word
  PutU32(out, 0);  // reserved double word
  // The result can be ignored: 13 bytes always fit.
  FinishBlock(out);
  return out;
}

std::vector<uint8_t> EncodeEndBlock(bool nextVolumeFollows, bool isVolume, uint16_t volumeNumber) {
  std::vector<uint8_t> out;
  uint16_t flags = 0;
  if (nextVolumeFollows) flags |= kEndFlagNextVolume;
  if (isVolume) flags |= kEndFlagVolumeNumber;
  StartBlock(out, kBlockEnd, flags);
  if (isVolume) PutU16(out, volumeNumber);
  FinishBlock(out);
  return out;
}
