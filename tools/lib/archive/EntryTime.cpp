/*
 * Packs a clamped local time into the DOS word and a flag word followed by up to three sub-second
 * bytes.
 */
#include "tools/lib/archive/EntryTime.h"

#include "archive/BlockFormat.h"

EncodedTime EncodeModificationTime(const LocalTime& in) {
  LocalTime t = in;
  if (t.year < 1980) {
    t = LocalTime{};
  } else if (t.year > 2107) {
    t = LocalTime{2107, 12, 31, 23, 59, 59, 0};
  }
  EncodedTime out;
  out.dos = uint32_t(t.second / 2) | uint32_t(t.minute) << 5 | uint32_t(t.hour) << 11 |
            uint32_t(t.day) << 16 | uint32_t(t.month) << 21 | uint32_t(t.year - 1980) << 25;

  // Only as many sub-second bytes as carry information: they are the top bytes of a 24-bit count.
  const uint32_t sub = t.subSecond;
  unsigned count = 0;
  // Trailing zero bytes are dropped: 0x123400 gives count 2, and the loop below writes 0x34, then
  // 0x12.
  if (sub != 0) count = (sub & 0xFFFF) == 0 ? 1 : (sub & 0xFF) == 0 ? 2 : 3;
  const unsigned nibble = kExtTimePresent | (t.second & 1 ? kExtTimeOddSecond : 0) | count;
  // The nibble takes the top four bits; the other three nibbles stay zero.
  const uint16_t flagWord = uint16_t(nibble << 12);
  out.extended.push_back(uint8_t(flagWord));
  out.extended.push_back(uint8_t(flagWord >> 8));
  for (unsigned j = 0; j < count; j++) out.extended.push_back(uint8_t(sub >> (8 * (j + 3 - count))));
  return out;
}
