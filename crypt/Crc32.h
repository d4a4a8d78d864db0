// CRC-32 (reflected polynomial 0xEDB88320) as used by archive headers, entry data, filter
// recognition and message keys.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills the process-wide table. Idempotent; Crc32Update calls it on first use.
void BuildCrc32Table();

// Continues a running CRC over `size` bytes. No preset and no final complement: callers start
// from 0xFFFFFFFF and complement the final value themselves. A size of 0 returns `crc` unchanged.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

// The same with the tables alone, never the carry-less multiply path: for comparing the two.
uint32_t Crc32UpdateByTable(uint32_t crc, const void* data, size_t size);

// The 256-entry byte table (entry n is the remainder of byte n). Built on first access.
const uint32_t* Crc32Table();

// The 16-bit check value stored in the first two bytes of every block: the low 16 bits of the
// complemented CRC over header[2 .. coveredLength). A covered length of 2 or less gives 0.
uint16_t HeaderCheckValue(const uint8_t* header, size_t coveredLength);
