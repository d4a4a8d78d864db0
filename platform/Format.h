// printf-style formatting into a fixed buffer, cut to fit and always terminated.
#pragma once

#include <cstdarg>

// Returns the length written (without the terminator).
int FormatText(char* out, int capacity, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
int FormatTextV(char* out, int capacity, const char* format, va_list args);
