#include "unpack/StandardFilters.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "crypt/Crc32.h"
#include "platform/ByteOrder.h"

namespace {

// Where the global area keeps the result range (relative to memory start).
constexpr uint32_t kResultSizeAddress = 0x3C01C;
constexpr uint32_t kResultPosAddress = 0x3C020;

int Abs(int v) { return v < 0 ? -v : v; }

// Channel counts beyond the block length leave the extra channels empty; capping them keeps a
// hostile count from spinning through billions of empty channels.
uint32_t ChannelCount(uint32_t reg, uint32_t size) {
  int32_t channels = int32_t(reg);
  if (channels <= 0) return 0;
  return uint32_t(channels) < size ? uint32_t(channels) : size;
}

// Index of the first byte at or after `p` and before `end` that is E8 (or E9 when `jumpsToo`),
// or `end`. Eight bytes are tested at once: a byte is a candidate when it differs from E8 in at
// most its lowest bit (which only E9 may have set). The zero-byte test is exact for the lowest
// candidate of a word (a borrow only runs upwards from a zero byte), so on a little-endian load
// its flag gives the position directly.
uint32_t NextOpcode(const uint8_t* mem, uint32_t p, uint32_t end, bool jumpsToo) {
#ifdef __SSE2__
  // Sixteen at a time where the vector unit is sure to be there; the word test finishes the rest.
  {
    const __m128i opcode = _mm_set1_epi8(char(0xE8));
    const __m128i keep = _mm_set1_epi8(char(jumpsToo ? 0xFE : 0xFF));
    for (; p + 16 <= end; p += 16) {
      __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mem + p)), keep);
      uint32_t found = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, opcode)));
      if (found != 0) return p + uint32_t(__builtin_ctz(found));
    }
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t ignore = jumpsToo ? 0x01 * kOnes : 0;
  for (; p + 8 <= end; p += 8) {
    uint64_t word;
    std::memcpy(&word, mem + p, 8);
    uint64_t diff = (word ^ (0xE8 * kOnes)) & ~ignore;
    uint64_t found = (diff - kOnes) & ~diff & (0x80 * kOnes);
    if (found != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return p + uint32_t(__builtin_ctzll(found) >> 3);
#else
      break;
#endif
    }
  }
  for (; p < end; ++p)
    if (mem[p] == 0xE8 || (jumpsToo && mem[p] == 0xE9)) return p;
  return end;
}

void X86Addresses(uint8_t* mem, uint32_t size, uint32_t fileOffset, bool jumpsToo) {
  if (size >= kFilterInPlaceLimit || size <= 4) return;
  const uint32_t end = size - 4;  // an opcode in the last four bytes has no whole address
  for (uint32_t p = NextOpcode(mem, 0, end, jumpsToo); p < end; p = NextOpcode(mem, p, end, jumpsToo)) {
    ++p;
    const uint32_t offset = p + fileOffset;
    const int32_t address = int32_t(LoadLe32(mem + p));
    if (address < 0) {
      if (int32_t(uint32_t(address) + offset) >= 0) StoreLe32(mem + p, uint32_t(address) + 0x1000000);
    } else if (address < 0x1000000) {
      StoreLe32(mem + p, uint32_t(address) - offset);
    }
    p += 4;
  }
}

uint32_t GetBits(const uint8_t* bundle, uint32_t pos, uint32_t bits) {
  return (LoadLe32(bundle + pos / 8) >> (pos & 7)) & ((1u << bits) - 1);
}

void SetBits(uint8_t* bundle, uint32_t pos, uint32_t bits, uint32_t value) {
  uint8_t* p = bundle + pos / 8;
  uint32_t mask = ((1u << bits) - 1) << (pos & 7);
  StoreLe32(p, (LoadLe32(p) & ~mask) | ((value << (pos & 7)) & mask));
}

