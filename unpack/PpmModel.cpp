#include "unpack/PpmModel.h"

using namespace ppm;

namespace {

constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 15;

inline void Prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#endif
}

// Orders 17..64 are coded in steps of 3 so that the five-bit field reaches 64.
inline int OrderFromFlags(uint8_t flags) {
  int order = (flags & 0x1F) + 1;
  if (order > 16) order = 16 + (order - 16) * 3;
  return order;
}

}  // namespace

inline void PpmModel::Normalize() {
  // Most symbols leave the range wide enough: no byte to read.
  if ((low ^ (low + rangeSize)) >= kTop && rangeSize >= kBottom) return;
  NormalizeSlow();
}

void PpmModel::NormalizeSlow() {
  for (;;) {
    if ((low ^ (low + rangeSize)) >= kTop) {
      if (rangeSize >= kBottom) break;
      rangeSize = (0u - low) & (kBottom - 1);
    }
    code = (code << 8) | NextByte();
    rangeSize <<= 8;
    low <<= 8;
  }
}

bool PpmModel::StartPpmBlock(uint8_t& ppmEscape) {
  uint8_t flags = NextByte();
  bool reset = (flags & 0x20) != 0;
  uint32_t megabytes = 0;
  if (reset) megabytes = NextByte() + 1u;
  else if (!memory.HasMemory()) return false;
  if (flags & 0x40) ppmEscape = NextByte();

  low = 0;
  code = 0;
  rangeSize = 0xFFFFFFFFu;
  for (int i = 0; i < 4; i++) code = (code << 8) | NextByte();

  if (reset) {
    int order = OrderFromFlags(flags);
    if (order == 1) {
      ReleaseMemory();
      return false;
    }
    if (!memory.Reserve(megabytes)) return false;
    StartModel(order);
    damaged = false;
  }
  return minContext != nullptr && !damaged;
}

// A context with several symbols; the first (most frequent) state is tried on its own. Narrows
// the coder's range to the symbol or the escape. The first state is tested against the scaled
// range by one multiplication: the second division of the coder is needed only past it.
[[gnu::always_inline]] inline bool PpmModel::DecodeSymbol1(uint8_t* context) {
  uint8_t* p = StatesOf(context);
  // The most likely next context: its load overlaps with the division of the coder.
  Prefetch(memory.At(Successor(p)));
  const uint32_t scale = SummFreq(context);
  range.scale = scale;
  // A range narrower than the scale cannot come from an encoder (it would have divided by zero).
  const uint32_t unit = rangeSize / scale;
  if (unit == 0) return false;
  const uint32_t offset = code - low;
  uint32_t hiCnt = Freq(p);
  if (offset < hiCnt * unit) {
    rangeSize = hiCnt * unit;
    prevSuccess = 2 * hiCnt > scale;
    runLength += prevSuccess;
    foundState = p;
    Freq(p) = uint8_t(hiCnt + 4);
    SetSummFreq(context, scale + 4);
    if (hiCnt + 4 > uint32_t(kMaxFreq)) Rescale(context);
    return true;
  }
  const uint32_t count = offset / unit;
  if (count >= scale) return false;
  if (foundState == nullptr) return false;
  prevSuccess = 0;
  uint32_t numStats = NumStats(context);
  for (uint32_t i = numStats - 1; i != 0; i--) {
    p += kStateSize;
    hiCnt += Freq(p);
    if (hiCnt > count) {
      Prefetch(memory.At(Successor(p)));
      low += unit * (hiCnt - Freq(p));
      rangeSize = unit * Freq(p);
      Update1(context, p);
      return true;
    }
  }
  // Escape: every symbol of this context is masked in the shorter ones.
  Prefetch(SuffixOf(context));
  hiBitsFlag = HighBitsFlag(Symbol(foundState));
  low += unit * hiCnt;
  rangeSize = unit * (scale - hiCnt);
  numMasked = int(numStats);
  foundState = nullptr;
  for (uint8_t* s = StatesOf(context); s <= p; s += kStateSize) charMask[Symbol(s)] = escCount;
  return true;
}

// A context with one symbol: a binary decision against an adaptive probability, taken by one
// multiplication: the count is below the probability exactly when the offset is below their
// product, so the coder needs no division here. Narrows the coder's range.
inline bool PpmModel::DecodeBinSymbol(uint8_t* context) {
  if (foundState == nullptr) return false;
  uint8_t* rs = OneState(context);
  // The likely next context loads while the suffix is read for the probability.
  Prefetch(memory.At(Successor(rs)));
  uint16_t& bs = BinaryProbability(context);
  // The range is normalized to at least 2^15, so the unit is never zero.
  const uint32_t unit = rangeSize >> kTotalBits;
  const uint32_t bound = unit * bs;
  if (code - low < bound) {
    rangeSize = bound;
    BinaryHit(rs, bs);
  } else {
    low += bound;
    rangeSize = unit * kBinScale - bound;
    BinaryMiss(rs, bs);
  }
  return true;
}

