#include "platform/Format.h"

#include <cstring>

namespace {

// Appends to a bounded buffer, silently dropping what does not fit; one byte is always kept for
// the terminator.
struct Output {
  char* p;
  char* end;  // the terminator's place

  void put(char c) {
    if (p < end) *p++ = c;
  }
  void repeat(char c, int n) {
    for (; n > 0 && p < end; n--) *p++ = c;
  }
  void write(const char* s, int n) {
    for (int i = 0; i < n; i++) put(s[i]);
  }
};

int ReadNumber(const char*& f) {
  int n = 0;
  // Clamped: a width beyond any buffer gives the same output as an enormous one.
  for (; *f >= '0' && *f <= '9'; f++) n = n < 100000 ? n * 10 + (*f - '0') : n;
  return n;
}

}  // namespace

int FormatTextV(char* out, int capacity, const char* format, va_list args) {
  if (capacity <= 0) return 0;
  Output o{out, out + capacity - 1};
  const char* f = format;
  while (*f != 0) {
    if (*f != '%') {
      o.put(*f++);
      continue;
    }
    const char* directive = f++;
    bool left = false, zero = false;
    for (;; f++) {
      if (*f == '-') left = true;
      else if (*f == '0') zero = true;
      else break;
    }
    int width = 0;
    if (*f == '*') {
      f++;
      width = va_arg(args, int);
      if (width < 0) {
        left = true;
        width = width < -100000 ? 100000 : -width;
      }
    } else {
      width = ReadNumber(f);
    }
    int precision = -1;
    if (*f == '.') {
      f++;
      if (*f == '*') {
        f++;
        precision = va_arg(args, int);
        if (precision < 0) precision = -1;  // as if none was given
      } else {
        precision = ReadNumber(f);
      }
    }
    bool isLong = false;
    if (*f == 'l') {
      isLong = true;
      f++;
    }

    const char conversion = *f;
    char digits[24];  // room for any 64-bit value in any supported base
    const char* text = digits;
    int length = 0;
    const char* sign = "";
    bool number = true;
    if (conversion == '%' && f == directive + 1) {
      o.put('%');
      f++;
      continue;
    } else if ((conversion == 's' || conversion == 'c') && !isLong) {
      number = false;
      if (conversion == 'c') {
        digits[0] = static_cast<char>(va_arg(args, int));
        length = 1;
      } else {
        text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        while ((precision < 0 || length < precision) && text[length] != 0) length++;
      }
    } else if (conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'x' ||
               conversion == 'X') {
      unsigned long value;
      if (conversion == 'd' || conversion == 'i') {
        const long v = isLong ? va_arg(args, long) : va_arg(args, int);
        // Negated in unsigned arithmetic so that the most negative value has a magnitude too.
        value = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        if (v < 0) sign = "-";
      } else {
        value = isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
      }
      const unsigned base = conversion == 'x' || conversion == 'X' ? 16 : 10;
      const char* alphabet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
      // Built from the right end of the buffer, then the used tail is the text.
      char* q = digits + sizeof digits;
      // A precision of 0 prints nothing for the value 0.
      while (value != 0 || (q == digits + sizeof digits && precision != 0)) {
        *--q = alphabet[value % base];
        value /= base;
      }
      text = q;
      length = static_cast<int>(digits + sizeof digits - q);
    } else {
      // Unsupported: show the rest of the format as it is and read no more arguments.
      for (const char* r = directive; *r != 0; r++) o.put(*r);
      break;
    }
    f++;

    const int signLength = sign[0] != 0 ? 1 : 0;
    const int zeroes = number && precision > length ? precision - length : 0;
    const int body = signLength + zeroes + length;
    const int pad = width > body ? width - body : 0;
    // The '0' flag pads numbers after the sign; a precision or '-' turns it off, as usual.
    const bool padWithZeroes = number && zero && !left && precision < 0;
    if (!left && !padWithZeroes) o.repeat(' ', pad);
    o.write(sign, signLength);
    if (padWithZeroes) o.repeat('0', pad);
    o.repeat('0', zeroes);
    o.write(text, length);
    if (left) o.repeat(' ', pad);
  }
  *o.p = 0;
  return static_cast<int>(o.p - out);
}

int FormatText(char* out, int capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatTextV(out, capacity, format, args);
  va_end(args);
  return n;
}

int FormatArgumentKinds(const char* format, size_t length, char* kinds, int capacity) {
  const char* f = format;
  const char* end = format + length;
  int count = 0;
  auto add = [&](char kind) {
    if (count >= capacity) return false;
    kinds[count++] = kind;
    return true;
  };
  auto at = [&](const char* p) { return p < end ? *p : '\0'; };
  while (f < end && *f != 0) {
    if (*f++ != '%') continue;
    const char* directive = f;
    while (at(f) == '-' || at(f) == '0') f++;
    if (at(f) == '*') {
      f++;
      if (!add('i')) return -1;
    } else {
      while (at(f) >= '0' && at(f) <= '9') f++;
    }
    if (at(f) == '.') {
      f++;
      if (at(f) == '*') {
        f++;
        if (!add('i')) return -1;
      } else {
        while (at(f) >= '0' && at(f) <= '9') f++;
      }
    }
    const bool isLong = at(f) == 'l';
    if (isLong) f++;
    const char conversion = at(f);
    if (conversion == '%' && f == directive) {
      f++;
      continue;
    }
    char kind = 0;
    if (!isLong && conversion == 's') kind = 's';
    else if (!isLong && conversion == 'c') kind = 'i';
    else if (conversion != 0 && std::strchr("diuxX", conversion) != nullptr) kind = isLong ? 'l' : 'i';
    if (kind == 0) break;  // the formatter writes the rest out as it is
    if (!add(kind)) return -1;
    f++;
  }
  return count;
}

bool SameFormatArguments(const char* original, const char* text, size_t textLength) {
  // More arguments than any message of the product passes; a text beyond it is refused.
  constexpr int kMostArguments = 16;
  char a[kMostArguments], b[kMostArguments];
  const int n = FormatArgumentKinds(original, std::strlen(original), a, kMostArguments);
  const int m = FormatArgumentKinds(text, textLength, b, kMostArguments);
  return n >= 0 && n == m && std::memcmp(a, b, size_t(n)) == 0;
}
