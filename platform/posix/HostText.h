// UTF-8 and case helpers of the host backend.
#pragma once

#include <cstdint>

// Decodes one character of [*s, end) and advances *s. Malformed bytes decode one at a time as
// 0xDC00 + byte, so that they stay distinct and compare only with themselves.
uint32_t DecodeUtf8(const char** s, const char* end);
// Zero-terminated form.
uint32_t DecodeUtf8(const char** s);
// Writes 1..4 bytes, returns the count.
int EncodeUtf8(uint32_t cp, char* out);
// Simple upper case for Latin, Greek and Cyrillic letters; other code points unchanged.
uint32_t UpperCodePoint(uint32_t cp);
