/*
 * Copies and appends byte strings under a fixed capacity, cutting what does not fit, and grows a
 * heap text that reports failure instead of cutting.
 */
#include "platform/Strings.h"

#include <cstring>

#include "platform/Memory.h"

size_t CopyText(char* dst, const char* src, size_t capacity) {
  if (capacity == 0) return 0;
  size_t n = 0;
  while (n + 1 < capacity && src[n] != 0) {
    dst[n] = src[n];
    n++;
  }
  dst[n] = 0;
  return n;
}

size_t AppendText(char* dst, const char* src, size_t capacity) {
  size_t n = 0;
  while (n < capacity && dst[n] != 0) n++;
  if (n == capacity) return n;  // not terminated within capacity: leave it alone
  return n + CopyText(dst + n, src, capacity - n);
}

bool AppendGrowing(GrowingText& text, const char* add, size_t count) {
  const size_t needed = text.length + count + 1;
  // A sum that wrapped round comes out below count.
  if (needed < count) return false;
  if (needed > text.capacity) {
    // An empty record given 5 bytes gets 64; a full 64 becomes 64 + 32 + 64 = 160.
    size_t grown = text.capacity + text.capacity / 2 + 64;
    if (grown < needed) grown = needed;
    char* p = static_cast<char*>(MemRealloc(text.text, grown));
    if (p == nullptr) return false;
    text.text = p;
    text.capacity = grown;
  }
  if (count != 0) std::memcpy(text.text + text.length, add, count);
  text.length += count;
  text.text[text.length] = 0;
  return true;
}
