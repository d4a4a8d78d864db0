#include "tools/lib/lz/LzEncoder.h"

#include <algorithm>
#include <cmath>

namespace lz {

LevelParams ParamsForLevel(int level) {
  switch (level) {
    // Level 1 takes the newest candidate of the chain only: its time went to the memory waits of
    // the links, not to the coding.
    case 1: return {1, 32, false, 0, 32, false, false};
    // Level 3 follows 2 chain links and leaves the inside of matches over 32 bytes unindexed: on
    // headers, texts and executables each link costs two waits on memory, and 32 links bought
    // about 8 % of size for three times the time.
    case 2: return {3, 32, false, 0, 32, false, false};
    case 3: return {2, 32, true, 16, 32, false, false};
    case 4: return {96, 160, true, 64, 0, false, true};
    default: return {64, 256, false, 0, 0, true, true};
  }
}

namespace {

// Filter analysis works in 32 KB blocks, which follow the sections of an executable closely at
// a few bytes of record each; the delta filter weighs halves.
constexpr uint32_t kFilterChunk = 0x8000;
constexpr uint32_t kDeltaChunk = 0x4000;
static_assert(kFilterChunk <= kX86MaxBlock && kDeltaChunk <= kDeltaMaxBlock);
// Our 64-bit code program costs a few hundred bytes more to define than the built-in x86
// filter; smaller entries that start it keep the built-in one.
constexpr uint64_t kX64EntryLeast = 0x10000;
// Offsets the x86 operand arithmetic handles without 32-bit overflow in the decoder.
constexpr uint64_t kX86OffsetLimit = 0x7F000000;

constexpr size_t kUnitTokens = 4096;
// Positions in a row without a match after which searches thin out (one more skipped byte for
// every 2^kSkipGrowth further misses, at most kMaxSkip).
constexpr uint64_t kMissesBeforeSkipping = 256;
constexpr int kSkipGrowth = 5;
constexpr uint64_t kMaxSkip = 64;
constexpr uint32_t kMaxRepeatLength = 257;
constexpr int kBit = LzEncoder::kBitScale;

// What the codes cost before any block has been written, and for symbols a block left out.
constexpr int kDefaultLiteral = 8 * kBit;
constexpr uint8_t kDefaultMatchSymbol = 8;
constexpr uint8_t kDefaultDistance = 5;
constexpr uint8_t kDefaultLength = 3;
constexpr int kDefaultLow = 4 * kBit;

}  // namespace

}  // namespace lz

using namespace lz;

LzEncoder::LzEncoder(int level_)
    : level(std::clamp(level_, 1, 5)), params(ParamsForLevel(level)) {
  unitStats.clear();
  blockStats.clear();
  learnCosts();
}

void LzEncoder::learnCosts() {
  const uint8_t* lengths = coder.codeLengths();
  uint64_t literalBits = 0, literals = 0, lowBits = 0, lows = 0;
  for (int s = 0; s < 256; s++) {
    literalBits += uint64_t(blockStats.main[s]) * lengths[s];
    literals += blockStats.main[s];
  }
  for (int u = 0; u < 16; u++) {
    lowBits += uint64_t(blockStats.low[u]) * lengths[kMainTableSize + kDistanceTableSize + u];
    lows += blockStats.low[u];
  }
  costs.literal = literals ? int(literalBits * kBit / literals) : kDefaultLiteral;
  costs.low = lows ? int(lowBits * kBit / lows) : kDefaultLow;
  auto pick = [](uint8_t learnt, uint8_t fallback) { return uint16_t((learnt ? learnt : fallback + 2) * kBit); };
  for (int s = 0; s < kMainTableSize; s++) costs.main[s] = pick(lengths[s], kDefaultMatchSymbol);
  for (int s = 0; s < kDistanceTableSize; s++) costs.dist[s] = pick(lengths[kMainTableSize + s], kDefaultDistance);
  for (int s = 0; s < kRepeatLengthTableSize; s++)
    costs.repeatLength[s] = pick(lengths[kMainTableSize + kDistanceTableSize + kLowDistanceTableSize + s], kDefaultLength);
}

