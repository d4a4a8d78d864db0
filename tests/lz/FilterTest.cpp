#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "crypt/Crc32.h"
#include "tools/lib/lz/LzFilters.h"
#include "unpack/FilterVm.h"
#include "unpack/LzFilterTypes.h"
#include "unpack/StandardFilters.h"
#include "platform/Memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kVmSize = 0x40000 + 4;

bool CheckByteValid(const Bytes& code) {
  uint8_t x = 0;
  for (size_t i = 1; i < code.size(); i++) x ^= code[i];
  return x == code[0];
}

TEST(FilterCode, DecoderRecognisesOurProgramsAsTheBuiltInFilters) {
  struct Case {
    lz::FilterKind kind;
    int type;
  } cases[] = {{lz::FilterKind::X86, kFilterX86CallJump}, {lz::FilterKind::Delta, kFilterDelta}};
  for (const Case& c : cases) {
    const Bytes& code = lz::StandardFilterCode(c.kind);
    ASSERT_FALSE(code.empty());
    EXPECT_TRUE(CheckByteValid(code));
    EXPECT_EQ(RecogniseStandardFilter(code.data(), uint32_t(code.size())), c.type);
  }
}

TEST(FilterCode, SolverReachesAnyCrc) {
  for (uint32_t target : {0u, 0xFFFFFFFFu, 0x12345678u, 0x80000001u}) {
    Bytes code(40, 0x5A);
    ASSERT_TRUE(lz::SolveFilterCode(code, 30, target));
    EXPECT_TRUE(CheckByteValid(code));
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, code.data(), code.size()), target);
  }
}

// Runs the decoder's built-in filter on `block` as FlushWindow would and returns its result.
Bytes RunDecoderFilter(int type, const Bytes& block, uint32_t r0, uint32_t offset) {
  std::vector<uint8_t> memory(kVmSize, 0);
  std::memcpy(memory.data(), block.data(), block.size());
  const uint32_t size = uint32_t(block.size());
  uint32_t regs[8] = {r0, 0, 0, 0x3C000, size, 0, offset, 0x40000};
  auto store = [&](uint32_t at, uint32_t v) { std::memcpy(memory.data() + at, &v, 4); };
  store(0x3C01C, size);
  store(0x3C020, 0);
  RunStandardFilter(type, memory.data(), regs);
  uint32_t pos, len;
  std::memcpy(&len, memory.data() + 0x3C01C, 4);
  std::memcpy(&pos, memory.data() + 0x3C020, 4);
  return Bytes(memory.begin() + pos, memory.begin() + pos + len);
}

void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(X86Filter, DecoderUndoesTheTransformAtEveryOperandBoundary) {
  // Operands on both sides of each edge of the decoder's map, for a block at offset 0 and far in.
  for (uint32_t blockOffset : {0u, 0x123456u, 0x5000000u}) {
    SCOPED_TRACE(blockOffset);
    Bytes block(0x400, 0x90);
    std::vector<int64_t> operands;
    for (int64_t edge : {int64_t(0), int64_t(0x1000000)}) {
      for (int64_t o : {int64_t(1), int64_t(blockOffset) + 1, int64_t(blockOffset) + 0x200}) {
        for (int64_t delta : {-1, 0, 1}) operands.push_back(edge - o + delta);
      }
    }
    for (int64_t v : {int64_t(INT32_MIN), int64_t(INT32_MAX), int64_t(-1), int64_t(0x7FFFFF), int64_t(0xFFFFFF)})
      operands.push_back(v);
    size_t at = 0;
    for (int64_t v : operands) {
      block[at] = (at / 5) % 2 ? 0xE9 : 0xE8;
      PutLe32(block, at + 1, uint32_t(v));
      at += 5;
    }
    // An opcode in the last four bytes is never looked at.
    block[block.size() - 4] = 0xE8;
    Bytes encoded = block;
    lz::EncodeX86Block(encoded.data(), uint32_t(encoded.size()), blockOffset);
    EXPECT_NE(encoded, block);
    EXPECT_EQ(RunDecoderFilter(kFilterX86CallJump, encoded, 0, blockOffset), block);
  }
}

