// The order-N context model shared by the PPM decoder (PpmModel) and the encoder of qorpack:
// contexts with information inheritance, secondary escape estimation (SEE) and a separate path
// for contexts with one symbol. The coding of one symbol differs between the two sides; the model
// state, its update and its restarts are this class, so that both sides stay in step by
// construction.
//
// Node layout inside the model memory (all links are offsets, see PpmSubAllocator.h):
//   context, 12 bytes: numStats u16 | summFreq u16 | stats u32 | suffix u32
//                      with one symbol, bytes 2..7 hold that symbol's state instead
//   state, 6 bytes:    symbol u8 | freq u8 | successor u32
// A successor at or below the text position points into the text: the context it stands for has
// not been built yet.
#pragma once

#include <cstdint>

#include "unpack/PpmSubAllocator.h"

namespace ppm {

inline constexpr int kMaxOrder = 64;
inline constexpr int kMaxFreq = 124;
inline constexpr int kIntervalBits = 7;
inline constexpr int kPeriodBits = 7;
inline constexpr int kTotalBits = kIntervalBits + kPeriodBits;
inline constexpr uint32_t kInterval = 1u << kIntervalBits;
inline constexpr uint32_t kBinScale = 1u << kTotalBits;
inline constexpr uint32_t kStateSize = 6;

// --- State access ---
inline uint8_t& Symbol(uint8_t* s) { return s[0]; }
inline uint8_t& Freq(uint8_t* s) { return s[1]; }
inline uint32_t Successor(const uint8_t* s) { return Load32(s + 2); }
inline void SetSuccessor(uint8_t* s, uint32_t v) { Store32(s + 2, v); }
inline void SwapStates(uint8_t* a, uint8_t* b) {
  uint8_t t[kStateSize];
  memcpy(t, a, kStateSize);
  memcpy(a, b, kStateSize);
  memcpy(b, t, kStateSize);
}

// --- Context access ---
inline uint32_t NumStats(const uint8_t* c) { return Load16(c); }
inline void SetNumStats(uint8_t* c, uint32_t v) { Store16(c, uint16_t(v)); }
inline uint32_t SummFreq(const uint8_t* c) { return Load16(c + 2); }
inline void SetSummFreq(uint8_t* c, uint32_t v) { Store16(c + 2, uint16_t(v)); }
inline uint32_t Stats(const uint8_t* c) { return Load32(c + 4); }
inline void SetStats(uint8_t* c, uint32_t v) { Store32(c + 4, v); }
inline uint32_t Suffix(const uint8_t* c) { return Load32(c + 8); }
inline void SetSuffix(uint8_t* c, uint32_t v) { Store32(c + 8, v); }
inline uint8_t* OneState(uint8_t* c) { return c + 2; }

// Symbols from 0x40 up follow each other in text less often than control bytes and digits.
inline uint8_t HighBitsFlag(uint8_t symbol) { return symbol < 0x40 ? 0 : 0x08; }

// Adaptation step of a binary-context probability.
inline uint32_t BinaryMean(uint32_t summ) { return (summ + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

// Initial escape frequency of a context that grows out of a binary one, by its probability / 1024.
inline uint8_t InitialEscape(uint32_t binaryProbability) {
  constexpr uint8_t kInitialEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
  return kInitialEscape[(binaryProbability >> 10) & 15];
}

// Secondary escape estimation: an adaptive mean of the escape frequency seen in similar contexts.
struct See2Context {
  uint16_t summ;
  uint8_t shift;
  uint8_t count;

  void Init(uint32_t initValue) {
    shift = kPeriodBits - 4;
    summ = uint16_t(initValue << shift);
    count = 4;
  }
  uint32_t Mean() {
    uint32_t mean = summ >> shift;
    summ = uint16_t(summ - mean);
    return mean + (mean == 0);
  }
  void Update() {
    if (shift < kPeriodBits && --count == 0) {
      summ = uint16_t(summ + summ);
      count = uint8_t(3 << shift++);
    }
  }
};

struct ModelTables {
  // Row of the SEE table by the number of unmasked symbols - 1.
  uint8_t see2Row[256];
  // Column offset of the binary-context table by the suffix's number of symbols - 1.
  uint8_t binarySuffix[256];
};

constexpr ModelTables MakeModelTables() {
  ModelTables t{};
  int i = 0;
  for (; i < 3; i++) t.see2Row[i] = uint8_t(i);
  for (int m = i, k = 1, step = 1; i < 256; i++) {
    t.see2Row[i] = uint8_t(m);
    if (--k == 0) {
      k = ++step;
      m++;
    }
  }
  t.binarySuffix[0] = 0;
  t.binarySuffix[1] = 2;
  for (i = 2; i < 11; i++) t.binarySuffix[i] = 4;
  for (; i < 256; i++) t.binarySuffix[i] = 6;
  return t;
}

inline constexpr ModelTables kTables = MakeModelTables();
static_assert(kTables.see2Row[255] < 25);

// The coding interval of one decision: [low, high) out of scale.
struct SubRange {
  uint32_t low;
  uint32_t high;
  uint32_t scale;
};

}  // namespace ppm

class PpmContextModel {
public:
  bool HasModel() const { return memory.HasMemory() && minContext != nullptr; }
  int MaxOrder() const { return maxOrder; }
  // Model starts and restarts since construction; both coding sides must agree on them.
  uint32_t RestartCount() const { return restartCount; }
  void ReleaseMemory();

protected:
  PpmContextModel() = default;
  ~PpmContextModel() = default;
  PpmContextModel(const PpmContextModel&) = delete;
  PpmContextModel& operator=(const PpmContextModel&) = delete;

  // A fresh model of `order` (2..64) in the reserved memory.
  void StartModel(int order);
  // The model after a symbol was found (foundState set): moves to the next context, building the
  // contexts and states the symbol adds. Restarts the model when memory runs out.
  void UpdateModel();
  // After each symbol: the next context when the found state already leads to one, else the
  // update; then the symbol mask when a restart or wrap of the escape count asks for it.
  void NextContext();
  void UpdateAndClearMask();

  // Shared pieces of the symbol coders.
  uint16_t& BinaryProbability(uint8_t* context);
  // The decision of a one-symbol context, once coded: sets the sub-range that was coded and
  // adapts the probability `bs` and the model exactly alike on both coding sides.
  void BinaryHit(uint8_t* state, uint16_t& bs);
  void BinaryMiss(uint8_t* state, uint16_t& bs);
  ppm::See2Context* MakeEscFreq2(uint8_t* context, uint32_t diff);
  void Update1(uint8_t* context, uint8_t* state);
  void Update2(uint8_t* context, uint8_t* state);
  void Rescale(uint8_t* context);
  // The first state of a context with several symbols; its state array as a pointer.
  uint8_t* StatesOf(const uint8_t* context) const { return memory.At(ppm::Stats(context)); }
  uint8_t* SuffixOf(const uint8_t* context) const { return memory.At(ppm::Suffix(context)); }
  bool IsNode(uint32_t offset) const { return memory.IsNode(offset); }
  bool IsNodePtr(const uint8_t* p) const { return memory.IsNode(memory.OffsetOf(p)); }

  PpmSubAllocator memory;
  uint8_t* minContext = nullptr;
  uint8_t* maxContext = nullptr;
  uint8_t* foundState = nullptr;
  int numMasked = 0;
  int initEsc = 0;
  int orderFall = 0;
  int runLength = 0;
  int initRunLength = 0;
  int maxOrder = 0;
  uint8_t escCount = 0;
  uint8_t prevSuccess = 0;
  uint8_t hiBitsFlag = 0;
  uint8_t charMask[256] = {};
  uint16_t binSumm[128][64] = {};
  ppm::See2Context see2[25][16] = {};
  ppm::See2Context rootSee2 = {};
  ppm::SubRange range = {};
  uint32_t restartCount = 0;

private:
  void RestartModel();
  uint8_t* CreateSuccessors(bool skip, uint8_t* suffixState);
};

inline uint16_t& PpmContextModel::BinaryProbability(uint8_t* context) {
  using namespace ppm;
  uint8_t* rs = OneState(context);
  hiBitsFlag = HighBitsFlag(Symbol(foundState));
  uint32_t suffixStats = NumStats(SuffixOf(context));
  return binSumm[Freq(rs) - 1][prevSuccess + kTables.binarySuffix[(suffixStats - 1) & 0xFF] +
                               hiBitsFlag + 2 * HighBitsFlag(Symbol(rs)) +
                               ((runLength >> 26) & 0x20)];
}

inline void PpmContextModel::BinaryHit(uint8_t* state, uint16_t& bs) {
  using namespace ppm;
  foundState = state;
  Freq(state) += Freq(state) < 128;
  range.low = 0;
  range.high = bs;
  bs = uint16_t(bs + kInterval - BinaryMean(bs));
  prevSuccess = 1;
  runLength++;
}

inline void PpmContextModel::BinaryMiss(uint8_t* state, uint16_t& bs) {
  using namespace ppm;
  range.low = bs;
  bs = uint16_t(bs - BinaryMean(bs));
  range.high = kBinScale;
  initEsc = InitialEscape(bs);
  numMasked = 1;
  charMask[Symbol(state)] = escCount;
  prevSuccess = 0;
  foundState = nullptr;
}

inline ppm::See2Context* PpmContextModel::MakeEscFreq2(uint8_t* context, uint32_t diff) {
  using namespace ppm;
  uint32_t numStats = NumStats(context);
  if (numStats == 256) {
    range.scale = 1;
    return &rootSee2;
  }
  uint32_t suffixStats = NumStats(SuffixOf(context));
  See2Context* see = see2[kTables.see2Row[diff - 1]] +
                     (int(diff) < int(suffixStats) - int(numStats)) +
                     2 * (SummFreq(context) < 11 * numStats) + 4 * (uint32_t(numMasked) > diff) +
                     hiBitsFlag;
  range.scale = see->Mean();
  return see;
}

inline void PpmContextModel::Update1(uint8_t* context, uint8_t* p) {
  using namespace ppm;
  foundState = p;
  Freq(p) += 4;
  SetSummFreq(context, SummFreq(context) + 4);
  if (Freq(p) > Freq(p - kStateSize)) {
    SwapStates(p, p - kStateSize);
    foundState = p -= kStateSize;
    if (Freq(p) > kMaxFreq) Rescale(context);
  }
}

inline void PpmContextModel::Update2(uint8_t* context, uint8_t* p) {
  using namespace ppm;
  foundState = p;
  Freq(p) += 4;
  SetSummFreq(context, SummFreq(context) + 4);
  if (Freq(p) > kMaxFreq) Rescale(context);
  escCount++;
  runLength = initRunLength;
}

inline void PpmContextModel::NextContext() {
  uint32_t successor = ppm::Successor(foundState);
  if (orderFall == 0 && successor > memory.text)
    minContext = maxContext = memory.At(successor);
  else
    UpdateAndClearMask();
}
