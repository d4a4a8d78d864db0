// The seven well-known filter programs, recognised by the length and CRC-32 of their code and run
// natively instead of on the interpreter.
#pragma once

#include <cstdint>

enum StandardFilterType : int {
  kFilterNone = 0,
  kFilterX86Call = 1,      // E8 call addresses made relative again
  kFilterX86CallJump = 2,  // E8 and E9
  kFilterIa64 = 3,         // IA-64 branch bundles
  kFilterRgb = 4,          // image rows with a paeth-style predictor
  kFilterAudio = 5,        // adaptive linear predictor per channel
  kFilterDelta = 6,        // byte deltas per channel
  kFilterCapitals = 7,     // escaped capital letters of text
};

// The type of a standard program with this code (all `length` bytes), or kFilterNone.
int RecogniseStandardFilter(const uint8_t* code, uint32_t length);

// Runs one built-in filter on the machine memory (0x40000 bytes plus 4 spare) and registers R0..R7;
// the input block lies at offset 0 and R4 holds its length.
void RunStandardFilter(int type, uint8_t* memory, uint32_t* regs);

// The archive writer's own program for 64-bit x86 code, which the interpreter would otherwise run:
// at every position in scan order (up to 8 bytes before the block end), an E8 or E9 opcode, or a
// move (89, 8B, 8D, 8F), bare or after a 48 or 4C prefix, whose ModRM byte selects an
// instruction-pointer-relative operand, has its 32-bit operand turned back from absolute to
// relative and skipped.
// Recognised like the built-in programs, by the length and CRC-32 of its code.
bool IsX64Program(const uint8_t* code, uint32_t length);
// Runs that program natively, when the result is sure to be the interpreter's: the block lies
// below the global area. False otherwise; then nothing was changed and the interpreter must run
// it.
bool RunX64Program(uint8_t* memory, const uint32_t* regs);
