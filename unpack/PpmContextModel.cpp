#include "unpack/PpmContextModel.h"

using namespace ppm;

namespace {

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
  // The model's byte stores could alias the member: the block, which never moves while the
  // model runs, is reached through a local.
  uint8_t* const base = memory.base;
  auto at = [base](uint32_t offset) { return base + offset; };
  auto offsetOf = [base](const uint8_t* p) { return uint32_t(p - base); };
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
    pc = at(Suffix(pc));
    goto entry;
  }
  do {
    if (!IsNode(Suffix(pc))) return nullptr;
    pc = at(Suffix(pc));
    if (NumStats(pc) != 1) {
      if (!IsNode(Stats(pc))) return nullptr;
      p = FindState(at(Stats(pc)), NumStats(pc), symbol);
      if (p == nullptr) return nullptr;
    } else {
      p = OneState(pc);
    }
  entry:
    if (Successor(p) != upBranch) {
      // Normally the context built for the shorter string; a text position here is caught below.
      if (Successor(p) > memory.usableEnd) return nullptr;
      pc = at(Successor(p));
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
    Symbol(up) = *at(upBranch);
    SetSuccessor(up, upBranch + 1);
    if (NumStats(pc) != 1) {
      if (!IsNode(offsetOf(pc))) return nullptr;
      uint8_t* s = FindState(at(Stats(pc)), NumStats(pc), Symbol(up));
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
      uint8_t* c = at(child);
      SetNumStats(c, 1);
      memcpy(OneState(c), up, kStateSize);
      SetSuffix(c, offsetOf(pc));
      SetSuccessor(chain[--depth], child);
      pc = c;
    } while (depth != 0);
  }
  return pc;
}

void PpmContextModel::UpdateModel() {
  // As in CreateSuccessors.
  uint8_t* const base = memory.base;
  auto at = [base](uint32_t offset) { return base + offset; };
  auto offsetOf = [base](const uint8_t* p) { return uint32_t(p - base); };
  uint8_t* const mc = minContext;
  uint8_t fs[kStateSize];
  memcpy(fs, foundState, kStateSize);
  uint8_t* p = nullptr;
  uint8_t* pc;

  // The symbol also becomes a little more likely in the suffix (information inheritance).
  if (Freq(fs) < kMaxFreq / 4 && Suffix(mc) != 0) {
    if (!IsNode(Suffix(mc))) goto restart;
    pc = at(Suffix(mc));
    if (NumStats(pc) != 1) {
      if (!IsNode(Stats(pc))) goto restart;
      uint8_t* stats = at(Stats(pc));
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
    SetSuccessor(foundState, offsetOf(next));
    minContext = maxContext = next;
    return;
  }

  {
    *at(memory.text++) = Symbol(fs);
    uint32_t successor = memory.text;
    if (memory.text >= memory.unitsStart) goto restart;

    if (Successor(fs) != 0) {
      if (Successor(fs) <= memory.text) {
        uint8_t* built = CreateSuccessors(false, p);
        if (built == nullptr) goto restart;
        SetSuccessor(fs, offsetOf(built));
      }
      if (--orderFall == 0) {
        successor = Successor(fs);
        memory.text -= maxContext != mc;
      }
    } else {
      SetSuccessor(foundState, successor);
      SetSuccessor(fs, offsetOf(mc));
    }

    uint32_t ns = NumStats(mc);
    uint32_t s0 = SummFreq(mc) - ns - (Freq(fs) - 1u);
    for (pc = maxContext; pc != mc; pc = at(Suffix(pc))) {
      // Every context from the longest down to the one that had the symbol gains it.
      if (!IsNode(offsetOf(pc)) || !IsNode(Suffix(pc))) goto restart;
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
        uint8_t* s = at(array);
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
      uint8_t* added = at(Stats(pc)) + ns1 * kStateSize;
      SetSuccessor(added, successor);
      Symbol(added) = Symbol(fs);
      Freq(added) = uint8_t(cf);
      SetNumStats(pc, ns1 + 1);
    }
    maxContext = minContext = at(Successor(fs));
    return;
  }

restart:
  RestartModel();
  escCount = 0;
}

void PpmContextModel::UpdateAndClearMask() {
  UpdateModel();
  if (escCount == 0) {
    escCount = 1;
    memset(charMask, 0, sizeof(charMask));
  }
}
