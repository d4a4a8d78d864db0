// An entry packed ahead of the writer (on another thread) and handed to it as an encoder: the
// writer reads the entry's bytes as always (for the CRC and the look for noise) and this encoder
// gives back the bytes packed before.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lib/archive/EntryEncoder.h"

// Packs a whole entry, non-solid, with `encoder` into memory.
class MemorySink final : public ByteSink {
public:
  void write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
  std::vector<uint8_t> bytes;
};

class PrepackedEncoder final : public EntryEncoder {
public:
  PrepackedEncoder(const std::vector<uint8_t>& packed, uint8_t method, uint8_t version)
      : packed_(packed), method_(method), version_(version) {}
  void beginEntry(bool, uint64_t, const char*) override {}
  void feed(const uint8_t*, size_t, ByteSink&) override {}
  void endEntry(ByteSink& out) override {
    if (!packed_.empty()) out.write(packed_.data(), packed_.size());
  }
  uint8_t methodByte() const override { return method_; }
  uint8_t unpackVersion() const override { return version_; }

private:
  const std::vector<uint8_t>& packed_;
  uint8_t method_;
  uint8_t version_;
};
