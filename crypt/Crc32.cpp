#include "crypt/Crc32.h"

namespace {

constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;

// Slicing-by-8: row k holds the CRC of a byte followed by k zero bytes, so eight bytes are folded
// with one look-up each instead of eight dependent byte steps. Row 0 is the plain byte table.
uint32_t gSlice[8][256];

inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t ByteStep(uint32_t crc, uint8_t b) {
  return gSlice[0][(crc ^ b) & 0xFF] ^ (crc >> 8);
}

}  // namespace

void BuildCrc32Table() {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ kCrc32Polynomial : c >> 1;
    gSlice[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = gSlice[0][n];
    for (int row = 1; row < 8; row++) {
      c = gSlice[0][c & 0xFF] ^ (c >> 8);
      gSlice[row][n] = c;
    }
  }
}

const uint32_t* Crc32Table() {
  // Entry 1 is non-zero exactly when the table has been built; entry 0 is always 0.
  if (gSlice[0][1] == 0 || gSlice[7][1] == 0) BuildCrc32Table();
  return gSlice[0];
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
  // Row 7 is filled last, so a non-zero entry there means every row is ready.
  if (gSlice[7][1] == 0) BuildCrc32Table();
  const uint8_t* p = static_cast<const uint8_t*>(data);

  for (; size != 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; size--) crc = ByteStep(crc, *p++);

  for (; size >= 8; size -= 8, p += 8) {
    const uint32_t lo = crc ^ LoadLe32(p);
    const uint32_t hi = LoadLe32(p + 4);
    crc = gSlice[7][lo & 0xFF] ^ gSlice[6][(lo >> 8) & 0xFF] ^ gSlice[5][(lo >> 16) & 0xFF] ^
          gSlice[4][lo >> 24] ^ gSlice[3][hi & 0xFF] ^ gSlice[2][(hi >> 8) & 0xFF] ^
          gSlice[1][(hi >> 16) & 0xFF] ^ gSlice[0][hi >> 24];
  }

  for (; size != 0; size--) crc = ByteStep(crc, *p++);
  return crc;
}

uint16_t HeaderCheckValue(const uint8_t* header, size_t coveredLength) {
  const uint32_t crc =
      coveredLength <= 2 ? 0xFFFFFFFFu : Crc32Update(0xFFFFFFFFu, header + 2, coveredLength - 2);
  return static_cast<uint16_t>(~crc & 0xFFFF);
}
