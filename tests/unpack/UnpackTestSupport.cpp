/*
 * Writes packed LZ streams bit by bit and keeps beside them the output a decoder should give.
 * LzStreamWriter turns each item into prefix codes and replays it on its own window; Header must
 * come first, because it sets the codes the items use. EncodeFilterRecord and VmAssembler build
 * the filter part, while MemoryIo and DecodeOnce run a finished stream through LzDecoder. Window,
 * recent distances and code lengths outlive TakeStream and TakeExpected, so one writer can produce
 * consecutive solid entries.
 */
#include "UnpackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "crypt/Crc32.h"
#include "unpack/LzTables.h"

namespace {

constexpr uint32_t kMask = LzDecoder::kWindowMask;

bool HasByteModeBit(int op) {
  static const bool kTable[40] = {1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0};
  return kTable[op];
}

// Searches from the top for the largest base not above the value; the check catches values past
// the last range. Lengths 226 to 257 of a repeated distance, for example, are values 224 to 255
// with 5 extra bits.
int FindLengthCode(uint32_t value) {
  for (int c = 27; c >= 0; --c)
    if (kLengthCodes.entry[c].base <= value) {
      EXPECT_LT(value, kLengthCodes.entry[c].base + (1u << kLengthCodes.entry[c].bits));
      return c;
    }
  return 0;
}

}  // namespace

void BitWriter::PutVarValue(uint32_t v) {
  if (v < 16) {
    Put(0, 2);
    Put(v, 4);
  } else if (v < 256) {
    Put(1, 2);
    Put(v, 8);
  } else if (v >= 0xFFFFFF00u) {
    // A zero nibble marks this form, since plain 8-bit values start at 16 and have a nonzero high
    // nibble. 0xFFFFFFFE thus takes 14 bits: 01, 0000, 0xFE.
    Put(1, 2);
    Put(0, 4);
    Put(v & 0xFF, 8);
  } else if (v < 0x10000) {
    Put(2, 2);
    Put(v, 16);
  } else {
    Put(3, 2);
    Put(v >> 16, 16);
    Put(v & 0xFFFF, 16);
  }
}

// Hands out at most chunk bytes per call, then 0 at the end, or -1 with errorAtEnd. A count that
// is no multiple of 16 is only recorded here; DecodeOnce turns it into a test failure.
int MemoryIo::readPacked(uint8_t* buffer, int count) {
  if (count % 16 != 0) badCount = true;
  size_t n = std::min<size_t>({size_t(count), size_t(chunk), packed.size() - pos});
  if (n == 0 && errorAtEnd) return -1;
  if (n > 0) std::memcpy(buffer, packed.data() + pos, n);
  pos += n;
  return int(n);
}

// Shorter codes come first, equal lengths in symbol order. Lengths {2, 1, 2} give symbol 1 the
// code 0, then symbols 0 and 2 the codes 10 and 11. Symbols of length 0 are skipped.
std::vector<CanonicalCode> MakeCanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::vector<CanonicalCode> codes(lengths.size());
  uint32_t next = 0;
  for (int len = 1; len <= 15; ++len) {
    for (size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == len) codes[s] = {next++, len};
    next <<= 1;
  }
  return codes;
}

// Gives every symbol a code: 299 fit in 9 bits, 60 in 6, and 17 and 28 in 5. The four parts add up
// to the 404 lengths a header carries.
LzTables LzTables::Uniform() {
  LzTables t;
  t.main.assign(299, 9);
  t.distance.assign(60, 6);
  t.lowDistance.assign(17, 5);
  t.repeatLength.assign(28, 5);
  return t;
}

LzStreamWriter::LzStreamWriter() : previousLengths(404, 0), window(LzDecoder::kWindowSize, 0) {}

void LzStreamWriter::PutCode(const std::vector<CanonicalCode>& codes, uint32_t symbol) {
  ASSERT_LT(symbol, codes.size());
  ASSERT_NE(codes[symbol].length, 0) << "symbol " << symbol << " has no code";
  w.Put(codes[symbol].code, codes[symbol].length);
}

