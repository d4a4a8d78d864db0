#include "lz/LzEncoder.h"

#include <algorithm>

namespace lz {

LevelParams ParamsForLevel(int level) {
  switch (level) {
    case 1: return {4, 24, 0, 0, 16};
    case 2: return {16, 48, 0, 0, 32};
    case 3: return {32, 96, 1, 32, 0};
    case 4: return {96, 160, 1, 64, 0};
    default: return {256, kMaxMatch, 2, 96, 0};
  }
}

namespace {

// Filter analysis works in blocks the x86 filter accepts whole; the delta filter gets thirds.
constexpr uint32_t kFilterChunk = 0x30000;
constexpr uint32_t kDeltaChunk = 0x10000;
static_assert(kFilterChunk <= kX86MaxBlock && kDeltaChunk <= kDeltaMaxBlock);
// Offsets the x86 operand arithmetic handles without 32-bit overflow in the decoder.
constexpr uint64_t kX86OffsetLimit = 0x7F000000;

constexpr size_t kUnitTokens = 8192;
constexpr uint32_t kMaxRepeatLength = 257;
constexpr int kLiteralBits = 8;

// Rough code costs in bits, for choosing between candidates; the block coder sets real ones.
inline int LengthCodeBits(uint32_t value) { return 3 + kLengthBits[LengthCodeOf(value)]; }
inline int RepeatCost(int k, uint32_t len) { return 6 + k + LengthCodeBits(len - 2); }
inline int ShortCost(uint32_t dist) { return 8 + kShortBits[ShortCodeOf(dist - 1)]; }
inline int LongCost(uint32_t len, uint32_t dist) {
  const int slotBits = Slots().bits[SlotOf(dist - 1)];
  return 8 + LengthCodeBits(len - 3 - LongLengthBonus(dist)) + 5 + slotBits;
}

}  // namespace

}  // namespace lz

using namespace lz;

LzEncoder::LzEncoder(int level_)
    : level(std::clamp(level_, 1, 5)), params(ParamsForLevel(level)), finder(std::make_unique<MatchFinder>()) {
  unitStats.clear();
  blockStats.clear();
}

void LzEncoder::beginEntry(bool solid, uint64_t, const char*) {
  coder.beginEntry(solid);
  haveLookahead = false;
  entryStart = filterPos = parsePos = finder->end();
  if (!solid) {
    // The decoder starts over: no history, no recent distances, no filter programs.
    lowest = entryStart;
    nextInsert = entryStart;
    std::fill(std::begin(recent), std::end(recent), 0);
    lastLength = lastDistance = 0;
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

void LzEncoder::endEntry(ByteSink& out) {
  process(true, out);
  closeUnit();
  if (!block.empty()) writeBlock();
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
    const uint64_t avail = finder->end() - filterPos;
    if (avail == 0 || (avail < kFilterChunk && !final)) return;
    const uint32_t n = uint32_t(std::min<uint64_t>(avail, kFilterChunk));
    uint8_t* data = finder->at(filterPos);
    const uint64_t offset = filterPos - entryStart;
    if (filtersOn && offset + n < kX86OffsetLimit && LooksLikeX86(data, n)) {
      EncodeX86Block(data, n, uint32_t(offset));
      coder.counts().x86Blocks++;
      spans.push_back({filterPos, uint32_t(records.size())});
      records.push_back(recordWriter.record(FilterKind::X86, n, 0));
    } else if (filtersOn) {
      for (uint32_t at = 0; at < n; at += kDeltaChunk) {
        const uint32_t len = std::min(kDeltaChunk, n - at);
        const int channels = BestDeltaChannels(data + at, len);
        if (!channels) continue;
        EncodeDeltaBlock(data + at, len, channels);
        coder.counts().deltaBlocks++;
        spans.push_back({filterPos + at, uint32_t(records.size())});
        records.push_back(recordWriter.record(FilterKind::Delta, len, channels));
      }
    }
    filterPos += n;
  }
}

void LzEncoder::insertUpTo(uint64_t pos) {
  // A hash needs four final bytes; positions closer to the filtered end wait for more data.
  const uint64_t ready = filterPos >= 3 ? filterPos - 3 : 0;
  for (const uint64_t limit = std::min(pos, ready); nextInsert < limit; nextInsert++) finder->insert(nextInsert);
}

LzEncoder::Candidate LzEncoder::evaluate(uint64_t pos, uint64_t boundary, int depth) {
  insertUpTo(pos);
  Candidate best;
  const uint32_t maxLen = uint32_t(std::min<uint64_t>(kMaxMatch, boundary - pos));
  if (maxLen >= 2) {
    const uint64_t low = std::max(lowest, finder->base());
    for (int k = 0; k < 4; k++) {
      const uint32_t d = recent[k];
      if (d == 0 || d > kMaxDistance || pos - low < d) continue;
      uint32_t len = finder->matchLength(pos - d, pos, maxLen);
      if (len < 2) continue;
      // The previous match again costs one symbol; it may be longer than a repeat can carry.
      if (k == 0 && lastLength && len >= lastLength && d == lastDistance) {
        const int gain = int(lastLength) * kLiteralBits - 3;
        if (gain > best.gain) best = {TokenKind::LastMatch, lastLength, d, 0, gain};
      }
      len = std::min<uint32_t>(len, kMaxRepeatLength);
      const int gain = int(len) * kLiteralBits - RepeatCost(k, len);
      if (gain > best.gain) best = {TokenKind::Repeat, len, d, uint8_t(k), gain};
    }
    if (const uint32_t d = finder->findShort(pos, low)) {
      const int gain = 2 * kLiteralBits - ShortCost(d);
      if (gain > best.gain) best = {TokenKind::Short, 2, d, 0, gain};
    }
    if (maxLen >= 3 && best.len < params.niceLength) {
      const Match m = finder->findLong(pos, maxLen, low, depth, params.niceLength);
      if (m.len) {
        const int gain = int(m.len) * kLiteralBits - LongCost(m.len, m.dist);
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
  const uint64_t stop = final ? end : (end > kMaxMatch + 4 ? end - kMaxMatch - 4 : 0);
  // A candidate found by the look-ahead carries over to the next call.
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
    if (!haveCurrent) current = evaluate(parsePos, boundary, params.chainDepth);
    haveCurrent = false;
    if (current.gain <= 0) {
      emit(parsePos, Candidate{});
      parsePos++;
      continue;
    }
    if (params.lazySteps > 0 && current.len < params.niceLength && parsePos + 1 < boundary) {
      const int depth = current.len >= params.goodLength ? params.chainDepth / 4 : params.chainDepth;
      const Candidate next = evaluate(parsePos + 1, boundary, depth);
      bool deferred = next.gain > current.gain + 1;
      if (!deferred && params.lazySteps > 1 && parsePos + 2 < boundary && current.len > 2) {
        const Candidate after = evaluate(parsePos + 2, boundary, depth);
        if (after.gain > current.gain + kLiteralBits + 1) {
          // Two literals, then the later match.
          emit(parsePos, Candidate{});
          emit(parsePos + 1, Candidate{});
          parsePos += 2;
          current = after;
          haveCurrent = true;
          continue;
        }
      }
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
  block.clear();
  blockStats.clear();
}

void LzEncoder::drain(ByteSink& out) {
  coder.bits().takeBytes(scratch);
  if (!scratch.empty()) out.write(scratch.data(), scratch.size());
}
