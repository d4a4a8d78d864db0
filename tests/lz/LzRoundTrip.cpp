/*
 * Packs byte vectors with one LzEncoder, unpacks them with one LzDecoder, and generates repeatable
 * input for both. EncodeEntries records each entry's size and solid flag beside its packed bytes,
 * and DecodeEntries feeds all three back to the decoder. Each side keeps its coder for the whole
 * list, so entries must be decoded in the order they were encoded. The generators depend on their
 * arguments alone, so a failing input can be rebuilt.
 */
#include "LzRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "unpack/LzDecoder.h"

namespace {

// Holds only a reference, so the vector must outlive the sink.
class VectorSink final : public ByteSink {
public:
  explicit VectorSink(Bytes& into) : bytes(into) {}
  void write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }

private:
  Bytes& bytes;
};

class MemoryIo final : public UnpackIo {
public:
  // Must run before each entry is decoded: it rewinds the read position and redirects the output.
  // Neither vector is owned or copied, and output is appended without clearing.
  void start(const Bytes* packed, Bytes* out) {
    input = packed;
    readAt = 0;
    output = out;
  }
  int readPacked(uint8_t* buffer, int count) override {
    // Near the end the count is cut to what remains: 10 packed bytes read 4 at a time give 4, 4,
    // 2, then 0.
    size_t n = std::min(size_t(count), input->size() - readAt);
    std::memcpy(buffer, input->data() + readAt, n);
    readAt += n;
    return int(n);
  }
  void writeUnpacked(const uint8_t* data, size_t count) override {
    output->insert(output->end(), data, data + count);
  }

private:
  const Bytes* input = nullptr;
  size_t readAt = 0;
  Bytes* output = nullptr;
};

}  // namespace

std::vector<PackedEntry> EncodeEntries(const std::vector<Bytes>& files, const EncodeOptions& options,
                                       lz::EncoderCounts* counts) {
  LzEncoder encoder(options.level);
  encoder.setFiltersEnabled(options.filters);
  if (options.maxBlockTokens) encoder.setMaxBlockTokens(options.maxBlockTokens);
  std::vector<PackedEntry> entries;
  for (size_t i = 0; i < files.size(); i++) {
    PackedEntry e;
    e.size = files[i].size();
    // Entries past the end of solidFlags fall back to `solid`: with flags {false, true} and three
    // files, the third takes `solid`.
    e.solid = i > 0 && (i < options.solidFlags.size() ? bool(options.solidFlags[i]) : options.solid);
    VectorSink sink(e.packed);
    encoder.beginEntry(e.solid, e.size, "");
    const Bytes& f = files[i];
    // At least 1, so the step is never zero; an empty file skips the loop and goes straight from
    // beginEntry to endEntry.
    const size_t piece = options.piece ? options.piece : std::max<size_t>(f.size(), 1);
    for (size_t at = 0; at < f.size(); at += piece) encoder.feed(f.data() + at, std::min(piece, f.size() - at), sink);
    encoder.endEntry(sink);
    // The sink refers to e.packed, so the move has to wait until endEntry has written its last
    // bytes.
    entries.push_back(std::move(e));
  }
  if (counts) *counts = encoder.counts();
  return entries;
}

std::vector<Bytes> DecodeEntries(const std::vector<PackedEntry>& entries) {
  MemoryIo io;
  LzDecoder decoder(io);
  decoder.PrepareWindow();
  // Sized up front, so the pointers handed to start() stay valid.
  std::vector<Bytes> out(entries.size());
  for (size_t i = 0; i < entries.size(); i++) {
    io.start(&entries[i].packed, &out[i]);
    decoder.SetExpectedSize(entries[i].size);
    // Our encoder ends every entry with its end symbol, after exactly its bytes.
    EXPECT_EQ(int(decoder.DecodeEntry(29, entries[i].solid)), int(DecodeResult::Ok)) << "entry " << i;
  }
  return out;
}

