#include "crypt/AesNi.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

namespace {

// The instruction's latency is several cycles but a new one can start every cycle, so independent
// blocks are interleaved. The 32-bit build has eight vector registers in all: four blocks, their
// ciphertexts and a round key fit; on x86-64 eight blocks do.
#if defined(__x86_64__)
constexpr int kLanes = 8;
#else
constexpr int kLanes = 4;
#endif

#define QOR_AESNI __attribute__((target("aes,sse2")))

// 32-bit Windows keeps the stack aligned to 4 bytes only, while the compiler may spill vector
// registers to 16-byte aligned slots and fold them into instructions that fault when misaligned:
// the entry of the one function that spills realigns its frame.
#if defined(__i386__)
#define QOR_ALIGN_FRAME __attribute__((force_align_arg_pointer))
#else
#define QOR_ALIGN_FRAME
#endif

QOR_AESNI inline __m128i LoadBlock(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

QOR_AESNI inline void StoreBlock(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

}  // namespace

// Asked of the processor directly, as for the carry-less multiply of the CRC: the compiler's
// feature built-ins would link the runtime's whole detection routine.
bool AesNiAvailable() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx & bit_AES) != 0 && (edx & bit_SSE2) != 0;
}

QOR_AESNI QOR_ALIGN_FRAME void AesNiCbcDecrypt(const uint32_t roundKeys[15][4], uint8_t chain[16],
                               const uint8_t* input, size_t blocks, uint8_t* output) {
  // The key words are little-endian columns, so their bytes in memory are the round key's bytes in
  // order; the keys are loaded unaligned since the decryptor may sit anywhere.
  const __m128i k0 = LoadBlock(roundKeys[0]);
  const __m128i k10 = LoadBlock(roundKeys[10]);
  __m128i prev = LoadBlock(chain);

  for (; blocks >= size_t(kLanes); blocks -= kLanes, input += 16 * kLanes, output += 16 * kLanes) {
    // Every ciphertext of the group is read before anything is stored, which keeps in-place
    // decryption right; the last one is the next group's chaining value.
    __m128i c[kLanes], s[kLanes];
    // Unrolled by hand-placed pragmas so that the lanes live in registers at every optimisation
    // level, the module's size-optimised build included.
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; i++) {
      c[i] = LoadBlock(input + 16 * i);
      s[i] = _mm_xor_si128(c[i], k10);
    }
#pragma GCC unroll 9
    for (int r = 9; r >= 1; r--) {
      const __m128i k = LoadBlock(roundKeys[r]);
#pragma GCC unroll 8
      for (int i = 0; i < kLanes; i++) s[i] = _mm_aesdec_si128(s[i], k);
    }
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; i++) s[i] = _mm_aesdeclast_si128(s[i], k0);
    StoreBlock(output, _mm_xor_si128(s[0], prev));
#pragma GCC unroll 8
    for (int i = 1; i < kLanes; i++) StoreBlock(output + 16 * i, _mm_xor_si128(s[i], c[i - 1]));
    prev = c[kLanes - 1];
  }

  for (; blocks > 0; blocks--, input += 16, output += 16) {
    const __m128i c = LoadBlock(input);
    __m128i s = _mm_xor_si128(c, k10);
    for (int r = 9; r >= 1; r--) s = _mm_aesdec_si128(s, LoadBlock(roundKeys[r]));
    s = _mm_aesdeclast_si128(s, k0);
    StoreBlock(output, _mm_xor_si128(s, prev));
    prev = c;
  }
  StoreBlock(chain, prev);
}

#undef QOR_ALIGN_FRAME
#undef QOR_AESNI

#else

bool AesNiAvailable() { return false; }

void AesNiCbcDecrypt(const uint32_t (*)[4], uint8_t*, const uint8_t*, size_t, uint8_t*) {}

#endif
