// The compact wide-name encoding of entry names: a wide name stored as edits against the narrow
// name that precedes it in the name field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

// Decodes `encoded` (the bytes after the zero that ends the narrow name) into `out`, which has
// room for `capacity` characters including the terminator. `narrow` is the narrow name the
// encoding refers to; positions past its end read as 0. Returns the number of characters
// written before the terminator. Truncated input ends the name where the input ends.
size_t DecodeCompactWideName(const uint8_t* narrow, size_t narrowLength, const uint8_t* encoded,
                             size_t encodedSize, WideChar* out, size_t capacity);
