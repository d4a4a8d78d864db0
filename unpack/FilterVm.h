// The filter virtual machine: a small 32-bit register machine with its own 256 KB memory, run over
// window blocks before they are written out. Programs arrive as code bytes in filter records, are
// decoded once into command lists, and every run is bounded by an instruction budget.
#pragma once

#include <cstddef>
#include <cstdint>

struct FilterProgram;

enum VmOpcode : uint8_t {
  kVmMov, kVmCmp, kVmAdd, kVmSub, kVmJz, kVmJnz, kVmInc, kVmDec,
  kVmJmp, kVmXor, kVmAnd, kVmOr, kVmTest, kVmJs, kVmJns, kVmJb,
  kVmJbe, kVmJa, kVmJae, kVmPush, kVmPop, kVmCall, kVmRet, kVmNot,
  kVmShl, kVmShr, kVmSar, kVmNeg, kVmPusha, kVmPopa, kVmPushf, kVmPopf,
  kVmMovzx, kVmMovsx, kVmXchg, kVmMul, kVmDiv, kVmAdc, kVmSbb, kVmNop,
  kVmStandard,  // never read from code: stands for a recognised built-in filter
};

enum class VmOperandKind : uint8_t { None, Register, Integer, Memory };

struct VmOperand {
  VmOperandKind kind;
  bool hasBase;  // memory operands: the address adds a register
  // Register number (registers, and the base of memory operands).
  uint32_t value;
  uint32_t displacement;
  // Where the operand lives: a register, or the operand's own `cell` (integers, none). For memory
  // operands, the base value: a register or `cell` (which then stays 0). An integer used as a
  // destination is written to its cell and keeps the value for later runs of the program.
  uint32_t* location;
  uint32_t cell;
};

struct VmCommand {
  uint8_t opcode;
  bool byteMode;
  VmOperand op1;
  VmOperand op2;
};

class FilterVm {
public:
  static constexpr uint32_t kMemorySize = 0x40000;
  static constexpr uint32_t kMemoryMask = kMemorySize - 1;
  // A 4-byte access at one of the last three addresses reaches these spare bytes.
  static constexpr uint32_t kMemorySpare = 4;
  static constexpr uint32_t kGlobalArea = 0x3C000;
  static constexpr uint32_t kGlobalAreaSize = 0x2000;
  static constexpr uint32_t kCodeBufferSize = 0x8000;
#ifdef QOR_VM_INSTRUCTION_BUDGET
  static constexpr int32_t kInstructionBudget = QOR_VM_INSTRUCTION_BUDGET;  // the fuzz build's
#else
  static constexpr int32_t kInstructionBudget = 25000000;
#endif

  FilterVm() = default;
  ~FilterVm();
  FilterVm(const FilterVm&) = delete;
  FilterVm& operator=(const FilterVm&) = delete;

  // Allocates the memory (zero-filled, so runs over corrupt data are deterministic) and the code
  // buffer on first use; later calls do nothing.
  void EnsureMemory();
  uint8_t* Memory() { return memory; }
  // Room for the first kCodeBufferSize bytes of a program's code, filled by the record parser.
  uint8_t* CodeBuffer() { return codeBuffer; }

  // Decodes `length` code bytes, of which the first min(length, kCodeBufferSize) are in `code`
  // (the rest read as zero), into `program`'s command list and static data. Commands refer to
  // this machine's registers, so a program runs only on the machine that prepared it.
  void PrepareProgram(const uint8_t* code, uint32_t length, FilterProgram& program);

  // Runs a prepared list on the current memory and registers. False when the budget ran out.
  bool RunProgram(VmCommand* commands, uint32_t count);

  // Copies min(size, kMemorySize - position) bytes to `position` (overlap allowed); nothing when
  // the position lies outside the memory or the data are already there.
  void LoadMemory(uint32_t position, const uint8_t* data, uint32_t size);

  uint32_t Read32(uint32_t address) const;

  uint32_t regs[8] = {};
  uint32_t flags = 0;

private:
  uint8_t* memory = nullptr;  // kMemorySize + kMemorySpare bytes
  uint8_t* codeBuffer = nullptr;
};