TEST(X86Filter, RandomBlocksSurviveTheRoundTrip) {
  std::mt19937 rng(7);
  for (int round = 0; round < 8; round++) {
    Bytes block(1000 + rng() % 5000);
    for (auto& b : block) b = rng() % 4 ? uint8_t(rng()) : uint8_t(0xE8 + rng() % 2);
    const uint32_t offset = rng() % 0x10000000;
    Bytes encoded = block;
    lz::EncodeX86Block(encoded.data(), uint32_t(encoded.size()), offset);
    ASSERT_EQ(RunDecoderFilter(kFilterX86CallJump, encoded, 0, offset), block);
  }
}

// Runs our X64 program over `block` as the decoder does for a record without extra global data:
// on the interpreter, or natively (empty when the native run declines).
Bytes RunOurX64Program(const Bytes& block, uint32_t offset, bool native, uint32_t sizeRegister = 0) {
  const Bytes& code = lz::FilterProgramCode(lz::FilterKind::X64);
  FilterVm vm;
  vm.EnsureMemory();
  std::memcpy(vm.CodeBuffer(), code.data(), code.size());
  FilterProgram program{};
  vm.PrepareProgram(vm.CodeBuffer(), uint32_t(code.size()), program);
  uint8_t* memory = vm.Memory();
  if (!block.empty()) std::memcpy(memory, block.data(), block.size());
  const uint32_t regs[8] = {0, 0, 0, 0x3C000, sizeRegister ? sizeRegister : uint32_t(block.size()), 0, offset, 0x40000};
  std::memcpy(vm.regs, regs, sizeof regs);
  const bool ran = native ? RunX64Program(memory, vm.regs) : vm.RunProgram(program.commands, program.commandCount);
  // The block, and the table the program leaves in free memory.
  Bytes out = ran ? Bytes(memory, memory + block.size()) : Bytes{};
  if (ran && block.size() >= 8) out.insert(out.end(), memory + 0x3E000, memory + 0x3E100);
  MemFree(program.commands);
  MemFree(program.staticData);
  return out;
}

// Blocks of 64-bit code patterns at every alignment: calls, jumps, and moves and address loads
// with instruction-pointer-relative operands, some with a near-miss opcode or ModRM byte.
Bytes X64Patterns(std::mt19937& rng, size_t size) {
  static const Bytes kPieces[] = {{0xE8}, {0xE9}, {0x48, 0x8B, 0x05}, {0x4C, 0x8D, 0x3D}, {0x48, 0x89, 0x0D},
                                  {0x4C, 0x8F, 0x05}, {0x48, 0x8B, 0x45}, {0x49, 0x8B, 0x05}, {0x48, 0x8A, 0x05},
                                  {0x8B, 0x05},       {0x89, 0x3D},       {0x8D, 0x45},       {0x48, 0x8B, 0x8B, 0x05}};
  Bytes block;
  while (block.size() < size) {
    if (rng() % 3 == 0) {
      const Bytes& piece = kPieces[rng() % 13];
      block.insert(block.end(), piece.begin(), piece.end());
    } else {
      block.push_back(uint8_t(rng()));
    }
  }
  block.resize(size);
  return block;
}

TEST(X64Filter, DecoderUndoesTheTransformOnTheInterpreterAndNatively) {
  std::mt19937 rng(5);
  for (uint32_t size : {0u, 7u, 8u, 9u, 13u, 1000u, 0x30000u}) {
    const Bytes block = X64Patterns(rng, size);
    const uint32_t offset = uint32_t(rng());
    Bytes encoded = block;
    lz::EncodeX64Block(encoded.data(), size, offset);
    for (bool native : {false, true}) {
      Bytes decoded = RunOurX64Program(encoded, offset, native);
      ASSERT_GE(decoded.size(), size);
      decoded.resize(size);
      EXPECT_EQ(decoded, block) << size << " bytes" << (native ? ", native" : "");
    }
  }
}