void LzStreamWriter::Header(const LzTables& tables, bool keepPrevious, bool runs,
                            const std::vector<uint8_t>* lengthCodeLengths) {
  w.AlignByte();
  w.PutBit(0);
  w.PutBit(keepPrevious ? 1 : 0);
  // With zeros as the base, each delta written below is the length itself.
  if (!keepPrevious) std::fill(previousLengths.begin(), previousLengths.end(), 0);
  lastLowDistance = 0;
  lowDistanceRepeats = 0;

  std::vector<uint8_t> lcl = lengthCodeLengths ? *lengthCodeLengths : std::vector<uint8_t>(20, 5);
  for (size_t i = 0; i < 20;) {
    // 15 is an escape: a following 0 means length 15, anything else a zero run of that number plus
    // 2. Hence runs start at 3 and stop at 17, the most 4 bits can hold.
    if (lcl[i] == 15) {
      w.Put(15, 4);
      w.Put(0, 4);
      ++i;
      continue;
    }
    size_t run = 0;
    while (i + run < 20 && lcl[i + run] == 0 && run < 17) ++run;
    if (run >= 3) {
      w.Put(15, 4);
      w.Put(uint32_t(run - 2), 4);
      i += run;
      continue;
    }
    w.Put(lcl[i], 4);
    ++i;
  }
  lengthCodeCodes = MakeCanonicalCodes(lcl);

  std::vector<uint8_t> lengths;
  for (auto* part : {&tables.main, &tables.distance, &tables.lowDistance, &tables.repeatLength})
    lengths.insert(lengths.end(), part->begin(), part->end());
  EXPECT_EQ(lengths.size(), 404u);
  // Runs compare the new lengths, not the deltas, and may cross from one table into the next, as
  // all four are joined here. Short runs hold 3 to 10 entries, long ones 11 to 138; the first
  // entry has no predecessor to repeat.
  for (size_t i = 0; i < lengths.size();) {
    if (runs) {
      size_t run = 0;
      if (lengths[i] == 0) {
        while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138) ++run;
        if (run >= 3) {
          if (run <= 10) {
            PutCode(lengthCodeCodes, 18);
            w.Put(uint32_t(run - 3), 3);
          } else {
            PutCode(lengthCodeCodes, 19);
            w.Put(uint32_t(run - 11), 7);
          }
          i += run;
          continue;
        }
      } else if (i > 0) {
        while (i + run < lengths.size() && lengths[i + run] == lengths[i - 1] && run < 138) ++run;
        if (run >= 3) {
          if (run <= 10) {
            PutCode(lengthCodeCodes, 16);
            w.Put(uint32_t(run - 3), 3);
          } else {
            PutCode(lengthCodeCodes, 17);
            w.Put(uint32_t(run - 11), 7);
          }
          i += run;
          continue;
        }
      }
    }
    // Deltas are modulo 16: going from length 15 to 9 writes (9 - 15) & 15 = 10.
    PutCode(lengthCodeCodes, (lengths[i] - previousLengths[i]) & 15);
    ++i;
  }
  previousLengths = lengths;
  mainCodes = MakeCanonicalCodes(tables.main);
  distanceCodes = MakeCanonicalCodes(tables.distance);
  lowCodes = MakeCanonicalCodes(tables.lowDistance);
  repeatCodes = MakeCanonicalCodes(tables.repeatLength);
}

void LzStreamWriter::Literal(uint8_t b) {
  PutCode(mainCodes, b);
  window[windowPos] = b;
  windowPos = (windowPos + 1) & kMask;
  expected.push_back(b);
}

// Copies bytewise so that an overlapping match reads what it has just written: distance 2 after
// "ab" with length 5 gives "ababa". The mask wraps sources before the start into the window's
// initial zeros.
void LzStreamWriter::CopyModel(uint32_t length, uint32_t distance) {
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t b = window[(windowPos - distance) & kMask];
    window[windowPos] = b;
    windowPos = (windowPos + 1) & kMask;
    expected.push_back(b);
  }
}