namespace {

// Costs in sixteenths of a bit as a prefix code would give them for these frequencies: at least
// one bit, at most the longest code, and a little more than the rarest seen for one not seen.
template <size_t N>
void CostsOf(const uint32_t* freq, uint16_t (&out)[N], int* average = nullptr) {
  double total = 0;
  for (size_t i = 0; i < N; i++) total += freq[i];
  if (total <= 0) return;
  const double unseen = std::log2(total) + 2;
  double weighted = 0;
  for (size_t i = 0; i < N; i++) {
    const double bits = std::clamp(freq[i] ? std::log2(total / freq[i]) : unseen, 1.0, double(kMaxCodeLength));
    out[i] = uint16_t(bits * kBit + 0.5);
    weighted += freq[i] * out[i];
  }
  if (average) *average = int(weighted / total);
}

// Below this many symbols the block under way says too little; the last block's tables price.
constexpr uint32_t kFollowBasis = 4096;

}  // namespace

// The optimal parse prices each stretch with the statistics of the block it is adding to, so
// that costs follow the data as it changes rather than lag a whole block behind. Small solid
// entries keep the last tables' prices: they mostly go on with those tables.
void LzEncoder::followStatistics() {
  TokenStats now = blockStats;
  now.add(unitStats);
  uint64_t have = 0;
  for (int s = 0; s < kMainTableSize; s++) have += now.main[s];
  if (have < kFollowBasis) return;
  CostsOf(now.main, costs.main);
  CostsOf(now.dist, costs.dist);
  CostsOf(now.repeatLength, costs.repeatLength);
  uint16_t lowCosts[16];
  CostsOf(now.low, lowCosts, &costs.low);
}

void LzEncoder::priceLengths() {
  for (uint32_t v = 0; v < 256; v++) longLengthPrices[v] = longLengthCost(v);
  for (int k = 0; k < 4; k++)
    for (uint32_t len = 2; len <= kMaxRepeatLength; len++) repeatPrices[k][len] = repeatCost(k, len);
}

int LzEncoder::repeatCost(int k, uint32_t len) const {
  const int c = LengthCodeOf(len - 2);
  return costs.main[kSymRepeatDistance + k] + costs.repeatLength[c] + kLengthCodes.entry[c].bits * kBit;
}

int LzEncoder::shortCost(uint32_t dist) const {
  const int j = ShortCodeOf(dist - 1);
  return costs.main[kSymShortMatch + j] + kShortDistances[j].bits * kBit;
}

int LzEncoder::longCost(uint32_t len, uint32_t dist) const {
  return longLengthCost(len - 3 - LongLengthBonus(dist)) + distanceCost(dist);
}

int LzEncoder::distanceCost(uint32_t dist) const {
  const int slot = SlotOf(dist - 1);
  const int bits = kDistanceSlots.entry[slot].bits;
  const int distanceBits = slot <= kLastPlainSlot ? bits * kBit : (bits - 4) * kBit + costs.low;
  return costs.dist[slot] + distanceBits;
}

void LzEncoder::beginEntry(bool solid, uint64_t size, const char*) {
  coder.beginEntry(solid);
  entrySize = size;
  entrySolid = solid;
  haveLookahead = false;
  if (!finder) {
    // Made at the first entry: an encoder whose entries all end up stored (noise) never needs
    // the tens of megabytes of its window and tables.
    finder = std::make_unique<MatchFinder>(params.optimal);
  } else if (!solid) {
    // A fresh start in every respect, so that entries can be packed apart (in any order, by any
    // encoder) with the same result.
    finder->reset();
  }
  if (!solid) {
    blockStats.clear();
    learnCosts();
  }
  entryStart = filterPos = parsePos = finder->end();
  if (!solid) {
    // The decoder starts over: no history, no recent distances, no filter programs.
    lowest = entryStart;
    nextInsert = entryStart;
    std::fill(std::begin(recent), std::end(recent), 0);
    lastLength = lastDistance = 0;
    missRun = 0;
    recordWriter.reset();
  }
  filtersOn = filtersWanted;
}

