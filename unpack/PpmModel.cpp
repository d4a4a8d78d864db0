#include "unpack/PpmModel.h"

#include <cstring>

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

// A shorter context after an escape: only the symbols not seen in the longer ones take part.
// One pass without a branch on the mask, whose pattern is unpredictable, sums the states that take
// part; the decoded symbol is then looked for from the front, which ends early, and an escape masks
// every state, which needs no look at the mask.
[[gnu::always_inline]] inline bool PpmModel::DecodeSymbol2(uint8_t* context, uint32_t& lo,
                                                          uint32_t& rng, uint32_t cd) {
  const uint32_t numStats = NumStats(context);
  const uint32_t diff = numStats - uint32_t(numMasked);
  See2Context* see = MakeEscFreq2(context, diff);
  uint8_t* const first = StatesOf(context);
  uint8_t* const last = first + numStats * kStateSize;
  // The sum of the gates counts the states that take part, 0xFF each.
  uint32_t gates = 0;
  uint32_t hiCnt = 0;
  uint8_t* p = first;
  // Two states a step: the loop's own count and test are spent once for both.
  if (numStats & 1) {
    gates = takesPart[Symbol(p)];
    hiCnt = Freq(p) & gates;
    p += kStateSize;
  }
  for (; p != last; p += 2 * kStateSize) {
    uint32_t gate0 = takesPart[Symbol(p)];
    uint32_t gate1 = takesPart[Symbol(p + kStateSize)];
    gates += gate0 + gate1;
    hiCnt += (Freq(p) & gate0) + (Freq(p + kStateSize) & gate1);
  }
  // The end of the states that take part: normally all unmasked ones.
  uint8_t* end = last;
  if (gates != diff * 0xFF) {
    // Fewer unmasked states than the counts promise: a corrupt model.
    if (gates < diff * 0xFF) return false;
    // A symbol that a rescale dropped from this context but not from the longer one leaves more
    // unmasked states than `diff`; only the first `diff` take part.
    hiCnt = 0;
    for (p = first, gates = 0; gates != diff; p += kStateSize) {
      if (takesPart[Symbol(p)] == 0) continue;
      hiCnt += Freq(p);
      gates++;
    }
    end = p;
  }
  const uint32_t scale = range.scale + hiCnt;
  // A range narrower than the scale cannot come from an encoder (it would have divided by zero).
  const uint32_t unit = rng / scale;
  if (unit == 0) return false;
  const uint32_t count = (cd - lo) / unit;
  if (count >= scale) return false;
  if (count < hiCnt) {
    // A masked state adds nothing, so the sum first passes the count at a state that takes part.
    uint32_t sum = 0;
    for (p = first;; p += kStateSize) {
      sum += Freq(p) & takesPart[Symbol(p)];
      if (sum > count) break;
    }
    lo += unit * (sum - Freq(p));
    rng = unit * Freq(p);
    see->Update();
    Update2(context, p);
  } else {
    lo += unit * hiCnt;
    rng = unit * (scale - hiCnt);
    // Masking a masked state again changes nothing.
    for (p = first; p != end; p += kStateSize) takesPart[Symbol(p)] = 0;
    see->summ = uint16_t(see->summ + scale);
    numMasked = int(numStats);
  }
  return true;
}

// The symbol after an escape, from the shorter contexts. Kept apart from the paths most symbols
// take, which then need fewer registers.
[[gnu::noinline]] int PpmModel::DecodeAfterEscape() {
  // The coder's state in locals, as in DecodeRun.
  uint8_t* const base = memory.base;
  uint32_t lo = low;
  uint32_t rng = rangeSize;
  uint32_t cd = code;
  uint8_t* mc = minContext;
  int result = -1;
  for (;;) {
    if ((lo ^ (lo + rng)) < kTop || rng < kBottom) {
      low = lo;
      rangeSize = rng;
      NormalizeSlow();
      lo = low;
      cd = code;
      rng = rangeSize;
    }
    do {
      orderFall++;
      uint32_t suffix = Suffix(mc);
      if (!IsNode(suffix)) goto done;
      mc = base + suffix;
    } while (NumStats(mc) <= uint32_t(numMasked));
    minContext = mc;
    if (!IsNode(Stats(mc)) || !DecodeSymbol2(mc, lo, rng, cd)) goto done;
    if (foundState != nullptr) break;
  }
  low = lo;
  code = cd;
  rangeSize = rng;
  result = Symbol(foundState);
  NextContext();
  Normalize();
  return result;
done:
  low = lo;
  code = cd;
  rangeSize = rng;
  return result;
}

