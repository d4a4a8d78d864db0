// Packed, encrypted and header-encrypted forms of the byte-level archive fixtures, and one call
// that opens an archive and reads its comment the way the installer shell does.
#pragma once

#include <cstring>
#include <string>

#include "Support.h"
#include "archive/ArchiveReader.h"
#include "extract/Comment.h"
#include "extract/ExtractSettings.h"
#include "tools/lib/crypt/EntryEncryption.h"
#include "tools/lib/lz/LzEncoder.h"

namespace fixture {

inline constexpr uint8_t kTestSalt[8] = {9, 8, 7, 6, 5, 4, 3, 2};

class BytesSink final : public ByteSink {
public:
  void write(const uint8_t* data, size_t size) override { out.insert(out.end(), data, data + size); }
  Bytes out;
};

inline Bytes Compress(const Bytes& data) {
  LzEncoder encoder(3);
  BytesSink sink;
  encoder.beginEntry(false, data.size(), "data");
  encoder.feed(data.data(), data.size(), sink);
  encoder.endEntry(sink);
  return sink.out;
}

// Zero-padded to whole cipher blocks, as the reader expects encrypted data and headers.
inline Bytes Encrypt(Bytes data, const char* password, bool handsOff = false) {
  data.resize(size_t(EncryptedSize(data.size())), 0);
  EntryEncryption enc;
  EXPECT_TRUE(BeginEncryptionWithSalt(enc, password, kTestSalt, handsOff));
  enc.cipher.encryptBlocks(data.data(), data.size(), data.data());
  return data;
}

// A service or file entry carrying `content`, optionally packed and encrypted; the header's
// sizes and CRC describe `content`. Version 36 selects the other key derivation.
inline Entry DataEntry(uint8_t type, const std::string& name, const Bytes& content, bool compress,
                       const char* password = nullptr, uint8_t version = kVersionLz29) {
  Entry e;
  e.version = version;
  e.type = type;
  e.name = name;
  e.attributes = 0;
  e.method = compress ? uint8_t(0x33) : kMethodStored;
  e.data = compress ? Compress(content) : content;
  if (password) {
    e.data = Encrypt(e.data, password, version >= kVersionLz36);
    e.flags |= kEntFlagEncrypted;
    e.salt.assign(kTestSalt, kTestSalt + 8);
  }
  e.overrideUnpacked = true;
  e.unpacked = content.size();
  e.overrideCrc = true;
  e.crc = DataCrc(content);
  return e;
}

inline Entry CommentEntry(const Bytes& content, bool utf16, bool compress,
                          const char* password = nullptr, uint8_t version = kVersionLz29) {
  Entry e = DataEntry(kBlockService, kServiceComment, content, compress, password, version);
  e.attributes = utf16 ? kServiceFlagUnicodeComment : 0;
  return e;
}

// Re-lays every block after the archive header as an encrypted header (salt, then the header in
// whole cipher blocks) followed by its data unchanged, and marks the archive header. An
// encryption version is written into the archive header when given (36 selects the other key
// derivation for the headers).
inline Bytes EncryptHeaders(const Bytes& plain, const char* password, uint8_t encryptVersion = 0) {
  Bytes out(plain.begin(), plain.begin() + long(kFirstBlockOffset));
  uint16_t flags = uint16_t(BlockLoadU16(out.data() + kArchiveMarkerSize + kPrefixFlags) |
                            kArcFlagEncryptedHeaders);
  if (encryptVersion) {
    flags |= kArcFlagEncryptVersion;
    out.push_back(encryptVersion);
    StoreU16At(out, kArchiveMarkerSize + kPrefixHeaderSize, uint16_t(kArchiveHeaderSize + 1));
  }
  StoreU16At(out, kArchiveMarkerSize + kPrefixFlags, flags);
  ResealAt(out, kArchiveMarkerSize);
  const bool handsOff = encryptVersion > 35;
  size_t at = kFirstBlockOffset;
  while (at < plain.size()) {
    const uint8_t* h = plain.data() + at;
    const uint16_t size = BlockLoadU16(h + kPrefixHeaderSize);
    const uint16_t flags = BlockLoadU16(h + kPrefixFlags);
    uint64_t packed = 0;
    if (h[kPrefixType] == kBlockFile || h[kPrefixType] == kBlockService) {
      packed = BlockLoadU32(h + kEntPackedLow);
      if (flags & kEntFlagLargeSizes) packed |= uint64_t(BlockLoadU32(h + kEntPackedHigh)) << 32;
    }
    out.insert(out.end(), kTestSalt, kTestSalt + 8);
    const Bytes header = Encrypt(Bytes(h, h + size), password, handsOff);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), h + size, h + size + packed);
    at += size + packed;
  }
  return out;
}

inline void SaveBytes(const Bytes& b, const std::filesystem::path& p) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

struct CommentResult {
  bool read = false;
  std::string text;
  int status = 0;
  size_t reserved = 0;  // bytes the text's buffer took
};

// Opens like the shell (a reader with settings of its own unless a password is given) and reads
// the comment.
inline CommentResult ReadComment(const char* path, const char* password = nullptr) {
  gExitStatus.Reset();
  ExtractSettings settings;
  if (password) std::strncpy(settings.password, password, sizeof settings.password - 1);
  ArchiveReader reader(settings.password);
  CommentResult r;
  if (reader.openChecked(path)) {
    GrowArray<uint8_t> text;
    r.read = ReadArchiveComment(reader, text);
    r.text.assign(reinterpret_cast<const char*>(text.data()), text.size());
    r.reserved = text.capacity();
  }
  r.status = gExitStatus.code;
  return r;
}

}  // namespace fixture
