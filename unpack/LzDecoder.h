// Decoder of compression method version 29 (also marked 36): LZ77 over a 4 MB window with
// canonical prefix codes, PPM blocks as an alternative block type, and filter records that
// post-process ranges of the output before it is written.
//
// One decoder serves a whole extraction run so that solid entries continue the window, the
// tables, the recent distances, the filters and the PPM model of the entry before them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/GrowArray.h"
#include "unpack/DecodeResult.h"
#include "unpack/FilterVm.h"
#include "unpack/LzFilterTypes.h"
#include "unpack/PpmModel.h"
#include "unpack/PrefixTable.h"
#include "unpack/UnpackIo.h"

// The most bytes that `bits` consecutive bits touch: a read may start at any bit of its first byte.
constexpr int LzBytesFor(int bits) { return (7 + bits + 7) / 8; }

class LzDecoder {
public:
  // The farthest a match reaches back.
  static constexpr uint32_t kWindowSize = kLzWindowSize;
  static constexpr uint32_t kWindowMask = kWindowSize - 1;
  // The ring the window is kept in is a little longer than the window: the bytes just ahead of the
  // write position are then older than any match can reach, so that a copy may run on past its
  // end over them (whole pieces, no tail) without keeping them. Positions wrap at kRingSize.
  static constexpr uint32_t kRingSlack = 64;
  static constexpr uint32_t kRingSize = kWindowSize + kRingSlack;
  // How far a copy's pieces may run on past its end, within the slack.
  static constexpr uint32_t kCopyOverrun = 48;
  static_assert(kCopyOverrun < kRingSlack);
  // The most bytes written between two flushes, besides those a full window forces: flushed this
  // soon, the bytes are still in the cache they were written to when they are checked and passed
  // on, and the output comes in pieces of a good size for a write.
  static constexpr uint32_t kFlushChunk = 0x40000;
  // A run stops up to its longest item short of the periodic flush; the flush is made that early.
  static constexpr uint32_t kFlushEarly = 512;
  // Ring positions `n` (at most kRingSize) on from `pos` and back from it, and how far `to` lies
  // ahead of `from`.
  static uint32_t RingForward(uint32_t pos, uint32_t n) { return pos + n >= kRingSize ? pos + n - kRingSize : pos + n; }
  static uint32_t RingBack(uint32_t pos, uint32_t n) { return pos >= n ? pos - n : pos + kRingSize - n; }
  static uint32_t RingGap(uint32_t to, uint32_t from) { return to >= from ? to - from : to + kRingSize - from; }
  static constexpr int kInputSize = 0x8000;

  explicit LzDecoder(UnpackIo& stream);
  ~LzDecoder();
  LzDecoder(const LzDecoder&) = delete;
  LzDecoder& operator=(const LzDecoder&) = delete;

  // Allocates the window (once; later calls keep it) and resets to a non-solid state.
  void PrepareWindow();

  // The entry's unpacked size from its header; output beyond it is not written.
  void SetExpectedSize(uint64_t size) { expectedSize = size; }

  // Decodes one entry. Only versions 29 and 36 are decoded; any other is Corrupt, without output.
  // `solid` continues the previous entry's state. Corrupt data end the entry early; the caller's
  // CRC comparison reports the damage.
  DecodeResult DecodeEntry(int version, bool solid);

private:
  enum class BlockKind : uint8_t { Lz, Ppm };

  // --- Input margins ---
  // A reader refills before it comes closer to the end of the valid input than the bytes that its
  // reads up to the next test can consume, so that it never decodes from behind the data while
  // more may follow (LzBytesFor gives the bytes of a read).
  // One step of the general loop. The longest LZ item: main code, length bits, slot code, the
  // distance bits above the low four, low code. The fast loop tests its mark before an item, which
  // then makes up to three eight-byte loads, each at most seven bytes on from the one before, the
  // first at the mark at most. A PPM step reads its bytes
  // through ReadPackedByte, which tests the buffer's end before each one with this margin too.
  static constexpr int kStepMargin = 30;
  static_assert(kStepMargin >= LzBytesFor(kMaxCodeLength + kLengthCodes.entry[kRepeatLengthTableSize - 1].bits +
                                        kMaxCodeLength + (kDistanceSlots.entry[kDistanceTableSize - 1].bits - 4) +
                                        kMaxCodeLength));
  static_assert(kStepMargin >= 7 + 7 + 8);
  // A block header up to its first code-length symbol: the two flag bits and the 20 lengths of the
  // length code, each 4 bits or 8 for a run of zeros.
  static constexpr int kBlockHeaderMargin = 25;
  static_assert(kBlockHeaderMargin >= LzBytesFor(2 + kLengthCodeTableSize * 8));
  // One code-length symbol with the extra bits of a run (up to 7).
  static constexpr int kCodeLengthMargin = 5;
  static_assert(kCodeLengthMargin >= LzBytesFor(kMaxCodeLength + 7));
  // One byte of a filter record's body.
  static constexpr int kRecordByteMargin = LzBytesFor(8);

