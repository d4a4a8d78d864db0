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

const size_t MatchFinder::kCapacity = kLzWindowSize + kLookahead;

MatchFinder::MatchFinder(bool tree_)
    : buffer(new uint8_t[kCapacity + 8]),
      tree(tree_),
      head4(size_t(1) << kHash4Bits, 0),
      head3(size_t(1) << kHash3Bits, 0),
      head2(65536, 0) {
  // Links are only followed after the walk that wrote them (every node's two links are set when
  // it is entered), so neither table needs clearing, and the history is read only where it was
  // written: left uninitialised, their pages cost memory only once used, which a small entry's
  // fresh start from position 0 keeps to its own size.
  if (tree) son.reset(new uint32_t[size_t(2) * kLzWindowSize]);
  else chain.reset(new uint32_t[kLzWindowSize]);
  std::memset(buffer.get() + kCapacity, 0, 8);
}

size_t MatchFinder::makeRoom(uint64_t keepFrom) {
  const size_t capacity = kCapacity;
  if (fill == capacity && keepFrom > bufferBase + kLzWindowSize) {
    size_t drop = size_t(keepFrom - kLzWindowSize - bufferBase);
    std::memmove(buffer.get(), buffer.get() + drop, fill - drop);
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
      const uint8_t* p = buffer.get() + i;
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
  std::memcpy(buffer.get() + fill, data, size);
  fill += size;
}

void MatchFinder::insert(uint64_t pos) {
  const uint8_t* p = at(pos);
  const uint32_t tag = uint32_t(pos) + 1;
  uint32_t& h = head4[Hash4(p, kHash4Bits)];
  chain[pos & (kLzWindowSize - 1)] = h;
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

void MatchFinder::prefetchChain(uint64_t pos) const {
  if (tree) return;
  const uint32_t tag = head4[Hash4(at(pos), kHash4Bits)];
  const uint32_t dist = uint32_t(pos) - (tag - 1);
  // A stale or empty entry points anywhere: only a position inside the buffer is fetched.
  if (tag && dist - 1 < pos - bufferBase) {
    __builtin_prefetch(at(pos - dist));
    __builtin_prefetch(&chain[(pos - dist) & (kLzWindowSize - 1)]);
  }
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

  // The 4-byte hash needs a fourth byte that is there.
  if (best.len >= maxLen || maxLen < 4) return best;
  uint32_t tag = head4[Hash4(cur, kHash4Bits)];
  uint32_t lastDist = 0;
  while (tag && depth-- > 0) {
    const uint32_t dist = uint32_t(pos) - (tag - 1);
    if (dist == 0 && lastDist == 0) {  // the position itself, indexed by an earlier look
      tag = chain[pos & (kLzWindowSize - 1)];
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
    tag = chain[cand & (kLzWindowSize - 1)];
  }
  return best;
}

template <bool kReport>
void MatchFinder::walkTree(uint64_t pos, uint32_t limit, uint64_t lowest, int depth,
                           std::vector<Match>* ladder) {
  const uint8_t* cur = at(pos);
  const uint32_t tag = uint32_t(pos) + 1;
  head3[Hash3(cur, kHash3Bits)] = tag;
  head2[Key2(cur)] = tag;
  uint32_t& root = head4[Hash4(cur, kHash4Bits)];
  uint32_t next = root;
  root = tag;
  if (pos + 5 <= end()) {
    // The root node of the next position (its table entry was fetched ahead) starts loading.
    const uint32_t ahead = head4[Hash4(cur + 1, kHash4Bits)];
    const uint32_t dist = uint32_t(pos + 1) - (ahead - 1);
    if (ahead && dist - 1 < pos + 1 - bufferBase) {
      __builtin_prefetch(&son[2 * ((pos + 1 - dist) & (kLzWindowSize - 1))]);
      __builtin_prefetch(at(pos + 1 - dist));
    }
  }
  uint32_t* smaller = &son[2 * (pos & (kLzWindowSize - 1))];  // takes nodes ordered before pos
  uint32_t* greater = smaller + 1;
  if (lowest < bufferBase) lowest = bufferBase;
  const uint64_t reach = std::min<uint64_t>(pos - lowest, kMaxDistance);
  // Bytes known equal with the nearest nodes on either side so far: every node below shares at
  // least the smaller of the two with pos.
  uint32_t lenSmaller = 0, lenGreater = 0, best = 0, lastDist = 0;
  while (next) {
    const uint32_t dist = uint32_t(pos) - (next - 1);
    // Older than the reach, or not older than the last node (a link left over from an earlier
    // use of the slot): the branch ends here.
    if (dist <= lastDist || dist > reach || depth-- <= 0) break;
    lastDist = dist;
    const uint64_t cand = pos - dist;
    uint32_t* pair = &son[2 * (cand & (kLzWindowSize - 1))];
    const uint8_t* c = at(cand);
    uint32_t len = std::min(lenSmaller, lenGreater);
    if (len < limit && c[len] == cur[len]) len += matchLength(cand + len + 1, pos + len + 1, limit - len - 1) + 1;
    if (kReport && len > best && len >= 3) {
      best = len;
      // Every link was written by a walk that had just checked its node within reach, so the
      // shared head that the ordering promises is real.
      ladder->push_back({len, dist});
    }
    if (len >= limit) {  // equal as far as the tree looks: pos takes the node's place
      *smaller = pair[0];
      *greater = pair[1];
      return;
    }
    if (c[len] < cur[len]) {
      *smaller = next;
      smaller = &pair[1];
      next = *smaller;
      lenSmaller = len;
    } else {
      *greater = next;
      greater = &pair[0];
      next = *greater;
      lenGreater = len;
    }
  }
  *smaller = 0;
  *greater = 0;
}

void MatchFinder::findTree(uint64_t pos, uint32_t limit, uint32_t maxLen, uint64_t lowest, int depth,
                           std::vector<Match>& ladder) {
  ladder.clear();
  // The newest position with the same three bytes, read before pos replaces it: the only way to
  // short, cheap 3-byte matches, which the trees of 4-byte hashes do not hold.
  if (uint32_t tag = head3[Hash3(at(pos), kHash3Bits)]) {
    const uint32_t dist = uint32_t(pos) - (tag - 1);
    const uint64_t low = std::max(lowest, bufferBase);
    if (dist != 0 && dist < 0x2000 && dist <= pos - low) {
      const uint32_t len = matchLength(pos - dist, pos, std::min(limit, 3u));
      if (len >= 3) ladder.push_back({3, dist});
    }
  }
  walkTree<true>(pos, limit, lowest, depth, &ladder);
  // Only what the long match code carries: a far match needs its extra length, and no match
  // is longer than the code's reach or maxLen.
  size_t kept = 0;
  for (size_t i = 0; i < ladder.size(); i++) {
    Match m = ladder[i];
    if (i + 1 == ladder.size() && m.len >= limit) m.len = matchLength(pos - m.dist, pos, maxLen);
    m.len = std::min({m.len, maxLen, kLongMatchMax + LongLengthBonus(m.dist)});
    if (m.len < 3 + LongLengthBonus(m.dist)) continue;
    if (kept && m.len <= ladder[kept - 1].len) continue;
    ladder[kept++] = m;
  }
  ladder.resize(kept);
}

void MatchFinder::insertTree(uint64_t pos, uint32_t limit, uint64_t lowest, int depth) {
  walkTree<false>(pos, limit, lowest, depth, nullptr);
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
