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

// How a program is recognised: by the length and the CRC-32 of its code. The archive writer
// makes code of its own that matches these, so this table is the one both sides keep.
struct KnownFilterProgram {
  int type;
  uint32_t codeLength;
  uint32_t crc;
};
inline constexpr KnownFilterProgram kKnownFilterPrograms[] = {
    {kFilterX86Call, 53, 0xAD576887},     {kFilterX86CallJump, 57, 0x3CD7E57E},
    {kFilterIa64, 120, 0x3769893F},       {kFilterDelta, 29, 0x0E06077D},
    {kFilterRgb, 149, 0x1C2C5DC8},        {kFilterAudio, 216, 0xBC85E701},
    {kFilterCapitals, 40, 0x46B9C560},
};
constexpr const KnownFilterProgram& KnownFilterProgramOf(int type) {
  for (const KnownFilterProgram& p : kKnownFilterPrograms)
    if (p.type == type) return p;
  return kKnownFilterPrograms[0];
}

// Blocks the built-in filters take: in-place filters use the whole space below the global area;
// filters that write their output behind the input need room for two copies. Larger blocks are
// left as they are.
inline constexpr uint32_t kFilterInPlaceLimit = 0x3C000;
inline constexpr uint32_t kFilterCopyLimit = 0x1E000;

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
// Recognised like the built-in programs, by the length and CRC-32 of its code. It first builds
// a table of the opcode bytes that may start an operand in free memory above the global area,
// at kX64TableAddress; the native run leaves the same table behind.
inline constexpr uint32_t kX64ProgramLength = 159;
inline constexpr uint32_t kX64ProgramCrc = 0x26C95A7A;
inline constexpr uint32_t kX64TableAddress = 0x3E000;
bool IsX64Program(const uint8_t* code, uint32_t length);
// Runs that program natively, when the result is sure to be the interpreter's: the block lies
// below the global area. False otherwise; then nothing was changed and the interpreter must run
// it.
bool RunX64Program(uint8_t* memory, const uint32_t* regs);
