#include "unpack/PpmContextModel.h"

using namespace ppm;

namespace {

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

constexpr ModelTables kTables = MakeModelTables();
static_assert(kTables.see2Row[255] < 25);

constexpr uint16_t kInitialBinaryEscape[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                              0x64A1, 0x5ABC, 0x6632, 0x6051};

// Finds `symbol` among the `count` states from `states`; null when it is not there, which a
// consistent model never produces but corrupt memory links could.
inline uint8_t* FindState(uint8_t* states, uint32_t count, uint8_t symbol) {
  for (uint8_t* end = states + count * kStateSize; states != end; states += kStateSize)
    if (Symbol(states) == symbol) return states;
  return nullptr;
}

}  // namespace

void PpmContextModel::ReleaseMemory() {
  memory.Release();
  minContext = maxContext = foundState = nullptr;
}

void PpmContextModel::StartModel(int order) {
  escCount = 1;
  maxOrder = order;
  RestartModel();
}

void PpmContextModel::RestartModel() {
  restartCount++;
  memset(charMask, 0, sizeof(charMask));
  memory.Reset();
  initRunLength = -(maxOrder < 12 ? maxOrder : 12) - 1;

  // The root: all 256 symbols once each. A fresh memory always has room for it.
  uint32_t root = memory.AllocContext();
  uint32_t states = memory.AllocUnits(256 / 2);
  minContext = maxContext = memory.At(root);
  SetSuffix(minContext, 0);
  orderFall = maxOrder;
  SetNumStats(minContext, 256);
  SetSummFreq(minContext, 256 + 1);
  SetStats(minContext, states);
  foundState = memory.At(states);
  for (int i = 0; i < 256; i++) {
    uint8_t* s = foundState + i * kStateSize;
    Symbol(s) = uint8_t(i);
    Freq(s) = 1;
    SetSuccessor(s, 0);
  }
  runLength = initRunLength;
  prevSuccess = 0;

  for (int i = 0; i < 128; i++)
    for (int k = 0; k < 8; k++)
      for (int m = 0; m < 64; m += 8)
        binSumm[i][k + m] = uint16_t(kBinScale - kInitialBinaryEscape[k] / (i + 2));
  for (int i = 0; i < 25; i++)
    for (int k = 0; k < 16; k++) see2[i][k].Init(5 * i + 10);
  // The root's escape needs no estimate: it always has scale 1.
  rootSee2.summ = 0;
  rootSee2.shift = kPeriodBits;
  rootSee2.count = 0;
}

uint16_t& PpmContextModel::BinaryProbability(uint8_t* context) {
  uint8_t* rs = OneState(context);
  hiBitsFlag = HighBitsFlag(Symbol(foundState));
  uint32_t suffixStats = NumStats(SuffixOf(context));
  return binSumm[Freq(rs) - 1][prevSuccess + kTables.binarySuffix[(suffixStats - 1) & 0xFF] +
                               hiBitsFlag + 2 * HighBitsFlag(Symbol(rs)) +
                               ((runLength >> 26) & 0x20)];
}

void PpmContextModel::BinaryHit(uint8_t* state, uint16_t& bs) {
  foundState = state;
  Freq(state) += Freq(state) < 128;
  range.low = 0;
  range.high = bs;
  bs = uint16_t(bs + kInterval - BinaryMean(bs));
  prevSuccess = 1;
  runLength++;
}

void PpmContextModel::BinaryMiss(uint8_t* state, uint16_t& bs) {
  range.low = bs;
  bs = uint16_t(bs - BinaryMean(bs));
  range.high = kBinScale;
  initEsc = InitialEscape(bs);
  numMasked = 1;
  charMask[Symbol(state)] = escCount;
  prevSuccess = 0;
  foundState = nullptr;
}

