#include "unpack/LzDecoder.h"

#include <cstring>

#include "unpack/LzTables.h"
#include "unpack/UnpackMemory.h"

namespace {

// Fewer unflushed bytes ahead of the write position than this trigger a flush.
constexpr uint32_t kFlushGap = kLzMaxMatch;

// The fast loop's direct-table entries carry what a symbol means along with its code length, so
// that one look-up gives the whole field. Entries of the main alphabet and of the repeat lengths:
// bits 0-5 the bits the symbol takes, its code and the extra bits after it; bits 8-11 how many
// extra bits; bits 12-20 the symbol; bits 21-31 the value the extra bits add to (the length of a
// match, the distance of a short match). Literals are the entries below 256 << 12.
constexpr uint32_t kEntryTakenMask = 63;
constexpr uint32_t kEntryExtraShift = 8;
constexpr uint32_t kEntrySymbolShift = 12;
constexpr uint32_t kEntryBaseShift = 21;
// Literal codes longer than this go through the limit search; in return the table (8 KB) stays in
// the first-level cache beside the window's bytes, and each block header fills half the entries.
constexpr int kFastMainBits = 11;
constexpr int kFastRepeatBits = PrefixTable::kQuickBits;
// Entries of the distance slots: bits 0-5 the bits taken, code and the extra bits read in full;
// bits 6-9 how many of those; bits 10-31 the distance base. Distances from kFirstLowDistance up
// take their low four bits from the low-distance code, after the other extra bits.
constexpr uint32_t kDistanceExtraShift = 6;
constexpr uint32_t kDistanceBaseShift = 10;
constexpr int kFastDistanceBits = PrefixTable::kQuickBits;
constexpr uint32_t kFirstLowDistance = 33;

constexpr uint32_t kFastTableEntries = (1u << kFastMainBits) + (1u << kFastRepeatBits) + (1u << kFastDistanceBits);

constexpr uint32_t ValueEntry(uint32_t symbol, uint32_t base, uint32_t extra) {
  return (base << kEntryBaseShift) | (symbol << kEntrySymbolShift) | (extra << kEntryExtraShift) | extra;
}

// The values of the symbols, worked out as a table is filled (once per code) rather than kept in
// tables of their own, which would only make the module larger.
uint32_t MainValue(uint32_t s) {
  if (s >= kSymLongMatch) {
    const LzValueTable& lc = kLengthCodes.entry[s - kSymLongMatch];
    return ValueEntry(s, lc.base + 3, lc.bits);
  }
  if (s >= kSymShortMatch) {
    const LzValueTable& sd = kShortDistances[s - kSymShortMatch];
    return ValueEntry(s, sd.base + 1, sd.bits);
  }
  return ValueEntry(s, 0, 0);
}

uint32_t RepeatValue(uint32_t c) { return ValueEntry(c, kLengthCodes.entry[c].base + 2, kLengthCodes.entry[c].bits); }

constexpr uint32_t DistanceValue(uint32_t slot) {
  const LzValueTable& ds = kDistanceSlots.entry[slot];
  const uint32_t plain = slot <= kLastPlainSlot ? ds.bits : ds.bits > 4 ? ds.bits - 4u : 0u;
  return ((ds.base + 1) << kDistanceBaseShift) | (plain << kDistanceExtraShift) | plain;
}
static_assert(DistanceValue(kLastPlainSlot) >> kDistanceBaseShift < kFirstLowDistance);
static_assert(DistanceValue(kLastPlainSlot + 1) >> kDistanceBaseShift == kFirstLowDistance);
uint32_t DistanceSlotValue(uint32_t slot) { return DistanceValue(slot); }

void PushDistance(uint32_t* recent, uint32_t distance) {
  recent[3] = recent[2];
  recent[2] = recent[1];
  recent[1] = recent[0];
  recent[0] = distance;
}

// Moves recent distance `index` (0 to 3) to the front and gives it. Constant indices let the fast
// loop keep the four distances in registers.
inline uint32_t TakeRecentDistance(uint32_t* r, uint32_t index) {
  uint32_t distance;
  switch (index) {
    case 0: distance = r[0]; break;
    case 1: distance = r[1]; r[1] = r[0]; break;
    case 2: distance = r[2]; r[2] = r[1]; r[1] = r[0]; break;
    default: distance = r[3]; r[3] = r[2]; r[2] = r[1]; r[1] = r[0]; break;
  }
  r[0] = distance;
  return distance;
}

// Copies `length` bytes from `distance` (at most kRingSize) behind `dst` to `dst`, with the result
// of a byte-by-byte copy: an overlapping copy repeats the last `distance` bytes.
[[gnu::always_inline]] inline void CopyInWindow(uint8_t* window, uint32_t dst, uint32_t length, uint32_t distance) {
  constexpr uint32_t kSize = LzDecoder::kRingSize;
  uint32_t src = LzDecoder::RingBack(dst, distance);
  uint8_t* out = window + dst;
  const uint8_t* in = window + src;
  if (src + length <= kSize && dst + length <= kSize) {
    if (distance >= 8 || src > dst) {
      // Eight bytes at a time, each piece read before it is written: a source at least eight
      // bytes behind sees the bytes this copy wrote before, as the bytewise copy would; a source
      // ahead never meets them.
      uint32_t i = 0;
      for (; i + 8 <= length; i += 8) {
        uint64_t piece;
        std::memcpy(&piece, in + i, 8);
        std::memcpy(out + i, &piece, 8);
      }
      for (; i < length; ++i) out[i] = in[i];
    } else if (distance == 1) {
      std::memset(out, in[0], length);
    } else {
      for (uint32_t i = 0; i < length; ++i) out[i] = in[i];
    }
    return;
  }
  for (uint32_t i = 0; i < length; ++i) {
    window[dst] = window[src];
    if (++dst == kSize) dst = 0;
    if (++src == kSize) src = 0;
  }
}

}  // namespace

