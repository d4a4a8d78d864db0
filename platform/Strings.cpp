#include "platform/Strings.h"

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
