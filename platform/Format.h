// printf-style formatting into a fixed buffer, cut to fit and always terminated.
//
// Our own small formatter, not the C library's: the module carries every byte of the formatter
// it links, and the library's brings floating point along. It knows the conversions the product
// uses and nothing more:
//
//   %%            a percent sign
//   %s            a narrow string (a null pointer shows as "(null)")
//   %c            one character
//   %d %i %u      int / unsigned, decimal
//   %x %X         unsigned, hexadecimal in lower / upper case
//
// each with the flags '-' (left-justify) and '0' (pad numbers with zeroes), a field width (digits
// or '*'), a precision ('.' with digits or '*': at most that many bytes of a string, at least that
// many digits of a number) and the length modifier 'l' (long / unsigned long) for the numbers.
// Anything else (an unknown conversion, another flag or modifier, a format ending inside a
// directive) is written out as the literal text of the rest of the format, from its '%' on, and
// no further argument is read: the mistake shows in the output instead of reading an argument of
// the wrong type.
#pragma once

#include <cstdarg>
#include <cstddef>

// Writes at most capacity - 1 bytes, the beginning of the complete text, and a terminator
// (nothing at all when capacity <= 0). Returns the length written (without the terminator).
int FormatText(char* out, int capacity, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
int FormatTextV(char* out, int capacity, const char* format, va_list args);

// The arguments a format reads, in order, as the formatter above reads them: 'i' an int-sized
// number (also a '*' width or precision and %c), 'l' a long, 's' a string; reading stops at the
// first directive it does not know, as the formatter does. `format` runs for `length` bytes or
// to a zero byte. Returns the count, or -1 when more than `capacity` kinds would be needed.
int FormatArgumentKinds(const char* format, size_t length, char* kinds, int capacity);

// True when a text read as a format reads the same arguments as `original`, so that it can take
// its place: a translated message must never read an argument its caller did not pass.
bool SameFormatArguments(const char* original, const char* text, size_t textLength);