void LzEncoder::feed(const uint8_t* data, size_t size, ByteSink& out) {
  while (size > 0) {
    size_t room = finder->makeRoom(parsePos);
    if (room == 0) {
      process(false, out);
      room = finder->makeRoom(parsePos);
    }
    const size_t n = std::min(room, size);
    finder->append(data, n);
    data += n;
    size -= n;
    process(false, out);
  }
}

void LzEncoder::passOver(const uint8_t* data, size_t size) {
  if (!finder) finder = std::make_unique<MatchFinder>(params.optimal);
  while (size > 0) {
    const size_t n = std::min(finder->makeRoom(finder->end()), size);
    finder->append(data, n);
    data += n;
    size -= n;
  }
  // Left out of the tables: matches from code into text seldom pay.
  filterPos = parsePos = nextInsert = finder->end();
}

void LzEncoder::endEntry(ByteSink& out) {
  process(true, out);
  closeUnit();
  coder.offerTablesToNextEntry(entrySolid);
  if (!block.empty()) writeBlock();
  coder.offerTablesToNextEntry(false);
  coder.endEntry();
  drain(out);
  spans.clear();
  records.clear();
}

void LzEncoder::process(bool final, ByteSink& out) {
  runFilters(final);
  parse(final);
  drain(out);
}

void LzEncoder::runFilters(bool final) {
  for (;;) {
    // Code chunks of one kind in a row make one filter block, transformed when it closes: a
    // record less per chunk, and matches may run on across the chunk borders.
    const uint64_t examined = filterPos + codeRun;
    const uint64_t avail = finder->end() - examined;
    if (avail == 0 || (avail < kFilterChunk && !final)) {
      if (final) closeCodeRun();
      return;
    }
    const uint32_t n = uint32_t(std::min<uint64_t>(avail, kFilterChunk));
    uint8_t* data = finder->at(examined);
    const uint64_t offset = examined - entryStart;
    const bool code = filtersOn && LooksLikeX86(data, n);
    // 64-bit code gets our own program, which also takes the operands that address data; its
    // offsets wrap as the decoder's 32-bit arithmetic does.
    const bool code64 = code && LooksLikeX64(data, n) && (recordWriter.defines(FilterKind::X64) || entrySize >= kX64EntryLeast);
    if (code && (code64 || offset + n < kX86OffsetLimit)) {
      const FilterKind kind = code64 ? FilterKind::X64 : FilterKind::X86;
      if (codeRun && (kind != codeRunKind || codeRun + n > kX86MaxBlock)) closeCodeRun();
      codeRunKind = kind;
      codeRun += n;
      continue;
    }
    closeCodeRun();
    if (filtersOn) {
      for (uint32_t at = 0; at < n; at += kDeltaChunk) {
        const uint32_t len = std::min(kDeltaChunk, n - at);
        const int channels = BestDeltaChannels(data + at, len, !params.weighDelta);
        if (!channels || (params.weighDelta && !deltaPays(data + at, len, channels))) continue;
        EncodeDeltaBlock(data + at, len, channels);
        coder.counts().deltaBlocks++;
        spans.push_back({filterPos + at, uint32_t(records.size())});
        records.push_back(recordWriter.record(FilterKind::Delta, len, channels));
      }
    }
    filterPos += n;
  }
}

void LzEncoder::closeCodeRun() {
  if (!codeRun) return;
  uint8_t* data = finder->at(filterPos);
  const uint32_t offset = uint32_t(filterPos - entryStart);
  if (codeRunKind == FilterKind::X64) {
    EncodeX64Block(data, codeRun, offset);
    coder.counts().x64Blocks++;
  } else {
    EncodeX86Block(data, codeRun, offset);
    coder.counts().x86Blocks++;
  }
  spans.push_back({filterPos, uint32_t(records.size())});
  records.push_back(recordWriter.record(codeRunKind, codeRun, 0));
  filterPos += codeRun;
  codeRun = 0;
}