size_t PackedSize(const std::vector<PackedEntry>& entries) {
  size_t n = 0;
  for (const PackedEntry& e : entries) n += e.packed.size();
  return n;
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

Bytes TextLike(size_t size, uint32_t seed) {
  static const char* kWords[] = {"the", "window", "decoder", "of", "a", "match", "length", "and", "table",
                                 "entry", "is", "block", "filter", "code", "distance", "to", "in", "for",
                                 "archive", "with", "solid", "header", "symbol", "bits"};
  std::mt19937 rng(seed);
  Bytes b;
  // One round adds at most 11 bytes (an 8-letter word, a comma, a full stop and a newline), so the
  // overshoot fits the slack.
  b.reserve(size + 16);
  int column = 0;
  while (b.size() < size) {
    const char* w = kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
    b.insert(b.end(), w, w + std::strlen(w));
    column += int(std::strlen(w)) + 1;
    if (rng() % 11 == 0) b.push_back(',');
    if (column > 70) {
      b.push_back('.');
      b.push_back('\n');
      column = 0;
    } else {
      b.push_back(' ');
    }
  }
  b.resize(size);
  return b;
}

Bytes SyntheticX86(size_t size, uint32_t seed, bool dataOperands) {
  // Instruction-like filler with calls (E8) and jumps (E9) to a few hundred function starts, so
  // that the same absolute targets recur at varying relative distances; with `dataOperands`,
  // also 64-bit loads of a few hundred variables relative to the instruction pointer.
  std::mt19937 rng(seed);
  std::vector<uint32_t> targets(300);
  // The modulo requires a nonzero size.
  for (auto& t : targets) t = rng() % uint32_t(size);
  Bytes b;
  b.reserve(size + 8);
  static const uint8_t kOps[][3] = {{0x48, 0x89, 0xC7}, {0x48, 0x8B, 0x45}, {0x31, 0xC0, 0x90}, {0x85, 0xC0, 0x74},
                                    {0x48, 0x83, 0xEC}, {0x5D, 0xC3, 0x90}};
  while (b.size() < size) {
    // 0 to 5 pick filler, 6 and 7 a call, 8 a jump.
    int k = int(rng() % 9);
    if (dataOperands && rng() % 4 == 0) {
      const uint32_t target = targets[rng() % targets.size()] ^ 0x5555;
      // The displacement counts from the end of the 7-byte load: at position 100, target 50 gives
      // 50 - 107 = -57, stored as C7 FF FF FF.
      const int32_t rel = int32_t(target - uint32_t(b.size() + 7));
      b.insert(b.end(), {0x48, 0x8B, 0x05});
      for (int i = 0; i < 4; i++) b.push_back(uint8_t(uint32_t(rel) >> (8 * i)));
    } else if (k < 6) {
      b.insert(b.end(), kOps[k], kOps[k] + 3);
    } else {
      uint32_t target = targets[rng() % targets.size()];
      uint32_t after = uint32_t(b.size()) + 5;
      int32_t rel = int32_t(target - after);
      b.push_back(k == 8 ? 0xE9 : 0xE8);
      for (int i = 0; i < 4; i++) b.push_back(uint8_t(uint32_t(rel) >> (8 * i)));
    }
  }
  // Cuts the overshoot, so the last instruction may be incomplete.
  b.resize(size);
  return b;
}

Bytes StereoPcm(size_t frames) {
  Bytes b;
  b.reserve(frames * 4);
  for (size_t i = 0; i < frames; i++) {
    // The peaks add up to at most 12000, well inside 16 bits.
    int16_t left = int16_t(9000 * std::sin(i * 0.031) + 3000 * std::sin(i * 0.0071));
    int16_t right = int16_t(7000 * std::sin(i * 0.017 + 1.0));
    for (int16_t s : {left, right}) {
      // Low byte first, left before right, so each frame takes four bytes.
      b.push_back(uint8_t(s));
      b.push_back(uint8_t(uint16_t(s) >> 8));
    }
  }
  return b;
}
