#include "tools/lib/lz/LzFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "crypt/Crc32.h"
#include "platform/ByteOrder.h"
#include "tools/lib/lz/BitWriter.h"
#include "unpack/LzFilterTypes.h"
#include "unpack/StandardFilters.h"

namespace lz {

namespace {

struct StandardProgram {
  FilterKind kind;
  const KnownFilterProgram& known;  // the length and CRC the decoder recognises
  const char* filler;  // readable content; the decoder never interprets recognised code
};

// Type 2 (E8 and E9) and type 6 (delta) of the decoder's recognition table.
const StandardProgram kPrograms[] = {
    {FilterKind::X86, KnownFilterProgramOf(kFilterX86CallJump), "qorpack: x86 call and jump operands made absolute. "},
    {FilterKind::Delta, KnownFilterProgramOf(kFilterDelta), "qorpack: byte delta channels."},
};

std::vector<uint8_t> MakeProgramCode(const StandardProgram& p) {
  const uint32_t length = p.known.codeLength;
  std::vector<uint8_t> code(length, 0);
  size_t fillerLength = std::strlen(p.filler);
  for (size_t i = 1; i + 4 < length; i++) code[i] = uint8_t(p.filler[(i - 1) % fillerLength]);
  // The last four bytes are the free ones; if the CRC cannot be reached through them, move back.
  for (size_t freeAt = length - 4; freeAt >= 1; freeAt--) {
    std::vector<uint8_t> trial = code;
    for (size_t i = 0; i < 4; i++) trial[freeAt + i] = 0;
    if (SolveFilterCode(trial, freeAt, p.known.crc)) return trial;
  }
  return {};  // unreachable for any CRC-32 of these lengths
}

// n·log2(n) for the counts a detector's histograms hold, built once: the detector weighs a dozen
// histograms of every block, and a small file is a block of its own, so the logarithms of their
// counts were the larger part of what it cost.
constexpr uint32_t kTabledCounts = 1u << 14;

const double* CountTimesLog2() {
  static const std::vector<double> table = [] {
    std::vector<double> t(kTabledCounts + 1, 0.0);
    for (uint32_t n = 1; n <= kTabledCounts; n++) t[n] = n * std::log2(double(n));
    return t;
  }();
  return table.data();
}

inline double CountBits(const double* table, uint32_t n) {
  return n <= kTabledCounts ? table[n] : n * std::log2(double(n));
}

// Order-0 size in bits of `total` symbols with these counts: the sum of -h·log2(h / total),
// which is total·log2(total) less the sum of h·log2(h).
double OrderZeroBits(const uint32_t* histogram, uint32_t total) {
  const double* table = CountTimesLog2();
  double bits = CountBits(table, total);
  for (int i = 0; i < 256; i++)
    if (histogram[i]) bits -= CountBits(table, histogram[i]);
  return bits;
}

}  // namespace

bool SolveFilterCode(std::vector<uint8_t>& code, size_t freeAt, uint32_t crc) {
  if (code.size() < 5 || freeAt < 1 || freeAt + 4 > code.size()) return false;
  const size_t n = code.size();
  uint8_t check = 0;
  for (size_t i = 1; i < n; i++) check ^= code[i];
  code[0] = check;

  // CRC-32 without preset or complement is linear over GF(2); with them it is affine. Flipping
  // free bit j also flips the same bit of the check byte, so each unknown moves the CRC by a
  // fixed column, and 32 independent columns reach any target.
  const uint32_t current = ~Crc32Update(0xFFFFFFFFu, code.data(), n);
  uint32_t basis[32] = {};   // indexed by the vector's highest set bit
  uint32_t combo[32] = {};   // which unknowns make up the basis vector
  std::vector<uint8_t> flip(n);
  for (int j = 0; j < 32; j++) {
    std::fill(flip.begin(), flip.end(), 0);
    flip[0] = uint8_t(1u << (j & 7));
    flip[freeAt + j / 8] = uint8_t(1u << (j & 7));
    uint32_t v = Crc32Update(0, flip.data(), n);
    uint32_t c = 1u << j;
    for (int b = 31; b >= 0 && v; b--) {
      if (!(v >> b & 1)) continue;
      if (!basis[b]) {
        basis[b] = v;
        combo[b] = c;
        v = 0;
        break;
      }
      v ^= basis[b];
      c ^= combo[b];
    }
  }
  uint32_t target = crc ^ current;
  uint32_t choose = 0;
  for (int b = 31; b >= 0; b--) {
    if (!(target >> b & 1)) continue;
    if (!basis[b]) return false;
    target ^= basis[b];
    choose ^= combo[b];
  }
  for (int j = 0; j < 32; j++) {
    if (!(choose >> j & 1)) continue;
    code[0] ^= uint8_t(1u << (j & 7));
    code[freeAt + j / 8] ^= uint8_t(1u << (j & 7));
  }
  return ~Crc32Update(0xFFFFFFFFu, code.data(), n) == crc;
}

namespace {

// Our X64 program keeps its opcode table at kX64TableAddress: free memory between the global
// area and the stack, which the block never reaches. The bytes it marks.
constexpr uint8_t kX64Opcodes[] = {0xE8, 0xE9, 0x48, 0x4C, 0x89, 0x8B, 0x8D, 0x8F};

// Assembles programs for the decoder's virtual machine, in its command encoding.
class VmAssembler {
public:
  enum Op : uint8_t {
    kMov = 0, kCmp = 1, kAdd = 2, kSub = 3, kJz = 4, kJnz = 5, kInc = 6, kJmp = 8, kAnd = 10,
    kJb = 15, kJbe = 16, kMovzx = 32, kNop = 39,
  };
  struct Arg {
    enum Kind : uint8_t { Reg, Imm, Mem } kind;
    uint32_t value;
    uint32_t displacement = 0;
  };
  static Arg R(uint32_t r) { return {Arg::Reg, r}; }
  static Arg I(uint32_t v) { return {Arg::Imm, v}; }
  static Arg M(uint32_t r, uint32_t disp = 0) { return {Arg::Mem, r, disp}; }


