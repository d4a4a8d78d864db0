#include "crypt/Sha1Ext.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

bool Sha1ExtAvailable() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
  if (!ssse3 || !sse41 || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b >> 29) & 1;
}

#define SHA1_EXT_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// 32-bit Windows promises a 4-byte aligned stack only, and the vectors spilled here are folded
// into instructions that fault on a misaligned slot: the function realigns its own frame.
#if defined(__i386__)
#define SHA1_EXT_FRAME __attribute__((force_align_arg_pointer))
#else
#define SHA1_EXT_FRAME
#endif

namespace {

// Four rounds with the round function of group g (0..19); the instruction wants the function as
// an immediate, hence the switch, which folds away once the caller's loop is unrolled.
SHA1_EXT_TARGET inline __m128i FourRounds(__m128i abcd, __m128i e, int g) {
  switch (g / 5) {
    case 0: return _mm_sha1rnds4_epu32(abcd, e, 0);
    case 1: return _mm_sha1rnds4_epu32(abcd, e, 1);
    case 2: return _mm_sha1rnds4_epu32(abcd, e, 2);
    default: return _mm_sha1rnds4_epu32(abcd, e, 3);
  }
}

}  // namespace

// m[g % 4] holds W[4g .. 4g+3], W[4g] in the top lane. Group g >= 4 extends the schedule in the
// vector that held group g - 4, so after group 19 the four vectors hold W[64..79].
SHA1_EXT_TARGET SHA1_EXT_FRAME void Sha1TransformExt(uint32_t state[5], const uint8_t block[64], uint8_t slots[64]) {
  const __m128i byteReverse = _mm_set_epi64x(0x0001020304050607ll, 0x08090A0B0C0D0E0Fll);
  __m128i m[4];
  for (int k = 0; k < 4; k++)
    m[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k)), byteReverse);

  const __m128i abcdStart = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  const __m128i eStart = _mm_set_epi32(int(state[4]), 0, 0, 0);
  __m128i abcd = abcdStart, previous = abcdStart, e = _mm_add_epi32(eStart, m[0]);

#pragma GCC unroll 20
  for (int g = 0; g < 20; g++) {
    if (g >= 4) {
      m[g % 4] = _mm_sha1msg2_epu32(
          _mm_xor_si128(_mm_sha1msg1_epu32(m[g % 4], m[(g + 1) % 4]), m[(g + 2) % 4]), m[(g + 3) % 4]);
    }
    if (g > 0) e = _mm_sha1nexte_epu32(previous, m[g % 4]);
    previous = abcd;
    abcd = FourRounds(abcd, e, g);
  }
  e = _mm_sha1nexte_epu32(previous, eStart);
  abcd = _mm_add_epi32(abcd, abcdStart);

  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = uint32_t(_mm_extract_epi32(e, 3));
  for (int k = 0; k < 4; k++)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(slots + 16 * k), _mm_shuffle_epi32(m[k], 0x1B));
}

#else

bool Sha1ExtAvailable() { return false; }

void Sha1TransformExt(uint32_t state[5], const uint8_t block[64], uint8_t slots[64]) {
  Sha1TransformPortable(state, block, slots);
}

#endif
