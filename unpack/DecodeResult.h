// How decoding an entry ended. The caller's CRC comparison stays the final word on the data; the
// result says what the decoder saw on its way, so that damage is known where it happened.
#pragma once

#include <cstdint>

enum class DecodeResult : uint8_t {
  Ok,           // the entry's end was reached (by its end symbol, or with all its bytes produced)
  Corrupt,      // the packed data broke a rule of the format, or ended before the entry's bytes
  InputFailed,  // the packed data could not be continued (read error, missing volume)
  OutputLimit,  // the data went on past the entry's unpacked size; the rest was not written
};
