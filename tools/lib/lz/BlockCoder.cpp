/*
 * Turns a block of tokens into bits in steps: plan the low-distance symbols, count symbol
 * frequencies under that plan, build and price tables, then write the symbols, with a header
 * unless the tables in force serve as well. Planning, counting and writing must agree symbol for
 * symbol, because a symbol without a code is written as zero bits and vanishes unnoticed. Code
 * lengths, codes and the low-distance state persist between calls in step with the decoder's, so
 * beginEntry comes before an entry's blocks and endEntry after them.
 */
#include "tools/lib/lz/BlockCoder.h"

#include <cstring>

#include "tools/lib/lz/PrefixCode.h"

namespace lz {

namespace {

// Prefix codes only: the raw extra bits are left out, being the same whichever tables are chosen.
// A symbol of length 0 adds nothing, so the sum is a true cost only where AllCoded holds.
inline uint64_t CodedBits(const uint32_t* freq, const uint8_t* lengths, int count) {
  uint64_t bits = 0;
  for (int i = 0; i < count; i++) bits += uint64_t(freq[i]) * lengths[i];
  return bits;
}

inline bool AllCoded(const uint32_t* freq, const uint8_t* lengths, int count) {
  for (int i = 0; i < count; i++)
    if (freq[i] && !lengths[i]) return false;
  return true;
}

// What complete tables may cost beyond the tailored ones: about a header of a small entry.
constexpr uint64_t kReuseCredit = 1000;

// Each alphabet gets a prefix code of its own; the four lie end to end in the order that
// kDistanceAt, kLowAt and kRepeatLengthAt index.
void BuildAllLengths(const uint32_t* freq, uint8_t* lengths) {
  static constexpr int kSizes[4] = {kMainTableSize, kDistanceTableSize, kLowDistanceTableSize, kRepeatLengthTableSize};
  int at = 0;
  for (int size : kSizes) {
    BuildCodeLengths(freq + at, size, kMaxCodeLength, lengths + at);
    at += size;
  }
}

void AssignAllCodes(const uint8_t* lengths, uint16_t* codes) {
  static constexpr int kSizes[4] = {kMainTableSize, kDistanceTableSize, kLowDistanceTableSize, kRepeatLengthTableSize};
  int at = 0;
  for (int size : kSizes) {
    AssignCanonicalCodes(lengths + at, size, codes + at);
    at += size;
  }
}

}  // namespace

void BlockCoder::beginEntry(bool solid) {
  if (!solid) {
    // Nothing of an earlier entry remains, not even the last tables that the parser's costs are
    // learnt from: a non-solid entry packs the same whatever came before it.
    tablesValid = false;
    std::memset(previousLengths, 0, sizeof(previousLengths));
    std::memset(lengths, 0, sizeof(lengths));
    std::memset(codes, 0, sizeof(codes));
    lastLowDistance = 0;
    lowDistanceRepeats = 0;
  }
  // Cleared for solid entries too: this is what lets writeBlock weigh the inherited tables for the
  // first block.
  entryStarted = false;
}

// Gives one plan entry, in token order, to each long match whose slot is above kLastPlainSlot: the
// low four bits of dist - 1, the repeat symbol, or kNoLowSymbol inside a run. With lastLow at 7,
// kLowRepeatCount sevens in a row become one repeat symbol and kLowRepeatCount - 1 entries without
// a symbol.
void BlockCoder::planLowSymbols(const Token* tokens, size_t count, bool allowRepeat, uint32_t lastLow,
                                uint32_t repeats, std::vector<uint8_t>& plan) const {
  std::vector<uint8_t> lows;
  for (size_t i = 0; i < count; i++)
    if (tokens[i].kind == TokenKind::Long && SlotOf(tokens[i].dist - 1) > kLastPlainSlot) lows.push_back((tokens[i].dist - 1) & 15);
  plan.assign(lows.size(), kNoLowSymbol);
  for (size_t k = 0; k < lows.size(); k++) {
    if (repeats > 0) {
      repeats--;  // the decoder adds lastLow by itself; the run was checked when it started
      continue;
    }
    // A run must fit in the matches left in this block, so none stays open for tokens not yet
    // known.
    bool run = allowRepeat && k + kLowRepeatCount <= lows.size();
    for (size_t j = k; run && j < k + kLowRepeatCount; j++) run = lows[j] == lastLow;
    if (run) {
      plan[k] = kLowRepeatSymbol;
      repeats = kLowRepeatCount - 1;
    } else {
      plan[k] = lows[k];
      lastLow = lows[k];
    }
  }
}

// Must take the same branches as writeSymbols and step through `plan` with `far` in the same way,
// since the code lengths are built from these counts.
void BlockCoder::countSymbols(const Token* tokens, size_t count, const std::vector<uint8_t>& plan,
                              uint32_t* freq) const {
  std::memset(freq, 0, sizeof(uint32_t) * kLzTableTotal);
  size_t far = 0;
  for (size_t i = 0; i < count; i++) {
    const Token& t = tokens[i];
    switch (t.kind) {
      case TokenKind::Literal: freq[t.value]++; break;
      case TokenKind::Filter: freq[kSymFilter]++; break;
      case TokenKind::LastMatch: freq[kSymRepeatLast]++; break;
      case TokenKind::Repeat:
        freq[kSymRepeatDistance + t.value]++;
        freq[kRepeatLengthAt + LengthCodeOf(t.len - 2u)]++;
        break;
      case TokenKind::Short: freq[kSymShortMatch + ShortCodeOf(t.dist - 1)]++; break;
      case TokenKind::Long: {
        freq[kSymLongMatch + LengthCodeOf(t.len - 3u - LongLengthBonus(t.dist))]++;
        int slot = SlotOf(t.dist - 1);
        freq[kDistanceAt + slot]++;
        if (slot > kLastPlainSlot) {
          uint8_t low = plan[far++];
          if (low != kNoLowSymbol) freq[kLowAt + low]++;
        }
        break;
      }
    }
  }
  freq[kSymBlockEnd]++;  // every block ends with it, and a solid follower may need it first
}

// Describes the lengths as items, builds the small prefix code for the items' symbols, and adds up
// what writeHeader will put after its alignment. Nothing is written, so the plain and delta forms
// can be compared first.
BlockCoder::HeaderPlan BlockCoder::planHeader(const uint8_t* newLengths, bool delta) const {
  HeaderPlan plan;
  plan.delta = delta;
  auto item = [&](uint32_t sym, uint32_t bits, uint32_t value) { plan.items.push_back(sym | bits << 8 | value << 16); };
  for (int i = 0; i < kLzTableTotal;) {
    const uint8_t len = newLengths[i];
    // Zero runs are absolute; other runs repeat the length just written (never at position 0).
    int run = 0;
    if (len == 0 || (i > 0 && newLengths[i - 1] == len)) {
      while (i + run < kLzTableTotal && run < 138 && newLengths[i + run] == len) run++;
    }
    if (run >= 3) {
      // Twenty zeros become symbol 19 with 9 in 7 extra bits; five more of the length just written
      // become symbol 16 with 2 in 3 bits. Runs stop at 138 because 11 + 127 is the most 7 bits
      // can say.
      const uint32_t base = len == 0 ? 18 : 16;
      if (run <= 10) item(base, 3, uint32_t(run - 3));
      else item(base + 1, 7, uint32_t(run - 11));
      i += run;
      continue;
    }
    const uint8_t prev = delta ? previousLengths[i] : 0;
    // Differences wrap modulo 16: a length going from 5 to 3 is written as 14.
    item(uint32_t((len - prev) & 15), 0, 0);
    i++;
  }

  uint32_t freq[kLengthCodeTableSize] = {};
  for (uint32_t it : plan.items) freq[it & 0xFF]++;
  BuildCodeLengths(freq, kLengthCodeTableSize, kMaxCodeLength, plan.codeLengths);
  // Two flag bits open the header; the loop below mirrors how writeHeader codes the code lengths.
  uint64_t bits = 2;
  for (int i = 0; i < kLengthCodeTableSize;) {
    if (plan.codeLengths[i] == 0) {
      int run = 1;
      while (i + run < kLengthCodeTableSize && run < 17 && plan.codeLengths[i + run] == 0) run++;
      if (run >= 3) {
        bits += 8;
        i += run;
        continue;
      }
    }
    bits += plan.codeLengths[i] == 15 ? 8 : 4;
    i++;
  }
  for (uint32_t it : plan.items) bits += plan.codeLengths[it & 0xFF] + ((it >> 8) & 0xFF);
  plan.bits = bits;
  return plan;
}

void BlockCoder::writeHeader(const HeaderPlan& plan, const uint8_t* newLengths) {
  out.alignToByte();
  out.put(0, 1);  // an LZ block
  out.put(plan.delta ? 1 : 0, 1);
  for (int i = 0; i < kLengthCodeTableSize;) {
    const uint8_t len = plan.codeLengths[i];
    if (len == 0) {
      int run = 1;
      while (i + run < kLengthCodeTableSize && run < 17 && plan.codeLengths[i + run] == 0) run++;
      if (run >= 3) {
        // 15 is an escape: a nonzero nibble after it stands for that many zeros plus 2, a zero
        // nibble for the length 15 itself. Six zeros go out as 15, 4, and 17 is the longest run
        // because 17 - 2 fills the nibble.
        out.put(15, 4);
        out.put(uint32_t(run - 2), 4);
        i += run;
        continue;
      }
    }
    out.put(len, 4);
    if (len == 15) out.put(0, 4);
    i++;
  }
  uint16_t lcCodes[kLengthCodeTableSize];
  AssignCanonicalCodes(plan.codeLengths, kLengthCodeTableSize, lcCodes);
  for (uint32_t it : plan.items) {
    const uint32_t sym = it & 0xFF;
    out.put(lcCodes[sym], plan.codeLengths[sym]);
    out.put(it >> 16, int((it >> 8) & 0xFF));
  }
  std::memcpy(lengths, newLengths, kLzTableTotal);
  std::memcpy(previousLengths, newLengths, kLzTableTotal);
  AssignAllCodes(lengths, codes);
  tally.headers++;
  tablesValid = true;
  // writeBlock plans the symbols for new tables from a last low value of 0 and no pending repeats,
  // which is right only because of this reset.
  lastLowDistance = 0;
  lowDistanceRepeats = 0;
}

void BlockCoder::writeSymbols(const Token* tokens, size_t count, const std::vector<uint8_t>& plan,
                              const FilterRecords& records) {
  size_t far = 0;
  for (size_t i = 0; i < count; i++) {
    const Token& t = tokens[i];
    tally.tokens[int(t.kind)]++;
    switch (t.kind) {
      case TokenKind::Literal: putSymbol(t.value); break;
      case TokenKind::Filter:
        putSymbol(kSymFilter);
        // For a filter, `dist` is an index into `records`; the record's bytes go out raw, outside
        // the prefix codes.
        for (uint8_t b : records[t.dist]) out.put(b, 8);
        break;
      case TokenKind::LastMatch: putSymbol(kSymRepeatLast); break;
      case TokenKind::Repeat: {
        putSymbol(kSymRepeatDistance + t.value);
        const uint32_t v = t.len - 2u;
        const int c = LengthCodeOf(v);
        putSymbol(kRepeatLengthAt + c);
        out.put(v - kLengthCodes.entry[c].base, kLengthCodes.entry[c].bits);
        break;
      }
      case TokenKind::Short: {
        const uint32_t v = t.dist - 1;
        const int j = ShortCodeOf(v);
        putSymbol(kSymShortMatch + j);
        out.put(v - kShortDistances[j].base, kShortDistances[j].bits);
        break;
      }
      case TokenKind::Long: {
        const uint32_t v = t.len - 3u - LongLengthBonus(t.dist);
        const int c = LengthCodeOf(v);
        putSymbol(kSymLongMatch + c);
        out.put(v - kLengthCodes.entry[c].base, kLengthCodes.entry[c].bits);
        const uint32_t d = t.dist - 1;
        const int slot = SlotOf(d);
        putSymbol(kDistanceAt + slot);
        const uint32_t extra = d - kDistanceSlots.entry[slot].base;
        const int bits = kDistanceSlots.entry[slot].bits;
        if (slot <= kLastPlainSlot) {
          out.put(extra, bits);
        } else {
          // Only the part above the low four bits is raw, as those have an alphabet of their own;
          // with exactly 4 extra bits nothing is left to put here.
          if (bits > 4) out.put(extra >> 4, bits - 4);
          const uint8_t low = plan[far++];
          if (low == kLowRepeatSymbol) {
            putSymbol(kLowAt + kLowRepeatSymbol);
            tally.lowRepeats++;
            // This match is the first of the run, and the value it repeats is already in
            // lastLowDistance.
            lowDistanceRepeats = kLowRepeatCount - 1;
          } else if (low != kNoLowSymbol) {
            putSymbol(kLowAt + low);
            lastLowDistance = low;
          } else {
            lowDistanceRepeats--;
          }
        }
        break;
      }
    }
  }
}

void BlockCoder::writeBlock(const Token* tokens, size_t count, const FilterRecords& records) {
  std::vector<uint8_t> planNew;
  planLowSymbols(tokens, count, true, 0, 0, planNew);
  uint32_t freq[kLzTableTotal];
  countSymbols(tokens, count, planNew, freq);
  uint8_t newLengths[kLzTableTotal];
  BuildAllLengths(freq, newLengths);
  HeaderPlan header = planHeader(newLengths, false);
  HeaderPlan withDelta = planHeader(newLengths, true);
  if (withDelta.bits < header.bits) header = std::move(withDelta);
  const bool mustSwitch = entryStarted || tablesValid;  // otherwise the decoder reads a header by itself
  // The block end in the old code, the bit announcing new tables, and 4 bits as a middling guess
  // at the alignment, which takes 0 to 7.
  const uint64_t switchBits = mustSwitch ? lengths[kSymBlockEnd] + 1 + 4 : 0;
  uint64_t newBits = switchBits + header.bits + CodedBits(freq, newLengths, kLzTableTotal);
  if (offerTables) {
    // Every symbol gets a code (the unused ones the longest), if that costs less than about
    // the header it may save the next entry.
    uint32_t floored[kLzTableTotal];
    for (int i = 0; i < kLzTableTotal; i++) floored[i] = freq[i] ? freq[i] : 1;
    uint8_t fullLengths[kLzTableTotal];
    BuildAllLengths(floored, fullLengths);
    HeaderPlan full = planHeader(fullLengths, false);
    HeaderPlan fullDelta = planHeader(fullLengths, true);
    if (fullDelta.bits < full.bits) full = std::move(fullDelta);
    const uint64_t fullBits = switchBits + full.bits + CodedBits(freq, fullLengths, kLzTableTotal);
    // If newBits is 5000, complete tables costing 6000 are taken and those costing 6001 are not.
    // newBits then becomes their cost, which is what the old tables have to match below.
    if (fullBits <= newBits + kReuseCredit) {
      std::memcpy(newLengths, fullLengths, sizeof(newLengths));
      header = std::move(full);
      newBits = fullBits;
    }
  }

  // At the start of a solid entry the previous tables may still serve.
  if (!entryStarted && tablesValid) {
    std::vector<uint8_t> planOld;
    // Without a header the low-distance state carries on, so the plan starts from the live values;
    // runs are allowed only if the old tables have a code for the repeat symbol.
    planLowSymbols(tokens, count, lengths[kLowAt + kLowRepeatSymbol] != 0, lastLowDistance, lowDistanceRepeats,
                   planOld);
    uint32_t oldFreq[kLzTableTotal];
    countSymbols(tokens, count, planOld, oldFreq);
    // AllCoded has to hold as well, or uncoded symbols would look free. A tie goes to the old
    // tables.
    if (AllCoded(oldFreq, lengths, kLzTableTotal) && CodedBits(oldFreq, lengths, kLzTableTotal) <= newBits) {
      writeSymbols(tokens, count, planOld, records);
      tally.reusedTables++;
      entryStarted = true;
      return;
    }
  }
  // This has to precede writeHeader, which replaces the codes: the decoder still reads the block
  // end with the old ones.
  if (mustSwitch) {
    putSymbol(kSymBlockEnd);
    out.put(1, 1);  // new tables follow
  }
  writeHeader(header, newLengths);
  writeSymbols(tokens, count, planNew, records);
  entryStarted = true;
}

void BlockCoder::yieldToPpm() {
  if (tablesValid) {
    putSymbol(kSymBlockEnd);
    out.put(1, 1);  // a new block header follows, at the next byte
    out.alignToByte();
  }
  // Every way out of PPM data leaves the decoder expecting a header.
  tablesValid = false;
}

void BlockCoder::endEntry() {
  // With neither a block nor inherited tables there is no code for the block end. An empty block
  // supplies one, since countSymbols counts that symbol even when there are no tokens.
  if (!entryStarted && !tablesValid) writeBlock(nullptr, 0, {});
  putSymbol(kSymBlockEnd);
  out.put(0, 1);  // the entry ends here
  out.put(0, 1);  // and a solid follower may keep these tables
  out.alignToByte();
  // A solid follower can now reuse these tables, or end at once with their block end;
  // beginEntry(false) withdraws them.
  tablesValid = true;
  entryStarted = false;
}

}  // namespace lz