  // The furthest the reader may stray behind the valid input: the bytes one decoding step, one
  // block-header symbol or one record byte can consume past `inputEnd` before the next margin test
  // notices, plus the look-ahead of a 32-bit peek. The buffer is padded by more than this, and by
  // the fast loop's eight-byte load beyond it.
  static constexpr int kInputOverrun = 32;
  static constexpr int kInputPadding = 64;
  static_assert(kInputOverrun >= LzBytesFor(kMaxCodeLength + 7) + 4 && kInputOverrun >= kRecordByteMargin + 4);
  static_assert(kInputPadding >= kInputOverrun + 8 + 7);

  // The range decoder's byte source: the next whole packed byte, refilling within kStepMargin
  // bytes of the buffer end. Past the end of the data it yields 0 and leaves the read position
  // beyond the valid bytes (but inside the padding), so that the decoding step ends the entry.
  uint8_t ReadPackedByte() {
    if (inputPos > kInputSize - kStepMargin) RefillInput();
    if (inputPos >= inputEnd + kInputOverrun) return 0;
    return input[inputPos++];
  }

  // How a decoding step ends: go on, end the entry after a final flush (at its end, or on corrupt
  // data), or return at once (the output went past the entry's size).
  enum class Step : uint8_t { Continue, End, Fail, Return };

  // --- Bit input ---
  // Bits are read most significant first; a field of up to 16 bits is one 32-bit peek at the
  // current byte, which the buffer padding keeps inside the buffer. The symbol loops work on a
  // local copy of the read position: it stays in registers, where the members would be reloaded
  // after every window store (a byte store may alias anything).
  struct Cursor {
    const uint8_t* data;
    int pos;
    int bit;
    uint32_t Peek16() const {
      const uint8_t* p = data + pos;
      uint32_t v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
      return (v >> (16 - bit)) & 0xFFFF;
    }
    void Skip(int bits) {
      bit += bits;
      pos += bit >> 3;
      bit &= 7;
    }
    uint32_t Read(int bits) {
      uint32_t v = Peek16() >> (16 - bits);
      Skip(bits);
      return v;
    }
    void Refill() {}  // every field is a fresh peek
    uint32_t Decode(const PrefixTable& table) {
      uint32_t v = Peek16();
      uint32_t entry = table.quick[v >> (16 - PrefixTable::kQuickBits)];
      if (entry == 0) entry = DecodeWithLimits(table, v);
      Skip(int(entry & 15));
      return entry >> 4;
    }
  };
  Cursor TakeCursor() const { return Cursor{input, inputPos, inputBit}; }
  void PutCursor(const Cursor& in) {
    inputPos = in.pos;
    inputBit = in.bit;
  }
  // The same reads on the members, for the code outside the symbol loops.
  uint32_t Peek16() const { return TakeCursor().Peek16(); }
  void Skip(int bits) {
    Cursor in = TakeCursor();
    in.Skip(bits);
    PutCursor(in);
  }
  uint32_t ReadBits(int bits) {
    Cursor in = TakeCursor();
    uint32_t v = in.Read(bits);
    PutCursor(in);
    return v;
  }
  uint32_t DecodeWithTable(const PrefixTable& table) {
    Cursor in = TakeCursor();
    uint32_t s = in.Decode(table);
    PutCursor(in);
    return s;
  }

  bool RefillInput();

