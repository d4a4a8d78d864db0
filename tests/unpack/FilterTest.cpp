// Filter records inside LZ streams: the built-in filters, the record fields, pending filters held
// across flushes and entries, chaining, and interpreted programs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "UnpackTestSupport.h"
#include "unpack/FilterVm.h"
#include "unpack/StandardFilters.h"

namespace {

using A = VmAssembler;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWindow = LzDecoder::kWindowSize;

void Record(LzStreamWriter& s, const FilterRecordSpec& record) {
  auto [flags, body] = EncodeFilterRecord(record);
  s.FilterRecord(flags, body);
}

FilterRecordSpec NewProgram(int number, const Bytes& code, uint32_t offset, uint32_t length,
                            std::map<int, uint32_t> regs = {}) {
  FilterRecordSpec r;
  r.numberField = number + 1;
  r.code = code;
  r.offset = offset;
  r.length = length;
  r.registers = std::move(regs);
  return r;
}

// One entry: `prefix` literals, then the record(s) scheduled by `records` relative to the block
// start, then the block's bytes as stored in the window, then `suffix`.
Bytes DecodeFiltered(const Bytes& prefix, const std::vector<FilterRecordSpec>& records,
                     const Bytes& block, const Bytes& suffix = {}) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  s.Literals(prefix);
  for (const auto& r : records) Record(s, r);
  s.Literals(block);
  s.Literals(suffix);
  s.EndEntry(false);
  return DecodeOnce(s.TakeStream(), 1 << 30);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

TEST(StandardFilters, RecognisedByLengthAndCrcOnly) {
  for (int type = 1; type <= 7; ++type) {
    Bytes code = StandardFilterCode(type);
    EXPECT_EQ(RecogniseStandardFilter(code.data(), uint32_t(code.size())), type);
    code.back() ^= 0x40;
    EXPECT_EQ(RecogniseStandardFilter(code.data(), uint32_t(code.size())), 0);
  }
  Bytes code = StandardFilterCode(kFilterDelta);
  code.push_back(0);
  EXPECT_EQ(RecogniseStandardFilter(code.data(), uint32_t(code.size())), 0);
}

// Addresses after E8 (and E9 for type 2) made relative to their position in the output: the
// block starts after a 4-byte prefix, so the offset base is 4.
TEST(StandardFilters, X86CallAndJumpAddresses) {
  const Bytes block = {0xE8, 0x00, 0x01, 0x00, 0x00,   // 0x100 - 5
                       0xE8, 0xFF, 0xFF, 0xFF, 0xFF,   // -1, -1 + 10 >= 0: + 0x1000000
                       0xE8, 0x9C, 0xFF, 0xFF, 0xFF,   // -100, -100 + 15 < 0: kept
                       0xE8, 0x00, 0x00, 0x00, 0x01,   // 0x1000000: kept
                       0xE9, 0x10, 0x00, 0x00, 0x00,   // E9: type 2 only, 0x10 - 25
                       0xE8, 0x01, 0x02, 0x03};        // E8 in the last four bytes: never
  const Bytes prefix = {'A', 'B', 'C', 'D'};
  Bytes calls = block;
  calls[1] = 0xFB;
  calls[2] = 0x00;
  calls[6] = 0xFF, calls[7] = 0xFF, calls[8] = 0xFF, calls[9] = 0x00;
  Bytes jumps = calls;
  jumps[21] = 0xF7, jumps[22] = 0xFF, jumps[23] = 0xFF, jumps[24] = 0xFF;

  auto out1 = DecodeFiltered(prefix, {NewProgram(0, StandardFilterCode(1), 0, 29)}, block);
  EXPECT_EQ(out1, Concat({prefix, calls}));
  auto out2 = DecodeFiltered(prefix, {NewProgram(0, StandardFilterCode(2), 0, 29)}, block);
  EXPECT_EQ(out2, Concat({prefix, jumps}));
}

TEST(StandardFilters, DeltaCapitalsRgbAudio) {
  struct Case {
    const char* name;
    int type;
    std::map<int, uint32_t> regs;
    Bytes block, expected;
  } cases[] = {
      {"delta, two channels", kFilterDelta, {{0, 2}}, {1, 2, 3, 4}, {255, 253, 253, 249}},
      {"capitals", kFilterCapitals, {}, {2, 0x61, 'b', 2, 2, 'c'}, {0x41, 'b', 2, 'c'}},
      // Wide rows (no row above): per-channel deltas, then green added to red and blue.
      {"rgb, left neighbours", kFilterRgb, {{0, 1000}, {1, 0}},
       {0xFF, 0xFF, 0xFE, 0x01, 0x00, 0x02}, {3, 2, 2, 3, 1, 0xFF}},
      // Rows of 6 bytes: the fourth red sample is predicted from the one above (paeth choice).
      {"rgb, row above", kFilterRgb, {{0, 9}, {1, 100}},
       {0xF6, 0xD8, 0x1E, 0x05, 0, 0, 0, 0, 0, 0, 0, 0}, {10, 0, 0, 50, 0, 0, 20, 0, 0, 45, 0, 0}},
      {"audio, one channel", kFilterAudio, {{0, 1}}, {0xFF, 0xFF, 0xFE}, {1, 2, 4}},
      {"audio, two channels", kFilterAudio, {{0, 2}}, {0xFF, 0xFF, 0xFE, 0xFE}, {1, 2, 2, 4}},
      // Channel counts beyond the block leave nothing to do for the extra channels.
      {"delta, huge channel count", kFilterDelta, {{0, 0x7FFFFFFF}}, {1, 2}, {255, 254}},
      {"rgb, negative width and start", kFilterRgb, {{0, 1}, {1, 0xFFFFFFF0}},
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {1, 1, 1, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = DecodeFiltered({'x'},
                              {NewProgram(0, StandardFilterCode(c.type), 0,
                                          uint32_t(c.block.size()), c.regs)},
                              c.block, {'y'});
    EXPECT_EQ(out, Concat({{'x'}, c.expected, {'y'}}));
  }
}

TEST(StandardFilters, Ia64BranchTargets) {
  // One bundle with template 0x16 (all three slots may branch); slot 0 holds opcode 5.
  Bytes block(32, 0);
  auto setBits = [&](Bytes& b, uint32_t pos, uint32_t n, uint32_t v) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t bit = pos + i;
      if (v >> i & 1) b[bit / 8] |= uint8_t(1 << (bit % 8));
      else b[bit / 8] &= uint8_t(~(1 << (bit % 8)));
    }
  };
  block[0] = 0x16;
  setBits(block, 5 + 37, 4, 5);
  setBits(block, 5 + 13, 20, 0x12345);
  setBits(block, 46 + 37, 4, 4);  // slot 1: not a branch
  setBits(block, 46 + 13, 20, 0x777);
  Bytes expected = block;
  setBits(expected, 5 + 13, 20, 0x12345 - 1);  // the bundle number: 16 bytes before / 16
  Bytes prefix(16, 'p');
  auto out = DecodeFiltered(prefix, {NewProgram(0, StandardFilterCode(kFilterIa64), 0, 32)}, block);
  EXPECT_EQ(out, Concat({prefix, expected}));
}

// Over-long blocks: in-place filters leave the block as it is; the copying ones report the bytes
// behind the block, which the block load did not touch.
TEST(StandardFilters, SizeLimitsLeaveTheBlockOrReportTheBytesBehindIt) {
  Bytes block(0x1E000, 7);
  auto out = DecodeFiltered({}, {NewProgram(0, StandardFilterCode(kFilterDelta), 0, 0x1E000, {{0, 1}})},
                            block);
  EXPECT_EQ(out, Bytes(0x1E000, 0));
  Bytes big(0x3C000, 0xE8);
  out = DecodeFiltered({}, {NewProgram(0, StandardFilterCode(kFilterX86Call), 0, 0x3C000)}, big);
  EXPECT_EQ(out, big);
}

TEST(FilterRecords, NumberAndLengthAreReusedWhenAbsent) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  Record(s, NewProgram(0, StandardFilterCode(kFilterDelta), 0, 4, {{0, 1}}));
  s.Literals({1, 1, 1, 1});
  FilterRecordSpec again;  // no number, no length: program 0 over 4 bytes
  again.registers = {{0, 1}};
  Record(s, again);
  s.Literals({2, 2, 2, 2, 9});
  s.EndEntry(false);
  auto out = DecodeOnce(s.TakeStream(), 100);
  EXPECT_EQ(out, (Bytes{255, 254, 253, 252, 254, 252, 250, 248, 9}));
}

