// Encodes entries with the LZ encoder and decodes them with the module's decoder, in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/lz/LzEncoder.h"

using Bytes = std::vector<uint8_t>;

struct PackedEntry {
  Bytes packed;
  uint64_t size = 0;
  bool solid = false;
};

struct EncodeOptions {
  int level = 3;
  bool solid = false;       // every entry after the first continues the previous one
  std::vector<bool> solidFlags;  // per entry, instead of `solid` (the first is never solid)
  bool filters = true;
  size_t maxBlockTokens = 0;  // 0: the encoder's default
  size_t piece = 0;         // feed in pieces of this size (0: all at once); odd sizes test streaming
};

std::vector<PackedEntry> EncodeEntries(const std::vector<Bytes>& files, const EncodeOptions& options,
                                       lz::EncoderCounts* counts = nullptr);
std::vector<Bytes> DecodeEntries(const std::vector<PackedEntry>& entries);

size_t PackedSize(const std::vector<PackedEntry>& entries);

// Test corpora.
Bytes ReadFileBytes(const std::string& path);
Bytes RandomBytes(size_t size, uint32_t seed);
Bytes TextLike(size_t size, uint32_t seed);  // words from a small vocabulary, lines, punctuation
// Call-dense code with repeated targets; with `dataOperands`, 64-bit code addressing data.
Bytes SyntheticX86(size_t size, uint32_t seed, bool dataOperands = false);
Bytes StereoPcm(size_t frames);                  // 16-bit two-channel tones