bool LzEncoder::deltaPays(const uint8_t* data, uint32_t size, int channels) {
  // Byte statistics cannot see what matches recover from the raw bytes (tables of pointers
  // repeat whole words), so both forms are packed apart by the fastest level and compared.
  struct Tally final : ByteSink {
    uint64_t bytes = 0;
    void write(const uint8_t*, size_t n) override { bytes += n; }
  };
  if (!trial) {
    trial = std::make_unique<LzEncoder>(1);
    trial->setFiltersEnabled(false);
  }
  auto packed = [&](const uint8_t* bytes) {
    Tally t;
    trial->beginEntry(false, size, "");
    trial->feed(bytes, size, t);
    trial->endEntry(t);
    return t.bytes;
  };
  std::vector<uint8_t> delta(data, data + size);
  EncodeDeltaBlock(delta.data(), size, channels);
  return packed(delta.data()) < packed(data);
}

void LzEncoder::insertUpTo(uint64_t pos) {
  // A hash needs four final bytes; positions closer to the filtered end wait for more data.
  const uint64_t ready = filterPos >= 3 ? filterPos - 3 : 0;
  const uint64_t limit = std::min(pos, ready);
  if (finder->usesTree()) {
    const uint64_t low = std::max(lowest, finder->base());
    for (; nextInsert < limit; nextInsert++)
      finder->insertTree(nextInsert, treeLimit(nextInsert), low, params.chainDepth);
    return;
  }
  for (; nextInsert < limit; nextInsert++) finder->insert(nextInsert);
}

uint32_t LzEncoder::treeLimit(uint64_t pos) const {
  // The trees are ordered by final bytes only, and by no more than a match worth taking whole.
  return uint32_t(std::min<uint64_t>(params.niceLength, filterPos - pos));
}

LzEncoder::Candidate LzEncoder::evaluate(uint64_t pos, uint64_t boundary, int depth) {
  insertUpTo(pos);
  // The table entries of the position after next, and the first candidate of the next one (whose
  // entry was asked for a step ago), arrive while this one is searched: the chain walk waits on
  // memory far more than it computes.
  if (pos + 6 <= filterPos) {
    finder->prefetch(pos + 2);
    finder->prefetchChain(pos + 1);
  } else if (pos + 5 <= filterPos) {
    finder->prefetch(pos + 1);
  }
  Candidate best;
  const uint32_t maxLen = uint32_t(std::min<uint64_t>(kLzMaxMatch, boundary - pos));
  if (maxLen >= 2) {
    const uint64_t low = std::max(lowest, finder->base());
    const uint8_t* here = finder->at(pos);
    for (int k = 0; k < 4; k++) {
      const uint32_t d = recent[k];
      if (d == 0 || d > kMaxDistance || pos - low < d) continue;
      // Most recent distances fail at once: two bytes compared in place before the call.
      if (here[0] != here[0 - ptrdiff_t(d)] || here[1] != here[1 - ptrdiff_t(d)]) continue;
      uint32_t len = finder->matchLength(pos - d, pos, maxLen);
      if (len < 2) continue;
      // The previous match again costs one symbol; it may be longer than a repeat can carry.
      if (k == 0 && lastLength && len >= lastLength && d == lastDistance) {
        const int gain = int(lastLength) * costs.literal - costs.main[kSymRepeatLast];
        if (gain > best.gain) best = {TokenKind::LastMatch, lastLength, d, 0, gain};
      }
      len = std::min<uint32_t>(len, kMaxRepeatLength);
      const int gain = int(len) * costs.literal - repeatCost(k, len);
      if (gain > best.gain) best = {TokenKind::Repeat, len, d, uint8_t(k), gain};
    }
    if (const uint32_t d = finder->findShort(pos, low)) {
      const int gain = 2 * costs.literal - shortCost(d);
      if (gain > best.gain) best = {TokenKind::Short, 2, d, 0, gain};
    }
    if (maxLen >= 3 && best.len < params.niceLength) {
      const Match m = finder->findLong(pos, maxLen, low, depth, params.niceLength);
      if (m.len) {
        const int gain = int(m.len) * costs.literal - longCost(m.len, m.dist);
        if (gain > best.gain) best = {TokenKind::Long, m.len, m.dist, 0, gain};
      }
    }
  }
  insertUpTo(pos + 1);
  return best;
}

