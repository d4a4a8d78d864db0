#include "crypt/Crc32Fold.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

namespace {

// Folding a 128-bit unit forward over d bits multiplies its low half by x^(d+32) and its high
// half by x^(d-32), modulo the polynomial. In the bit-reflected domain each constant is the
// reflected 32-bit remainder shifted left once, which absorbs the one-bit offset of a carry-less
// product of reflected operands.
constexpr uint64_t ReflectedPowerConstant(int n) {
  uint64_t r = 1;
  for (int i = 0; i < n; i++) {
    r <<= 1;
    if (r & 0x100000000ull) r ^= 0x104C11DB7ull;
  }
  uint64_t reflected = 0;
  for (int b = 0; b < 32; b++)
    if (r & (1ull << b)) reflected |= 1ull << (31 - b);
  return reflected << 1;
}

constexpr uint64_t kFold512Low = ReflectedPowerConstant(512 + 32);
constexpr uint64_t kFold512High = ReflectedPowerConstant(512 - 32);
constexpr uint64_t kFold128Low = ReflectedPowerConstant(128 + 32);
constexpr uint64_t kFold128High = ReflectedPowerConstant(128 - 32);
static_assert(kFold512Low == 0x154442BD4ull && kFold128High == 0x0CCAA009Eull);

__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldInto(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

// Asked of the processor directly: the compiler's feature built-ins link a detection routine of
// the runtime library that fills in every feature of every model, several kilobytes the module
// would carry for these two bits. __get_cpuid checks that leaf 1 exists first.
bool Crc32FoldAvailable() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

__attribute__((target("pclmul,sse4.1"))) size_t Crc32Fold(uint32_t crc, const uint8_t* data,
                                                          size_t size, uint8_t remainder[16]) {
  const __m128i k512 = _mm_set_epi64x(int64_t(kFold512High), int64_t(kFold512Low));
  const __m128i k128 = _mm_set_epi64x(int64_t(kFold128High), int64_t(kFold128Low));
  const uint8_t* p = data;

  // The running register enters as the first four message bytes XORed with it.
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(crc)));
  __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
  p += 64;
  size_t left = size - 64;
  for (; left >= 64; left -= 64, p += 64) {
    x0 = FoldInto(x0, k512, Load(p));
    x1 = FoldInto(x1, k512, Load(p + 16));
    x2 = FoldInto(x2, k512, Load(p + 32));
    x3 = FoldInto(x3, k512, Load(p + 48));
  }
  x1 = FoldInto(x0, k128, x1);
  x2 = FoldInto(x1, k128, x2);
  x3 = FoldInto(x2, k128, x3);
  for (; left >= 16; left -= 16, p += 16) x3 = FoldInto(x3, k128, Load(p));

  _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), x3);
  return size_t(p - data);
}

#else

bool Crc32FoldAvailable() { return false; }

size_t Crc32Fold(uint32_t, const uint8_t*, size_t, uint8_t*) { return 0; }

#endif
