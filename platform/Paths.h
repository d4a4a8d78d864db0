// Paths, names and wildcards: stateless routines over narrow names (ANSI code page) and, where
// the system carries them, wide names. '\' and '/' are separators everywhere; a drive prefix is a
// first character followed by ':'. None of these allocate or report errors.
//
// Output buffers without a size argument are name buffers of kNameBufferSize; routines copy at
// most kNameBufferSize - 1 characters into them.
#pragma once

#include <cstdint>

#include "platform/Types.h"

// Names starting with this prefix (case-insensitive) never match an extraction mask.
inline constexpr char kTempNamePrefix[] = "__qor_";

inline bool IsPathSeparatorChar(unsigned c) { return c == '\\' || c == '/'; }
inline bool IsDriveColon(unsigned c) { return c == ':'; }

// First character after the last separator; without one, after a leading "X:"; else the path.
// The narrow form is lead-byte aware.
const char* NamePartOf(const char* path);
const WideChar* NamePartOf(const WideChar* path);
inline char* NamePartOf(char* p) { return const_cast<char*>(NamePartOf(static_cast<const char*>(p))); }
inline WideChar* NamePartOf(WideChar* p) { return const_cast<WideChar*>(NamePartOf(static_cast<const WideChar*>(p))); }

// Start of the last character (lead-byte aware); the path itself when empty.
const char* LastCharOf(const char* path);
inline char* LastCharOf(char* p) { return const_cast<char*>(LastCharOf(static_cast<const char*>(p))); }

// Everything before the name part, trailing separator included, terminated.
void CopyFolderPart(const char* path, char* out);
void CopyFolderPart(const WideChar* path, WideChar* out);

// Removes the name part and the separator before it, keeping the separator of a root:
// "dir\name" -> "dir", "C:\name" -> "C:\", "C:name" -> "C:", "\name" -> "\".
void CutNamePart(char* path);
void CutNamePart(WideChar* path);

// The last '.' in the name part (lead-byte aware), or null.
const char* ExtensionOf(const char* name);
inline char* ExtensionOf(char* n) { return const_cast<char*>(ExtensionOf(static_cast<const char*>(n))); }
// Extension without its dot, compared with CompareTextNoCase.
bool ExtensionIs(const char* name, const char* ext);

// Wide name when present and non-empty, otherwise the narrow one; either may be null.
bool ContainsWildcards(const char* narrow, const WideChar* wide);

// The part of an archive name that may be used as a path relative to the destination: every
// "\..\", drive prefix, "\\server\share\" and leading run of separators and dots is removed, and
// ".." alone becomes "". When `out` is given the result (at most 1023 characters) is also copied
// there; `out` may be `name` itself. The result points into `name` (or is `out`).
const char* StripUnsafePathPrefix(const char* name, char* out = nullptr);
const WideChar* StripUnsafePathPrefix(const WideChar* name, WideChar* out = nullptr);

// True when the path can be used as a file name: not empty, no control characters, none of
// ? * < > | ", and no ':' from the third character on.
bool IsCreatableName(const char* path);

// Forbidden characters become '_': ? and * always; with `extended` also < > | " and control
// characters; a ':' at the third position or later always.
void ReplaceUncreatableChars(char* path, bool extended);
void ReplaceUncreatableChars(WideChar* path, bool extended);

// Every '/' becomes '\' (lead-byte aware). In place when out is null; otherwise the source is
// copied to out first, and when it does not fit in outSize the output is the empty string.
// Returns the converted string.
char* ForwardToBackSlashes(char* src, char* out, int outSize);
void ForwardToBackSlashes(WideChar* path);

// First character, upper-cased in the OEM code page, in 'A'..'Z' and the second ':'.
bool StartsWithDriveLetter(const char* path);

// "X:\" for a drive path; "\\server\share\" (or the whole path when nothing follows the share)
// for a network path; empty otherwise.
void RootOfPath(const char* path, char* out);

// The number after the last ';' (0 when none). The wide name's number is used only when the
// narrow name gives 0. With `strip`, each name that has a ';' is cut there. `wide` may be null.
uint32_t SplitVersionSuffix(char* narrow, WideChar* wide, bool strip);

// Absolute form of the name. On failure the output receives the name unchanged. `out` may be
// `name`.
void ExpandToFullPath(const char* name, char* out);

// Case-insensitive comparison of names: negative, zero (equal) or positive. The N form compares
// at most n characters; a string ending before n differs from a longer one.
int CompareTextNoCase(const char* a, const char* b);
int CompareTextNoCaseN(const char* a, const char* b, int n);
int CompareNameText(const char* a, const char* b, bool caseSensitive);
int CompareNameTextN(const char* a, const char* b, int n, bool caseSensitive);

// Every character in 32..127.
bool IsPrintableAscii(const char* name);
bool IsPrintableAscii(const WideChar* name);

// '*' and '?' matching, byte by byte; "*." matches names without an extension and "abc.*"
// matches "abc".
bool WildcardMatch(const char* mask, const char* name, bool caseSensitive);

// The extraction mask comparison (case-insensitive): a mask naming an entry or a folder that
// contains it, or a wildcard mask against the name part, with folders compared as given.
bool MaskMatchesName(const char* mask, const char* name);