void LzEncoder::emit(uint64_t pos, const Candidate& c) {
  Token t{c.dist, uint16_t(c.len), c.kind, 0};
  switch (c.kind) {
    case TokenKind::Literal: t.value = *finder->at(pos); break;
    case TokenKind::LastMatch: break;
    case TokenKind::Repeat: {
      t.value = c.repeatIndex;
      for (int k = c.repeatIndex; k > 0; k--) recent[k] = recent[k - 1];
      recent[0] = c.dist;
      lastDistance = c.dist;
      lastLength = c.len;
      break;
    }
    case TokenKind::Short:
    case TokenKind::Long:
      for (int k = 3; k > 0; k--) recent[k] = recent[k - 1];
      recent[0] = c.dist;
      lastDistance = c.dist;
      lastLength = c.len;
      break;
    case TokenKind::Filter: break;
  }
  pushToken(t);
}

void LzEncoder::parse(bool final) {
  const uint64_t end = filterPos;
  const uint64_t stop = final ? end : (end > kLzMaxMatch + 4 ? end - kLzMaxMatch - 4 : 0);
  // A candidate found by the look-ahead carries over to the next call.
  if (params.optimal) {
    parseOptimal(stop, end);
    return;
  }
  bool& haveCurrent = haveLookahead;
  Candidate& current = lookahead;
  while (parsePos < stop) {
    if (!spans.empty() && spans.front().start == parsePos) {
      pushToken({spans.front().record, 0, TokenKind::Filter, 0});
      spans.pop_front();
      haveCurrent = false;  // evaluated before the record; its length did not see the new span
    }
    // Matches end at the next filter block: its record must be decoded at its first byte.
    const uint64_t boundary = !spans.empty() && spans.front().start < end ? spans.front().start : end;
    if (missRun > kMissesBeforeSkipping && !haveCurrent) {
      // A long stretch without a match: data that does not pack. Its bytes go out as literals
      // with searches further and further apart, and unindexed, until a match is met again.
      const uint64_t skip = std::min<uint64_t>(1 + ((missRun - kMissesBeforeSkipping) >> kSkipGrowth),
                                               std::min<uint64_t>(kMaxSkip, boundary - parsePos));
      for (uint64_t j = 0; j < skip; j++) emit(parsePos + j, Candidate{});
      parsePos += skip;
      nextInsert = std::max(nextInsert, parsePos);
      missRun += skip;
      if (parsePos >= boundary) continue;
    }
    if (!haveCurrent) current = evaluate(parsePos, boundary, params.chainDepth);
    haveCurrent = false;
    if (current.gain <= 0) {
      emit(parsePos, Candidate{});
      parsePos++;
      missRun++;
      continue;
    }
    missRun = 0;
    if (params.lazy && current.len < params.goodLength && parsePos + 1 < boundary) {
      const Candidate next = evaluate(parsePos + 1, boundary, params.chainDepth);
      const bool deferred = next.gain > current.gain + kBit;
      if (deferred) {
        emit(parsePos, Candidate{});
        parsePos++;
        current = next;
        haveCurrent = true;
        continue;
      }
    }
    emit(parsePos, current);
    if (params.indexLength && current.len > params.indexLength) {
      // Fast levels index only the head of a long match: its interior rarely starts a better one.
      insertUpTo(parsePos + 4);
      nextInsert = std::max(nextInsert, parsePos + current.len - 4);
    }
    parsePos += current.len;
    insertUpTo(parsePos);
  }
}

// The kind the decoder's state makes of a match: the previous match again, a recent distance,
// or a new distance.
LzEncoder::Candidate LzEncoder::classify(uint32_t len, uint32_t dist) const {
  if (lastLength && len == lastLength && dist == lastDistance) return {TokenKind::LastMatch, len, dist, 0, 0};
  for (int k = 0; k < 4; k++)
    if (recent[k] == dist && len <= kMaxRepeatLength) return {TokenKind::Repeat, len, dist, uint8_t(k), 0};
  return {len == 2 ? TokenKind::Short : TokenKind::Long, len, dist, 0, 0};
}

