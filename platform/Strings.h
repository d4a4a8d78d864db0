// Bounded narrow string helpers. Byte-wise; the lead-byte aware walks live in Charset.h.
#pragma once

#include <cstddef>

// Copies src into dst of `capacity` bytes, cut to capacity - 1 and always terminated (when
// capacity > 0). Returns the length copied.
size_t CopyText(char* dst, const char* src, size_t capacity);
// Appends src to the string in dst, cut to fit and terminated. Returns the new length.
size_t AppendText(char* dst, const char* src, size_t capacity);

// A zero-terminated text on the heap that grows at its end in amortised constant time: the
// length is kept, so an append costs its own length, and the room grows by half at least.
// `text` is null or owned by whoever holds the record (MemFree).
struct GrowingText {
  char* text = nullptr;
  size_t length = 0;
  size_t capacity = 0;  // bytes allocated, terminator included
};
// Appends `count` bytes of `add` (at least the terminator's room is made, so an empty append
// still leaves a text). False, with the text as it was, when memory runs out.
bool AppendGrowing(GrowingText& text, const char* add, size_t count);