void Ia64Branches(uint8_t* mem, uint32_t size, uint32_t fileOffset) {
  // Which of the three instruction slots can hold a branch, by bundle template.
  static constexpr uint8_t kBranchSlots[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  if (size >= kFilterInPlaceLimit || size <= 21) return;
  uint32_t bundleNumber = fileOffset >> 4;
  for (uint32_t p = 0; p < size - 21; p += 16, ++bundleNumber) {
    int t = int(mem[p] & 0x1F) - 16;
    if (t < 0) continue;
    uint8_t slots = kBranchSlots[t];
    for (uint32_t i = 0; i < 3; ++i) {
      if (!(slots & (1u << i))) continue;
      uint32_t start = i * 41 + 5;
      if (GetBits(mem + p, start + 37, 4) != 5) continue;
      uint32_t target = GetBits(mem + p, start + 13, 20);
      SetBits(mem + p, start + 13, 20, (target - bundleNumber) & 0xFFFFF);
    }
  }
}

void Delta(uint8_t* mem, uint32_t size, uint32_t channelReg) {
  StoreLe32(mem + kResultPosAddress, size);
  if (size >= kFilterCopyLimit) return;
  const uint32_t channels = ChannelCount(channelReg, size);
  const uint8_t* src = mem;
  for (uint32_t c = 0; c < channels; ++c) {
    uint8_t prev = 0;
    for (uint32_t d = size + c; d < 2 * size; d += channels) {
      prev = uint8_t(prev - *src++);
      mem[d] = prev;
    }
  }
}

void Rgb(uint8_t* mem, uint32_t size, uint32_t widthReg, uint32_t posR) {
  StoreLe32(mem + kResultPosAddress, size);
  if (size >= kFilterCopyLimit) return;
  uint8_t* dest = mem + size;
  const uint8_t* src = mem;
  // A row width below zero would point the "up" neighbour ahead of the pixel, possibly outside
  // the memory: such images are predicted from the left neighbour only.
  const int64_t width = int64_t(widthReg) - 3;
  for (uint32_t c = 0; c < 3; ++c) {
    uint8_t prev = 0;
    for (uint32_t i = c; i < size; i += 3) {
      int pred = prev;
      if (width >= 0 && int64_t(i) - width >= 3) {
        int up = dest[i - width];
        int upLeft = dest[i - width - 3];
        int estimate = prev + up - upLeft;
        int pa = Abs(estimate - prev), pb = Abs(estimate - up), pc = Abs(estimate - upLeft);
        pred = pa <= pb && pa <= pc ? prev : (pb <= pc ? up : upLeft);
      }
      prev = dest[i] = uint8_t(pred - *src++);
    }
  }
  for (uint64_t i = posR; i + 2 < size; i += 3) {
    uint8_t g = dest[i + 1];
    dest[i] = uint8_t(dest[i] + g);
    dest[i + 2] = uint8_t(dest[i + 2] + g);
  }
}

void Audio(uint8_t* mem, uint32_t size, uint32_t channelReg) {
  StoreLe32(mem + kResultPosAddress, size);
  if (size >= kFilterCopyLimit) return;
  uint8_t* dest = mem + size;
  const uint8_t* src = mem;
  const uint32_t channels = ChannelCount(channelReg, size);
  for (uint32_t c = 0; c < channels; ++c) {
    uint32_t prevByte = 0;
    int32_t prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t dif[7] = {};
    for (uint32_t i = c, n = 0; i < size; i += channels, ++n) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      uint32_t pred = (uint32_t(int32_t(8 * prevByte) + k1 * d1 + k2 * d2 + k3 * d3) >> 3) & 0xFF;
      uint32_t cur = *src++;
      pred = (pred - cur) & 0xFF;
      dest[i] = uint8_t(pred);
      prevDelta = int8_t(uint8_t(pred - prevByte));
      prevByte = pred;

      int32_t e = int32_t(int8_t(uint8_t(cur))) * 8;
      dif[0] += uint32_t(Abs(e));
      dif[1] += uint32_t(Abs(e - d1));
      dif[2] += uint32_t(Abs(e + d1));
      dif[3] += uint32_t(Abs(e - d2));
      dif[4] += uint32_t(Abs(e + d2));
      dif[5] += uint32_t(Abs(e - d3));
      dif[6] += uint32_t(Abs(e + d3));

      if ((n & 31) == 0) {
        uint32_t best = 0;
        for (uint32_t j = 1; j < 7; ++j)
          if (dif[j] < dif[best]) best = j;
        for (uint32_t& d : dif) d = 0;
        switch (best) {
          case 1: if (k1 >= -16) --k1; break;
          case 2: if (k1 < 16) ++k1; break;
          case 3: if (k2 >= -16) --k2; break;
          case 4: if (k2 < 16) ++k2; break;
          case 5: if (k3 >= -16) --k3; break;
          case 6: if (k3 < 16) ++k3; break;
          default: break;
        }
      }
    }
  }
}

void Capitals(uint8_t* mem, uint32_t size) {
  if (size >= kFilterCopyLimit) return;
  uint32_t q = 0, d = size;
  while (q < size) {
    uint8_t b = mem[q++];
    if (b == 2) {
      b = mem[q++];
      if (b != 2) b = uint8_t(b - 32);
    }
    mem[d++] = b;
  }
  StoreLe32(mem + kResultSizeAddress, d - size);
  StoreLe32(mem + kResultPosAddress, size);
}

}  // namespace

int RecogniseStandardFilter(const uint8_t* code, uint32_t length) {
  uint32_t crc = 0;
  bool crcDone = false;
  for (const KnownFilterProgram& known : kKnownFilterPrograms) {
    if (known.codeLength != length) continue;
    if (!crcDone) {
      crc = ~Crc32Update(0xFFFFFFFF, code, length);
      crcDone = true;
    }
    if (known.crc == crc) return known.type;
  }
  return kFilterNone;
}

void RunStandardFilter(int type, uint8_t* memory, uint32_t* regs) {
  const uint32_t size = regs[4];
  switch (type) {
    case kFilterX86Call: X86Addresses(memory, size, regs[6], false); break;
    case kFilterX86CallJump: X86Addresses(memory, size, regs[6], true); break;
    case kFilterIa64: Ia64Branches(memory, size, regs[6]); break;
    case kFilterDelta: Delta(memory, size, regs[0]); break;
    case kFilterRgb: Rgb(memory, size, regs[0], regs[1]); break;
    case kFilterAudio: Audio(memory, size, regs[0]); break;
    case kFilterCapitals: Capitals(memory, size); break;
    default: break;
  }
}