TEST(FilterRecords, NumberFieldZeroDiscardsAndBeyondTheListFails) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  Record(s, NewProgram(0, StandardFilterCode(kFilterDelta), 0, 2, {{0, 1}}));
  s.Literals({1, 1});
  // Field 0: the list is emptied, so number 0 is new again and carries the capitals code.
  FilterRecordSpec reset = NewProgram(-1, StandardFilterCode(kFilterCapitals), 0, 2);
  Record(s, reset);
  s.Literals({2, 'a', 'z'});
  FilterRecordSpec beyond;
  beyond.numberField = 3;  // number 2 with one program defined: the record fails
  beyond.length = 1;
  Record(s, beyond);
  s.Literals({'n', 'o', 't'});
  s.EndEntry(false);
  // The delta filter was discarded before its block was written out.
  EXPECT_EQ(DecodeOnce(s.TakeStream(), 100), (Bytes{1, 1, 'A', 'z'}));
}

TEST(FilterRecords, OffsetPlus258) {
  Bytes prefix(258 + 3, 'q');
  FilterRecordSpec r = NewProgram(0, StandardFilterCode(kFilterCapitals), 3, 2);
  r.plus258 = true;
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  Record(s, r);
  s.Literals(prefix);
  s.Literals({2, 'k', 'e'});
  s.EndEntry(false);
  EXPECT_EQ(DecodeOnce(s.TakeStream(), 1000), Concat({prefix, {'K', 'e'}}));
}

