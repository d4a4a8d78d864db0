/*
 * Decodes bit-packed filter programs into command lists and interprets them on a small register
 * machine. PrepareProgram checks the code, swaps recognised programs for a single built-in
 * command, and binds each operand to the place it lives in; RunProgram then executes the list.
 * EnsureMemory has to come before LoadMemory, Read32 and running a program, because they use the
 * memory without testing for it. Registers, flags and memory are shared by successive runs and are
 * not reset here.
 */
#include "unpack/FilterVm.h"

#include <bit>
#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/GrowArray.h"
#include "unpack/FilterBitReader.h"
#include "unpack/LzFilterTypes.h"
#include "unpack/StandardFilters.h"
#include "unpack/UnpackMemory.h"

// Register and value-cell places are read and written through byte pointers, the first byte being
// the low one, as the machine's memory is.
static_assert(std::endian::native == std::endian::little, "the filter machine assumes little-endian");

namespace {

// Carry is bit 0, so it can be added straight into ADC and SBB; sign is bit 31, so masking a
// result yields the flag itself.
constexpr uint32_t kFlagCarry = 1;
constexpr uint32_t kFlagZero = 2;
constexpr uint32_t kFlagSign = 0x80000000u;

struct OpcodeShape {
  uint8_t operands;
  bool byteModeBit;
  bool jumpTarget;
};

// Indexed by VmOpcode, so the order must match the enum up to kVmNop. ReadCommand yields 0 to 39
// only, which keeps kVmStandard out of reach of program code.
constexpr OpcodeShape kOpcodeShapes[40] = {
    {2, true, false},  {2, true, false},  {2, true, false},  {2, true, false},   // MOV CMP ADD SUB
    {1, false, true},  {1, false, true},  {1, true, false},  {1, true, false},   // JZ JNZ INC DEC
    {1, false, true},  {2, true, false},  {2, true, false},  {2, true, false},   // JMP XOR AND OR
    {2, true, false},  {1, false, true},  {1, false, true},  {1, false, true},   // TEST JS JNS JB
    {1, false, true},  {1, false, true},  {1, false, true},  {1, false, false},  // JBE JA JAE PUSH
    {1, false, false}, {1, false, true},  {0, false, false}, {1, true, false},   // POP CALL RET NOT
    {2, true, false},  {2, true, false},  {2, true, false},  {1, true, false},   // SHL SHR SAR NEG
    {0, false, false}, {0, false, false}, {0, false, false}, {0, false, false},  // PUSHA POPA PUSHF POPF
    {2, false, false}, {2, false, false}, {2, true, false},  {2, true, false},   // MOVZX MOVSX XCHG MUL
    {2, true, false},  {2, true, false},  {2, true, false},  {0, false, false},  // DIV ADC SBB NOP
};

// The leading bits choose the form: 1 register, 00 integer, 010 base register, 0110 base register
// plus displacement, 0111 displacement alone. For example 0x5400 starts 010 101 and means the
// memory at register 5. Only the fields of the chosen form are written, so the caller must pass a
// zeroed operand.
void ReadOperand(FilterBitReader& r, VmOperand& op, bool byteMode) {
  uint32_t w = r.Peek16();
  if (w & 0x8000) {
    op.kind = VmOperandKind::Register;
    op.value = (w >> 12) & 7;
    r.Skip(4);
  } else if ((w & 0xC000) == 0) {
    op.kind = VmOperandKind::Integer;
    if (byteMode) {
      op.cell = (w >> 6) & 0xFF;
      r.Skip(10);
    } else {
      r.Skip(2);
      op.cell = ReadVarValue(r);
    }
  } else if ((w & 0xE000) == 0x4000) {
    op.kind = VmOperandKind::Memory;
    op.hasBase = true;
    op.value = (w >> 10) & 7;
    r.Skip(6);
  } else if ((w & 0xF000) == 0x6000) {
    op.kind = VmOperandKind::Memory;
    op.hasBase = true;
    op.value = (w >> 9) & 7;
    r.Skip(7);
    op.displacement = ReadVarValue(r);
  } else {
    op.kind = VmOperandKind::Memory;
    r.Skip(4);
    op.displacement = ReadVarValue(r);
  }
}

// Jump operands count commands: 256 and up are absolute, smaller values are relative to the
// jumping command in a packing that keeps short jumps in one byte.
uint32_t JumpTarget(uint32_t value, uint32_t index) {
  // Relative values unpack as 0..7 unchanged, 8..15 to -8..-1, 16..135 to 8..127 and 136..255 to
  // -128..-9; negative values stay as they are. From command 20, value 10 leads to 14 and value 20
  // to 32. A target before the list wraps to a huge number, which RunProgram takes as the end.
  int32_t v = int32_t(value);
  if (v >= 256) return uint32_t(v - 256);
  if (v >= 136) v -= 264;
  else if (v >= 16) v -= 8;
  else if (v >= 8) v -= 16;
  return index + uint32_t(v);
}

void ReadCommand(FilterBitReader& r, VmCommand& cmd, uint32_t index) {
  uint32_t w = r.Peek16();
  if (w & 0x8000) {
    // Short opcodes take four bits and give 0..7. With the top bit set, six bits hold 32..63,
    // which become 8..39.
    cmd.opcode = uint8_t((w >> 10) - 24);
    r.Skip(6);
  } else {
    cmd.opcode = uint8_t(w >> 12);
    r.Skip(4);
  }
  const OpcodeShape& shape = kOpcodeShapes[cmd.opcode];
  // The mode bit comes before the operands because it decides the width of integer operands.
  if (shape.byteModeBit) cmd.byteMode = r.ReadBits(1) != 0;
  if (shape.operands >= 1) ReadOperand(r, cmd.op1, cmd.byteMode);
  if (shape.operands >= 2) ReadOperand(r, cmd.op2, cmd.byteMode);
  // Jump targets held in a register or in memory are not translated; at run time they are plain
  // command indices.
  if (shape.operands == 1 && shape.jumpTarget && cmd.op1.kind == VmOperandKind::Integer)
    cmd.op1.cell = JumpTarget(cmd.op1.cell, index);
}

// Operands of kind None are bound to their own cell too, because RunProgram works out both places
// for every command, used or not.
void BindOperand(VmOperand& op, uint32_t* regs) {
  bool inRegister = op.kind == VmOperandKind::Register ||
                    (op.kind == VmOperandKind::Memory && op.hasBase);
  op.location = inRegister ? &regs[op.value] : &op.cell;
}

uint32_t ZeroSign(uint32_t r) { return r == 0 ? kFlagZero : (r & kFlagSign); }

}  // namespace