// The symbols of a run, with the coder's state and the current context kept in locals: the
// model's byte-sized stores could alias any member, so members would be read anew after each.
// The members are brought up to date before every call that uses them. The flag of the previous
// symbol's high bits is kept from the end of one symbol to the start of the next, so that no
// state pointer has to live across symbols.
//
// A context with several symbols tries its first (most frequent) state against the scaled range
// by one multiplication; the coder's second division is needed only past it. A context with one
// symbol is a binary decision against an adaptive probability, again taken by one multiplication:
// the count is below the probability exactly when the offset is below their product.
uint32_t PpmModel::DecodeRun(uint8_t* out, uint32_t room, int escape, const int* inputPos,
                             int inputMark, int& stop) {
  if (room == 0 || *inputPos > inputMark) {
    stop = kRunOpen;
    return 0;
  }
  // Only a block start makes or drops a model, so whether there is a usable one is decided
  // once for the run. A usable model always has the state of the symbol before.
  if (damaged || !memory.HasMemory() || minContext == nullptr || foundState == nullptr) {
    damaged = true;
    stop = -1;
    return 0;
  }
  uint8_t* const base = memory.base;
  uint8_t* dst = out;
  uint8_t* const dstEnd = out + room;
  uint32_t lo = low;
  uint32_t cd = code;
  uint32_t rng = rangeSize;
  uint8_t* mc = minContext;
  hiBitsFlag = HighBitsFlag(Symbol(foundState));
  int c;
  for (;;) {
    uint8_t* fs;
    if (!IsNodePtr(mc)) goto fail;
    if (NumStats(mc) != 1) {
      // The suffix is read next after an escape and by every update that builds contexts.
      Prefetch(SuffixOf(mc));
      const uint32_t stats = Stats(mc);
      if (!IsNode(stats)) goto fail;
      uint8_t* p = base + stats;
      // The most likely next context: its load overlaps with the division of the coder.
      Prefetch(base + Successor(p));
      const uint32_t scale = SummFreq(mc);
      // A range narrower than the scale cannot come from an encoder (it would have divided by
      // zero).
      const uint32_t unit = rng / scale;
      if (unit == 0) goto fail;
      const uint32_t offset = cd - lo;
      uint32_t hiCnt = Freq(p);
      if (offset < hiCnt * unit) {
        rng = hiCnt * unit;
        const uint8_t success = 2 * hiCnt > scale;
        prevSuccess = success;
        runLength += success;
        Freq(p) = uint8_t(hiCnt + 4);
        SetSummFreq(mc, scale + 4);
        fs = p;
        if (hiCnt + 4 > uint32_t(kMaxFreq)) {
          foundState = p;
          Rescale(mc);
          fs = foundState;
        }
      } else {
        const uint32_t count = offset / unit;
        if (count >= scale) goto fail;
        prevSuccess = 0;
        const uint32_t numStats = NumStats(mc);
        bool hit = false;
        for (uint32_t i = numStats - 1; i != 0; i--) {
          p += kStateSize;
          hiCnt += Freq(p);
          if (hiCnt > count) {
            hit = true;
            break;
          }
        }
        if (!hit) {
          // Escape: every symbol of this context is masked in the shorter ones.
          Prefetch(SuffixOf(mc));
          lo += unit * hiCnt;
          rng = unit * (scale - hiCnt);
          numMasked = int(numStats);
          memset(takesPart, 0xFF, sizeof(takesPart));
          for (uint8_t* s = base + stats; s <= p; s += kStateSize) takesPart[Symbol(s)] = 0;
          goto escaped;
        }
        Prefetch(base + Successor(p));
        const uint32_t freq = Freq(p);
        lo += unit * (hiCnt - freq);
        rng = unit * freq;
        // The state gains and moves ahead of its neighbour when it passes it.
        Freq(p) = uint8_t(freq + 4);
        SetSummFreq(mc, scale + 4);
        if (Freq(p) > Freq(p - kStateSize)) {
          SwapStates(p, p - kStateSize);
          p -= kStateSize;
          if (Freq(p) > kMaxFreq) {
            foundState = p;
            Rescale(mc);
            p = foundState;
          }
        }
        fs = p;
      }
    } else {
      uint8_t* rs = OneState(mc);
      // The likely next context loads while the suffix is read for the probability.
      Prefetch(base + Successor(rs));
      const uint32_t suffixStats = NumStats(SuffixOf(mc));
      uint16_t& bs = binSumm[Freq(rs) - 1][prevSuccess + kTables.binarySuffix[(suffixStats - 1) & 0xFF] +
                                           hiBitsFlag + 2 * HighBitsFlag(Symbol(rs)) +
                                           ((runLength >> 26) & 0x20)];
      const uint32_t prob = bs;
      // The range is normalized to at least 2^15, so the unit is never zero.
      const uint32_t unit = rng >> kTotalBits;
      const uint32_t bound = unit * prob;
      if (cd - lo < bound) {
        rng = bound;
        Freq(rs) += Freq(rs) < 128;
        bs = uint16_t(prob + kInterval - BinaryMean(prob));
        prevSuccess = 1;
        runLength++;
        fs = rs;
      } else {
        lo += bound;
        rng = unit * kBinScale - bound;
        const uint16_t lowered = uint16_t(prob - BinaryMean(prob));
        bs = lowered;
        initEsc = InitialEscape(lowered);
        numMasked = 1;
        memset(takesPart, 0xFF, sizeof(takesPart));
        takesPart[Symbol(rs)] = 0;
        prevSuccess = 0;
        goto escaped;
      }
    }
    // Found in the first context: on to the next one.
    foundState = fs;
    c = Symbol(fs);
    {
      const uint32_t successor = Successor(fs);
      if (orderFall == 0 && successor > memory.text) {
        mc = base + successor;
        minContext = maxContext = mc;
        hiBitsFlag = HighBitsFlag(uint8_t(c));
      } else {
        UpdateAndClearMask();
        mc = minContext;
        // A restart leaves another state found.
        hiBitsFlag = HighBitsFlag(Symbol(foundState));
      }
    }
    // Most symbols leave the range wide enough: no byte to read.
    if ((lo ^ (lo + rng)) < kTop || rng < kBottom) {
      low = lo;
      code = cd;
      rangeSize = rng;
      NormalizeSlow();
      lo = low;
      cd = code;
      rng = rangeSize;
    }
    goto decoded;

  escaped:
    foundState = nullptr;
    low = lo;
    code = cd;
    rangeSize = rng;
    c = DecodeAfterEscape();
    if (c < 0) goto failed;
    lo = low;
    cd = code;
    rng = rangeSize;
    mc = minContext;
    hiBitsFlag = HighBitsFlag(Symbol(foundState));

  decoded:
    if (c == escape) {
      stop = c;
      break;
    }
    *dst++ = uint8_t(c);
    if (dst == dstEnd || *inputPos > inputMark) {
      stop = kRunOpen;
      break;
    }
  }
  low = lo;
  code = cd;
  rangeSize = rng;
  return uint32_t(dst - out);

fail:
  low = lo;
  code = cd;
  rangeSize = rng;
failed:
  // The failure may strike between an escape and the symbol it leads to, where the coding state
  // no longer matches the model: going on from there could add a symbol twice to a context.
  damaged = true;
  stop = -1;
  return uint32_t(dst - out);
}

int PpmModel::DecodeByte() {
  // A run of one byte that no escape byte and no input mark ends.
  constexpr int kNoEscape = -2;
  const int inputPos = 0;
  uint8_t byte;
  int stop;
  return DecodeRun(&byte, 1, kNoEscape, &inputPos, 0, stop) == 1 ? byte : -1;
}
