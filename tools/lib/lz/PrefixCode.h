// Length-limited canonical prefix codes for the encoder.
#pragma once

#include <cstdint>

namespace lz {

// Code lengths (0 = not coded, else 1..maxLength) for `count` symbols from their frequencies:
// Huffman lengths, squeezed to maxLength when the tree is deeper. A single used symbol gets a
// one-bit code, because the decoder needs at least one bit per symbol.
void BuildCodeLengths(const uint32_t* freq, int count, int maxLength, uint8_t* lengths);

// Canonical codes for the lengths: shorter codes first, symbols in increasing order within a
// length; the order in which the decoder's limit tables enumerate them.
void AssignCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);

}  // namespace lz
