/*
 * Codes a byte by trying the current context and, while the symbol is not found there, coding an
 * escape and moving to a shorter one. The model steps leave a sub-range in `range`, Encode or
 * EncodeShift narrows the coder's interval to it, and Normalize moves settled bytes to the output.
 * A null `foundState` is the sign that an escape was coded. StartBlock comes before the first
 * byte, with `reset` for a new model, and Flush after the last.
 */
#include "tools/lib/ppm/PpmModelEncoder.h"

#include <cassert>

using namespace ppm;

namespace {

constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 15;

// Orders 2 to 16 give 1 to 15, 19 gives 16 and 64 gives 31, so the code fits the five bits below
// the reset flag.
int OrderCode(int order) { return order <= 16 ? order - 1 : 15 + (order - 16) / 3; }

}  // namespace

int PpmModelEncoder::CodableOrder(int order) {
  if (order < 2) order = 2;
  if (order > kMaxOrder) order = kMaxOrder;
  return order <= 16 ? order : 16 + (order - 16) / 3 * 3;
}

// Emits the top byte once both ends of the interval share it. If they differ and the range is
// below kBottom, the range is cut at the next multiple of kBottom, so no carry can reach bytes
// already written: low 0x00FFFFF0 with range 0x100 is cut to 0x10. On return the range is at least
// kBottom, enough for the next division.
void PpmModelEncoder::Normalize(std::vector<uint8_t>& out) {
  for (;;) {
    if ((low ^ (low + rangeSize)) >= kTop) {
      if (rangeSize >= kBottom) break;
      rangeSize = (0u - low) & (kBottom - 1);
    }
    out.push_back(uint8_t(low >> 24));
    rangeSize <<= 8;
    low <<= 8;
  }
}

void PpmModelEncoder::Flush(std::vector<uint8_t>& out) {
  for (int i = 0; i < 4; i++) {
    out.push_back(uint8_t(low >> 24));
    low <<= 8;
  }
}

void PpmModelEncoder::StartBlock(std::vector<uint8_t>& out, bool reset, int order,
                                 uint32_t megabytes, int escape) {
  order = CodableOrder(order);
  if (megabytes < 1) megabytes = 1;
  if (megabytes > 256) megabytes = 256;
  uint8_t flags = 0x80;
  // Order 6 with 16 MB and no escape gives the header A5 0F.
  if (reset) flags |= 0x20 | uint8_t(OrderCode(order));
  if (escape >= 0) flags |= 0x40;
  out.push_back(flags);
  if (reset) out.push_back(uint8_t(megabytes - 1));
  if (escape >= 0) out.push_back(uint8_t(escape));
  if (reset) {
    memory.Reserve(megabytes);
    StartModel(order);
  }
  low = 0;
  rangeSize = 0xFFFFFFFFu;
}

void PpmModelEncoder::EncodeSymbol1(uint8_t* context, uint8_t symbol) {
  uint8_t* p = StatesOf(context);
  range.scale = SummFreq(context);
  if (Symbol(p) == symbol) {
    // The range uses the counts from before the update, as the decoder knows only those when it
    // reads the symbol.
    range.high = Freq(p);
    prevSuccess = 2 * range.high > range.scale;
    runLength += prevSuccess;
    foundState = p;
    Freq(p) += 4;
    SetSummFreq(context, SummFreq(context) + 4);
    range.low = 0;
    if (Freq(p) > kMaxFreq) Rescale(context);
    return;
  }
  prevSuccess = 0;
  uint32_t loCnt = Freq(p);
  uint32_t numStats = NumStats(context);
  for (uint32_t i = numStats - 1; i != 0; i--) {
    p += kStateSize;
    if (Symbol(p) == symbol) {
      range.low = loCnt;
      range.high = loCnt + Freq(p);
      Update1(context, p);
      return;
    }
    loCnt += Freq(p);
  }
  // Must be read before `foundState` is cleared below.
  hiBitsFlag = HighBitsFlag(Symbol(foundState));
  for (uint8_t* s = StatesOf(context); s <= p; s += kStateSize) charMask[Symbol(s)] = escCount;
  numMasked = int(numStats);
  foundState = nullptr;
  // The escape takes what the symbols leave of the scale: with counts 5 and 3 and a scale of 10,
  // it gets 8 to 10.
  range.low = loCnt;
  range.high = range.scale;
}

void PpmModelEncoder::EncodeBinSymbol(uint8_t* context, uint8_t symbol) {
  uint8_t* rs = OneState(context);
  uint16_t& bs = BinaryProbability(context);
  if (Symbol(rs) == symbol)
    BinaryHit(rs, bs);
  else
    BinaryMiss(rs, bs);
}

void PpmModelEncoder::EncodeSymbol2(uint8_t* context, uint8_t symbol) {
  uint32_t numStats = NumStats(context);
  uint32_t diff = numStats - uint32_t(numMasked);
  See2Context* see = MakeEscFreq2(context, diff);
  // One state before the first, because the loop below steps before it looks.
  uint8_t* p = StatesOf(context) - kStateSize;
  uint32_t hiCnt = 0;
  for (uint32_t i = diff; i != 0; i--) {
    do p += kStateSize;
    while (charMask[Symbol(p)] == escCount);
    hiCnt += Freq(p);
    if (Symbol(p) == symbol) {
      range.high = hiCnt;
      range.low = hiCnt - Freq(p);
      // The rest of the unmasked symbols still counts towards the total.
      uint8_t* q = p;
      for (i--; i != 0; i--) {
        do q += kStateSize;
        while (charMask[Symbol(q)] == escCount);
        hiCnt += Freq(q);
      }
      range.scale += hiCnt;
      see->Update();
      Update2(context, p);
      return;
    }
    charMask[Symbol(p)] = escCount;
  }
  // The scale held the escape's share before the counts are added: with a share of 3 and unmasked
  // counts 4 and 2, the escape gets 6 to 9.
  range.low = hiCnt;
  range.scale += hiCnt;
  range.high = range.scale;
  see->summ = uint16_t(see->summ + range.scale);
  numMasked = int(numStats);
}

void PpmModelEncoder::EncodeByte(uint8_t symbol, std::vector<uint8_t>& out) {
  if (NumStats(minContext) != 1) {
    EncodeSymbol1(minContext, symbol);
    Encode();
  } else {
    EncodeBinSymbol(minContext, symbol);
    EncodeShift(kTotalBits);
  }
  while (foundState == nullptr) {
    Normalize(out);
    // Contexts with no more symbols than are already masked have nothing new to offer and are
    // passed without coding anything.
    do {
      orderFall++;
      // The root holds every symbol, so a consistent model never runs out of suffixes.
      assert(Suffix(minContext) != 0);
      minContext = SuffixOf(minContext);
    } while (NumStats(minContext) <= uint32_t(numMasked));
    EncodeSymbol2(minContext, symbol);
    Encode();
  }
  NextContext();
  Normalize(out);
}