void LzDecoder::CopyFromWindow(uint32_t length, uint32_t distance) {
  CopyInWindow(window, windowPos, length, distance);
  windowPos = RingForward(windowPos, length);
}

LzDecoder::LzDecoder(UnpackIo& stream) : stream(stream) {
  input = static_cast<uint8_t*>(UnpackAlloc(kInputSize + kInputPadding));
  std::memset(input, 0, kInputSize + kInputPadding);
  recordBody = static_cast<uint8_t*>(UnpackAlloc(FilterVm::kCodeBufferSize));
  fastTables = static_cast<uint32_t*>(UnpackAlloc(kFastTableEntries * sizeof(uint32_t)));
  // Zero entries send every look-up to the limit search of the (equally zeroed) tables.
  std::memset(fastTables, 0, kFastTableEntries * sizeof(uint32_t));
  // Zeroed tables decode every code to symbol 0, so even a solid entry after a failed first
  // header reads nothing outside them.
  std::memset(&mainTable, 0, sizeof mainTable);
  std::memset(&distanceTable, 0, sizeof distanceTable);
  std::memset(&lowDistanceTable, 0, sizeof lowDistanceTable);
  std::memset(&repeatLengthTable, 0, sizeof repeatLengthTable);
  std::memset(&lengthCodeTable, 0, sizeof lengthCodeTable);
}

LzDecoder::~LzDecoder() {
  DiscardAllFilters();
  ReleasePpm();
  MemFree(window);
  MemFree(recordBody);
  MemFree(fastTables);
  MemFree(input);
}

void LzDecoder::PrepareWindow() {
  if (window == nullptr) {
    window = static_cast<uint8_t*>(UnpackAlloc(kRingSize + kCopyOverrun));
    // Matches reaching before the first byte of a non-solid entry read this, so a corrupt stream
    // gives the same output every time.
    std::memset(window, 0, kRingSize + kCopyOverrun);
  }
  ResetDecoderState(false);
}

bool LzDecoder::RefillInput() {
  int kept = inputEnd - inputPos;
  if (kept < 0) return false;
  if (inputPos > kInputSize / 2) {
    if (kept > 0) std::memmove(input, input + inputPos, size_t(kept));
    inputPos = 0;
    inputEnd = kept;
  } else {
    kept = inputEnd;
  }
  int got = stream.readPacked(input + kept, (kInputSize - kept) & ~15);
  if (got > 0) inputEnd += got;
  if (got == -1) inputFailed = true;
  refillMark = inputEnd - kStepMargin;
  return got != -1;
}

