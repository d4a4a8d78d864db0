// The version-29 decoder over arbitrary packed bytes: LZ and PPM blocks, table changes, filter
// records with the standard filters and programs for the filter machine. The first byte picks
// how the stream is cut: the read size the decoder is fed with, the expected size, whether a
// second, solid entry follows the first, and the marked version.
//
//   input: options byte; with option 0x10 the first entry's length (3 bytes, little-endian);
//          the packed data (of the first entry, then of the solid second one)
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "unpack/LzDecoder.h"

namespace {

class MemoryIo final : public UnpackIo {
 public:
  MemoryIo(const uint8_t* data, size_t size, int chunk) : data(data), size(size), chunk(chunk) {}
  int readPacked(uint8_t* buffer, int count) override {
    size_t n = size - pos;
    if (n > size_t(count)) n = size_t(count);
    if (n > size_t(chunk)) n = size_t(chunk);
    std::memcpy(buffer, data + pos, n);
    pos += n;
    return int(n);
  }
  void writeUnpacked(const uint8_t* bytes, size_t count) override {
    // Touch the output so that a bad range is seen by the sanitizer here, not never.
    for (size_t i = 0; i < count; ++i) checksum = checksum * 31 + bytes[i];
    written += count;
  }
  void Next(const uint8_t* d, size_t s) {
    data = d;
    size = s;
    pos = 0;
  }

  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  int chunk;
  uint64_t written = 0;
  uint32_t checksum = 0;
};

// What a result promises about the output: the memory input never fails; an entry that ended
// well or went past its size handed out exactly its size, and no entry more.
void CheckResult(DecodeResult result, MemoryIo& io, uint64_t expected) {
  const uint64_t written = io.written;
  io.written = 0;
  if (result == DecodeResult::InputFailed || written > expected) __builtin_trap();
  if ((result == DecodeResult::Ok || result == DecodeResult::OutputLimit) && written != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::BeginInput();
  const uint8_t options = data[0];
  ++data;
  --size;
  static const int kChunks[4] = {1 << 30, 16, 4096, 0x8000 - 16};
  static const uint64_t kExpected[4] = {256 * 1024, 1, 4000, 0xFFFFFFFFFFFFull};
  const bool secondEntry = options & 0x10;
  size_t firstSize = size;
  if (secondEntry) {
    if (size < 3) return 0;
    firstSize = data[0] | data[1] << 8 | size_t(data[2]) << 16;
    data += 3;
    size -= 3;
    if (firstSize > size) firstSize = size;
  }

  MemoryIo io(data, firstSize, kChunks[options & 3]);
  auto decoder = std::make_unique<LzDecoder>(io);
  decoder->PrepareWindow();
  // The largest expected size is bounded by what the decoder is allowed to produce per input
  // here; a stream that never ends is cut by the output bound below. 128 KiB reach every table
  // and filter path (a filter block the bound cuts is still parsed and set up); more output from
  // a few input bytes is long matches, and costs the run its rate.
  uint64_t expected = kExpected[(options >> 2) & 3];
  if (expected > 128 * 1024) expected = 128 * 1024;
  const int version = (options & 0x20) ? 36 : 29;
  decoder->SetExpectedSize(expected);
  CheckResult(decoder->DecodeEntry(version, false), io, expected);
  if (secondEntry) {
    io.Next(data + firstSize, size - firstSize);
    decoder->SetExpectedSize(expected);
    CheckResult(decoder->DecodeEntry(version, true), io, expected);
  }
  return 0;
}
