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

constexpr uint64_t kFold1024Low = ReflectedPowerConstant(1024 + 32);
constexpr uint64_t kFold1024High = ReflectedPowerConstant(1024 - 32);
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

// The same fold on two units per register, where the processor multiplies 256-bit registers:
// four registers, eight units in flight. The narrow path is bound by the multiplications it can
// issue, not by their latency, so only wider ones go faster. 64-bit builds only: the 32-bit module
// writes what it checks to disk, far slower than either path, and stays smaller without it.
#if defined(__x86_64__)
#define QOR_CRC_WIDE 1
__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i FoldInto(__m256i x, __m256i k, __m256i next) {
  const __m256i lo = _mm256_clmulepi64_epi128(x, k, 0x00);
  const __m256i hi = _mm256_clmulepi64_epi128(x, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(lo, hi), next);
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i Load256(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Folds whole 128-byte blocks of data[0..size) (size >= 256), leaving one block's worth folded as
// the last four units, which `x` receives as the narrow path keeps them. Returns the bytes used.
__attribute__((target("avx2,vpclmulqdq,pclmul"))) size_t FoldWide(uint32_t crc, const uint8_t* data, size_t size,
                                                                   __m128i x[4]) {
  const __m256i k1024 = _mm256_set_epi64x(int64_t(kFold1024High), int64_t(kFold1024Low), int64_t(kFold1024High),
                                          int64_t(kFold1024Low));
  const __m256i k512 = _mm256_set_epi64x(int64_t(kFold512High), int64_t(kFold512Low), int64_t(kFold512High),
                                         int64_t(kFold512Low));
  const uint8_t* p = data;
  __m256i y0 = _mm256_xor_si256(Load256(p), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, int(crc)));
  __m256i y1 = Load256(p + 32), y2 = Load256(p + 64), y3 = Load256(p + 96);
  p += 128;
  for (size_t left = size - 128; left >= 128; left -= 128, p += 128) {
    y0 = FoldInto(y0, k1024, Load256(p));
    y1 = FoldInto(y1, k1024, Load256(p + 32));
    y2 = FoldInto(y2, k1024, Load256(p + 64));
    y3 = FoldInto(y3, k1024, Load256(p + 96));
  }
  // The block's first four units onto its last four, 64 bytes on.
  y2 = FoldInto(y0, k512, y2);
  y3 = FoldInto(y1, k512, y3);
  x[0] = _mm256_castsi256_si128(y2);
  x[1] = _mm256_extracti128_si256(y2, 1);
  x[2] = _mm256_castsi256_si128(y3);
  x[3] = _mm256_extracti128_si256(y3, 1);
  return size_t(p - data);
}

// 256-bit multiplications need the instructions and the system's saving of the wide registers.
bool WideFoldAvailable() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return (ebx & bit_AVX2) != 0 && (ecx & bit_VPCLMULQDQ) != 0;
}

int gWideState;  // 0: not asked yet, 1: narrow only, 2: wide
#endif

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
  __m128i x0, x1, x2, x3;
  size_t left;
#ifdef QOR_CRC_WIDE
  if (size >= 256 && gWideState == 0) gWideState = WideFoldAvailable() ? 2 : 1;
  if (size >= 256 && gWideState == 2) {
    __m128i x[4];
    p += FoldWide(crc, data, size, x);
    x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    left = size - size_t(p - data);
  } else
#endif
  {
    // The running register enters as the first four message bytes XORed with it.
    x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(crc)));
    x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
    p += 64;
    left = size - 64;
  }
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