// A shorter context after an escape: only the symbols not seen in the longer ones take part.
// The states that take part are gathered in one pass without a branch on the mask; the symbol and
// the masking after an escape then need only those.
bool PpmModel::DecodeSymbol2(uint8_t* context) {
  uint32_t numStats = NumStats(context);
  uint32_t diff = numStats - uint32_t(numMasked);
  See2Context* see = MakeEscFreq2(context, diff);
  uint8_t* p = StatesOf(context);
  uint8_t* const last = p + numStats * kStateSize;
  const uint8_t mask = escCount;
  uint8_t* ps[256];
  uint32_t n = 0;
  uint32_t hiCnt = 0;
  // Two states a step: the loop's own count and test are spent once for both.
  if (numStats & 1) {
    uint32_t unmasked = charMask[Symbol(p)] != mask;
    ps[0] = p;
    n = unmasked;
    hiCnt = Freq(p) & (0u - unmasked);
    p += kStateSize;
  }
  for (; p != last; p += 2 * kStateSize) {
    uint32_t unmasked0 = charMask[Symbol(p)] != mask;
    uint32_t unmasked1 = charMask[Symbol(p + kStateSize)] != mask;
    ps[n] = p;
    n += unmasked0;
    ps[n] = p + kStateSize;
    n += unmasked1;
    hiCnt += (Freq(p) & (0u - unmasked0)) + (Freq(p + kStateSize) & (0u - unmasked1));
  }
  if (n != diff) {
    // Fewer unmasked states than the counts promise: a corrupt model.
    if (n < diff) return false;
    // A symbol that a rescale dropped from this context but not from the longer one leaves more
    // unmasked states than `diff`; only the first `diff` take part.
    n = diff;
    hiCnt = 0;
    for (uint32_t i = 0; i != n; i++) hiCnt += Freq(ps[i]);
  }
  range.scale += hiCnt;
  uint32_t count = CurrentCount();
  if (count >= range.scale) return false;
  if (count < hiCnt) {
    uint32_t i = 0;
    uint32_t sum = Freq(ps[0]);
    while (sum <= count) sum += Freq(ps[++i]);
    p = ps[i];
    range.high = sum;
    range.low = sum - Freq(p);
    see->Update();
    Update2(context, p);
  } else {
    range.low = hiCnt;
    range.high = range.scale;
    for (uint32_t i = 0; i != n; i++) charMask[Symbol(ps[i])] = mask;
    see->summ = uint16_t(see->summ + range.scale);
    numMasked = int(numStats);
  }
  return true;
}

// The symbol after an escape, from the shorter contexts. Kept apart from the paths most symbols
// take, which then need fewer registers.
[[gnu::noinline]] int PpmModel::DecodeAfterEscape() {
  do {
    Normalize();
    do {
      orderFall++;
      uint32_t suffix = Suffix(minContext);
      if (!IsNode(suffix)) return -1;
      minContext = memory.At(suffix);
    } while (NumStats(minContext) <= uint32_t(numMasked));
    if (!IsNode(Stats(minContext)) || !DecodeSymbol2(minContext)) return -1;
    RemoveSubrange();
  } while (foundState == nullptr);
  uint8_t symbol = Symbol(foundState);
  NextContext();
  Normalize();
  return symbol;
}

[[gnu::always_inline]] inline int PpmModel::DecodeSymbol() {
  if (!memory.HasMemory() || minContext == nullptr) return -1;
  return DecodeModelSymbol();
}

// DecodeSymbol once the model is known to exist.
[[gnu::always_inline]] inline int PpmModel::DecodeModelSymbol() {
  if (!IsNodePtr(minContext)) return -1;
  if (NumStats(minContext) != 1) {
    // The suffix is read next after an escape and by every update that builds contexts.
    Prefetch(SuffixOf(minContext));
    if (!IsNode(Stats(minContext)) || !DecodeSymbol1(minContext)) return -1;
  } else {
    if (!DecodeBinSymbol(minContext)) return -1;
  }
  if (foundState == nullptr) return DecodeAfterEscape();
  uint8_t symbol = Symbol(foundState);
  NextContext();
  Normalize();
  return symbol;
}

int PpmModel::DecodeByte() {
  if (damaged) return -1;
  int symbol = DecodeSymbol();
  // The failure may strike between an escape and the symbol it leads to, where the coding state
  // no longer matches the model: going on from there could add a symbol twice to a context.
  damaged = symbol < 0;
  return symbol;
}

uint32_t PpmModel::DecodeRun(uint8_t* out, uint32_t room, int escape, const int* inputPos,
                             int inputMark, int& stop) {
  uint32_t n = 0;
  // As DecodeByte. A failure ends the run, and only a block start makes or drops a model, so
  // whether there is a usable one is decided once for the run.
  const bool usable = !damaged && memory.HasMemory() && minContext != nullptr;
  for (; n < room && *inputPos <= inputMark; n++) {
    int c = usable ? DecodeModelSymbol() : -1;
    if (c == escape || c < 0) {
      damaged = c < 0;
      stop = c;
      return n;
    }
    out[n] = uint8_t(c);
  }
  stop = kRunOpen;
  return n;
}
