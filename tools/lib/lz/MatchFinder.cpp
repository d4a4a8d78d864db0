#include "tools/lib/lz/MatchFinder.h"

#include <algorithm>
#include <cstring>

#include "tools/lib/lz/LzFormat.h"

namespace lz {

namespace {

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint32_t Hash4(const uint8_t* p, int bits) { return (Load32(p) * 2654435761u) >> (32 - bits); }
inline uint32_t Hash3(const uint8_t* p, int bits) {
  return ((Load32(p) & 0xFFFFFF) * 506832829u) >> (32 - bits);
}
// The longest long match a near distance can carry (length code 27 with all extra bits).
constexpr uint32_t kLongMatchMax = 258;

inline uint32_t Key2(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

}  // namespace

MatchFinder::MatchFinder()
    : buffer(kWindowSize + kLookahead + 8),
      head4(size_t(1) << kHash4Bits, 0),
      head3(size_t(1) << kHash3Bits, 0),
      head2(65536, 0),
      chain(kWindowSize, 0) {}

size_t MatchFinder::makeRoom(uint64_t keepFrom) {
  const size_t capacity = buffer.size() - 8;
  if (fill == capacity && keepFrom > bufferBase + kWindowSize) {
    size_t drop = size_t(keepFrom - kWindowSize - bufferBase);
    std::memmove(buffer.data(), buffer.data() + drop, fill - drop);
    fill -= drop;
    bufferBase += drop;
  }
  return capacity - fill;
}

void MatchFinder::reset() {
  // A short history (never cut since the last reset, so all of it is in the buffer) is cleared
  // where it was entered; a long one wholesale.
  if (fill < (size_t(1) << 16)) {
    for (size_t i = 0; i + 4 <= fill; i++) {
      const uint8_t* p = buffer.data() + i;
      head4[Hash4(p, kHash4Bits)] = 0;
      head3[Hash3(p, kHash3Bits)] = 0;
      head2[Key2(p)] = 0;
    }
  } else {
    std::fill(head4.begin(), head4.end(), 0);
    std::fill(head3.begin(), head3.end(), 0);
    std::fill(head2.begin(), head2.end(), 0);
  }
  bufferBase = 0;
  fill = 0;
}

void MatchFinder::append(const uint8_t* data, size_t size) {
  std::memcpy(buffer.data() + fill, data, size);
  fill += size;
}

void MatchFinder::insert(uint64_t pos) {
  const uint8_t* p = at(pos);
  const uint32_t tag = uint32_t(pos) + 1;
  uint32_t& h = head4[Hash4(p, kHash4Bits)];
  chain[pos & (kWindowSize - 1)] = h;
  h = tag;
  head3[Hash3(p, kHash3Bits)] = tag;
  head2[Key2(p)] = tag;
}

void MatchFinder::prefetch(uint64_t pos) const {
  const uint8_t* p = at(pos);
  __builtin_prefetch(&head4[Hash4(p, kHash4Bits)]);
  __builtin_prefetch(&head3[Hash3(p, kHash3Bits)]);
  __builtin_prefetch(&head2[Key2(p)]);
}

uint32_t MatchFinder::matchLength(uint64_t a, uint64_t b, uint32_t limit) const {
  const uint8_t* x = at(a);
  const uint8_t* y = at(b);
  uint32_t n = 0;
  while (n + 8 <= limit) {
    uint64_t u, v;
    std::memcpy(&u, x + n, 8);
    std::memcpy(&v, y + n, 8);
    if (u != v) return n + uint32_t(__builtin_ctzll(u ^ v) >> 3);
    n += 8;
  }
  while (n < limit && x[n] == y[n]) n++;
  return n;
}

Match MatchFinder::findLong(uint64_t pos, uint32_t maxLen, uint64_t lowest, int depth, uint32_t nice,
                           std::vector<Match>* ladder) const {
  Match best;
  if (ladder) ladder->clear();
  if (maxLen < 3) return best;
  if (lowest < bufferBase) lowest = bufferBase;
  const uint64_t reach = pos - lowest < kMaxDistance ? pos - lowest : kMaxDistance;
  if (reach == 0) return best;
  const uint8_t* cur = at(pos);

  // The newest position with the same three bytes: the only way to short, cheap 3-byte matches.
  if (uint32_t tag = head3[Hash3(cur, kHash3Bits)]) {
    uint32_t dist = uint32_t(pos) - (tag - 1);
    if (dist != 0 && dist < 0x2000 && dist <= reach) {
      uint32_t len = matchLength(pos - dist, pos, std::min(maxLen, kLongMatchMax));
      if (len >= 3) {
        best = {len, dist};
        if (ladder) ladder->push_back(best);
      }
    }
  }

  uint32_t tag = head4[Hash4(cur, kHash4Bits)];
  uint32_t lastDist = 0;
  if (best.len >= maxLen) return best;
  while (tag && depth-- > 0 && maxLen >= 4) {
    const uint32_t dist = uint32_t(pos) - (tag - 1);
    if (dist == 0 && lastDist == 0) {  // the position itself, indexed by an earlier look
      tag = chain[pos & (kWindowSize - 1)];
      continue;
    }
    if (dist <= lastDist || dist > reach) break;  // stale or beyond reach: the chain is done
    lastDist = dist;
    const uint64_t cand = pos - dist;
    const uint8_t* c = at(cand);
    if (c[best.len] == cur[best.len] && Load32(c) == Load32(cur)) {
      uint32_t len = matchLength(cand, pos, std::min(maxLen, kLongMatchMax + LongLengthBonus(dist)));
      if (len >= 3 + LongLengthBonus(dist) && len > best.len) {
        // A far match must be clearly longer to be worth its distance bits.
        if (best.len == 0 || len > best.len + (dist >= 0x40000 && best.dist < 0x40000 ? 1 : 0)) {
          best = {len, dist};
          if (ladder) ladder->push_back(best);
          if (len >= nice || len >= maxLen) break;
        }
      }
    }
    tag = chain[cand & (kWindowSize - 1)];
  }
  return best;
}

uint32_t MatchFinder::findShort(uint64_t pos, uint64_t lowest) const {
  uint32_t tag = head2[Key2(at(pos))];
  if (!tag) return 0;
  uint32_t dist = uint32_t(pos) - (tag - 1);
  if (dist == 0 || dist > 256 || pos - dist < lowest || pos - dist < bufferBase) return 0;
  const uint8_t* c = at(pos - dist);
  const uint8_t* p = at(pos);
  return c[0] == p[0] && c[1] == p[1] ? dist : 0;
}

}  // namespace lz
