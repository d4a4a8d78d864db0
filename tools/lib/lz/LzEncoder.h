// The LZ encoder of method version 29 (levels 1 fast … 5 best), as the archive writer's entry
// encoder. Bytes stream in through `feed`; memory stays bounded by the window, a look-ahead and
// the tokens of one block, whatever the entry size.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "tools/lib/archive/EntryEncoder.h"
#include "tools/lib/lz/BlockCoder.h"
#include "tools/lib/lz/LzFilters.h"
#include "tools/lib/lz/LzToken.h"
#include "tools/lib/lz/MatchFinder.h"

namespace lz {

struct LevelParams {
  int chainDepth;
  uint32_t niceLength;   // stop searching at a match this long
  bool lazy;             // look one position ahead before taking a match
  uint32_t goodLength;   // a match this long is taken without looking ahead
  uint32_t indexLength;  // positions inside longer matches are not indexed (0: all are)
  bool optimal;          // choose matches by shortest path over a stretch of positions
  bool weighDelta;       // a delta block the statistics pick is packed both ways first
};
LevelParams ParamsForLevel(int level);

}  // namespace lz

class LzEncoder final : public EntryEncoder {
public:
  explicit LzEncoder(int level);

  void beginEntry(bool solid, uint64_t size, const char* name) override;
  void feed(const uint8_t* data, size_t size, ByteSink& out) override;
  void endEntry(ByteSink& out) override;
  uint8_t methodByte() const override { return uint8_t(0x30 + level); }
  static constexpr int kBitScale = 16;  // the parser's costs are kept in sixteenths of a bit

  // The x86 and delta filters are tried where they may pay; tests and benchmarks can turn them
  // off. Takes effect at the next entry.
  // Between entries of a solid stream whose next entry the PPM model codes: `yieldToPpm` tells
  // the decoder that a block header follows; `passOver` then takes that entry's bytes into the
  // window without coding them, so that later distances count them as the decoder does.
  void yieldToPpm(ByteSink& out) {
    coder.yieldToPpm();
    drain(out);
  }
  void passOver(const uint8_t* data, size_t size);

  void setFiltersEnabled(bool enabled) { filtersWanted = enabled; }
  // Splits blocks after at most this many tokens, whatever the statistics (tests force block
  // changes with it).
  void setMaxBlockTokens(size_t tokens) { maxBlockTokens = tokens; }
  const lz::EncoderCounts& counts() { return coder.counts(); }

private:
  struct Candidate {
    lz::TokenKind kind = lz::TokenKind::Literal;
    uint32_t len = 1;
    uint32_t dist = 0;
    uint8_t repeatIndex = 0;
    int gain = 0;  // estimated bits saved against literals
  };
  // Bit costs (in sixteenths) of the codes, learnt from the last block written (the optimal
  // parse also follows the block under way), so that the parser weighs a match against the
  // literals it replaces at their real price.
  struct CostModel {
    int literal;                   // average literal
    uint16_t main[kMainTableSize];  // per symbol
    uint16_t dist[kDistanceTableSize];
    uint16_t repeatLength[kRepeatLengthTableSize];
    int low;                       // average low-distance symbol
  };
  struct Span {
    uint64_t start;
    uint32_t record;
  };

  void process(bool final, ByteSink& out);
  void runFilters(bool final);
  void closeCodeRun();
  bool deltaPays(const uint8_t* data, uint32_t size, int channels);
  void parse(bool final);
  void parseOptimal(uint64_t stop, uint64_t end);
  Candidate classify(uint32_t len, uint32_t dist) const;
  Candidate evaluate(uint64_t pos, uint64_t boundary, int depth);
  void emit(uint64_t pos, const Candidate& c);
  void insertUpTo(uint64_t pos);
  uint32_t treeLimit(uint64_t pos) const;
  void pushToken(const lz::Token& t);
  void closeUnit();
  void writeBlock();
  void learnCosts();
  void followStatistics();
  void priceLengths();
  int repeatCost(int k, uint32_t len) const;
  int shortCost(uint32_t dist) const;
  int longCost(uint32_t len, uint32_t dist) const;
  int distanceCost(uint32_t dist) const;
  // A long match's symbol and length bits, by its length less the least its distance allows.
  int longLengthCost(uint32_t value) const {
    const int c = lz::LengthCodeOf(value);
    return costs.main[kSymLongMatch + c] + kLengthCodes.entry[c].bits * kBitScale;
  }
  void drain(ByteSink& out);

  int level;
  lz::LevelParams params;
  bool filtersWanted = true;
  bool filtersOn = true;
  size_t maxBlockTokens = 1u << 18;

  std::unique_ptr<lz::MatchFinder> finder;
  lz::BlockCoder coder;
  lz::FilterRecordWriter recordWriter;
  std::unique_ptr<LzEncoder> trial;  // packs both forms of a block the delta detector picked

  bool entrySolid = false;
  uint64_t entryStart = 0;
  uint64_t entrySize = 0;   // as announced by beginEntry
  uint64_t lowest = 0;      // oldest byte a match may copy from
  uint64_t filterPos = 0;   // bytes before it are final (transformed where a filter applies)
  uint32_t codeRun = 0;     // bytes from filterPos on taken for one code filter block, not yet
  lz::FilterKind codeRunKind = lz::FilterKind::None;  // transformed
  uint64_t parsePos = 0;
  uint64_t nextInsert = 0;  // positions before it are in the match finder's tables
  uint64_t missRun = 0;     // positions parsed in a row without finding a match

  // The decoder's match history, mirrored so that repeats can be chosen.
  uint32_t recent[4] = {};
  uint32_t lastLength = 0;
  uint32_t lastDistance = 0;

  CostModel costs{};
  bool haveLookahead = false;
  Candidate lookahead;

  // Shortest-path parse state, kept to reuse its memory.
  struct PathNode {
    int64_t cost;
    uint32_t dist;  // 0: reached by a literal
    uint16_t len;
    uint32_t recent[4];
  };
  std::vector<PathNode> path;
  // The costs of the lengths under the current prices, looked up by the parse: a long match's by
  // its length less the least its distance allows, a repeat's by its length.
  int32_t longLengthPrices[256];
  int32_t repeatPrices[4][258];
  std::vector<lz::Match> ladder;

  std::deque<Span> spans;
  lz::FilterRecords records;

  std::vector<lz::Token> unit;
  lz::TokenStats unitStats{};
  std::vector<lz::Token> block;
  lz::TokenStats blockStats{};
  std::vector<uint8_t> scratch;
};