TEST(FilterRecords, IncompleteBlockHoldsTheFlushIntoTheNextSolidEntry) {
  MemoryIo io;
  auto decoder = std::make_unique<LzDecoder>(io);
  decoder->PrepareWindow();
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  Record(s, NewProgram(0, StandardFilterCode(kFilterDelta), 4, 8, {{0, 1}}));
  s.Literals({'a', 'b', 'c', 'd', 1, 1, 1, 1});
  s.EndEntry(false);
  io.SetPacked(s.TakeStream());
  decoder->SetExpectedSize(100);
  decoder->DecodeEntry(29, false);
  EXPECT_EQ(io.out, (Bytes{'a', 'b', 'c', 'd'}));

  io.out.clear();
  s.Literals({1, 1, 1, 1, 'e'});
  s.EndEntry(false);
  io.SetPacked(s.TakeStream());
  decoder->SetExpectedSize(100);
  decoder->DecodeEntry(29, true);
  EXPECT_EQ(io.out, (Bytes{255, 254, 253, 252, 251, 250, 249, 248, 'e'}));
}

TEST(FilterRecords, FiltersOnTheSameBlockAreChained) {
  FilterRecordSpec second;  // program 0 again, same start and length
  auto out = DecodeFiltered({}, {NewProgram(0, StandardFilterCode(kFilterX86Call), 0, 6), second},
                            {0xE8, 0x00, 0x01, 0x00, 0x00, 0x33});
  EXPECT_EQ(out, (Bytes{0xE8, 0xFE, 0x00, 0x00, 0x00, 0x33}));
}