void LzDecoder::ResetDecoderState(bool solid) {
  if (!solid) {
    tablesValid = false;
    std::memset(match.recent, 0, sizeof match.recent);
    match.lastDistance = match.lastLength = 0;
    std::memset(previousLengths, 0, sizeof previousLengths);
    windowPos = flushedPos = flushStart = 0;
    ppmEscape = 2;
    DiscardAllFilters();
  }
  inputPos = inputBit = 0;
  inputFailed = false;
  producedSize = 0;
  inputEnd = 0;
  refillMark = 0;
}

bool LzDecoder::ReadBlockHeader() {
  if (inputPos > inputEnd - kBlockHeaderMargin && !RefillInput()) return false;
  Skip((8 - inputBit) & 7);
  uint32_t bits = Peek16();
  if (bits & 0x8000) {
    blockKind = BlockKind::Ppm;
    return StartPpmBlock();
  }
  blockKind = BlockKind::Lz;
  match.lastLowDistance = 0;
  match.lowDistanceRepeats = 0;
  if (!(bits & 0x4000)) std::memset(previousLengths, 0, sizeof previousLengths);
  Skip(2);

  uint8_t codeLengths[kLengthCodeTableSize];
  for (int i = 0; i < kLengthCodeTableSize;) {
    uint32_t length = ReadBits(4);
    if (length == 15) {
      uint32_t zeros = ReadBits(4);
      if (zeros != 0) {
        for (zeros += 2; zeros > 0 && i < kLengthCodeTableSize; --zeros) codeLengths[i++] = 0;
        continue;
      }
    }
    codeLengths[i++] = uint8_t(length);
  }
  BuildPrefixTable(codeLengths, kLengthCodeTableSize, lengthCodeTable);

  uint8_t lengths[kLzTableTotal];
  for (int i = 0; i < kLzTableTotal;) {
    if (inputPos > inputEnd - kCodeLengthMargin && !RefillInput()) return false;
    uint32_t s = DecodeWithTable(lengthCodeTable);
    if (s < 16) {
      lengths[i] = uint8_t((s + previousLengths[i]) & 15);
      ++i;
    } else if (s < 18) {
      uint32_t n = s == 16 ? ReadBits(3) + 3 : ReadBits(7) + 11;
      // Nothing to repeat before the first length: the header is corrupt.
      if (i == 0) return false;
      for (; n > 0 && i < kLzTableTotal; --n, ++i) lengths[i] = lengths[i - 1];
    } else {
      uint32_t n = s == 18 ? ReadBits(3) + 3 : ReadBits(7) + 11;
      for (; n > 0 && i < kLzTableTotal; --n) lengths[i++] = 0;
    }
  }
  tablesValid = true;
  if (inputPos > inputEnd) return false;

  const uint8_t* p = lengths;
  BuildPrefixTable(p, kMainTableSize, mainTable);
  p += kMainTableSize;
  BuildPrefixTable(p, kDistanceTableSize, distanceTable);
  p += kDistanceTableSize;
  BuildPrefixTable(p, kLowDistanceTableSize, lowDistanceTable);
  p += kLowDistanceTableSize;
  BuildPrefixTable(p, kRepeatLengthTableSize, repeatLengthTable);
  FillValueTable(mainTable, MainValue, fastTables, kFastMainBits);
  FillValueTable(repeatLengthTable, RepeatValue, fastTables + (1u << kFastMainBits), kFastRepeatBits);
  FillValueTable(distanceTable, DistanceSlotValue,
                 fastTables + (1u << kFastMainBits) + (1u << kFastRepeatBits), kFastDistanceBits);
  std::memcpy(previousLengths, lengths, sizeof previousLengths);
  return true;
}

LzDecoder::Step LzDecoder::HandleBlockEnd() {
  uint32_t bits = Peek16();
  if (bits & 0x8000) {
    Skip(1);
    tablesValid = false;
    return ReadBlockHeader() ? Step::Continue : Step::Fail;
  }
  // The entry ends; the second bit says whether the next solid entry brings new tables.
  Skip(2);
  tablesValid = !(bits & 0x4000);
  return Step::End;
}

