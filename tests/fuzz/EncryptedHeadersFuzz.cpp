// The encrypted-header path: salts, cipher units around headers of every size, the padding that
// moves the next block, the zero tail after an end block and the wrong-password exit, with a fixed
// password. Mutated ciphertext would only ever fail its header CRC, so the input is the archive in
// clear and the target encrypts each header as the writer does (one fixed salt, so the derived
// key is cached across inputs), resealing the header CRC first unless option bit 0 says not to.
//
//   input: options byte, then an archive (optionally behind leading bytes) with clear headers
//   options: bit 0 keep header CRCs as they are; bit 1 run the test pass after the walk
#include <cstring>
#include <vector>

#include "ArchiveWalk.h"
#include "FuzzSupport.h"
#include "archive/BlockFormat.h"
#include "crypt/Crc32.h"
#include "extract/Extraction.h"
#include "extract/ExtractSettings.h"
#include "tools/lib/archive/BlockEncoding.h"
#include "tools/lib/crypt/EntryEncryption.h"

namespace {

const char kPassword[] = "fuzz-password";
const uint8_t kSalt[kSaltSize] = {0x5A, 0x17, 0xC3, 0x08, 0x9E, 0x41, 0xD2, 0x6B};

using Bytes = std::vector<uint8_t>;

uint32_t Load32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Reseal(uint8_t* header, size_t size) {
  const uint16_t v = HeaderCheckValue(header, size);
  header[0] = uint8_t(v);
  header[1] = uint8_t(v >> 8);
}

const EntryEncryption& Key(bool handsOff) {
  static EntryEncryption keys[2];
  static bool ready[2] = {};
  if (!ready[handsOff]) {
    if (!BeginEncryptionWithSalt(keys[handsOff], kPassword, kSalt, handsOff)) __builtin_trap();
    ready[handsOff] = true;
  }
  return keys[handsOff];
}

Bytes EncryptHeaders(const uint8_t* data, size_t size, bool reseal) {
  Bytes out;
  size_t pos = 0;
  // Leading bytes (an installer module) up to the marker are kept; without a marker one is added.
  const uint8_t* marker = nullptr;
  for (size_t i = 0; i + kArchiveMarkerSize <= size && !marker; ++i)
    if (std::memcmp(data + i, kArchiveMarker, kArchiveMarkerSize) == 0) marker = data + i;
  if (marker) {
    pos = size_t(marker - data) + kArchiveMarkerSize;
    out.assign(data, data + pos);
  } else {
    out.assign(kArchiveMarker, kArchiveMarker + kArchiveMarkerSize);
  }

  // The archive header stays in clear; it announces the encrypted headers.
  bool handsOff = false;
  if (size - pos >= kPrefixSize) {
    size_t hs = Load16(data + pos + kPrefixHeaderSize);
    if (hs < kPrefixSize) hs = kPrefixSize;
    if (hs > size - pos) hs = size - pos;
    Bytes header(data + pos, data + pos + hs);
    uint16_t flags = uint16_t(Load16(&header[kPrefixFlags]) | kArcFlagEncryptedHeaders);
    header[kPrefixFlags] = uint8_t(flags);
    header[kPrefixFlags + 1] = uint8_t(flags >> 8);
    if ((flags & kArcFlagEncryptVersion) && hs > kArcEncryptVersion)
      handsOff = header[kArcEncryptVersion] > 35;
    if (reseal) Reseal(header.data(), header.size());
    out.insert(out.end(), header.begin(), header.end());
    pos += hs;
  }

  const EntryEncryption& key = Key(handsOff);
  while (pos < size) {
    const size_t left = size - pos;
    const uint8_t* h = data + pos;
    size_t hs = left >= kPrefixSize ? Load16(h + kPrefixHeaderSize) : left;
    if (hs < kPrefixSize) hs = left < kPrefixSize ? left : kPrefixSize;
    if (hs > left) hs = left;
    Bytes header(h, h + hs);
    uint64_t dataSize = 0;
    if (hs >= kEntPackedLow + 4) {
      const uint8_t type = h[kPrefixType];
      const uint16_t flags = Load16(h + kPrefixFlags);
      if (type == kBlockFile || type == kBlockService) {
        dataSize = Load32(h + kEntPackedLow);
        if ((flags & kEntFlagLargeSizes) && hs >= kEntPackedHigh + 4)
          dataSize |= uint64_t(Load32(h + kEntPackedHigh)) << 32;
      } else if (flags & kFlagHasDataSize) {
        dataSize = Load32(h + kOtherDataSize);
      }
    }
    if (reseal && hs >= kPrefixSize) Reseal(header.data(), header.size());
    header.resize(size_t(EncryptedSize(header.size())), 0);
    AesCbcEncryptor cipher = key.cipher;  // every header starts the chain afresh
    cipher.encryptBlocks(header.data(), header.size(), header.data());
    out.insert(out.end(), kSalt, kSalt + kSaltSize);
    out.insert(out.end(), header.begin(), header.end());
    pos += hs;
    if (dataSize > size - pos) dataSize = size - pos;
    out.insert(out.end(), data + pos, data + pos + dataSize);
    pos += size_t(dataSize);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::BeginInput();
  const uint8_t options = data[0];
  const Bytes archive = EncryptHeaders(data + 1, size - 1, !(options & 1));
  const char* path = fuzz::WriteScratchFile("headers.qor", archive.data(), archive.size());
  {
    char password[kPasswordBufferSize];
    std::strcpy(password, kPassword);
    ArchiveReader reader(password);
    if (reader.openChecked(path)) fuzz::WalkArchive(reader);
  }
  if (options & 2) {
    fuzz::BeginInput();
    ExtractSettings settings;
    std::strcpy(settings.password, kPassword);
    settings.testOnly = true;
    settings.addArchiveName(path);
    settings.fileMasks.add("*");
    RunExtraction(settings);
  }
  return 0;
}