// Distance must be at least 1, or the slot search runs below slot 0. With lowRepeat the low four
// bits must equal those of the last low code.
void LzStreamWriter::Match(uint32_t length, uint32_t distance, bool lowRepeat) {
  int slot = 59;
  while (kDistanceSlots.entry[slot].base + 1 > distance) --slot;
  const LzValueTable& ds = kDistanceSlots.entry[slot];
  uint32_t extra = distance - ds.base - 1;
  ASSERT_LT(extra, 1u << ds.bits);
  // Far matches imply extra length, which is taken off before coding: length 12 at distance
  // 0x40000 is written as 12 - 3 - 2 = 7.
  uint32_t adjust = (distance >= 0x2000) + (distance >= 0x40000);
  ASSERT_GE(length, 3 + adjust);
  uint32_t value = length - 3 - adjust;
  int c = FindLengthCode(value);
  PutCode(mainCodes, 271 + c);
  w.Put(value - kLengthCodes.entry[c].base, kLengthCodes.entry[c].bits);
  PutCode(distanceCodes, uint32_t(slot));
  if (ds.bits > 0) {
    if (slot <= 9) {
      w.Put(extra, ds.bits);
    } else {
      if (ds.bits > 4) w.Put(extra >> 4, ds.bits - 4);
      uint32_t low = extra & 15;
      // Symbol 16 covers this match and the next 15 that need low bits. Those write no low code,
      // so their distances must share the last low value.
      if (lowDistanceRepeats > 0) {
        ASSERT_EQ(low, lastLowDistance);
        --lowDistanceRepeats;
      } else if (lowRepeat) {
        ASSERT_EQ(low, lastLowDistance);
        PutCode(lowCodes, 16);
        lowDistanceRepeats = 15;
      } else {
        PutCode(lowCodes, low);
        lastLowDistance = low;
      }
    }
  }
  recent[3] = recent[2];
  recent[2] = recent[1];
  recent[1] = recent[0];
  recent[0] = distance;
  lastDistance = distance;
  lastLength = length;
  CopyModel(length, distance);
}

// Length is fixed at 2 and distance runs from 1 to 256. The match enters the recent distances like
// a long one.
void LzStreamWriter::ShortMatch(uint32_t distance) {
  int j = 7;
  while (kShortDistances[j].base + 1 > distance) --j;
  PutCode(mainCodes, 263 + j);
  w.Put(distance - kShortDistances[j].base - 1, kShortDistances[j].bits);
  recent[3] = recent[2];
  recent[2] = recent[1];
  recent[1] = recent[0];
  recent[0] = distance;
  lastDistance = distance;
  lastLength = 2;
  CopyModel(2, distance);
}

// Moves the chosen distance to the front: k = 2 turns a, b, c, d into c, a, b, d. Length must be
// at least 2 and gets no bonus for far distances.
void LzStreamWriter::RepeatDistance(int k, uint32_t length) {
  uint32_t distance = recent[k];
  for (int i = k; i > 0; --i) recent[i] = recent[i - 1];
  recent[0] = distance;
  PutCode(mainCodes, 259 + k);
  int c = FindLengthCode(length - 2);
  PutCode(repeatCodes, uint32_t(c));
  w.Put(length - 2 - kLengthCodes.entry[c].base, kLengthCodes.entry[c].bits);
  lastDistance = distance;
  lastLength = length;
  CopyModel(length, distance);
}

void LzStreamWriter::RepeatLast() {
  PutCode(mainCodes, 258);
  if (lastLength != 0) CopyModel(lastLength, lastDistance);
}

void LzStreamWriter::NewTables(const LzTables& tables, bool keepPrevious) {
  // The end-of-block symbol must use the old codes, so it goes out before Header replaces them.
  PutCode(mainCodes, 256);
  w.PutBit(1);
  Header(tables, keepPrevious);
}

void LzStreamWriter::EndEntry(bool nextHasHeader) {
  PutCode(mainCodes, 256);
  w.PutBit(0);
  w.PutBit(nextHasHeader ? 1 : 0);
}