DecodeResult LzDecoder::DecodeEntry(int version, bool solid) {
  if (version != 29 && version != 36) return DecodeResult::Corrupt;
  if (window == nullptr) return DecodeResult::Corrupt;
  ResetDecoderState(solid);
  // Garbage read after a failed refill is no fault of the data: the input's failure comes first.
  auto failed = [this] { return inputFailed ? DecodeResult::InputFailed : DecodeResult::Corrupt; };
  if (!RefillInput()) return failed();
  if ((!solid || !tablesValid) && !ReadBlockHeader()) return failed();

  Step last = Step::Continue;
  for (;;) {
    WrapWindowPos();
    if (blockKind == BlockKind::Lz) {
      DecodeLzRun();
    } else {
      last = DecodePpmRun();
      if (last == Step::Return) return DecodeResult::OutputLimit;
      if (last != Step::Continue) break;
    }
    WrapWindowPos();
    // The data ran out, or could not be continued, before the entry's end symbol.
    if (inputPos > refillMark && !RefillInput()) break;
    uint32_t gap = RingGap(flushedPos, windowPos);
    if ((gap != 0 && gap < kFlushGap) || FlushDue()) {
      FlushWindow();
      if (producedSize > expectedSize) return DecodeResult::OutputLimit;
      gap = RingGap(flushedPos, windowPos);
    }
    // Bytes the next item may write before it would reach unflushed data.
    uint32_t room = gap == 0 ? kRingSize : gap;
    last = blockKind == BlockKind::Ppm ? DecodePpmItem(room) : DecodeLzItem(room);
    if (last == Step::Continue) continue;
    if (last == Step::Return) return DecodeResult::OutputLimit;
    break;
  }
  FlushWindow();
  // A failure, an end before the entry's bytes, or no end at all before they were complete. An
  // input that fails only after the entry is complete takes nothing from it.
  if (last == Step::Fail || producedSize < expectedSize) return failed();
  return producedSize > expectedSize ? DecodeResult::OutputLimit : DecodeResult::Ok;
}

// The match symbols (258 and up): reads their fields, updates the distance state and gives the
// copy to make. False when there is nothing to copy (a repeat of the last match before any).
template <class Bits>
[[gnu::always_inline]] inline bool LzDecoder::DecodeMatch(Bits& in, MatchState& st, uint32_t s, uint32_t& length, uint32_t& distance) {
  if (s >= kSymLongMatch) {
    const LzValueTable& lc = kLengthCodes.entry[s - kSymLongMatch];
    length = lc.base + 3 + in.Read(lc.bits);
    in.Refill();
    uint32_t slot = in.Decode(distanceTable);
    const LzValueTable& ds = kDistanceSlots.entry[slot];
    distance = ds.base + 1;
    int bits = ds.bits;
    if (bits > 0) {
      if (slot <= kLastPlainSlot) {
        distance += in.Read(bits);
      } else {
        if (bits > 4) distance += in.Read(bits - 4) << 4;
        if (st.lowDistanceRepeats > 0) {
          --st.lowDistanceRepeats;
          distance += st.lastLowDistance;
        } else {
          uint32_t low = in.Decode(lowDistanceTable);
          if (low == kLowRepeatSymbol) {
            st.lowDistanceRepeats = kLowRepeatCount - 1;
            distance += st.lastLowDistance;
          } else {
            distance += low;
            st.lastLowDistance = low;
          }
        }
      }
    }
    length += LongLengthBonus(distance);
    PushDistance(st.recent, distance);
  } else if (s >= kSymShortMatch) {
    const LzValueTable& sd = kShortDistances[s - kSymShortMatch];
    distance = sd.base + 1 + in.Read(sd.bits);
    length = 2;
    PushDistance(st.recent, distance);
  } else if (s >= kSymRepeatDistance) {
    distance = TakeRecentDistance(st.recent, s - kSymRepeatDistance);
    const LzValueTable& lc = kLengthCodes.entry[in.Decode(repeatLengthTable)];
    length = lc.base + 2 + in.Read(lc.bits);
  } else {  // kSymRepeatLast: nothing is updated
    if (st.lastLength == 0) return false;
    length = st.lastLength;
    distance = st.lastDistance;
    return true;
  }
  st.lastDistance = distance;
  st.lastLength = length;
  return true;
}

namespace {

// The fast loop's bit reader: up to 63 bits, left-aligned in a 64-bit buffer, topped up from an
// eight-byte big-endian load without a branch. The bits beyond `avail` are zero or the very input
// bits that the next top-up ORs in again, so they never disturb it; only the first `avail` are
// input, so every 16-bit peek is made with at least 16 of them. A top-up leaves at least 56 bits:
// a distance with its low part takes 44; an item takes at most 35 before a distance.
struct BitBuffer {
  const uint8_t* next;  // the first byte not yet loaded in full
  uint64_t bits;
  uint32_t avail;

