// Bounded narrow string helpers. Byte-wise; the lead-byte aware walks live in Charset.h.
#pragma once

#include <cstddef>

// Copies src into dst of `capacity` bytes, cut to capacity - 1 and always terminated (when
// capacity > 0). Returns the length copied.
size_t CopyText(char* dst, const char* src, size_t capacity);
// Appends src to the string in dst, cut to fit and terminated. Returns the new length.
size_t AppendText(char* dst, const char* src, size_t capacity);
