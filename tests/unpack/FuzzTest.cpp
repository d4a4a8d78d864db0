// Damaged streams must only end the entry: truncated, bit-flipped and random inputs may produce
// any output, but never a read or write outside the decoder's buffers (run under the sanitizer
// build to make that visible) and never different output for the same input.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "UnpackTestSupport.h"
#include "unpack/FilterVm.h"
#include "unpack/StandardFilters.h"

namespace {

using A = VmAssembler;
using Bytes = std::vector<uint8_t>;

void Record(LzStreamWriter& s, const FilterRecordSpec& record) {
  auto [flags, body] = EncodeFilterRecord(record);
  s.FilterRecord(flags, body);
}

Bytes SeedWithFilters() {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  Bytes text;
  for (int i = 0; i < 600; ++i) text.push_back(uint8_t("filters and more "[i % 17]));
  FilterRecordSpec delta;
  delta.numberField = 1;
  delta.code = StandardFilterCode(kFilterDelta);
  delta.length = 64;
  delta.registers = {{0, 3}};
  Record(s, delta);
  s.Literals(Bytes(text.begin(), text.begin() + 100));
  A prog;
  prog.StaticData({9, 8, 7});
  prog.Op(kVmMov).With(A::R(0)).With(A::I(0));
  prog.Op(kVmCmp).With(A::R(0)).With(A::R(4));
  prog.Op(kVmJae).With(A::I(256 + 7));
  prog.Op(kVmXor, true).With(A::M(0)).With(A::I(0x55));
  prog.Op(kVmAdd).With(A::R(0)).With(A::I(1));
  prog.Op(kVmPush).With(A::M(0, 0x3C000));
  prog.Op(kVmJmp).With(A::I(256 + 1));
  FilterRecordSpec vmRecord;
  vmRecord.numberField = 2;
  vmRecord.code = prog.Finish();
  vmRecord.offset = 10;
  vmRecord.length = 200;
  vmRecord.writeGlobal = true;
  vmRecord.globalData = {1, 2, 3, 4, 5};
  Record(s, vmRecord);
  s.Literals(Bytes(text.begin() + 100, text.end()));
  for (int i = 0; i < 40; ++i) s.Match(3 + i * 5, 1 + i * 13);
  FilterRecordSpec rgb;
  rgb.numberField = 3;
  rgb.code = StandardFilterCode(kFilterRgb);
  rgb.length = 300;
  rgb.registers = {{0, 30}, {1, 1}};
  Record(s, rgb);
  FilterRecordSpec audio;
  audio.numberField = 4;
  audio.code = StandardFilterCode(kFilterAudio);
  audio.length = 300;
  audio.registers = {{0, 2}};
  Record(s, audio);
  FilterRecordSpec e8;
  e8.numberField = 5;
  e8.code = StandardFilterCode(kFilterX86CallJump);
  e8.length = 100;
  Record(s, e8);
  s.Literals(Bytes(text.begin(), text.begin() + 300));
  s.EndEntry(false);
  return s.TakeStream();
}

Bytes SeedWithBlocks() {
  LzStreamWriter s;
  s.Header(LzTables::Uniform(), false, true);
  for (int i = 0; i < 300; ++i) s.Literal(uint8_t(i * 7));
  s.Match(100, 77);
  s.ShortMatch(3);
  s.RepeatDistance(1, 30);
  s.Match(50, 0x50);
  s.Match(20, 0x60, true);
  LzTables t = LzTables::Uniform();
  for (int i = 0; i < 299; ++i) t.main[i] = uint8_t(i >= 256 ? 8 : (i % 2 ? 0 : 9));
  t.main[0] = 15;
  s.NewTables(t);
  for (int i = 0; i < 100; ++i) s.Literal(uint8_t(2 + 2 * i));
  s.RepeatLast();
  s.NewTables(LzTables::Uniform(), true);
  s.Match(258, 0x300000);
  s.EndEntry(true);
  return s.TakeStream();
}

class Fuzzer {
public:
  Fuzzer() : decoder(std::make_unique<LzDecoder>(io)) { decoder->PrepareWindow(); }

  Bytes Decode(const Bytes& packed, uint64_t expected, bool solid, int chunk) {
    io.SetPacked(packed);
    io.chunk = chunk;
    io.out.clear();
    decoder->SetExpectedSize(expected);
    decoder->DecodeEntry(29, solid);
    EXPECT_FALSE(io.badCount);
    return io.out;
  }

  MemoryIo io;
  std::unique_ptr<LzDecoder> decoder;
};

}  // namespace

TEST(Fuzz, TruncatedStreamsEndCleanly) {
  for (const Bytes& seed : {SeedWithFilters(), SeedWithBlocks()}) {
    Fuzzer f;
    for (size_t cut = 0; cut < seed.size(); cut += 1 + cut / 16) {
      Bytes truncated(seed.begin(), seed.begin() + cut);
      f.Decode(truncated, 1 << 20, false, cut % 2 ? 16 : 1 << 30);
    }
  }
}

TEST(Fuzz, FlippedBitsNeverLeaveTheBuffers) {
  std::mt19937 rng(1234);
  for (const Bytes& seed : {SeedWithFilters(), SeedWithBlocks()}) {
    Fuzzer f;
    for (int round = 0; round < 3000; ++round) {
      Bytes damaged = seed;
      int flips = 1 + int(rng() % 4);
      for (int k = 0; k < flips; ++k) damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
      // Solid entries after damaged ones exercise whatever state the damage left.
      bool solid = round % 5 == 4;
      uint64_t expected = round % 3 == 0 ? 100 : 1 << 20;
      f.Decode(damaged, expected, solid, round % 2 ? 48 : 1 << 30);
    }
  }
}

TEST(Fuzz, RandomStreamsAreDecodedDeterministically) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    Bytes noise(16 + rng() % 3000);
    for (auto& b : noise) b = uint8_t(rng());
    noise[0] &= 0x3F;  // an LZ block header, mostly
    auto first = DecodeOnce(noise, 1 << 20);
    auto second = DecodeOnce(noise, 1 << 20, 29, 16);
    EXPECT_EQ(first, second) << "round " << round;
  }
}