  explicit VmAssembler(const std::vector<uint8_t>& staticData = {}) {
    out.put(0, 8);  // the check byte, set at the end
    out.put(staticData.empty() ? 0 : 1, 1);
    if (!staticData.empty()) {
      PutVarValue(out, uint32_t(staticData.size() - 1));
      for (uint8_t b : staticData) out.put(b, 8);
    }
  }
  uint32_t here() const { return count; }
  void op(Op o, Arg a, Arg b, bool byteMode = false) {
    opcode(o, byteMode);
    arg(a, byteMode);
    arg(b, byteMode);
  }
  void op(Op o, Arg a) {
    opcode(o, false);
    arg(a, false);
  }
  // Jumps to an absolute command index (one beyond the program ends the run).
  void jump(Op o, uint32_t target) {
    opcode(o, false);
    arg(I(256 + target), false);
  }
  std::vector<uint8_t> finish() {
    // Unreachable filler up to a byte boundary, so that no partial command follows the last:
    // a register INC has an odd length, a NOP six bits.
    if (out.bitCount() % 2) op(kInc, R(0));
    while (out.bitCount() % 8) opcode(kNop, false);
    std::vector<uint8_t> code = out.data();
    uint8_t check = 0;
    for (size_t i = 1; i < code.size(); i++) check ^= code[i];
    code[0] = check;
    return code;
  }

private:
  void opcode(Op o, bool byteMode) {
    if (o < 8) out.put(o, 4);
    else out.put(o + 24u, 6);
    const bool hasModeBit = o == kMov || o == kCmp || o == kAdd || o == kSub || o == kInc || o == kAnd;
    if (hasModeBit) out.put(byteMode ? 1 : 0, 1);
    count++;
  }
  void arg(Arg a, bool byteMode) {
    switch (a.kind) {
      case Arg::Reg: out.put(8 | a.value, 4); break;
      case Arg::Imm:
        out.put(0, 2);
        if (byteMode) out.put(a.value, 8);
        else PutVarValue(out, a.value);
        break;
      case Arg::Mem:
        if (a.displacement == 0) {
          out.put(0x10 | a.value, 6);
        } else {
          out.put(0x30 | a.value, 7);
          PutVarValue(out, a.displacement);
        }
        break;
    }
  }
  BitWriter out;
  uint32_t count = 0;
};

// The X64 decoder: the scan of EncodeX64Block, each operand found turned back by subtracting its
// offset in the entry (the block's offset arrives in R6, its length in R4). A table it builds in
// free memory first marks the opcode bytes that may start an operand, so that the bytes between
// cost six commands each.
std::vector<uint8_t> MakeX64Program() {
  using A = VmAssembler;
  constexpr uint32_t kTable = kX64TableAddress;
  constexpr uint32_t kEnd = 1000;
  constexpr uint32_t kClear = 4, kLoop = 18, kNext = 22, kSpecial = 25, kPlain = 43, kConvert = 48;
  A a;
  a.op(A::kMov, A::R(5), A::R(4));
  a.op(A::kSub, A::R(5), A::I(8));  // R5: the last position scanned
  a.jump(A::kJb, kEnd);             // fewer than 8 bytes: nothing to do
  a.op(A::kMov, A::R(0), A::I(0));
  const uint32_t clear = a.here();
  a.op(A::kMov, A::M(0, kTable), A::I(0));
  a.op(A::kAdd, A::R(0), A::I(4));
  a.op(A::kCmp, A::R(0), A::I(256));
  a.jump(A::kJb, kClear);
  a.op(A::kMov, A::R(0), A::I(kTable));
  for (uint8_t b : kX64Opcodes) a.op(A::kMov, A::M(0, b), A::I(1), true);
  a.op(A::kMov, A::R(0), A::I(0));
  const uint32_t loop = a.here();
  a.op(A::kMovzx, A::R(1), A::M(0));
  a.op(A::kInc, A::R(0));
  a.op(A::kCmp, A::M(1, kTable), A::I(0), true);
  a.jump(A::kJnz, kSpecial);
  const uint32_t next = a.here();
  a.op(A::kCmp, A::R(0), A::R(5));
  a.jump(A::kJbe, kLoop);
  a.jump(A::kJmp, kEnd);
  const uint32_t special = a.here();
  a.op(A::kMov, A::R(2), A::R(1));  // a call or jump
  a.op(A::kAnd, A::R(2), A::I(0xFE));
  a.op(A::kCmp, A::R(2), A::I(0xE8));
  a.jump(A::kJz, kConvert);
  a.op(A::kMov, A::R(2), A::R(1));  // a move without prefix
  a.op(A::kAnd, A::R(2), A::I(0xF9));
  a.op(A::kCmp, A::R(2), A::I(0x89));
  a.jump(A::kJz, kPlain);
  a.op(A::kMovzx, A::R(2), A::M(0));  // a prefix: its move, then the ModRM byte
  a.op(A::kAnd, A::R(2), A::I(0xF9));
  a.op(A::kCmp, A::R(2), A::I(0x89));
  a.jump(A::kJnz, kNext);
  a.op(A::kMovzx, A::R(2), A::M(0, 1));
  a.op(A::kAnd, A::R(2), A::I(0xC7));
  a.op(A::kCmp, A::R(2), A::I(5));
  a.jump(A::kJnz, kNext);
  a.op(A::kAdd, A::R(0), A::I(2));
  a.jump(A::kJmp, kConvert);
  const uint32_t plain = a.here();
  a.op(A::kMovzx, A::R(2), A::M(0));
  a.op(A::kAnd, A::R(2), A::I(0xC7));
  a.op(A::kCmp, A::R(2), A::I(5));
  a.jump(A::kJnz, kNext);
  a.op(A::kInc, A::R(0));
  const uint32_t convert = a.here();
  a.op(A::kMov, A::R(3), A::R(0));
  a.op(A::kAdd, A::R(3), A::R(6));
  a.op(A::kSub, A::M(0), A::R(3));
  a.op(A::kAdd, A::R(0), A::I(4));
  a.jump(A::kJmp, kNext);
  const bool placed = clear == kClear && loop == kLoop && next == kNext && special == kSpecial &&
                      plain == kPlain && convert == kConvert;
  return placed ? a.finish() : std::vector<uint8_t>{};
}

}  // namespace

const std::vector<uint8_t>& FilterProgramCode(FilterKind kind) {
  if (kind != FilterKind::X64) return StandardFilterCode(kind);
  static const std::vector<uint8_t> x64 = MakeX64Program();
  return x64;
}

const std::vector<uint8_t>& StandardFilterCode(FilterKind kind) {
  static const std::vector<uint8_t> x86 = MakeProgramCode(kPrograms[0]);
  static const std::vector<uint8_t> delta = MakeProgramCode(kPrograms[1]);
  return kind == FilterKind::X86 ? x86 : delta;
}

// The operand map must invert the decoder's exactly: relative r at operand offset o becomes
// r + o when that lands in [0, 2^24), r - 2^24 when it lands in [-o, 0), else stays.
void EncodeX86Block(uint8_t* data, uint32_t size, uint32_t blockOffset) {
  for (int64_t p = 0; p < int64_t(size) - 4;) {
    uint8_t b = data[p++];
    if (b != 0xE8 && b != 0xE9) continue;
    const int64_t o = p + blockOffset;
    const int64_t r = int32_t(LoadLe32(data + p));
    int64_t a = r;
    if (r >= -o && r < 0x1000000 - o) a = r + o;
    else if (r >= 0x1000000 - o && r < 0x1000000) a = r - 0x1000000;
    StoreLe32(data + p, uint32_t(a));
    p += 4;
  }
}

namespace {

enum class X64Operand { Branch, PrefixedAddress, Address };

// Calls f(offset of the operand, its kind) for every operand the X64 scan takes, in order.
template <typename F>
void ScanX64(const uint8_t* data, uint32_t size, F&& f) {
  for (uint32_t p = 0; p + 8 <= size;) {
    const uint8_t b = data[p++];
    if ((b & 0xFE) == 0xE8) {
      f(p, X64Operand::Branch);
      p += 4;
    } else if ((b & 0xF9) == 0x89) {
      if ((data[p] & 0xC7) != 0x05) continue;
      f(p + 1, X64Operand::Address);
      p += 5;
    } else if ((b & 0xFB) == 0x48 && (data[p] & 0xF9) == 0x89 && (data[p + 1] & 0xC7) == 0x05) {
      f(p + 2, X64Operand::PrefixedAddress);
      p += 6;
    }
  }
}

}  // namespace

void EncodeX64Block(uint8_t* data, uint32_t size, uint32_t blockOffset) {
  ScanX64(data, size, [&](uint32_t at, X64Operand) { StoreLe32(data + at, LoadLe32(data + at) + at + blockOffset); });
}

bool LooksLikeX64(const uint8_t* data, uint32_t size) {
  uint32_t relative = 0;
  ScanX64(data, size, [&](uint32_t, X64Operand kind) { relative += kind == X64Operand::PrefixedAddress; });
  // 64-bit code addresses its data with a 64-bit move every hundred bytes or so; in 32-bit code
  // the pattern (a decrement, then a move with an absolute address) is rare, while the same move
  // without the prefix is common in both.
  return uint64_t(relative) * 512 >= size;
}

void EncodeDeltaBlock(uint8_t* data, uint32_t size, int channels) {
  std::vector<uint8_t> out(size);
  uint32_t q = 0;
  for (int c = 0; c < channels; c++) {
    uint8_t prev = 0;
    for (uint32_t i = uint32_t(c); i < size; i += uint32_t(channels)) {
      out[q++] = uint8_t(prev - data[i]);
      prev = data[i];
    }
  }
  std::memcpy(data, out.data(), size);
}

bool LooksLikeX86(const uint8_t* data, uint32_t size) {
  if (size < 4096) return false;  // too little to tell code from chance
  uint32_t plausible = 0;
  for (int64_t p = 0; p < int64_t(size) - 4;) {
    uint8_t b = data[p++];
    if (b != 0xE8 && b != 0xE9) continue;
    uint8_t top = data[p + 3];
    if (top == 0x00 || top == 0xFF) plausible++;
    p += 4;
  }
  // Random bytes give about one plausible operand per 16 KB; compiled code one every few
  // dozen bytes.
  return uint64_t(plausible) * 256 >= size;
}

namespace {

// The deltas of the byte at p against each stride, counted; the strides as constants, so that
// each count is a load, a subtraction and an increment.
template <int... K>
[[gnu::always_inline]] inline void CountDeltas(const uint8_t* p, uint8_t b, uint32_t (*histograms)[256],
                                               std::integer_sequence<int, K...>) {
  ((histograms[K][uint8_t(p[-kDeltaChannelCounts[K]] - b)]++), ...);
}

}  // namespace

int BestDeltaChannels(const uint8_t* data, uint32_t size, bool quarter) {
  if (size < 1024) return 0;
  // With `quarter`, a quarter of the block is weighed, in runs long enough for every stride: a dozen
  // histograms of every byte would cost the fast levels more than their matching does. A block
  // under 4 KB (most small files are one) is weighed on its first run.
  constexpr uint32_t kRun = 1024, kEvery = 4 * kRun;
  const uint32_t every = quarter ? kEvery : kRun;
  constexpr int kStrides = int(std::size(kDeltaChannelCounts));
  constexpr int kWidest = kDeltaChannelCounts[kStrides - 1];
  uint32_t raw[256] = {};
  uint32_t histograms[kStrides][256] = {};
  uint32_t sampled = 0;
  // One pass for every stride: each byte is loaded once for all of them. Bytes before the block
  // count as zero, as the decoder's first deltas do.
  for (uint32_t at = 0; at < size; at += every) {
    const uint32_t end = std::min(size, at + kRun);
    uint32_t i = at;
    for (; i < end && i < uint32_t(kWidest); i++, sampled++) {
      raw[data[i]]++;
      for (int k = 0; k < kStrides; k++) {
        const uint32_t c = uint32_t(kDeltaChannelCounts[k]);
        histograms[k][uint8_t((i >= c ? data[i - c] : 0) - data[i])]++;
      }
    }
    for (; i < end; i++, sampled++) {
      const uint8_t b = data[i];
      raw[b]++;
      CountDeltas(data + i, b, histograms, std::make_integer_sequence<int, kStrides>());
    }
  }
  const double rawBits = OrderZeroBits(raw, sampled);
  int best = 0;
  double bestBits = rawBits;
  for (int k = 0; k < kStrides; k++) {
    const double bits = OrderZeroBits(histograms[k], sampled);
    if (bits < bestBits) {
      bestBits = bits;
      best = kDeltaChannelCounts[k];
    }
  }
  // Demand a clear win: LZ matches often recover what order-0 statistics miss in raw data.
  if (best && bestBits < 0.75 * rawBits && bestBits < rawBits - sampled * 1.0) return best;
  return 0;
}

void PutVarValue(BitWriter& out, uint32_t value) {
  if (value < 16) {
    out.put(0, 2);
    out.put(value, 4);
  } else if (value < 256) {
    out.put(1, 2);
    out.put(value, 8);
  } else if (value >= 0xFFFFFF00u) {
    out.put(1, 2);
    out.put(0, 4);
    out.put(value & 0xFF, 8);
  } else if (value < 0x10000) {
    out.put(2, 2);
    out.put(value, 16);
  } else {
    out.put(3, 2);
    out.put(value >> 16, 16);
    out.put(value & 0xFFFF, 16);
  }
}

void FilterRecordWriter::reset() {
  programs.clear();
  lastLengths.clear();
  lastNumber = 0;
}

bool FilterRecordWriter::defines(FilterKind kind) const {
  for (FilterKind k : programs)
    if (k == kind) return true;
  return false;
}

std::vector<uint8_t> FilterRecordWriter::record(FilterKind kind, uint32_t length, int channels) {
  uint32_t number = 0;
  while (number < programs.size() && programs[number] != kind) number++;
  const bool isNew = number == programs.size();
  if (isNew) {
    programs.push_back(kind);
    lastLengths.push_back(0);
  }

  uint8_t flags = 0;
  BitWriter body;
  if (number != lastNumber || isNew) {
    flags |= kFilterFlagNumber;
    PutVarValue(body, number + 1);  // 0 would discard every program
  }
  PutVarValue(body, 0);  // the block starts where the record is decoded
  if (length != lastLengths[number]) {
    flags |= kFilterFlagLength;
    PutVarValue(body, length);
  }
  if (kind == FilterKind::Delta) {
    flags |= kFilterFlagRegisters;
    body.put(1, 7);  // R0 only
    PutVarValue(body, uint32_t(channels));
  }
  if (isNew) {
    const std::vector<uint8_t>& code = FilterProgramCode(kind);
    PutVarValue(body, uint32_t(code.size()));
    for (uint8_t b : code) body.put(b, 8);
  }
  body.alignToByte();
  lastNumber = number;
  lastLengths[number] = length;

  const std::vector<uint8_t>& bytes = body.data();
  const size_t n = bytes.size();
  std::vector<uint8_t> out;
  if (n <= 6) {
    out.push_back(uint8_t(flags | (n - 1)));
  } else if (n <= 262) {
    out.push_back(uint8_t(flags | 6));
    out.push_back(uint8_t(n - 7));
  } else {
    out.push_back(uint8_t(flags | 7));
    out.push_back(uint8_t(n >> 8));
    out.push_back(uint8_t(n));
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace lz
