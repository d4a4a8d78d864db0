// Carry-less multiplication path of CRC-32 (x86 with PCLMULQDQ, detected at run time).
#pragma once

#include <cstddef>
#include <cstdint>

// True when the processor has the instructions and this build contains the path.
bool Crc32FoldAvailable();

// Folds the whole 16-byte units of data[0..size) (size >= 64) into 16 bytes whose CRC-32 from a
// zero register, followed by the remaining bytes, equals the CRC of the data from `crc`.
// Returns the number of bytes folded (a multiple of 16).
size_t Crc32Fold(uint32_t crc, const uint8_t* data, size_t size, uint8_t remainder[16]);
