// One parsed item of the LZ stream. The parser fixes the kind (it mirrors the decoder's recent
// distances), the block coder picks the codes.
#pragma once

#include <cstdint>

namespace lz {

enum class TokenKind : uint8_t {
  Literal,    // value = byte
  Repeat,     // value = recent-distance index 0..3, len 2..257
  Short,      // len 2, dist 1..256
  Long,       // len 3..260, dist 1..kMaxDistance
  LastMatch,  // the previous match's length and distance again
  Filter,     // dist = index of the filter record
};

struct Token {
  uint32_t dist;
  uint16_t len;
  TokenKind kind;
  uint8_t value;
};

// What an encoder emitted, for tests and benchmarks.
struct EncoderCounts {
  uint64_t tokens[6] = {};  // by TokenKind
  uint64_t headers = 0;     // block headers written
  uint64_t reusedTables = 0;  // solid entries that went on with the previous tables
  uint64_t lowRepeats = 0;  // low-distance repeat codes
  uint64_t x86Blocks = 0;
  uint64_t x64Blocks = 0;
  uint64_t deltaBlocks = 0;
};

// Symbol frequencies of a run of tokens, for table building and split decisions. The low
// distance histogram ignores the repeat code, which only the block coder decides.
struct TokenStats {
  uint32_t main[299];
  uint32_t dist[60];
  uint32_t low[17];
  uint32_t repeatLength[28];

  void clear();
  void add(const Token& t);
  void add(const TokenStats& other);
  // Estimated bits of the symbols (entropy, extra bits left out) plus a rough header.
  double estimateBits() const;
};

}  // namespace lz
