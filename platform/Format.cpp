#include "platform/Format.h"

#include <cstdio>

int FormatTextV(char* out, int capacity, const char* format, va_list args) {
  if (capacity <= 0) return 0;
  const int n = std::vsnprintf(out, static_cast<size_t>(capacity), format, args);
  if (n < 0) {
    out[0] = 0;
    return 0;
  }
  return n < capacity ? n : capacity - 1;
}

int FormatText(char* out, int capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatTextV(out, capacity, format, args);
  va_end(args);
  return n;
}
