// AES-128-CBC decryption with the processor's AES instructions (x86 AES-NI, detected at run time).
#pragma once

#include <cstddef>
#include <cstdint>

// True when the processor has the instructions and this build contains the path.
bool AesNiAvailable();

// Decrypts `blocks` whole blocks from input to output (which may be the same buffer) with the
// round keys of the equivalent inverse cipher (round 0 and 10 as expanded, rounds 1..9 passed
// through InvMixColumns), the layout AesCbcDecryptor keeps. `chain` enters as the previous
// ciphertext block and leaves as the last one of this call.
void AesNiCbcDecrypt(const uint32_t roundKeys[15][4], uint8_t chain[16], const uint8_t* input,
                     size_t blocks, uint8_t* output);

// The portable table-driven path with the same contract, for processors without the instructions.
void AesTableCbcDecrypt(const uint32_t roundKeys[15][4], uint8_t chain[16], const uint8_t* input,
                        size_t blocks, uint8_t* output);