FilterVm::~FilterVm() {
  MemFree(codeBuffer);
  MemFree(memory);
}

void FilterVm::EnsureMemory() {
  if (memory != nullptr) return;
  memory = static_cast<uint8_t*>(UnpackAlloc(kMemorySize + kMemorySpare));
  std::memset(memory, 0, kMemorySize + kMemorySpare);
  codeBuffer = static_cast<uint8_t*>(UnpackAlloc(kCodeBufferSize));
}

uint32_t FilterVm::Read32(uint32_t address) const { return LoadLe32(memory + (address & kMemoryMask)); }

void FilterVm::LoadMemory(uint32_t position, const uint8_t* data, uint32_t size) {
  // Testing the position first keeps the subtraction below from wrapping. At 0x3FFF0, a block of
  // 64 bytes is cut to 16.
  if (position >= kMemorySize || data == memory + position) return;
  uint32_t n = size < kMemorySize - position ? size : kMemorySize - position;
  std::memmove(memory + position, data, n);
}

void FilterVm::PrepareProgram(const uint8_t* code, uint32_t length, FilterProgram& program) {
  const uint32_t held = length < kCodeBufferSize ? length : kCodeBufferSize;
  FilterBitReader r(code, held);
  uint8_t check = 0;
  // The first code byte must equal the XOR of the other held bytes. On a mismatch, or with no
  // code, the program is just the final RET.
  for (uint32_t i = 1; i < held; ++i) check ^= code[i];
  r.Skip(8);

  GrowArray<VmCommand> commands;
  GrowArray<uint8_t> staticData;
  VmCommand cmd;
  if (held > 0 && check == code[0]) {
    if (int type = RecogniseStandardFilter(code, length); type != 0) {
      std::memset(&cmd, 0, sizeof cmd);
      cmd.opcode = kVmStandard;
      cmd.op1.cell = uint32_t(type);
      commands.push(cmd);
      length = 0;  // its code is never interpreted
    }
    if (r.ReadBits(1)) {
      // Widened before the addition, as a value of 0xFFFFFFFF plus one would wrap to 0 in 32 bits.
      uint64_t size = uint64_t(ReadVarValue(r)) + 1;
      while (r.BytePos() < length && staticData.size() < size) staticData.push(uint8_t(r.ReadBits(8)));
    }
    // Leftover bits in the last byte can still start a command; the reader supplies zeros past the
    // held bytes.
    while (r.BytePos() < length) {
      std::memset(&cmd, 0, sizeof cmd);
      ReadCommand(r, cmd, uint32_t(commands.size()));
      commands.push(cmd);
    }
  }
  // RunProgram depends on this last RET: it returns or jumps, so execution cannot step past the
  // end of the list.
  std::memset(&cmd, 0, sizeof cmd);
  cmd.opcode = kVmRet;
  commands.push(cmd);

  program.commandCount = uint32_t(commands.size());
  program.commands = commands.release();
  // Binding waits until the list has stopped growing, since a location may point at a cell inside
  // the command itself. Copied or moved commands would have to be bound again.
  for (uint32_t i = 0; i < program.commandCount; ++i) {
    BindOperand(program.commands[i].op1, regs);
    BindOperand(program.commands[i].op2, regs);
  }
  program.staticSize = uint32_t(staticData.size());
  program.staticData = staticData.release();
}

