#include "crypt/Crc32.h"

#include "crypt/Crc32Fold.h"
#include "platform/ByteOrder.h"

namespace {

constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;

// Slicing-by-16: row k holds the CRC of a byte followed by k zero bytes, so sixteen bytes are
// folded with one independent look-up each instead of sixteen dependent byte steps. Row 0 is the
// plain byte table.
constexpr int kSlices = 16;
uint32_t gSlice[kSlices][256];

inline uint32_t ByteStep(uint32_t crc, uint8_t b) {
  return gSlice[0][(crc ^ b) & 0xFF] ^ (crc >> 8);
}

// Below this size the table path wins over setting up the folding registers.
constexpr size_t kFoldThreshold = 128;

// Decided on the first long update: 0 not yet, 1 tables only, 2 carry-less multiply available.
int gFoldState;

}  // namespace

void BuildCrc32Table() {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ kCrc32Polynomial : c >> 1;
    gSlice[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = gSlice[0][n];
    for (int row = 1; row < kSlices; row++) {
      c = gSlice[0][c & 0xFF] ^ (c >> 8);
      gSlice[row][n] = c;
    }
  }
}

const uint32_t* Crc32Table() {
  // Entry 1 is non-zero exactly when the table has been built; entry 0 is always 0.
  if (gSlice[kSlices - 1][1] == 0) BuildCrc32Table();
  return gSlice[0];
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
  // The last row is filled last, so a non-zero entry there means every row is ready.
  if (gSlice[kSlices - 1][1] == 0) BuildCrc32Table();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (size >= kFoldThreshold) {
    if (gFoldState == 0) gFoldState = Crc32FoldAvailable() ? 2 : 1;
    if (gFoldState == 2) {
      uint8_t remainder[16];
      const size_t folded = Crc32Fold(crc, p, size, remainder);
      crc = Crc32UpdateByTable(0, remainder, 16);
      p += folded;
      size -= folded;
    }
  }
  return Crc32UpdateByTable(crc, p, size);
}

uint32_t Crc32UpdateByTable(uint32_t crc, const void* data, size_t size) {
  if (gSlice[kSlices - 1][1] == 0) BuildCrc32Table();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (; size != 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; size--) crc = ByteStep(crc, *p++);

  for (; size >= 16; size -= 16, p += 16) {
    const uint32_t w0 = crc ^ LoadLe32(p), w1 = LoadLe32(p + 4), w2 = LoadLe32(p + 8),
                   w3 = LoadLe32(p + 12);
    crc = gSlice[15][w0 & 0xFF] ^ gSlice[14][(w0 >> 8) & 0xFF] ^ gSlice[13][(w0 >> 16) & 0xFF] ^
          gSlice[12][w0 >> 24] ^ gSlice[11][w1 & 0xFF] ^ gSlice[10][(w1 >> 8) & 0xFF] ^
          gSlice[9][(w1 >> 16) & 0xFF] ^ gSlice[8][w1 >> 24] ^ gSlice[7][w2 & 0xFF] ^
          gSlice[6][(w2 >> 8) & 0xFF] ^ gSlice[5][(w2 >> 16) & 0xFF] ^ gSlice[4][w2 >> 24] ^
          gSlice[3][w3 & 0xFF] ^ gSlice[2][(w3 >> 8) & 0xFF] ^ gSlice[1][(w3 >> 16) & 0xFF] ^
          gSlice[0][w3 >> 24];
  }

  for (; size != 0; size--) crc = ByteStep(crc, *p++);
  return crc;
}

uint16_t HeaderCheckValue(const uint8_t* header, size_t coveredLength) {
  const uint32_t crc =
      coveredLength <= 2 ? 0xFFFFFFFFu : Crc32Update(0xFFFFFFFFu, header + 2, coveredLength - 2);
  return static_cast<uint16_t>(~crc & 0xFFFF);
}