See2Context* PpmContextModel::MakeEscFreq2(uint8_t* context, uint32_t diff) {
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

void PpmContextModel::Update1(uint8_t* context, uint8_t* p) {
  foundState = p;
  Freq(p) += 4;
  SetSummFreq(context, SummFreq(context) + 4);
  if (Freq(p) > Freq(p - kStateSize)) {
    SwapStates(p, p - kStateSize);
    foundState = p -= kStateSize;
    if (Freq(p) > kMaxFreq) Rescale(context);
  }
}

void PpmContextModel::Update2(uint8_t* context, uint8_t* p) {
  foundState = p;
  Freq(p) += 4;
  SetSummFreq(context, SummFreq(context) + 4);
  if (Freq(p) > kMaxFreq) Rescale(context);
  escCount++;
  runLength = initRunLength;
}

// Halves the frequencies of a context whose found symbol grew too frequent, keeps the states
// sorted by frequency, drops the states that fall to zero and shrinks the state array.
void PpmContextModel::Rescale(uint8_t* context) {
  uint32_t oldNumStats = NumStats(context);
  uint32_t numStats = oldNumStats;
  uint8_t* stats = StatesOf(context);
  uint8_t* p;
  for (p = foundState; p != stats; p -= kStateSize) SwapStates(p, p - kStateSize);
  Freq(stats) += 4;
  uint32_t summ = SummFreq(context) + 4;
  int escFreq = int(summ) - Freq(p);
  int adder = orderFall != 0;
  Freq(p) = uint8_t((Freq(p) + adder) >> 1);
  summ = Freq(p);
  for (uint32_t i = numStats - 1; i != 0; i--) {
    p += kStateSize;
    escFreq -= Freq(p);
    Freq(p) = uint8_t((Freq(p) + adder) >> 1);
    summ += Freq(p);
    if (Freq(p) > Freq(p - kStateSize)) {
      uint8_t moved[kStateSize];
      memcpy(moved, p, kStateSize);
      uint8_t* p1 = p;
      do {
        memcpy(p1, p1 - kStateSize, kStateSize);
        p1 -= kStateSize;
      } while (p1 != stats && moved[1] > Freq(p1 - kStateSize));
      memcpy(p1, moved, kStateSize);
    }
  }
  if (Freq(p) == 0) {
    uint32_t zeros = 0;
    do {
      zeros++;
      p -= kStateSize;
    } while (Freq(p) == 0);
    escFreq += int(zeros);
    numStats -= zeros;
    SetNumStats(context, numStats);
    if (numStats == 1) {
      uint8_t only[kStateSize];
      memcpy(only, stats, kStateSize);
      do {
        only[1] = uint8_t(only[1] - (only[1] >> 1));
        escFreq >>= 1;
      } while (escFreq > 1);
      memory.FreeUnits(memory.OffsetOf(stats), (oldNumStats + 1) >> 1);
      foundState = OneState(context);
      memcpy(foundState, only, kStateSize);
      return;
    }
  }
  escFreq -= escFreq >> 1;
  SetSummFreq(context, summ + uint32_t(escFreq));
  uint32_t n0 = (oldNumStats + 1) >> 1;
  uint32_t n1 = (numStats + 1) >> 1;
  if (n0 != n1) SetStats(context, memory.ShrinkUnits(memory.OffsetOf(stats), n0, n1));
  foundState = StatesOf(context);
}

// Builds the contexts that the found symbol leads to from the deepest context that already has
// them, each with one state inherited from the suffix. Null when memory runs out or the links are
// inconsistent: the caller restarts the model.
uint8_t* PpmContextModel::CreateSuccessors(bool skip, uint8_t* suffixState) {
  uint8_t* pc = minContext;
  uint32_t upBranch = Successor(foundState);
  uint8_t symbol = Symbol(foundState);
  uint8_t* chain[kMaxOrder];
  int depth = 0;
  uint8_t* p = nullptr;

  if (!skip) {
    chain[depth++] = foundState;
    if (Suffix(pc) == 0) goto built;
  }
  if (suffixState != nullptr) {
    p = suffixState;
    pc = SuffixOf(pc);
    goto entry;
  }
  do {
    if (!IsNode(Suffix(pc))) return nullptr;
    pc = SuffixOf(pc);
    if (NumStats(pc) != 1) {
      if (!IsNode(Stats(pc))) return nullptr;
      p = FindState(StatesOf(pc), NumStats(pc), symbol);
      if (p == nullptr) return nullptr;
    } else {
      p = OneState(pc);
    }
  entry:
    if (Successor(p) != upBranch) {
      // Normally the context built for the shorter string; a text position here is caught below.
      if (Successor(p) > memory.usableEnd) return nullptr;
      pc = memory.At(Successor(p));
      break;
    }
    if (depth == kMaxOrder) return nullptr;
    chain[depth++] = p;
  } while (Suffix(pc) != 0);

built:
  if (depth == 0) return pc;
  if (upBranch == 0 || upBranch >= memory.text + 1) return nullptr;

  {
    uint8_t up[kStateSize];
    Symbol(up) = *memory.At(upBranch);
    SetSuccessor(up, upBranch + 1);
    if (NumStats(pc) != 1) {
      if (!IsNodePtr(pc)) return nullptr;
      uint8_t* s = FindState(StatesOf(pc), NumStats(pc), Symbol(up));
      if (s == nullptr) return nullptr;
      uint32_t cf = Freq(s) - 1u;
      uint32_t s0 = SummFreq(pc) - NumStats(pc) - cf;
      Freq(up) = uint8_t(1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
    } else {
      Freq(up) = Freq(OneState(pc));
    }
    do {
      uint32_t child = memory.AllocContext();
      if (child == 0) return nullptr;
      uint8_t* c = memory.At(child);
      SetNumStats(c, 1);
      memcpy(OneState(c), up, kStateSize);
      SetSuffix(c, memory.OffsetOf(pc));
      SetSuccessor(chain[--depth], child);
      pc = c;
    } while (depth != 0);
  }
  return pc;
}

void PpmContextModel::UpdateModel() {
  uint8_t fs[kStateSize];
  memcpy(fs, foundState, kStateSize);
  uint8_t* p = nullptr;
  uint8_t* pc;

  // The symbol also becomes a little more likely in the suffix (information inheritance).
  if (Freq(fs) < kMaxFreq / 4 && Suffix(minContext) != 0) {
    if (!IsNode(Suffix(minContext))) goto restart;
    pc = SuffixOf(minContext);
    if (NumStats(pc) != 1) {
      if (!IsNode(Stats(pc))) goto restart;
      uint8_t* stats = StatesOf(pc);
      p = stats;
      if (Symbol(p) != Symbol(fs)) {
        p = FindState(stats, NumStats(pc), Symbol(fs));
        if (p == nullptr) goto restart;
        if (Freq(p) >= Freq(p - kStateSize)) {
          SwapStates(p, p - kStateSize);
          p -= kStateSize;
        }
      }
      if (Freq(p) < kMaxFreq - 9) {
        Freq(p) += 2;
        SetSummFreq(pc, SummFreq(pc) + 2);
      }
    } else {
      p = OneState(pc);
      Freq(p) += Freq(p) < 32;
    }
  }

  if (orderFall == 0) {
    uint8_t* next = CreateSuccessors(true, p);
    if (next == nullptr) goto restart;
    SetSuccessor(foundState, memory.OffsetOf(next));
    minContext = maxContext = next;
    return;
  }

  {
    *memory.At(memory.text++) = Symbol(fs);
    uint32_t successor = memory.text;
    if (memory.text >= memory.unitsStart) goto restart;

    if (Successor(fs) != 0) {
      if (Successor(fs) <= memory.text) {
        uint8_t* built = CreateSuccessors(false, p);
        if (built == nullptr) goto restart;
        SetSuccessor(fs, memory.OffsetOf(built));
      }
      if (--orderFall == 0) {
        successor = Successor(fs);
        memory.text -= maxContext != minContext;
      }
    } else {
      SetSuccessor(foundState, successor);
      SetSuccessor(fs, memory.OffsetOf(minContext));
    }

    uint32_t ns = NumStats(minContext);
    uint32_t s0 = SummFreq(minContext) - ns - (Freq(fs) - 1u);
    for (pc = maxContext; pc != minContext; pc = SuffixOf(pc)) {
      // Every context from the longest down to the one that had the symbol gains it.
      if (!IsNodePtr(pc) || !IsNode(Suffix(pc))) goto restart;
      uint32_t ns1 = NumStats(pc);
      if (ns1 != 1) {
        if (!IsNode(Stats(pc)) || ns1 >= 256) goto restart;
        if ((ns1 & 1) == 0) {
          uint32_t grown = memory.ExpandUnits(Stats(pc), ns1 >> 1);
          if (grown == 0) goto restart;
          SetStats(pc, grown);
        }
        uint32_t summ = SummFreq(pc);
        summ += (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (summ <= 8 * ns1));
        SetSummFreq(pc, summ);
      } else {
        uint32_t array = memory.AllocUnits(1);
        if (array == 0) goto restart;
        uint8_t* s = memory.At(array);
        memcpy(s, OneState(pc), kStateSize);
        SetStats(pc, array);
        if (Freq(s) < kMaxFreq / 4 - 1) Freq(s) += Freq(s);
        else Freq(s) = kMaxFreq - 4;
        SetSummFreq(pc, Freq(s) + initEsc + (ns > 3));
      }
      uint32_t summ = SummFreq(pc);
      uint32_t cf = 2 * Freq(fs) * (summ + 6);
      uint32_t sf = s0 + summ;
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        summ += 3;
      } else {
        cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
        summ += cf;
      }
      SetSummFreq(pc, summ);
      uint8_t* added = StatesOf(pc) + ns1 * kStateSize;
      SetSuccessor(added, successor);
      Symbol(added) = Symbol(fs);
      Freq(added) = uint8_t(cf);
      SetNumStats(pc, ns1 + 1);
    }
    maxContext = minContext = memory.At(Successor(fs));
    return;
  }

restart:
  RestartModel();
  escCount = 0;
}

void PpmContextModel::NextContext() {
  uint32_t successor = Successor(foundState);
  if (orderFall == 0 && successor > memory.text) {
    minContext = maxContext = memory.At(successor);
  } else {
    UpdateModel();
    if (escCount == 0) {
      escCount = 1;
      memset(charMask, 0, sizeof(charMask));
    }
  }
}
