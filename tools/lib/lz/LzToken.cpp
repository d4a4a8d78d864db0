/*
 * Turns a run of tokens into symbol counts and estimates their coded size. Each token adds one
 * main symbol, and repeat and long matches also feed the length or distance histograms. Clear the
 * counts before the first add; runs can then be merged by summing, and the estimate adds up the
 * entropy of the four histograms.
 */
#include "tools/lib/lz/LzToken.h"

#include <cmath>
#include <cstring>

#include "tools/lib/lz/LzFormat.h"

namespace lz {

void TokenStats::clear() { std::memset(this, 0, sizeof(*this)); }

void TokenStats::add(const Token& t) {
  switch (t.kind) {
    case TokenKind::Literal: main[t.value]++; break;
    case TokenKind::Filter: main[kSymFilter]++; break;
    case TokenKind::LastMatch: main[kSymRepeatLast]++; break;
    case TokenKind::Repeat:
      main[kSymRepeatDistance + t.value]++;
      repeatLength[LengthCodeOf(t.len - 2u)]++;
      break;
    case TokenKind::Short: main[kSymShortMatch + ShortCodeOf(t.dist - 1)]++; break;
    case TokenKind::Long: {
      // A length below 3 plus the bonus would wrap around and index outside the table.
      main[kSymLongMatch + LengthCodeOf(t.len - 3u - LongLengthBonus(t.dist))]++;
      int slot = SlotOf(t.dist - 1);
      dist[slot]++;
      if (slot > kLastPlainSlot) low[(t.dist - 1) & 15]++;
      break;
    }
  }
}

void TokenStats::add(const TokenStats& other) {
  for (int i = 0; i < 299; i++) main[i] += other.main[i];
  for (int i = 0; i < 60; i++) dist[i] += other.dist[i];
  for (int i = 0; i < 17; i++) low[i] += other.low[i];
  for (int i = 0; i < 28; i++) repeatLength[i] += other.repeatLength[i];
}

namespace {

double EntropyBits(const uint32_t* freq, int count, int& used) {
  uint64_t total = 0;
  for (int i = 0; i < count; i++) total += freq[i];
  double bits = 0;
  for (int i = 0; i < count; i++) {
    // Skipping zeros keeps log2(0) out of the sum and makes an empty histogram cost 0 bits. Counts
    // 2, 1, 1 give 2 + 2 + 2 = 6 bits.
    if (!freq[i]) continue;
    used++;
    bits -= freq[i] * std::log2(double(freq[i]) / double(total));
  }
  return bits;
}

}  // namespace

double TokenStats::estimateBits() const {
  int used = 0;
  double bits = EntropyBits(main, 299, used) + EntropyBits(dist, 60, used) +
                EntropyBits(low, 17, used) + EntropyBits(repeatLength, 28, used);
  // A header spends a few bits per coded symbol plus runs for the gaps.
  return bits + 4.0 * used + 120.0;
}

}  // namespace lz