namespace {

bool MarksX64Opcode(uint32_t b) { return (b & 0xFE) == 0xE8 || (b & 0xFB) == 0x48 || (b & 0xF9) == 0x89; }

// What each byte value can be in 64-bit code, for the native run: a call or jump opcode (E8 E9),
// a move or address load (89 8B 8D 8F), a ModRM byte that selects an instruction-pointer-relative
// operand (the ModRM bit shifted down by one lines up with the move bit). Built on first use.
constexpr uint8_t kX64Call = 1;
constexpr uint8_t kX64Move = 2;
constexpr uint8_t kX64RelativeModRm = 4;

const uint8_t* X64ByteKinds() {
  static uint8_t kinds[256];
  static bool built = false;
  if (!built) {
    for (uint32_t b = 0; b < 256; b++)
      kinds[b] = uint8_t(((b & 0xFE) == 0xE8 ? kX64Call : 0) | ((b & 0xF9) == 0x89 ? kX64Move : 0) |
                         ((b & 0xC7) == 0x05 ? kX64RelativeModRm : 0));
    built = true;
  }
  return kinds;
}

}  // namespace

bool IsX64Program(const uint8_t* code, uint32_t length) {
  return length == kX64ProgramLength && ~Crc32Update(0xFFFFFFFFu, code, length) == kX64ProgramCrc;
}

bool RunX64Program(uint8_t* memory, const uint32_t* regs) {
  const uint32_t size = regs[4], offset = regs[6];
  if (size > kFilterInPlaceLimit) return false;  // the interpreter's run would reach its own table
  if (size < 8) return true;  // the program ends before it builds the table
  for (uint32_t b = 0; b < 256; b++) memory[kX64TableAddress + b] = MarksX64Opcode(b) ? 1 : 0;
  const uint8_t* kinds = X64ByteKinds();
  const uint32_t end = size - 7;  // the last position whose operand still fits, plus one
  uint32_t p = 0;
  // A prefixed move converts the same operand as the move after its prefix would, and leaves the
  // scan at the same place: before the last position the prefix needs no test of its own, and an
  // operand starts only at a call or jump opcode or at a move whose next byte selects an
  // instruction-pointer-relative operand.
  const auto opens = [](uint32_t k, uint32_t next) { return (k & kX64Call) | (k & (next >> 1) & kX64Move); };
  while (p + 1 < end) {
#ifdef __SSE2__
    // Sixteen positions at a time: the first that opens an operand, if any. Positions before it
    // change nothing, so the scan may pass them together.
    if (p + 17 < end) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(memory + p));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(memory + p + 1));
      const __m128i call = _mm_cmpeq_epi8(_mm_and_si128(here, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8(char(0xE8)));
      const __m128i move = _mm_cmpeq_epi8(_mm_and_si128(here, _mm_set1_epi8(char(0xF9))), _mm_set1_epi8(char(0x89)));
      const __m128i relative =
          _mm_cmpeq_epi8(_mm_and_si128(next, _mm_set1_epi8(char(0xC7))), _mm_set1_epi8(char(0x05)));
      const uint32_t found =
          uint32_t(_mm_movemask_epi8(_mm_or_si128(call, _mm_and_si128(move, relative))));
      if (found == 0) {
        p += 16;
        continue;
      }
      p += uint32_t(__builtin_ctz(found));
    }
#endif
    if (p + 5 < end) {
      // Operands are rare: four positions at a time while none opens one.
      const uint32_t a = kinds[memory[p]], b = kinds[memory[p + 1]], c = kinds[memory[p + 2]],
                     d = kinds[memory[p + 3]], e = kinds[memory[p + 4]];
      if ((opens(a, b) | opens(b, c) | opens(c, d) | opens(d, e)) == 0) {
        p += 4;
        continue;
      }
    }
    const uint32_t k0 = kinds[memory[p]], k1 = kinds[memory[p + 1]];
    if (opens(k0, k1) == 0) {
      ++p;
      continue;
    }
    const uint32_t at = (k0 & kX64Call) ? p + 1 : p + 2;
    StoreLe32(memory + at, LoadLe32(memory + at) - (at + offset));
    p = at + 4;
  }
  // The last position, where a prefix may still open a move beyond it: the scan in full.
  while (p < end) {
    const uint8_t b = memory[p++];
    uint32_t at;
    if ((b & 0xFE) == 0xE8) {
      at = p;
    } else if ((b & 0xF9) == 0x89) {
      if ((memory[p] & 0xC7) != 0x05) continue;
      at = p + 1;
    } else if ((b & 0xFB) == 0x48 && (memory[p] & 0xF9) == 0x89 && (memory[p + 1] & 0xC7) == 0x05) {
      at = p + 2;
    } else {
      continue;
    }
    StoreLe32(memory + at, LoadLe32(memory + at) - (at + offset));
    p = at + 4;
  }
  return true;
}