  static uint64_t Load(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
  }
  BitBuffer(const uint8_t* data, int pos, int bit) : next(data + pos + 7), bits(Load(data + pos) << bit), avail(56 - uint32_t(bit)) {}
  // Bits consumed since `data`, as the byte position and bit of the reference reader.
  ptrdiff_t BitPosition(const uint8_t* data) const { return (next - data) * 8 - ptrdiff_t(avail); }

  void Refill() {
    bits |= Load(next) >> avail;
    next += (63 - avail) >> 3;
    avail |= 56;
  }
  uint32_t Peek16() const { return uint32_t(bits >> 48); }
  void Skip(uint32_t n) {
    bits <<= n;
    avail -= n;
  }
  uint32_t Read(int n) {  // n <= 16
    uint32_t v = Peek16() >> (16 - n);
    Skip(uint32_t(n));
    return v;
  }
  uint32_t Lookup(const PrefixTable& table) const {
    uint32_t entry = table.quick[bits >> (64 - PrefixTable::kQuickBits)];
    return entry != 0 ? entry : DecodeWithLimits(table, Peek16());
  }
  // The entry of a direct table made by FillValueTable, or the same made from the limit search
  // when the table does not settle the prefix.
  template <int Bits>
  uint32_t LookupValue(const uint32_t* direct, const PrefixTable& table, uint32_t (*value)(uint32_t)) const {
    const uint32_t entry = direct[bits >> (64 - Bits)];
    if (entry != 0) return entry;
    const uint32_t r = DecodeWithLimits(table, Peek16());
    return value(r >> 4) + (r & 15);
  }
  // Takes the bits of a value entry and returns the extra bits that followed its code. The mask
  // is a shift of the count, so a count of zero reads nothing.
  uint32_t TakeExtra(uint32_t taken, uint32_t count) {
    const uint32_t field = uint32_t(bits >> (64 - taken));
    Skip(taken);
    return field & ((1u << count) - 1);
  }
  uint32_t Decode(const PrefixTable& table) {
    uint32_t entry = Lookup(table);
    Skip(entry & 15);
    return entry >> 4;
  }
};

// Copies `length` (at least 1) bytes from `in` to `out`, where `in` is at least `Piece` bytes
// behind `out` or anywhere ahead of it, in whole pieces of that size: each piece is read after the
// pieces it overlaps were written, as a bytewise copy would see them. The first `Head` pieces are
// copied whatever the length, so that most matches take no loop branch at all; the copy runs up to
// `Head` pieces or one piece less one byte past the end, whichever is further, into the ring's
// slack ahead of the write position.
template <uint32_t Piece, uint32_t Head>
[[gnu::always_inline]] inline void CopyPiecesPastEnd(uint8_t* out, const uint8_t* in, uint32_t length) {
  static_assert(Head * Piece <= LzDecoder::kCopyOverrun && Piece <= LzDecoder::kCopyOverrun);
  struct Bytes {
    uint8_t b[Piece];
  };
  for (uint32_t i = 0; i < Head * Piece; i += Piece) {
    Bytes piece;
    std::memcpy(&piece, in + i, Piece);
    std::memcpy(out + i, &piece, Piece);
  }
  for (uint32_t i = Head * Piece; i < length; i += Piece) {
    Bytes piece;
    std::memcpy(&piece, in + i, Piece);
    std::memcpy(out + i, &piece, Piece);
  }
}

// CopyInWindow for a destination whose item stays short of the ring end and of unflushed bytes
// by at least the length of the longest match and the overrun of its pieces.
[[gnu::always_inline]] inline void CopyInWindowFast(uint8_t* window, uint32_t dst, uint32_t length, uint32_t distance) {
  const uint32_t src = LzDecoder::RingBack(dst, distance);
  if (src < dst) {
    uint8_t* out = window + dst;
    const uint8_t* in = window + src;
    if (distance >= 16) {
      CopyPiecesPastEnd<16, 3>(out, in, length);
      return;
    }
    if (distance >= 8) {
      CopyPiecesPastEnd<8, 4>(out, in, length);
      return;
    }
    if (distance == 1) {
      const uint64_t pattern = uint64_t(in[0]) * 0x0101010101010101ull;
      uint32_t i = 0;
      do {
        std::memcpy(out + i, &pattern, 8);
        i += 8;
      } while (i < length);
      return;
    }
    // A short distance repeats a pattern of `distance` bytes; after the first `period` bytes (a
    // multiple of the pattern, at least eight) the rest is a copy from `period` behind.
    uint32_t period = distance;
    while (period < 8) period += distance;
    const uint32_t head = length < period ? length : period;
    for (uint32_t i = 0; i < head; ++i) out[i] = in[i];
    if (length > period) CopyPiecesPastEnd<8, 1>(out + period, out, length - period);
    return;
  }
  // A source in the previous pass lies ahead by the slack at least: no piece reads what an earlier
  // one wrote. Its pieces may read on past the ring end into the overrun the buffer has.
  if (src + length <= LzDecoder::kRingSize) {
    CopyPiecesPastEnd<16, 3>(window + dst, window + src, length);
    return;
  }
  CopyInWindow(window, dst, length, distance);
}

}  // namespace

