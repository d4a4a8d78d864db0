// The encoder's side of the decoder's built-in filters: the forward transforms, the detectors
// that decide where a transform pays, the program code strings by which the decoder recognises a
// built-in filter, and the filter records that schedule one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "unpack/StandardFilters.h"

namespace lz {

// X64: our own program for 64-bit x86 code, run by the decoder's virtual machine: call and jump
// operands as X86 does, and the displacements of instruction-pointer-relative operands.
enum class FilterKind : uint8_t { None, X86, Delta, X64 };

// Largest block each built-in filter accepts (the decoder leaves larger blocks unchanged).
inline constexpr uint32_t kX86MaxBlock = kFilterInPlaceLimit - 1;
inline constexpr uint32_t kDeltaMaxBlock = kFilterCopyLimit - 1;
// The channel counts the delta detector weighs: interleaved samples, and the strides of tables
// of 8-byte pointers and of records built from them (relocations, sorted address pairs).
inline constexpr int kDeltaChannelCounts[] = {1, 2, 3, 4, 6, 8, 12, 16, 20, 24, 28, 32};

// Program code that the decoder recognises as the built-in filter: the right length, a valid
// check byte (byte 0 = XOR of the rest) and the right CRC-32. Our own bytes; four of them are
// solved for so that the CRC comes out right.
const std::vector<uint8_t>& StandardFilterCode(FilterKind kind);
// The code a record carries for `kind`: the built-in filter's, or our X64 program.
const std::vector<uint8_t>& FilterProgramCode(FilterKind kind);

// Solves for code[freeAt .. freeAt + 3] (and the check byte) so that the complemented CRC-32 of
// `code` is `crc`. False when those positions cannot reach every CRC (then try others).
bool SolveFilterCode(std::vector<uint8_t>& code, size_t freeAt, uint32_t crc);

// Forward x86 transform of one filter block in place: E8/E9 operands from relative to absolute,
// scanned exactly as the decoder scans. `blockOffset` is the block's offset in its entry.
void EncodeX86Block(uint8_t* data, uint32_t size, uint32_t blockOffset);

// Forward transform of 64-bit code: at each position in scan order, an E8 or E9 opcode, or a
// MOV/LEA opcode (89, 8B, 8D, 8F), bare or after a REX.W prefix (48, 4C), whose ModRM byte
// selects an instruction-pointer-relative operand, has its 32-bit operand turned from relative
// to absolute (plus its offset in the entry, modulo 2^32) and skipped. Scanning stops 8 bytes
// before the end.
void EncodeX64Block(uint8_t* data, uint32_t size, uint32_t blockOffset);
// Whether a block the x86 detector took is 64-bit code: dense with such relative operands.
bool LooksLikeX64(const uint8_t* data, uint32_t size);

// Forward delta transform: `channels` interleaved byte streams, each written as its byte
// differences, one channel after the other.
void EncodeDeltaBlock(uint8_t* data, uint32_t size, int channels);

// Detectors. A block is worth the x86 transform when it is dense with plausible call operands;
// the delta transform when some channel count makes the bytes markedly more predictable.
bool LooksLikeX86(const uint8_t* data, uint32_t size);
// 0: not worth it. `quarter` weighs a quarter of the block, for the fast levels.
int BestDeltaChannels(const uint8_t* data, uint32_t size, bool quarter = false);

// The decoder's filter bookkeeping mirrored, so that records carry only what changed.
class FilterRecordWriter {
public:
  void reset();  // a non-solid entry discards every program
  bool defines(FilterKind kind) const;  // a record has defined the program since
  // The flags byte and body of one record: apply `kind` to the `length` window bytes starting at
  // the position where the record is decoded.
  std::vector<uint8_t> record(FilterKind kind, uint32_t length, int channels);

private:
  std::vector<FilterKind> programs;     // kind per filter number
  std::vector<uint32_t> lastLengths;    // per number
  uint32_t lastNumber = 0;
};

// Appends a variable-length value in the filter record encoding.
class BitWriter;
void PutVarValue(BitWriter& out, uint32_t value);

}  // namespace lz
