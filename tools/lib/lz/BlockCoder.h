// Writes tokens as LZ blocks: builds the block's prefix codes, writes the delta-coded table
// header, then the symbols. Mirrors the decoder state that survives blocks and solid entries
// (previous code lengths, whether the tables carry over, the low-distance repeat state).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lib/lz/BitWriter.h"
#include "tools/lib/lz/LzFormat.h"
#include "tools/lib/lz/LzToken.h"

namespace lz {

using FilterRecords = std::vector<std::vector<uint8_t>>;

class BlockCoder {
public:
  // A non-solid entry makes the decoder forget its tables and previous lengths.
  void beginEntry(bool solid);
  // Writes one block of tokens; Filter tokens index `records`.
  void writeBlock(const Token* tokens, size_t count, const FilterRecords& records);
  // The blocks written next end a solid entry that another may follow: tables with a code for
  // every symbol are then worth a little more, since the next entry can go on with them without
  // a header of its own.
  void offerTablesToNextEntry(bool offer) { offerTables = offer; }
  // Ends the entry: block end with the tables kept for a following solid entry, byte aligned.
  void endEntry();
  // The next entry of the solid stream is coded by the PPM model: a decoder that would go on
  // with these tables is told to read a new block header, which will be the model's.
  void yieldToPpm();

  BitWriter& bits() { return out; }
  // Code lengths of the tables last written (0 for symbols they leave out).
  const uint8_t* codeLengths() const { return lengths; }
  EncoderCounts& counts() { return tally; }

private:
  // Offsets of the four alphabets in the 404 code lengths of a header.
  static constexpr int kDistanceAt = kMainTableSize;
  static constexpr int kLowAt = kDistanceAt + kDistanceTableSize;
  static constexpr int kRepeatLengthAt = kLowAt + kLowDistanceTableSize;
  static constexpr uint8_t kNoLowSymbol = 0xFF;

  struct HeaderPlan {
    bool delta = false;
    uint8_t codeLengths[kLengthCodeTableSize] = {};
    std::vector<uint32_t> items;  // symbol | extra bits << 8 | extra value << 16
    uint64_t bits = 0;
  };

  void planLowSymbols(const Token* tokens, size_t count, bool allowRepeat, uint32_t lastLow, uint32_t repeats,
                      std::vector<uint8_t>& plan) const;
  void countSymbols(const Token* tokens, size_t count, const std::vector<uint8_t>& plan, uint32_t* freq) const;
  HeaderPlan planHeader(const uint8_t* lengths, bool delta) const;
  void writeHeader(const HeaderPlan& plan, const uint8_t* lengths);
  void writeSymbols(const Token* tokens, size_t count, const std::vector<uint8_t>& plan, const FilterRecords& records);
  void putSymbol(int index) { out.put(codes[index], lengths[index]); }

  BitWriter out;
  EncoderCounts tally;
  uint8_t lengths[kLzTableTotal] = {};
  uint16_t codes[kLzTableTotal] = {};
  uint8_t previousLengths[kLzTableTotal] = {};
  bool tablesValid = false;   // the decoder would go on with `lengths` without a header
  bool offerTables = false;
  bool entryStarted = false;  // a block of the current entry has been written
  uint32_t lastLowDistance = 0;
  uint32_t lowDistanceRepeats = 0;
};

}  // namespace lz
