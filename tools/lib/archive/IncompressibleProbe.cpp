#include "tools/lib/archive/IncompressibleProbe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Below this many bits per byte the byte statistics alone save about one percent.
constexpr double kIncompressibleEntropy = 7.92;
// Repeats found per byte above which matches would save about one percent: a hit stands for about
// sixteen repeated bytes, and a third of the repeats go unseen.
constexpr double kRepeatHitsPerByte = 0.01 / 24;

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace

IncompressibleProbe::IncompressibleProbe() : fingerprints(size_t(1) << kTableBits, 0) {}

void IncompressibleProbe::reset() {
  std::fill(fingerprints.begin(), fingerprints.end(), 0);
}

bool IncompressibleProbe::looksIncompressible(const uint8_t* data, size_t size) {
  if (size < 4096) return false;  // too little to judge; packing it costs nothing much

  // Every fourth byte is counted, in four histograms side by side so that increments of equal
  // bytes stay independent: a quarter of a megabyte of samples judges the distribution well.
  uint32_t counts[4][256] = {};
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    counts[0][data[i]]++;
    counts[1][data[i + 4]]++;
    counts[2][data[i + 8]]++;
    counts[3][data[i + 12]]++;
  }
  double sum = 0;
  double samples = 0;
  for (int b = 0; b < 256; b++) {
    const double c = double(counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b]);
    samples += c;
    if (c > 0) sum += c * std::log2(c);
  }
  const double entropy = std::log2(samples) - sum / samples;
  // Skewed statistics settle it; the repeats below are only looked for in data that looks random.
  if (entropy < kIncompressibleEntropy) return false;

  // Repeats: positions are picked by their content (one in sixteen, where the byte's low half is
  // 0101), so a repeat meets the same picks as its source wherever it lies. Eight-byte
  // fingerprints of the picks are remembered and looked up; a repeat of 64 bytes is met at least
  // once with a likelihood above 97 percent.
  const size_t allowed = size_t(kRepeatHitsPerByte * double(size)) + 1;
  size_t hits = 0;
  auto pick = [&](size_t p) {
    const uint64_t h = Load64(data + p) * 0x9E3779B97F4A7C15ull;
    uint32_t& slot = fingerprints[size_t(h >> (64 - kTableBits))];
    const uint32_t print = uint32_t(h >> 16) | 1;
    hits += slot == print;
    slot = print;
  };
  const size_t end = size - 8;  // a pick needs eight bytes
  size_t p = 0;
#ifdef __SSE2__
  const __m128i low = _mm_set1_epi8(0x0F), mark = _mm_set1_epi8(0x05);
  for (; p + 16 <= end; p += 16) {
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p)), low);
    for (uint32_t m = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, mark))); m != 0; m &= m - 1)
      pick(p + size_t(__builtin_ctz(m)));
    if (hits > allowed) return false;
  }
#endif
  for (; p < end; p++)
    if ((data[p] & 0x0F) == 0x05) pick(p);
  return hits <= allowed;
}