void LzStreamWriter::FilterRecord(uint8_t flags, const std::vector<uint8_t>& body) {
  PutCode(mainCodes, 257);
  w.Put(flags, 8);
  // Forms 1 to 6 are the body size itself, 7 stores size - 7 in 8 bits, and 8 the full size in 16
  // bits.
  uint32_t form = (flags & 7) + 1;
  if (form == 8) {
    w.Put(uint32_t(body.size()), 16);
  } else if (form == 7) {
    w.Put(uint32_t(body.size() - 7), 8);
  } else {
    EXPECT_EQ(body.size(), form);
  }
  for (uint8_t b : body) w.Put(b, 8);
}

std::vector<uint8_t> LzStreamWriter::TakeStream() {
  std::vector<uint8_t> out = std::move(w.bytes);
  w = BitWriter();
  return out;
}

std::vector<uint8_t> LzStreamWriter::TakeExpected() {
  std::vector<uint8_t> out = std::move(expected);
  // A moved-from vector has no specified content, so it is emptied for the next entry.
  expected.clear();
  return out;
}

// Flags are gathered while the body is written and returned apart from it, because FilterRecord
// puts them first. The order of the fields is part of the format.
std::pair<uint8_t, std::vector<uint8_t>> EncodeFilterRecord(const FilterRecordSpec& record) {
  uint8_t flags = 7;  // body size in 16 bits
  BitWriter b;
  if (record.numberField >= 0) {
    flags |= 0x80;
    b.PutVarValue(uint32_t(record.numberField));
  }
  if (record.plus258) flags |= 0x40;
  b.PutVarValue(record.offset);
  if (record.length >= 0) {
    flags |= 0x20;
    b.PutVarValue(uint32_t(record.length));
  }
  if (!record.registers.empty()) {
    flags |= 0x10;
    uint32_t mask = 0;
    for (auto& [r, v] : record.registers) mask |= 1u << r;
    // Bit r announces a value for register r: registers 0 and 1 give mask 3, followed by their two
    // values.
    b.Put(mask, 7);
    for (auto& [r, v] : record.registers) b.PutVarValue(v);
  }
  if (!record.code.empty()) {
    b.PutVarValue(uint32_t(record.code.size()));
    for (uint8_t c : record.code) b.Put(c, 8);
  }
  if (record.writeGlobal) {
    flags |= 0x08;
    b.PutVarValue(uint32_t(record.globalData.size()));
    for (uint8_t c : record.globalData) b.Put(c, 8);
  }
  return {flags, b.bytes};
}

VmAssembler::VmAssembler() = default;

// Must precede the first Op and needs at least one byte, since size - 1 is stored. Setting started
// keeps Op from writing the "no data" bit.
void VmAssembler::StaticData(const std::vector<uint8_t>& data) {
  started = true;
  w.PutBit(1);
  w.PutVarValue(uint32_t(data.size() - 1));
  for (uint8_t b : data) w.Put(b, 8);
}

VmAssembler& VmAssembler::Op(int opcode, bool byteMode) {
  if (!started) {
    w.PutBit(0);
    started = true;
  }
  // The first bit tells the widths apart: opcode 7 is 0111, opcode 8 is 32, or 100000.
  if (opcode < 8) w.Put(uint32_t(opcode), 4);
  else w.Put(uint32_t(opcode + 24), 6);
  lastByteMode = HasByteModeBit(opcode) && byteMode;
  if (HasByteModeBit(opcode)) w.PutBit(byteMode ? 1 : 0);
  return *this;
}

// The prefixes 1, 00, 010, 0110 and 0111 tell the operand kinds apart. Immediate width follows the
// preceding Op, so operands must come right after their instruction.
VmAssembler& VmAssembler::With(const Operand& op) {
  switch (op.kind) {
    case Operand::Reg:
      w.Put(8 | op.reg, 4);
      break;
    case Operand::Int:
      w.Put(0, 2);
      if (lastByteMode) w.Put(op.value & 0xFF, 8);
      else w.PutVarValue(op.value);
      break;
    case Operand::Mem:
      w.Put(2, 3);
      w.Put(op.reg, 3);
      break;
    case Operand::MemDisp:
      w.Put(6, 4);
      w.Put(op.reg, 3);
      w.PutVarValue(op.value);
      break;
    case Operand::MemAbs:
      w.Put(7, 4);
      w.PutVarValue(op.value);
      break;
  }
  return *this;
}