namespace {

// The recent distances after a match, as `classify` codes it: a distance among them moves to the
// front from its first place, unless the match is too long for a repeat; then, like a new
// distance, it is pushed.
[[gnu::always_inline]] inline void NextRecent(const uint32_t* from, uint32_t len, uint32_t dist, uint32_t* to) {
  int k = 0;
  if (len <= kMaxRepeatLength)
    while (k < 3 && from[k] != dist) k++;
  else
    k = 3;
  // k == 3 covers both a repeat of entry 3 and a push, which drops entry 3: either way entries
  // 0..k-1 move down one place.
  to[0] = dist;
  for (int j = 1; j <= k; j++) to[j] = from[j - 1];
  for (int j = k + 1; j < 4; j++) to[j] = from[j];
}

constexpr uint32_t kPathStretch = 32768;
// A match this long is taken without weighing the positions it covers.
constexpr uint32_t kTakeAtOnce = 192;

}  // namespace

void LzEncoder::parseOptimal(uint64_t stop, uint64_t end) {
  while (parsePos < stop) {
    if (!spans.empty() && spans.front().start == parsePos) {
      pushToken({spans.front().record, 0, TokenKind::Filter, 0});
      spans.pop_front();
    }
    const uint64_t boundary = !spans.empty() && spans.front().start < end ? spans.front().start : end;
    const uint64_t stretchEnd = std::min({parsePos + kPathStretch, stop, boundary});
    followStatistics();
    priceLengths();
    const uint32_t n = uint32_t(stretchEnd - parsePos);
    path.assign(n + 1, PathNode{INT64_MAX, 0, 0, {}});
    path[0].cost = 0;
    std::copy(std::begin(recent), std::end(recent), path[0].recent);
    const uint64_t low = std::max(lowest, finder->base());

    // Past a very long match, positions are not expanded: that match is as
    // good as taken, and long repetitive stretches would otherwise cost a full search per byte.
    uint32_t expandFrom = 0;
    uint32_t literalsUntil = 0;
    for (uint32_t i = 0; i < n; i++) {
      const uint64_t pos = parsePos + i;
      insertUpTo(pos);
      // The tree roots of the next positions arrive while this one is searched.
      if (pos + 6 <= filterPos) finder->prefetch(pos + 2);
      if (i < expandFrom) continue;
      const PathNode& node = path[i];
      const int64_t base = node.cost;
      // `after`: the recent distances at the far end, the same for every length of a match that
      // a repeat can carry, so worked out once per match.
      auto relax = [&](uint32_t len, uint32_t dist, int64_t cost, const uint32_t* after) {
        PathNode& to = path[i + len];
        if (base + cost < to.cost) {
          to.cost = base + cost;
          to.len = uint16_t(len);
          to.dist = dist;
          std::copy(after, after + 4, to.recent);
        }
      };
      uint32_t after[4];
      const uint8_t literal = *finder->at(pos);
      relax(1, 0, costs.main[literal], node.recent);
      if (i < literalsUntil) continue;
      const uint32_t maxLen = std::min<uint32_t>(kLzMaxMatch, n - i);
      bool found = false;  // any match at all starts here
      if (maxLen >= 2) {
        for (int k = 0; k < 4; k++) {
          const uint32_t d = node.recent[k];
          bool duplicate = false;
          for (int j = 0; j < k; j++) duplicate |= node.recent[j] == d;
          if (d == 0 || duplicate || d > kMaxDistance || pos - low < d) continue;
          const uint32_t len = finder->matchLength(pos - d, pos, std::min(maxLen, kMaxRepeatLength));
          found = found || len >= 2;
          NextRecent(node.recent, 2, d, after);
          const int32_t* price = repeatPrices[k];
          for (uint32_t l = 2; l <= len; l++)  // every length: where a match ends decides the next
            relax(l, d, price[l], after);
          if (len >= kTakeAtOnce) expandFrom = std::max(expandFrom, i + len);
        }
        if (const uint32_t d = finder->findShort(pos, low)) {
          NextRecent(node.recent, 2, d, after);
          relax(2, d, shortCost(d), after);
          found = true;
        }
        if (maxLen >= 3) {
          if (nextInsert == pos && pos + 4 <= filterPos) {
            finder->findTree(pos, treeLimit(pos), maxLen, low, params.chainDepth, ladder);
            nextInsert = pos + 1;
          } else {
            ladder.clear();
          }
          uint32_t from = 3;
          for (const Match& m : ladder) {
            // The distance costs the same for every length.
            const uint32_t least = 3 + LongLengthBonus(m.dist);
            const int distance = distanceCost(m.dist);
            NextRecent(node.recent, 2, m.dist, after);
            const int32_t* price = longLengthPrices;
            uint32_t l = std::max(from, least);
            for (; l <= m.len && l <= kMaxRepeatLength; l++) relax(l, m.dist, price[l - least] + distance, after);
            if (l <= m.len) {
              NextRecent(node.recent, l, m.dist, after);  // too long for a repeat: pushed as new
              for (; l <= m.len; l++) relax(l, m.dist, price[l - least] + distance, after);
            }
            from = m.len + 1;
          }
          if (!ladder.empty() && ladder.back().len >= kTakeAtOnce)
            expandFrom = std::max(expandFrom, i + ladder.back().len);
          found = found || !ladder.empty();
        }
      }
      missRun = found ? 0 : missRun + 1;
      insertUpTo(pos + 1);
      if (missRun > kMissesBeforeSkipping) {
        // As in the greedy parse: a long stretch without a match is crossed by literals, with
        // searches further and further apart and the bytes between them left unindexed.
        const uint32_t skip = uint32_t(std::min<uint64_t>((missRun - kMissesBeforeSkipping) >> kSkipGrowth,
                                                          std::min<uint64_t>(kMaxSkip, n - i - 1)));
        literalsUntil = i + 1 + skip;
        missRun += skip;
        nextInsert = std::max(nextInsert, parsePos + literalsUntil);
      }
    }

    // Walk back from the end of the stretch, then emit forwards with the real decoder state.
    std::vector<std::pair<uint32_t, uint32_t>> steps;  // (len, dist)
    for (uint32_t at = n; at > 0; at -= path[at].len) steps.push_back({path[at].len, path[at].dist});
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      const Candidate c = it->second ? classify(it->first, it->second) : Candidate{};
      const bool codable = c.kind != TokenKind::Long ? c.kind != TokenKind::Short || c.dist <= 256
                                                     : c.len >= 3 + LongLengthBonus(c.dist);
      if (codable) {
        emit(parsePos, c);
      } else {
        // Unreachable while NextRecent mirrors the decoder; literals keep the stream valid if not.
        for (uint32_t j = 0; j < it->first; j++) emit(parsePos + j, Candidate{});
      }
      parsePos += it->first;
    }
    insertUpTo(parsePos);
  }
}