TEST(X64Filter, NativeRunMatchesTheInterpreterOrDeclines) {
  const Bytes& code = lz::FilterProgramCode(lz::FilterKind::X64);
  ASSERT_TRUE(IsX64Program(code.data(), uint32_t(code.size())));
  EXPECT_EQ(RecogniseStandardFilter(code.data(), uint32_t(code.size())), kFilterNone);
  std::mt19937 rng(6);
  for (int round = 0; round < 4; round++) {
    const Bytes block = X64Patterns(rng, 5000 + rng() % 5000);
    const uint32_t offset = uint32_t(rng());
    EXPECT_EQ(RunOurX64Program(block, offset, true), RunOurX64Program(block, offset, false));
  }
  // A prefixed move at each of the last places the scan looks at: at the very last the prefix
  // still opens a move that lies beyond it.
  for (uint32_t at = 48; at <= 61; at++) {
    Bytes block(64, 0x90);
    block[at] = 0x48;
    block[at + 1] = 0x8B;
    block[at + 2] = 0x05;
    EXPECT_EQ(RunOurX64Program(block, 7, true), RunOurX64Program(block, 7, false)) << "prefix at " << at;
  }
  // A block reaching into the global area is left to the interpreter.
  EXPECT_TRUE(RunOurX64Program(Bytes(16, 0xE8), 0, true, 0x3C001).empty());
}

TEST(DeltaFilter, DecoderUndoesTheTransformForEachChannelCount) {
  std::mt19937 rng(3);
  for (int channels : {1, 2, 3, 4, 7, 24, 32}) {
    for (uint32_t size : {4u, 1001u, 0x10000u}) {
      Bytes block(size);
      for (auto& b : block) b = uint8_t(rng());
      Bytes encoded = block;
      lz::EncodeDeltaBlock(encoded.data(), size, channels);
      ASSERT_EQ(RunDecoderFilter(kFilterDelta, encoded, uint32_t(channels), 0), block)
          << channels << " channels, " << size << " bytes";
    }
  }
}

TEST(FilterDetectors, PickCodeAndSampledSignalsButNotTextOrNoise) {
  std::mt19937 rng(11);
  Bytes noise(0x30000);
  for (auto& b : noise) b = uint8_t(rng());
  static const char* const kWords[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "elit. "};
  Bytes text;
  while (text.size() < 0x30000)
    for (const char* c = kWords[rng() % 7]; *c; c++) text.push_back(uint8_t(*c));
  Bytes ramp(0x10000);
  for (size_t i = 0; i < ramp.size() / 4; i++) {
    uint32_t v = uint32_t(i * 37 + (rng() % 3));
    std::memcpy(ramp.data() + i * 4, &v, 4);
  }
  // Relocation records: an address that steps by 8, a fixed kind, a pointer that mostly grows.
  Bytes records(0x10000);
  for (size_t i = 0; i + 24 <= records.size(); i += 24) {
    const uint64_t fields[3] = {0x9055e0 + i / 3, 8, 0x6b6000 + i * 5 + rng() % 256};
    std::memcpy(records.data() + i, fields, 24);
  }
  EXPECT_FALSE(lz::LooksLikeX86(noise.data(), uint32_t(noise.size())));
  EXPECT_FALSE(lz::LooksLikeX86(text.data(), uint32_t(text.size())));
  // Calls alone, as 32-bit code has them, are not taken for 64-bit code; with data addressed
  // relative to the instruction pointer every hundred bytes they are.
  Bytes calls(0x30000), code64(0x30000);
  for (size_t i = 0; i < calls.size(); i++) calls[i] = code64[i] = i % 40 ? uint8_t(rng()) & 0x3F : 0xE8;
  for (size_t i = 20; i + 3 < code64.size(); i += 100) {
    code64[i] = 0x48;
    code64[i + 1] = 0x8B;
    code64[i + 2] = 0x05;
  }
  EXPECT_FALSE(lz::LooksLikeX64(calls.data(), uint32_t(calls.size())));
  EXPECT_TRUE(lz::LooksLikeX64(code64.data(), uint32_t(code64.size())));
  EXPECT_EQ(lz::BestDeltaChannels(noise.data(), 0x10000), 0);
  EXPECT_EQ(lz::BestDeltaChannels(text.data(), 0x10000), 0);
  EXPECT_EQ(lz::BestDeltaChannels(ramp.data(), uint32_t(ramp.size())), 4);
  EXPECT_EQ(lz::BestDeltaChannels(records.data(), uint32_t(records.size())), 24);
}

}  // namespace