// Decoding steps in which nothing can happen but literals and matches: the input is inside its
// refill margin, no item can reach unflushed bytes or make a flush due, and none can reach the
// window end. Stops at the first step where any may change, or at a symbol that needs more than
// the window (block end, filter record); the general step then takes over from the same place.
void LzDecoder::DecodeLzRun() {
  // Longer than the output of one pass of the loop (three literals, or two and the longest match
  // with the overrun of its pieces), and beyond the flush gap.
  constexpr uint32_t kMaxItem = 320;
  static_assert(kMaxItem >= 2 + kLzMaxMatch + kCopyOverrun);
  static_assert(kMaxItem > kFlushGap);
  static_assert(kMaxItem <= kFlushEarly);
  uint32_t pos = windowPos;
  const uint32_t limit = RunLimit(kMaxItem);
  if (inputPos > refillMark || pos >= limit) return;

  uint8_t* const win = window;
  const uint8_t* const data = input;
  // An item starting at or before the mark byte stays inside the valid input. The reader's next
  // load is never behind its position, so testing it instead may stop a few items early, which
  // the general step absorbs.
  const uint8_t* const markByte = data + refillMark;
  const uint32_t* const fastMain = fastTables;
  const uint32_t* const fastRepeat = fastMain + (1u << kFastMainBits);
  const uint32_t* const fastDistance = fastRepeat + (1u << kFastRepeatBits);
  BitBuffer in(data, inputPos, inputBit);
  MatchState st = match;
  for (;;) {
    if (pos >= limit || in.next > markByte) break;
    // A top-up leaves at least 56 bits: three literals of up to 15 bits each, the third looked up
    // with 26 left, or one match item, which takes up to 35 bits before its own top-up.
    in.Refill();
    uint32_t entry = in.LookupValue<kFastMainBits>(fastMain, mainTable, MainValue);
    if (entry < (256u << kEntrySymbolShift)) {
      in.Skip(entry & kEntryTakenMask);
      win[pos++] = uint8_t(entry >> kEntrySymbolShift);
      entry = in.LookupValue<kFastMainBits>(fastMain, mainTable, MainValue);
      if (entry < (256u << kEntrySymbolShift)) {
        in.Skip(entry & kEntryTakenMask);
        win[pos++] = uint8_t(entry >> kEntrySymbolShift);
        entry = in.LookupValue<kFastMainBits>(fastMain, mainTable, MainValue);
        if (entry < (256u << kEntrySymbolShift)) {
          in.Skip(entry & kEntryTakenMask);
          win[pos++] = uint8_t(entry >> kEntrySymbolShift);
          continue;
        }
      }
      // The symbol after the literals is already looked up; a top-up keeps its bits in place and
      // gives the item its bits in full.
      in.Refill();
    }
    const uint32_t s = (entry >> kEntrySymbolShift) & 0x1FF;
    if (s < kSymRepeatLast) break;  // left unread for the general step
    // The length of a long match or the distance of a short one, with its extra bits.
    const uint32_t value =
        (entry >> kEntryBaseShift) + in.TakeExtra(entry & kEntryTakenMask, (entry >> kEntryExtraShift) & 15);
    uint32_t length, distance;
    if (s >= kSymLongMatch) {
      length = value;
      in.Refill();
      const uint32_t d = in.LookupValue<kFastDistanceBits>(fastDistance, distanceTable, DistanceSlotValue);
      const uint32_t extra = in.TakeExtra(d & kEntryTakenMask, (d >> kDistanceExtraShift) & 15);
      distance = d >> kDistanceBaseShift;
      if (distance < kFirstLowDistance) {
        distance += extra;
      } else {
        distance += extra << 4;
        if (st.lowDistanceRepeats > 0) {
          --st.lowDistanceRepeats;
          distance += st.lastLowDistance;
        } else {
          const uint32_t low = in.Decode(lowDistanceTable);
          if (low == kLowRepeatSymbol) {
            st.lowDistanceRepeats = kLowRepeatCount - 1;
            distance += st.lastLowDistance;
          } else {
            distance += low;
            st.lastLowDistance = low;
          }
        }
      }
      length += LongLengthBonus(distance);
      PushDistance(st.recent, distance);
    } else if (s >= kSymShortMatch) {
      distance = value;
      length = 2;
      PushDistance(st.recent, distance);
    } else if (s >= kSymRepeatDistance) {
      distance = TakeRecentDistance(st.recent, s - kSymRepeatDistance);
      const uint32_t e = in.LookupValue<kFastRepeatBits>(fastRepeat, repeatLengthTable, RepeatValue);
      length = (e >> kEntryBaseShift) + in.TakeExtra(e & kEntryTakenMask, (e >> kEntryExtraShift) & 15);
    } else {  // kSymRepeatLast: nothing is updated
      if (st.lastLength == 0) continue;
      length = st.lastLength;
      distance = st.lastDistance;
    }
    st.lastDistance = distance;
    st.lastLength = length;
    CopyInWindowFast(win, pos, length, distance);
    pos += length;
  }
  match = st;
  const ptrdiff_t at = in.BitPosition(data);
  inputPos = int(at >> 3);
  inputBit = int(at & 7);
  windowPos = pos;
}