void LzEncoder::pushToken(const Token& t) {
  unit.push_back(t);
  unitStats.add(t);
  if (unit.size() >= kUnitTokens) closeUnit();
}

void LzEncoder::closeUnit() {
  if (unit.empty()) return;
  if (!block.empty()) {
    TokenStats joined = blockStats;
    joined.add(unitStats);
    const bool changed = joined.estimateBits() > blockStats.estimateBits() + unitStats.estimateBits();
    if (changed || block.size() + unit.size() > maxBlockTokens) writeBlock();
  }
  block.insert(block.end(), unit.begin(), unit.end());
  blockStats.add(unitStats);
  unit.clear();
  unitStats.clear();
  while (block.size() > maxBlockTokens) {
    // Only reachable with a tiny limit: write its head, keep the rest.
    std::vector<Token> rest(block.begin() + ptrdiff_t(maxBlockTokens), block.end());
    block.resize(maxBlockTokens);
    writeBlock();
    block = std::move(rest);
    for (const Token& t : block) blockStats.add(t);
  }
}

void LzEncoder::writeBlock() {
  coder.writeBlock(block.data(), block.size(), records);
  learnCosts();
  block.clear();
  blockStats.clear();
}

void LzEncoder::drain(ByteSink& out) {
  coder.bits().takeBytes(scratch);
  if (!scratch.empty()) out.write(scratch.data(), scratch.size());
}