  // --- Block structure ---
  void ResetDecoderState(bool solid);
  bool ReadBlockHeader();
  Step HandleBlockEnd();
  void DecodeLzRun();
  Step DecodeLzItem(uint32_t room);
  // The distance state of the match symbols. The fast loop keeps a copy in registers.
  struct MatchState {
    uint32_t recent[4];
    uint32_t lastDistance;
    uint32_t lastLength;
    uint32_t lastLowDistance;
    uint32_t lowDistanceRepeats;
  };
  template <class Bits>
  bool DecodeMatch(Bits& in, MatchState& st, uint32_t symbol, uint32_t& length, uint32_t& distance);
  Step DecodePpmItem(uint32_t room);
  Step PpmItem(int c, uint32_t room);

  // --- Window ---
  Step CopyMatch(uint32_t length, uint32_t distance, uint32_t room);
  void CopyFromWindow(uint32_t length, uint32_t distance);
  Step MakeRoom(uint32_t length);
  void FlushWindow();
  // Where a run of items of up to `maxItem` bytes each stops: below it an item stays short of the
  // ring end, of unflushed bytes and of the next periodic flush.
  uint32_t RunLimit(uint32_t maxItem) const;
  bool FlushDue() const { return RingGap(windowPos, flushStart) >= kFlushChunk - kFlushEarly; }
  // An item may leave the write position at the ring end; the next one starts at its beginning.
  void WrapWindowPos() {
    if (windowPos >= kRingSize) windowPos -= kRingSize;
  }
  void EmitWindowRange(uint32_t start, uint32_t end);
  void EmitLimited(const uint8_t* data, uint32_t count);

  // --- PPM blocks (LzPpm.cpp) ---
  bool StartPpmBlock();
  int DecodePpmByte();
  Step DecodePpmRun();
  void ReleasePpm();

  // --- Filters (LzFilters.cpp) ---
  bool ReadFilterRecordLz();
  bool ReadFilterRecordPpm();
  bool ParseFilterRecord(uint32_t flags, const uint8_t* body, uint32_t bodySize);
  void DiscardAllFilters();
  void DeletePendingFilter(uint32_t slot);
  void RunPendingFilter(PendingFilter& filter);

  UnpackIo& stream;

  uint8_t* input = nullptr;  // kInputSize + kInputPadding bytes
  int inputPos = 0;
  int inputBit = 0;
  int inputEnd = 0;
  int refillMark = 0;
  bool inputFailed = false;  // the stream could not deliver more of this entry

  uint8_t* window = nullptr;  // kRingSize bytes and kCopyOverrun more that copies may read
  uint32_t windowPos = 0;     // below kRingSize between items
  uint32_t flushedPos = 0;
  uint32_t flushStart = 0;  // the write position at the last flush

  MatchState match = {};
  uint8_t previousLengths[kLzTableTotal] = {};
  bool tablesValid = false;
  BlockKind blockKind = BlockKind::Lz;
  uint8_t ppmEscape = 2;

  uint64_t expectedSize = 0;
  uint64_t producedSize = 0;

  PrefixTable mainTable;
  PrefixTable distanceTable;
  PrefixTable lowDistanceTable;
  PrefixTable repeatLengthTable;
  PrefixTable lengthCodeTable;
  // The fast loop's direct tables of the main, repeat-length and distance codes, whose entries
  // carry the symbol's extra-bit count and base too; kept with the input buffer, off the stack.
  uint32_t* fastTables = nullptr;

  // The model's view of the input. A member rather than a base, so that the decoder itself stays
  // free of virtual calls (and of a vtable that code built with RTTI would try to check).
  class PpmInput final : public PpmByteSource {
  public:
    explicit PpmInput(LzDecoder& owner) : owner(owner) {}
    uint8_t ReadPackedByte() override { return owner.ReadPackedByte(); }

  private:
    LzDecoder& owner;
  };
  PpmInput ppmInput{*this};
  PpmModel* ppm = nullptr;

  // Filter state. Slots of `pendingFilters` may be empty (null).
  GrowArray<FilterProgram*> filterPrograms;
  GrowArray<PendingFilter*> pendingFilters;
  GrowArray<uint32_t> lastBlockLengths;
  uint32_t lastFilterNumber = 0;
  uint8_t* recordBody = nullptr;  // the first FilterVm::kCodeBufferSize bytes of a record body
  FilterVm vm;
};