LzDecoder::Step LzDecoder::DecodeLzItem(uint32_t room) {
  Cursor in = TakeCursor();
  uint32_t s = in.Decode(mainTable);
  if (s < 256) {
    PutCursor(in);
    if (room <= 1) {
      Step step = MakeRoom(1);
      if (step != Step::Continue) return step;
    }
    window[windowPos++] = uint8_t(s);
    return Step::Continue;
  }
  if (s >= kSymRepeatLast) {
    uint32_t length, distance;
    bool copy = DecodeMatch(in, match, s, length, distance);
    PutCursor(in);
    return copy ? CopyMatch(length, distance, room) : Step::Continue;
  }
  PutCursor(in);
  if (s == kSymFilter) return ReadFilterRecordLz() ? Step::Continue : Step::Fail;
  return HandleBlockEnd();
}

LzDecoder::Step LzDecoder::DecodePpmItem(uint32_t room) { return PpmItem(DecodePpmByte(), room); }

// One PPM item whose first byte `c` is decoded (-1: the model failed).
LzDecoder::Step LzDecoder::PpmItem(int c, uint32_t room) {
  if (c < 0) return Step::Fail;
  if (c == ppmEscape) {
    int d = DecodePpmByte();
    switch (d) {
      case 0:
        return ReadBlockHeader() ? Step::Continue : Step::Fail;
      case -1:
        return Step::Fail;
      case 2:
        return Step::End;
      case 3:
        return ReadFilterRecordPpm() ? Step::Continue : Step::Fail;
      case 4: {
        uint32_t distance = 0;
        for (int i = 0; i < 3; ++i) {
          int b = DecodePpmByte();
          if (b < 0) return Step::Fail;
          distance = (distance << 8) | uint32_t(b);
        }
        int length = DecodePpmByte();
        if (length < 0) return Step::Fail;
        // Three bytes reach beyond the window; the position they give is taken modulo it.
        return CopyMatch(uint32_t(length) + 32, ((distance + 1) & kWindowMask) + 1, room);
      }
      case 5: {
        int length = DecodePpmByte();
        if (length < 0) return Step::Fail;
        return CopyMatch(uint32_t(length) + 4, 1, room);
      }
      default:
        break;  // the escape byte itself; d is dropped
    }
  }
  if (room <= 1) {
    Step step = MakeRoom(1);
    if (step != Step::Continue) return step;
  }
  window[windowPos++] = uint8_t(c);
  return Step::Continue;
}