std::vector<uint8_t> VmAssembler::Finish() {
  if (!started) w.PutBit(0);
  // Byte 0 is the XOR of all the others, so the whole code XORs to zero.
  std::vector<uint8_t> code(1, 0);
  code.insert(code.end(), w.bytes.begin(), w.bytes.end());
  for (size_t i = 1; i < code.size(); ++i) code[0] ^= code[i];
  return code;
}

// Returns filler bytes, not a working program, that have the wanted length, CRC and check byte.
// Length must be at least 7 so that the varied bytes stay clear of byte 0.
std::vector<uint8_t> ForgeCode(uint32_t length, uint32_t crc) {
  // The CRC register is linear in the data: solve for four bytes at the end by elimination over
  // GF(2), retrying a free byte until the check byte (XOR of the rest) comes out as chosen.
  struct Row {
    uint32_t image = 0, preimage = 0;
  } basis[32];
  // Each row pairs a CRC change with the four-byte change causing it; basis[bit] ends up with bit
  // as its highest set bit.
  for (int i = 0; i < 32; ++i) {
    uint32_t x = 1u << i;
    uint8_t bytes[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
    Row row{Crc32Update(0, bytes, 4), x};
    for (int bit = 31; bit >= 0 && row.image != 0; --bit) {
      if (!(row.image >> bit & 1)) continue;
      if (basis[bit].image == 0) {
        basis[bit] = row;
        break;
      }
      row.image ^= basis[bit].image;
      row.preimage ^= basis[bit].preimage;
    }
  }
  std::vector<uint8_t> code(length);
  for (uint32_t i = 1; i < length; ++i) code[i] = uint8_t(i * 37 + 11);
  code[0] = 0x5A;
  // One check byte matches about once in 256 tries, so 65536 attempts leave ample room.
  for (int attempt = 0; attempt < 65536; ++attempt) {
    code[length - 5] = uint8_t(attempt);
    code[length - 6] = uint8_t(attempt >> 8);
    std::fill(code.end() - 4, code.end(), 0);
    // The register change still needed while the last four bytes are zero; the basis turns it into
    // those bytes.
    uint32_t y = ~crc ^ Crc32Update(0xFFFFFFFF, code.data(), length);
    uint32_t x = 0;
    for (int bit = 31; bit >= 0; --bit)
      if (y >> bit & 1) {
        y ^= basis[bit].image;
        x ^= basis[bit].preimage;
      }
    for (int k = 0; k < 4; ++k) code[length - 4 + k] = uint8_t(x >> (8 * k));
    uint8_t check = 0;
    for (uint32_t i = 1; i < length; ++i) check ^= code[i];
    if (check == code[0]) {
      EXPECT_EQ(~Crc32Update(0xFFFFFFFF, code.data(), length), crc);
      return code;
    }
  }
  ADD_FAILURE() << "could not forge code";
  return code;
}

std::vector<uint8_t> StandardFilterCode(int type) {
  struct Known {
    int type;
    uint32_t length, crc;
  };
  static const Known kKnown[] = {{1, 53, 0xAD576887}, {2, 57, 0x3CD7E57E}, {3, 120, 0x3769893F},
                                 {6, 29, 0x0E06077D}, {4, 149, 0x1C2C5DC8}, {5, 216, 0xBC85E701},
                                 {7, 40, 0x46B9C560}};
  for (const Known& k : kKnown)
    if (k.type == type) return ForgeCode(k.length, k.crc);
  // EncodeFilterRecord leaves empty code out of the record.
  return {};
}

// Uses a fresh decoder and window, and ignores DecodeEntry's result: corrupt input shows only as
// missing or wrong output.
std::vector<uint8_t> DecodeOnce(const std::vector<uint8_t>& packed, uint64_t expectedSize,
                                int version, int chunk) {
  MemoryIo io(packed, chunk);
  auto decoder = std::make_unique<LzDecoder>(io);
  decoder->PrepareWindow();
  decoder->SetExpectedSize(expectedSize);
  decoder->DecodeEntry(version, false);
  EXPECT_FALSE(io.badCount);
  return io.out;
}
