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
