/*
 * Assembles short programs, runs them on a FilterVm and checks the registers, flags and memory
 * they leave. VmAssembler produces code bytes, Prepare parses them into the fixture's program, the
 * test presets registers and flags, and Run executes the command list. Prepare has to come before
 * Run, and one prepared program may be run again. The later tests cover how a program is prepared
 * and how blocks are loaded into the machine's memory.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "UnpackTestSupport.h"
#include "unpack/FilterVm.h"
#include "unpack/LzFilterTypes.h"
#include "platform/Memory.h"

namespace {

using A = VmAssembler;

// Each test gets a fresh fixture, so machine state cannot leak between tests. Inside one test,
// registers, flags and memory carry over from run to run, which is why the table-driven tests
// preset what they check in each round. The fixture owns the two arrays hanging off program.
class VmTest : public ::testing::Test {
protected:
  void SetUp() override { vm.EnsureMemory(); }
  void TearDown() override { Release(); }
  // Clearing the struct after freeing matters: TearDown calls this again after the last Prepare,
  // and stale pointers would be freed twice.
  void Release() {
    MemFree(program.commands);
    MemFree(program.staticData);
    program = {};
  }
  // Releasing first lets a test prepare many programs in a loop without leaking the earlier
  // arrays. The copy is clipped to the code buffer, but the full size is still passed on, so
  // oversized code reaches the parser with its true length.
  void Prepare(const std::vector<uint8_t>& code) {
    Release();
    std::memcpy(vm.CodeBuffer(), code.data(), std::min<size_t>(code.size(), FilterVm::kCodeBufferSize));
    vm.PrepareProgram(vm.CodeBuffer(), uint32_t(code.size()), program);
  }
  // R7 is the stack pointer, and the top of memory means an empty stack; a RET in that state ends
  // the program. The other registers and the flags are left as the test set them. The result is
  // false when the run uses up its budget.
  bool Run() {
    vm.regs[7] = FilterVm::kMemorySize;
    return vm.RunProgram(program.commands, program.commandCount);
  }

  FilterVm vm;
  // Value-initialised so that the first Release passes null pointers to MemFree, which std::free
  // accepts.
  FilterProgram program{};
};

constexpr uint32_t C = 1, Z = 2, S = 0x80000000u;
// Carry, zero and sign all set: no result is both zero and negative, so finding this value after a
// run shows that the instruction left the flags alone.
constexpr uint32_t kUntouched = 0x80000003u;  // a flags value no instruction computes

// a and b are loaded into R0 and R1, and result is the whole of R0 afterwards, so byte-mode cases
// also check that the upper three bytes survive.
struct FlagCase {
  const char* name;
  int opcode;
  bool byteMode;
  uint32_t a, b, flagsBefore;
  uint32_t result, flags;
};

}  // namespace

// One command "op R0, R1" (or "op R0") on preset registers: the stored result and the flags.
TEST_F(VmTest, ArithmeticResultsAndFlags) {
  // Some rows differ from what a CPU would report. ADD of 0xFFFFFFFF and 1 gives 0 with Z but no
  // C. Byte ADD on 0x123456FF stores 0x00 in the low byte, yet Z stays clear because the flags
  // come from the 32-bit sum 0x12345700. ADC of 5 and 0xFFFFFFFF with carry in wraps back to 5,
  // and a sum equal to the first operand counts as a carry because carry was set.
  const FlagCase cases[] = {
      {"CMP byte 1,2 sets C and S", kVmCmp, true, 1, 2, 0, 1, C | S},
      {"CMP equal sets Z only", kVmCmp, false, 7, 7, 0, 7, Z},
      {"ADD to zero sets Z, no carry", kVmAdd, false, 0xFFFFFFFF, 1, 0, 0, Z},
      {"ADD carry", kVmAdd, false, 0xFFFFFFFF, 2, 0, 1, C},
      {"ADD sign", kVmAdd, false, 0x7FFFFFFF, 1, 0, 0x80000000, S},
      {"ADD byte flags from 32 bits", kVmAdd, true, 0x123456FF, 1, 0, 0x12345600, 0},
      {"SUB borrow", kVmSub, false, 5, 7, 0, 0xFFFFFFFE, C | S},
      {"INC to zero", kVmInc, false, 0xFFFFFFFF, 0, C, 0, Z},
      {"DEC to minus one", kVmDec, false, 0, 0, 0, 0xFFFFFFFF, S},
      {"XOR self", kVmXor, false, 0xF0F0, 0xF0F0, C, 0, Z},
      {"AND sign", kVmAnd, false, 0x80000001, 0xFFFFFFFF, 0, 0x80000001, S},
      {"OR", kVmOr, false, 0x10, 0x01, Z, 0x11, 0},
      {"TEST keeps the operand", kVmTest, false, 0x0F, 0xF0, 0, 0x0F, Z},
      {"SHL carry out", kVmShl, false, 0x80000001, 1, 0, 2, C},
      {"SHL by 0 takes carry from a << 31", kVmShl, false, 1, 0, 0, 1, C},
      {"SHL by 32 is by 0", kVmShl, false, 6, 32, 0, 6, 0},
      {"SHR carry out", kVmShr, false, 3, 1, 0, 1, C},
      {"SAR keeps the sign", kVmSar, false, 0x80000000, 4, 0, 0xF8000000, S},
      {"NEG zero", kVmNeg, false, 0, 0, C, 0, Z},
      {"NEG sets carry", kVmNeg, false, 5, 0, 0, 0xFFFFFFFB, C | S},
      {"ADC to zero reports no carry", kVmAdc, false, 0xFFFFFFFF, 0, C, 0, Z},
      {"ADC equal with carry in", kVmAdc, false, 5, 0xFFFFFFFF, C, 5, C},
      {"ADC without carry in", kVmAdc, false, 5, 0xFFFFFFFF, 0, 4, C},
      {"SBB borrow from carry", kVmSbb, false, 5, 5, C, 0xFFFFFFFF, C | S},
      {"SBB", kVmSbb, false, 5, 0, C, 4, 0},
      {"MUL keeps flags", kVmMul, false, 0x10000, 0x10001, kUntouched, 0x10000, kUntouched},
      {"DIV", kVmDiv, false, 7, 2, kUntouched, 3, kUntouched},
      {"DIV by zero is skipped", kVmDiv, false, 7, 0, kUntouched, 7, kUntouched},
      {"NOT keeps flags", kVmNot, true, 0x12345600, 0, kUntouched, 0x123456FF, kUntouched},
      {"MOV byte keeps upper bytes", kVmMov, true, 0x12345678, 0xAB, kUntouched, 0x123456AB, kUntouched},
      {"MOVZX", kVmMovzx, false, 0xFFFFFFFF, 0x1F0, kUntouched, 0xF0, kUntouched},
      {"MOVSX", kVmMovsx, false, 0, 0x180, kUntouched, 0xFFFFFF80, kUntouched},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    A a;
    a.Op(c.opcode, c.byteMode).With(A::R(0));
    // These four take a single operand, so R1 is not encoded for them and b has no effect.
    bool unary = c.opcode == kVmInc || c.opcode == kVmDec || c.opcode == kVmNeg || c.opcode == kVmNot;
    if (!unary) a.With(A::R(1));
    Prepare(a.Finish());
    vm.regs[0] = c.a;
    vm.regs[1] = c.b;
    vm.flags = c.flagsBefore;
    ASSERT_TRUE(Run());
    EXPECT_EQ(vm.regs[0], c.result);
    EXPECT_EQ(vm.flags, c.flags);
  }
}

// Just the low bytes 0x22 and 0x44 change places; 0x11 and 0x33 stay where they were.
TEST_F(VmTest, ExchangeInByteMode) {
  A a;
  a.Op(kVmXchg, true).With(A::R(0)).With(A::R(1));
  Prepare(a.Finish());
  vm.regs[0] = 0x1122;
  vm.regs[1] = 0x3344;
  ASSERT_TRUE(Run());
  EXPECT_EQ(vm.regs[0], 0x1144u);
  EXPECT_EQ(vm.regs[1], 0x3322u);
}

// Command 0 jumps to 20, which jumps with the operand under test; the other even commands are
// "MOV R0, index", the odd ones RET.
TEST_F(VmTest, JumpOperandEncodings) {
  // R0 records where the jump landed: an even command stores its own index and the RET after it
  // ends the run. Distances count from the jump itself, so operand 14 means 14 - 16 = -2 and lands
  // on 18, while 254 means 254 - 264 = -10 and lands on 10. Starting at 20 leaves room for
  // backward targets.
  constexpr uint32_t kJumpAt = 20, kSentinel = 0xDEAD;
  struct Case {
    uint32_t operand;
    uint32_t r0;  // kSentinel: the run ended at a RET or beyond the list
    bool ok;
  } cases[] = {
      {256 + 6, 6, true},      // absolute
      {2, 22, true},           // 0..7: forward
      {14, 18, true},          // 8..15: -8..-1
      {15, kSentinel, true},   // the command before: a RET
      {8, 12, true},           // eight back
      {16, 28, true},          // 16..135: +8..+127
      {254, 10, true},         // 136..255: -128..-9
      {140, kSentinel, true},  // before command 0: beyond the list, success
      {300, kSentinel, true},  // absolute beyond the list
      {0, kSentinel, false},   // itself: runs until the budget is gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    A a;
    for (uint32_t i = 0; i < 30; ++i) {
      if (i == 0) a.Op(kVmJmp).With(A::I(256 + kJumpAt));
      else if (i == kJumpAt) a.Op(kVmJmp).With(A::I(c.operand));
      else if (i % 2 == 0) a.Op(kVmMov).With(A::R(0)).With(A::I(i));
      else a.Op(kVmRet);
    }
    Prepare(a.Finish());
    vm.regs[0] = kSentinel;
    EXPECT_EQ(Run(), c.ok);
    if (c.ok) EXPECT_EQ(vm.regs[0], c.r0);
  }
}

TEST_F(VmTest, AbsoluteJumpToCommandZeroLoops) {
  A a;
  a.Op(kVmInc).With(A::R(0));
  a.Op(kVmCmp).With(A::R(0)).With(A::I(3));
  // Operand 256 is absolute command 0, whereas 0 would be a jump to itself. The loop repeats while
  // R0 is below 3: CMP sets C at 1 and 2, and at 3 it sets Z alone, so JB falls through.
  a.Op(kVmJb).With(A::I(256));
  Prepare(a.Finish());
  vm.regs[0] = 0;
  ASSERT_TRUE(Run());
  EXPECT_EQ(vm.regs[0], 3u);
}

TEST_F(VmTest, ConditionalJumpsFollowTheFlags) {
  struct Case {
    int opcode;
    uint32_t flags;
    bool taken;
  } cases[] = {
      {kVmJz, Z, true},       {kVmJz, 0, false},     {kVmJnz, 0, true},       {kVmJnz, Z, false},
      {kVmJs, S, true},       {kVmJns, S, false},    {kVmJb, C, true},        {kVmJb, Z, false},
      {kVmJbe, Z, true},      {kVmJbe, C, true},     {kVmJbe, S, false},      {kVmJa, 0, true},
      {kVmJa, C, false},      {kVmJa, Z, false},     {kVmJae, Z, true},       {kVmJae, C, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    A a;
    // A taken jump skips command 1 and leaves R0 at 0. Command 2 runs either way, so R1 confirms
    // that execution went on at the target.
    a.Op(c.opcode).With(A::I(256 + 2));
    a.Op(kVmMov).With(A::R(0)).With(A::I(1));  // not taken
    a.Op(kVmMov).With(A::R(1)).With(A::I(1));
    Prepare(a.Finish());
    vm.regs[0] = vm.regs[1] = 0;
    vm.flags = c.flags;
    ASSERT_TRUE(Run());
    EXPECT_EQ(vm.regs[0], c.taken ? 0u : 1u);
    EXPECT_EQ(vm.regs[1], 1u);
  }
}

// The callee lifts the return address into R4 to slip the flags beneath it, then pushes it back.
// Its RET therefore returns to command 1 with the flags still on the stack for the POP into R3.
// Without that POP, the RET at 3 would take the flags as a return address instead of ending the
// run.
TEST_F(VmTest, CallReturnAndStack) {
  A a;
  a.Op(kVmCall).With(A::I(256 + 4));          // 0
  a.Op(kVmMov).With(A::R(1)).With(A::I(7));   // 1: after the return
  a.Op(kVmPop).With(A::R(3));                 // 2: the flags pushed below
  a.Op(kVmRet);                               // 3: R7 is back at the top: ends
  a.Op(kVmMov).With(A::R(2)).With(A::I(9));   // 4
  a.Op(kVmCmp).With(A::R(2)).With(A::I(10));  // 5: C and S
  a.Op(kVmPop).With(A::R(4));                 // 6: the return address
  a.Op(kVmPushf);                             // 7
  a.Op(kVmPush).With(A::R(4));                // 8
  a.Op(kVmRet);                               // 9
  Prepare(a.Finish());
  ASSERT_TRUE(Run());
  EXPECT_EQ(vm.regs[1], 7u);
  EXPECT_EQ(vm.regs[2], 9u);
  EXPECT_EQ(vm.regs[3], C | S);
  EXPECT_EQ(vm.regs[4], 1u);
  EXPECT_EQ(vm.regs[7], FilterVm::kMemorySize);
}

// Eight saved registers take 32 bytes, so after PUSHA the saved R0 lies at R7 + 28 and the saved
// R7 at R7 + 0.
TEST_F(VmTest, PopaRestoresTheStackPointerFromMemory) {
  A a;
  a.Op(kVmPusha);
  a.Op(kVmMov).With(A::M(7, 28)).With(A::I(0x55));    // the saved R0
  a.Op(kVmMov).With(A::M(7)).With(A::I(0x3FF00));     // the saved R7
  a.Op(kVmPopa);
  // Ends the run by leaving the list. With R7 now at 0x3FF00, below the top, a RET would pop a
  // return address from there.
  a.Op(kVmJmp).With(A::I(256 + 1000));
  Prepare(a.Finish());
  for (uint32_t i = 0; i < 7; ++i) vm.regs[i] = 100 + i;
  ASSERT_TRUE(Run());
  EXPECT_EQ(vm.regs[0], 0x55u);
  EXPECT_EQ(vm.regs[6], 106u);
  EXPECT_EQ(vm.regs[7], 0x3FF00u);
  // PUSHA stored R0 highest, R7 (the value before) lowest.
  EXPECT_EQ(vm.Read32(FilterVm::kMemorySize - 8), 101u);
}

// Addresses wrap at 0x40000: 0x7FFFF becomes 0x3FFFF and 0x40005 becomes 5. Wrapping applies to
// the start of an access, so the word at 0x3FFFF runs on into 0x40000 to 0x40002 rather than
// continuing at address 0.
TEST_F(VmTest, AddressesWrapAndTheLastWordUsesTheSpareBytes) {
  A a;
  a.Op(kVmMov).With(A::M(0)).With(A::I(0x11223344));
  a.Op(kVmMov, true).With(A::M(1, 0x40000 + 5)).With(A::I(0x77));
  a.Op(kVmMov).With(A::R(2)).With(A::A(0x40000 + 5));
  Prepare(a.Finish());
  vm.regs[0] = 0x3FFFF + 0x40000;
  vm.regs[1] = 0;
  ASSERT_TRUE(Run());
  const uint8_t* mem = vm.Memory();
  EXPECT_EQ(mem[0x3FFFF], 0x44);
  EXPECT_EQ(mem[0x40000], 0x33);
  EXPECT_EQ(mem[0x40002], 0x11);
  EXPECT_EQ(mem[5], 0x77);
  // The read covers four bytes, of which the program wrote just the lowest.
  EXPECT_EQ(vm.regs[2] & 0xFF, 0x77u);
}

// An integer destination is a cell of the shared command list: what a run leaves there is what
// the next run of the program finds.
TEST_F(VmTest, IntegerDestinationsPersistAcrossRuns) {
  A a;
  a.Op(kVmXchg).With(A::R(0)).With(A::I(5));
  Prepare(a.Finish());
  vm.regs[0] = 100;
  ASSERT_TRUE(Run());
  EXPECT_EQ(vm.regs[0], 5u);
  // No Prepare in between, as parsing again would put 5 back. The first run left 100 in the cell,
  // and the second swaps it out for 7.
  vm.regs[0] = 7;
  ASSERT_TRUE(Run());
  EXPECT_EQ(vm.regs[0], 100u);
}

TEST_F(VmTest, PreparationOfStaticDataBadCheckBytesAndOversizedCode) {
  A a;
  a.StaticData({1, 2, 3, 4, 5});
  a.Op(kVmNop);
  auto code = a.Finish();
  Prepare(code);
  EXPECT_EQ(program.staticSize, 5u);
  EXPECT_EQ(program.staticData[4], 5);
  EXPECT_EQ(program.commands[0].opcode, kVmNop);
  EXPECT_EQ(program.commands[program.commandCount - 1].opcode, kVmRet);

  code[0] ^= 1;  // wrong check byte: a program that returns at once
  Prepare(code);
  EXPECT_EQ(program.commandCount, 1u);
  EXPECT_EQ(program.commands[0].opcode, kVmRet);
  EXPECT_EQ(program.staticSize, 0u);

  // 40,000 code bytes of which the reader holds 32,768: parsing runs to the end on zeros.
  std::vector<uint8_t> big(40000, 0x5C);
  // The first byte must equal the XOR of the rest, or the program shrinks to a single RET and the
  // long parse is never reached. Here 39,999 copies of 0x5C, an odd number, XOR to 0x5C.
  big[0] = 0;
  for (size_t i = 1; i < big.size(); ++i) big[0] ^= big[i];
  Prepare(big);
  EXPECT_GT(program.commandCount, 1000u);
  EXPECT_EQ(program.commands[program.commandCount - 1].opcode, kVmRet);
  Run();  // whatever it computes, it stays inside the machine
}

TEST_F(VmTest, LoadMemoryClipsAndHandlesOverlap) {
  uint8_t* mem = vm.Memory();
  for (int i = 0; i < 64; ++i) mem[i] = uint8_t(i);
  // Source bytes 8 to 39 overlap destination bytes 0 to 31, and each byte must arrive with its old
  // value, so byte 31 becomes 39.
  vm.LoadMemory(0, mem + 8, 32);
  EXPECT_EQ(mem[0], 8);
  EXPECT_EQ(mem[31], 39);
  std::vector<uint8_t> data(100, 0xEE);
  // Ten bytes fit before the end of memory; the other 90 are dropped.
  vm.LoadMemory(FilterVm::kMemorySize - 10, data.data(), 100);
  EXPECT_EQ(mem[FilterVm::kMemorySize - 1], 0xEE);
  EXPECT_EQ(mem[FilterVm::kMemorySize], 0);  // the spare bytes are not loaded into
  vm.LoadMemory(FilterVm::kMemorySize, data.data(), 100);  // outside: nothing
}