// A record scheduled one window pass ahead (its start already passed but not yet flushed) is not
// applied at the next flush but one pass later.
TEST(FilterRecords, NextWindowMarkDefersTheFilterByOnePass) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  Bytes head(100, 5);
  s.Literals(head);
  Record(s, NewProgram(0, StandardFilterCode(kFilterDelta), kWindow - 50, 4, {{0, 1}}));
  uint32_t produced = 100;
  while (produced < kWindow + 300) {
    s.Match(250, 100);
    produced += 250;
  }
  s.EndEntry(false);
  auto expected = s.TakeExpected();
  // The block is window position 50 of the second pass: output bytes kWindow + 50 .. + 53.
  uint8_t prev = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    prev = uint8_t(prev - expected[kWindow + 50 + i]);
    expected[kWindow + 50 + i] = prev;
  }
  auto out = DecodeOnce(s.TakeStream(), expected.size());
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

// Blocks are loaded whole wherever they lie, across the end of the window's storage too: blocks
// of changing lengths one after the other around the end of the first window pass, at a few
// shifts so that every position there falls inside some block.
TEST(FilterRecords, BlocksAroundTheWindowEndAreFilteredWhole) {
  for (uint32_t shift : {0u, 11u, 23u}) {
    SCOPED_TRACE(shift);
    LzStreamWriter s;
    s.Header(LzTables::Uniform());
    s.Literals(Bytes(300, 7));
    uint32_t produced = 300;
    const uint32_t first = kWindow - 400 + shift;
    for (; produced + 258 <= first; produced += 258) s.Match(258, 100);
    for (; produced < first; ++produced) s.Literal('.');
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    uint32_t x = 99;
    for (uint32_t length = 29; produced < kWindow + 400; length = 29 + length * 7 % 31) {
      FilterRecordSpec r = NewProgram(0, StandardFilterCode(kFilterDelta), 0, length, {{0, 1}});
      if (!blocks.empty()) r.numberField = -1, r.code.clear();
      Record(s, r);
      blocks.push_back({produced, length});
      for (uint32_t i = 0; i < length; ++i) s.Literal(uint8_t((x = x * 1103515245u + 12345u) >> 24));
      produced += length;
    }
    s.Literals({'e', 'n', 'd'});
    s.EndEntry(false);
    auto expected = s.TakeExpected();
    for (auto [start, length] : blocks) {
      uint8_t prev = 0;
      for (uint32_t i = 0; i < length; ++i) expected[start + i] = prev = uint8_t(prev - expected[start + i]);
    }
    auto out = DecodeOnce(s.TakeStream(), expected.size());
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
  }
}

TEST(FilterPrograms, InterpretedProgramTransformsTheBlock) {
  // for (R0 = 0; R0 < R4; ++R0) ++byte[R0];
  A a;
  a.Op(kVmMov).With(A::R(0)).With(A::I(0));
  a.Op(kVmCmp).With(A::R(0)).With(A::R(4));
  a.Op(kVmJae).With(A::I(256 + 6));
  a.Op(kVmAdd, true).With(A::M(0)).With(A::I(1));
  a.Op(kVmInc).With(A::R(0));
  a.Op(kVmJmp).With(A::I(256 + 1));
  auto out = DecodeFiltered({'<'}, {NewProgram(0, a.Finish(), 0, 5)}, {1, 2, 3, 4, 0xFF}, {'>'});
  EXPECT_EQ(out, (Bytes{'<', 2, 3, 4, 5, 0, '>'}));
}

