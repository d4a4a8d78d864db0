// Character sets: the OEM code page (narrow names inside archive headers), the ANSI code page of
// the process (narrow names for the file system and the user), UTF-16 (wide names) and UTF-8
// (one way headers store Unicode names).
//
// On Windows the ANSI and OEM code pages are the system's. On the host the ANSI code page is
// UTF-8 and the OEM code page is code page 437 (docs/platform.md).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

// <windows.h> defines these two as macros for its own conversions; here they are the functions
// below. Include this header after any Windows header.
#ifdef OemToAnsi
#undef OemToAnsi
#endif
#ifdef AnsiToOem
#undef AnsiToOem
#endif

// The rule for walking narrow strings in multi-byte ANSI code pages. 257 bytes, process-wide,
// filled by BuildLeadByteTable as the first step of start-up.
struct LeadByteTable {
  uint8_t isLead[256];  // 1 when the byte value starts a two-byte character
  uint8_t multiByte;    // 1 when the ANSI code page has characters of more than one byte
};

// The one table. Only BuildLeadByteTable writes it in the product; tests may set a double-byte
// table to exercise the walking rule.
LeadByteTable& LeadBytes();

void BuildLeadByteTable();

inline bool IsMultiByteAnsi() { return LeadBytes().multiByte != 0; }

// Walking rule: a lead byte forms one character with the byte after it, except when that byte is
// the terminator, so no walk passes the end of the string.
const char* NextCharPos(const char* p);
inline char* NextCharPos(char* p) { return const_cast<char*>(NextCharPos(static_cast<const char*>(p))); }

// First / last position where a whole character equals c (trail bytes never match); null when
// there is none. c = 0 finds the terminator.
const char* FindCharMb(const char* s, char c);
const char* FindLastCharMb(const char* s, char c);
inline char* FindCharMb(char* s, char c) { return const_cast<char*>(FindCharMb(static_cast<const char*>(s), c)); }
inline char* FindLastCharMb(char* s, char c) { return const_cast<char*>(FindLastCharMb(static_cast<const char*>(s), c)); }

// ANSI <-> UTF-16. Capacities include the terminator. False when the output does not fit or the
// input cannot be converted; the output is then an empty string (when capacity > 0).
bool AnsiToWide(const char* narrow, WideChar* out, int capacity);
bool WideToAnsi(const WideChar* wide, char* out, int capacity);

// OEM <-> ANSI. Source and destination may be the same buffer. The capacity of the destination
// is needed because on the host ANSI is UTF-8 and a character may grow from one byte to three;
// the result is cut at a character boundary to fit. On Windows the length never changes.
void OemToAnsi(const char* src, char* dst, int dstCapacity);
void AnsiToOem(const char* src, char* dst, int dstCapacity);

// OemToAnsi into a process-wide buffer of kNameBufferSize bytes; the next call overwrites it.
const char* OemToAnsiShared(const char* src);

// Upper case of one OEM byte (through the ANSI code page on Windows).
uint8_t OemUpperChar(uint8_t c);

// Upper case of one ANSI byte, the single-character form of CharUpperA. On the host only ASCII
// letters change (a UTF-8 byte above 0x7F is never a whole character).
uint8_t AnsiUpperChar(uint8_t c);

// UTF-16 as little-endian bytes. WideToLeBytes writes the terminator too and stops after it or
// after maxUnits units. LeBytesToWide stops after writing a zero unit or after `units` units and
// adds no terminator of its own.
void WideToLeBytes(const WideChar* wide, uint8_t* out, int maxUnits);
void LeBytesToWide(const uint8_t* bytes, WideChar* out, int units);

// UTF-8 to UTF-16, lenient about overlong forms and encoded surrogates but stopping (silently) at
// the first malformed sequence or when the output is full. Always terminates the output
// (capacity >= 1).
void Utf8ToWide(const char* utf8, WideChar* out, int capacity);

// UTF-16 to UTF-8 (an unpaired surrogate becomes U+FFFD). False when the output does not fit;
// the output is then empty. This is the host's WideToAnsi; it is portable and usable anywhere.
bool WideToUtf8(const WideChar* wide, char* out, int capacity);

// Strict UTF-8 to UTF-16 for the host's AnsiToWide: invalid bytes become U+FFFD. False when the
// output does not fit (output empty then).
bool Utf8ToWideStrict(const char* utf8, WideChar* out, int capacity);

// Wide string primitives.
size_t WideLength(const WideChar* s);
WideChar* WideCopy(WideChar* dst, const WideChar* src);  // terminator included
// Copies at most n units, stopping after a terminator; adds none when n is reached.
WideChar* WideCopyN(WideChar* dst, const WideChar* src, size_t n);
WideChar* WideAppend(WideChar* dst, const WideChar* src);
const WideChar* WideFindChar(const WideChar* s, WideChar c);      // null when absent
const WideChar* WideFindLastChar(const WideChar* s, WideChar c);  // null when absent
const WideChar* WideFindAnyOf(const WideChar* s, const WideChar* set);
inline WideChar* WideFindChar(WideChar* s, WideChar c) { return const_cast<WideChar*>(WideFindChar(static_cast<const WideChar*>(s), c)); }
inline WideChar* WideFindLastChar(WideChar* s, WideChar c) { return const_cast<WideChar*>(WideFindLastChar(static_cast<const WideChar*>(s), c)); }
// Decimal value of the leading digits (no sign); 0 when there are none.
uint32_t WideToNumber(const WideChar* s);