bool FilterVm::RunProgram(VmCommand* commands, uint32_t count) {
  if (count == 0) return true;
  uint8_t* const mem = memory;
  int32_t budget = kInstructionBudget;
  uint32_t ip = 0;

  // The mask keeps each address inside the memory. In byte mode only the low byte of a register is
  // touched, so its upper 24 bits survive a write.
  auto place = [mem](const VmOperand& op) -> uint8_t* {
    if (op.kind == VmOperandKind::Memory) return mem + ((*op.location + op.displacement) & kMemoryMask);
    return reinterpret_cast<uint8_t*>(op.location);
  };
  // Only the address is masked, not register 7 itself, so RET can recognise an empty stack.
  auto push = [this, mem](uint32_t v) {
    regs[7] -= 4;
    StoreLe32(mem + (regs[7] & kMemoryMask), v);
  };
  auto pop = [this, mem]() {
    uint32_t v = LoadLe32(mem + (regs[7] & kMemoryMask));
    regs[7] += 4;
    return v;
  };

  for (;;) {
    VmCommand& c = commands[ip];
    // Both places are fixed before the command acts, so a POP to memory based on register 7 uses
    // the address from before the pop.
    uint8_t* p1 = place(c.op1);
    uint8_t* p2 = place(c.op2);
    const bool bytes = c.byteMode;
    auto get = [bytes](const uint8_t* p) { return bytes ? uint32_t(p[0]) : LoadLe32(p); };
    auto set = [bytes](uint8_t* p, uint32_t v) {
      if (bytes) p[0] = uint8_t(v);
      else StoreLe32(p, v);
    };
    uint32_t target = 0;
    bool jump = false;

    switch (c.opcode) {
      case kVmMov: set(p1, get(p2)); break;
      case kVmCmp: {
        uint32_t a = get(p1), r = a - get(p2);
        // A borrow shows as a result above the first operand: 3 - 5 gives 0xFFFFFFFE, setting
        // carry and sign.
        flags = r == 0 ? kFlagZero : ((r > a ? kFlagCarry : 0) | (r & kFlagSign));
        break;
      }
      case kVmAdd: {
        uint32_t a = get(p1), r = a + get(p2);
        // A sum that wraps to exactly zero sets the zero flag alone, without carry.
        flags = r == 0 ? kFlagZero : ((r < a ? kFlagCarry : 0) | (r & kFlagSign));
        set(p1, r);
        break;
      }
      case kVmSub: {
        uint32_t a = get(p1), r = a - get(p2);
        flags = r == 0 ? kFlagZero : ((r > a ? kFlagCarry : 0) | (r & kFlagSign));
        set(p1, r);
        break;
      }
      case kVmJz: jump = (flags & kFlagZero) != 0; break;
      case kVmJnz: jump = (flags & kFlagZero) == 0; break;
      case kVmInc: {
        uint32_t r = get(p1) + 1;
        flags = ZeroSign(r);
        set(p1, r);
        break;
      }
      case kVmDec: {
        uint32_t r = get(p1) - 1;
        flags = ZeroSign(r);
        set(p1, r);
        break;
      }
      case kVmJmp: jump = true; break;
      case kVmXor: {
        uint32_t r = get(p1) ^ get(p2);
        flags = ZeroSign(r);
        set(p1, r);
        break;
      }
      case kVmAnd: {
        uint32_t r = get(p1) & get(p2);
        flags = ZeroSign(r);
        set(p1, r);
        break;
      }
      case kVmOr: {
        uint32_t r = get(p1) | get(p2);
        flags = ZeroSign(r);
        set(p1, r);
        break;
      }
      case kVmTest: flags = ZeroSign(get(p1) & get(p2)); break;
      case kVmJs: jump = (flags & kFlagSign) != 0; break;
      case kVmJns: jump = (flags & kFlagSign) == 0; break;
      case kVmJb: jump = (flags & kFlagCarry) != 0; break;
      case kVmJbe: jump = (flags & (kFlagCarry | kFlagZero)) != 0; break;
      case kVmJa: jump = (flags & (kFlagCarry | kFlagZero)) == 0; break;
      case kVmJae: jump = (flags & kFlagCarry) == 0; break;
      case kVmPush: push(LoadLe32(p1)); break;
      case kVmPop: StoreLe32(p1, pop()); break;
      case kVmCall:
        // Return addresses are command indices, not byte positions.
        push(ip + 1);
        jump = true;
        break;
      case kVmRet:
        // A stack pointer at or past the end of memory means no CALL is left to return to: the
        // normal end of a program.
        if (regs[7] >= kMemorySize) return true;
        target = pop();
        jump = true;
        break;
      case kVmNot: set(p1, ~get(p1)); break;
      case kVmShl: {
        uint32_t a = get(p1), b = get(p2), r = a << (b & 31);
        // Carry is the last bit shifted out: 0x80000001 shifted by 1 gives 2 with carry set.
        // Masking the counts keeps the C++ shifts defined.
        flags = ZeroSign(r) | ((a << ((b - 1) & 31)) >> 31);
        set(p1, r);
        break;
      }
      case kVmShr: {
        uint32_t a = get(p1), b = get(p2), r = a >> (b & 31);
        flags = ZeroSign(r) | ((a >> ((b - 1) & 31)) & kFlagCarry);
        set(p1, r);
        break;
      }
      case kVmSar: {
        uint32_t a = get(p1), b = get(p2), r = uint32_t(int32_t(a) >> (b & 31));
        flags = ZeroSign(r) | ((a >> ((b - 1) & 31)) & kFlagCarry);
        set(p1, r);
        break;
      }
      case kVmNeg: {
        uint32_t r = 0 - get(p1);
        flags = r == 0 ? kFlagZero : (kFlagCarry | (r & kFlagSign));
        set(p1, r);
        break;
      }
      case kVmPusha: {
        const uint32_t sp = regs[7];
        // Register 7 is stored with its old value, as it moves only after the loop.
        for (uint32_t i = 0; i < 8; ++i) StoreLe32(mem + ((sp - 4 * (i + 1)) & kMemoryMask), regs[i]);
        regs[7] = sp - 32;
        break;
      }
      case kVmPopa: {
        // The first load overwrites register 7, hence the copy. The value loaded is the pointer
        // from before PUSHA, so nothing is added afterwards.
        const uint32_t sp = regs[7];
        for (uint32_t i = 0; i < 8; ++i) regs[7 - i] = LoadLe32(mem + ((sp + 4 * i) & kMemoryMask));
        break;
      }
      case kVmPushf: push(flags); break;
      case kVmPopf: flags = pop(); break;
      case kVmMovzx: StoreLe32(p1, p2[0]); break;
      case kVmMovsx: StoreLe32(p1, uint32_t(int32_t(int8_t(p2[0])))); break;
      case kVmXchg: {
        uint32_t a = get(p1), b = get(p2);
        set(p1, b);
        set(p2, a);
        break;
      }
      case kVmMul: set(p1, get(p1) * get(p2)); break;
      case kVmDiv:
        // Division by zero leaves the destination as it was.
        if (uint32_t b = get(p2); b != 0) set(p1, get(p1) / b);
        break;
      case kVmAdc: {
        uint32_t a = get(p1), carry = flags & kFlagCarry, r = a + get(p2) + carry;
        // With carry in, adding 0xFFFFFFFF comes back to `a` itself, so equality also means a
        // carry out. SBB mirrors this for the borrow.
        bool c = r < a || (r == a && carry);
        flags = r == 0 ? kFlagZero : ((c ? kFlagCarry : 0) | (r & kFlagSign));
        set(p1, r);
        break;
      }
      case kVmSbb: {
        uint32_t a = get(p1), carry = flags & kFlagCarry, r = a - get(p2) - carry;
        bool c = r > a || (r == a && carry);
        flags = r == 0 ? kFlagZero : ((c ? kFlagCarry : 0) | (r & kFlagSign));
        set(p1, r);
        break;
      }
      case kVmNop: break;
      case kVmStandard: RunStandardFilter(int(c.op1.cell), mem, regs); break;
      default: break;
    }

    if (jump) {
      // The operand is read only now, so CALL reads it after pushing the return index.
      if (c.opcode != kVmRet) target = LoadLe32(p1);
      if (target >= count) return true;
      // Testing the budget on taken jumps is enough: without one, execution only moves forward
      // through a finite list.
      if (--budget <= 0) return false;
      ip = target;
    } else {
      ++ip;
      --budget;
    }
  }
}