// The program reads its extra global data, a register from the record, the produced count and
// the use count, and reports a result range of its own.
TEST(FilterPrograms, GlobalDataRegistersAndResultRange) {
  A a;
  a.Op(kVmMovzx).With(A::R(0)).With(A::A(0x3C040));          // first extra global byte
  a.Op(kVmMov, true).With(A::A(0x1000)).With(A::R(0));
  a.Op(kVmMov, true).With(A::A(0x1001)).With(A::R(2));       // R2 from the register mask
  a.Op(kVmMov, true).With(A::A(0x1002)).With(A::R(6));       // bytes produced before the block
  a.Op(kVmMov, true).With(A::A(0x1003)).With(A::A(0x3C02C)); // use count
  a.Op(kVmMov).With(A::A(0x3C020)).With(A::I(0x1000));
  a.Op(kVmMov).With(A::A(0x3C01C)).With(A::I(4));
  auto code = a.Finish();
  FilterRecordSpec first = NewProgram(0, code, 0, 3, {{2, 0x42}});
  first.writeGlobal = true;
  first.globalData = {0x99, 1, 2};
  FilterRecordSpec second;
  second.offset = 3;
  second.registers = {{2, 0x43}};
  second.writeGlobal = true;
  second.globalData = {0x98};
  auto out = DecodeFiltered({'a', 'b'}, {first, second}, {7, 7, 7, 8, 8, 8});
  EXPECT_EQ(out, (Bytes{'a', 'b', 0x99, 0x42, 2, 0, 0x98, 0x43, 6, 1}));
}

// A program that runs out of budget leaves its block as it was and is disabled: its next use
// ends at once.
TEST(FilterPrograms, ExhaustedBudgetDisablesTheProgram) {
  A loop;
  loop.Op(kVmAdd, true).With(A::M(0)).With(A::I(1));
  loop.Op(kVmJmp).With(A::I(0));  // itself, forever
  FilterRecordSpec first = NewProgram(0, loop.Finish(), 0, 3);
  FilterRecordSpec second;
  second.offset = 3;
  auto out = DecodeFiltered({}, {first, second}, {1, 2, 3, 4, 5, 6});
  // The first run added 1 to byte 0 before looping; the result range is the block as loaded
  // and changed. The second run returns at once.
  EXPECT_EQ(out, (Bytes{2, 2, 3, 4, 5, 6}));
}

// A block longer than the window can never be completed: the flush stays held at its start while
// the window fills up, and none of the held bytes may come out, filtered or not.
TEST(FilterRecords, BlockThatCannotCompleteHoldsItsBytes) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  Bytes head = {'k', 'e', 'p', 't'};
  s.Literals(head);
  Record(s, NewProgram(0, StandardFilterCode(kFilterDelta), 0, 0x7FFFFFFF, {{0, 1}}));
  uint32_t produced = 4;
  while (produced < kWindow + 5000) {
    s.Match(250, 1 + produced % 1000);
    produced += 250;
  }
  s.Literals({'e', 'n', 'd'});
  s.EndEntry(false);
  EXPECT_EQ(DecodeOnce(s.TakeStream(), uint64_t(produced) + 3), head);
}

// The address filters skip through the data eight bytes at a time; on dense and sparse opcodes at
// every alignment they must agree with the plain byte-by-byte rule.
TEST(StandardFilters, X86ScanAgreesWithTheBytewiseRule) {
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    const bool jumps = round % 2;
    const uint32_t size = 5 + rng() % 300;
    const uint32_t offset = rng();
    std::vector<uint8_t> memory(FilterVm::kMemorySize + FilterVm::kMemorySpare);
    for (uint32_t i = 0; i < size; ++i) {
      uint32_t r = rng() % (round % 3 == 0 ? 4 : 40);
      memory[i] = r == 0 ? 0xE8 : r == 1 ? 0xE9 : uint8_t(rng());
    }
    std::vector<uint8_t> expected = memory;
    for (uint32_t p = 0; int64_t(p) < int64_t(size) - 4;) {
      uint8_t b = expected[p++];
      if (b != 0xE8 && !(jumps && b == 0xE9)) continue;
      uint32_t o = p + offset, a;
      std::memcpy(&a, &expected[p], 4);
      if (int32_t(a) < 0 && int32_t(a + o) >= 0) a += 0x1000000;
      else if (int32_t(a) >= 0 && a < 0x1000000) a -= o;
      std::memcpy(&expected[p], &a, 4);
      p += 4;
    }
    uint32_t regs[8] = {};
    regs[4] = size;
    regs[6] = offset;
    RunStandardFilter(jumps ? kFilterX86CallJump : kFilterX86Call, memory.data(), regs);
    ASSERT_EQ(memory, expected) << "round " << round;
  }
}
