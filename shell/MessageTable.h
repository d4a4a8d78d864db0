// The translation block in the module's own file: English texts mapped to translated ones by a
// CRC-32 key of the English text, optional dialog scaling and right-to-left layout.
//
// The block is ANSI text in front of the attached archive, starting with the marker line
// "***messages***"; every entry is a line  KEY="translated text"  where KEY is the eight
// lower-case hexadecimal digits of CRC-32 over a kind character, an optional prefix and the
// English text (MessageKey). Inside the block \n \r \t \" \\ are escapes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

// Kinds of key.
inline constexpr char kKindString = 's';  // texts of LoadText
inline constexpr char kKindDialog = '$';  // dialog titles, control texts, size factors, "LTR"

// Capacity of a translated dialog text, terminator included.
inline constexpr int kDialogTextSize = 1024;

// Bytes read from the marker on, at most.
inline constexpr size_t kMessageBlockLimit = 65536;

// The block's marker line is "***messages***"; its first 13 characters identify it. (Not kept
// as a constant here: the module's own code must not hold it, see MessageTable.cpp.)

// Reads the block once at start-up and installs the translator of LoadText. Without a block
// (or when the file cannot be read) everything stays English. Reading again replaces the table.
void LoadMessageTable(const char* modulePath, const WideChar* wideModulePath);

// Drops the table and the translator (tests).
void ClearMessageTable();

// "%08x" of CRC-32 over kind, prefix (may be null) and text into key[9].
void MessageKey(const char* text, const char* prefix, char kind, char key[9]);

// out = the translation of `text`, or `text` itself when there is none or when the translation
// reads other format arguments than `text` (SameFormatArguments); at most capacity - 1
// characters, always terminated. `out` may be `text`.
void Translate(const char* text, char* out, int capacity, const char* prefix, char kind);

// Dialog side, queried by the Windows dialog hook.
// The size factors of a dialog template in percent (100, 100 without an entry).
void DialogSizeFactors(const char* templateName, int* x, int* y);
// True when the block switches the dialogs to right-to-left ("LTR" translated as "RTL"). The
// dialog hook adds the module's own "RTL" dialog resource to this.
bool MessageTableRtl();
