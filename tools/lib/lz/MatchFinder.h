// Match finder over a sliding history of the 4 MB window plus look-ahead: hash chains for the
// fast levels, or binary trees (every position a node of the tree of its 4-byte hash, ordered by
// the bytes that follow) where a deep search must stay cheap.
//
// Positions are absolute stream offsets (64-bit), stored in the tables as their low 32 bits;
// a candidate is rebuilt from its distance and always verified byte by byte, so a stale table
// entry can cost a little time but never a wrong match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lz {

struct Match {
  uint32_t len = 0;
  uint32_t dist = 0;
};

class MatchFinder {
public:
  // `tree`: binary trees in place of chains; positions are then entered by `findTree` and
  // `insertTree`, which need the bytes up to the limit they are given to be final.
  explicit MatchFinder(bool tree = false);
  bool usesTree() const { return tree; }

  // History buffer: bytes [base(), end()) are held; new bytes go to the end.
  uint64_t base() const { return bufferBase; }
  uint64_t end() const { return bufferBase + fill; }
  uint8_t* at(uint64_t pos) { return buffer.get() + (pos - bufferBase); }
  const uint8_t* at(uint64_t pos) const { return buffer.get() + (pos - bufferBase); }
  // Room for more bytes, after dropping history older than the window before `keepFrom`.
  size_t makeRoom(uint64_t keepFrom);
  // Back to the state of a new finder: no history, positions from 0. Only the table heads need
  // clearing: every chain link that a search can reach was written after them.
  void reset();
  void append(const uint8_t* data, size_t size);

  // Enters the position into the tables (needs 4 bytes at pos).
  void insert(uint64_t pos);
  // Starts loading the table entries a search at pos will read (needs 4 bytes at pos).
  void prefetch(uint64_t pos) const;
  // Starts loading what the first chain link of a search at pos compares and follows: the bytes
  // of the newest position with its hash and that position's link. Worth it once the table entry
  // itself has arrived (after `prefetch` a step earlier); chain mode only.
  void prefetchChain(uint64_t pos) const;

  // Longest match at `pos` of at most `maxLen` bytes with a source at or after `lowest`, walking
  // at most `depth` chain links and stopping early at `nice` bytes. Only matches that the long
  // match code can carry are returned (3 bytes, 4 from 8 KB, 5 from 256 KB distance).
  // With `ladder`, every improvement is recorded too: matches of increasing length (and
  // distance), for a parser that weighs shorter, nearer matches against the longest.
  Match findLong(uint64_t pos, uint32_t maxLen, uint64_t lowest, int depth, uint32_t nice,
                 std::vector<Match>* ladder = nullptr) const;
  // Tree mode: enters pos and returns, like findLong with a ladder, the matches of increasing
  // length it meets on the way, comparing at most `limit` bytes (final bytes only; the
  // tree is ordered by them); the longest is extended up to `maxLen` past that.
  void findTree(uint64_t pos, uint32_t limit, uint32_t maxLen, uint64_t lowest, int depth,
                std::vector<Match>& ladder);
  // Tree mode: enters pos without reporting matches.
  void insertTree(uint64_t pos, uint32_t limit, uint64_t lowest, int depth);

  // Distance of the latest earlier occurrence of the two bytes at pos, if within 256 (else 0).
  uint32_t findShort(uint64_t pos, uint64_t lowest) const;

  // Bytes equal at a and b, up to `limit`.
  uint32_t matchLength(uint64_t a, uint64_t b, uint32_t limit) const;

private:
  static constexpr int kHash4Bits = 20;
  static constexpr int kHash3Bits = 16;
  static constexpr size_t kLookahead = 2u << 20;
  static const size_t kCapacity;  // the window and the look-ahead

  std::unique_ptr<uint8_t[]> buffer;  // kCapacity bytes and 8 of zeros for word reads at the end
  uint64_t bufferBase = 0;
  size_t fill = 0;

  template <bool kReport>
  void walkTree(uint64_t pos, uint32_t limit, uint64_t lowest, int depth, std::vector<Match>* ladder);

  bool tree = false;
  std::vector<uint32_t> head4;
  std::vector<uint32_t> head3;
  std::vector<uint32_t> head2;
  std::unique_ptr<uint32_t[]> chain;  // previous position with the same 4-byte hash, by pos mod window
  std::unique_ptr<uint32_t[]> son;    // tree mode: smaller and greater child of pos mod window
  // Every table entry holds pos + 1 so that 0 means empty.
};

}  // namespace lz
