// Builds the name field of an entry header from a UTF-16 archive name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a name that is not plain ASCII is written. Both forms are read by every module; the
// compact one keeps a narrow name for systems that cannot use the wide form.
enum class WideNameForm {
  kUtf8,     // the whole field is UTF-8, no zero byte inside
  kCompact,  // narrow name, a zero byte, then the wide name as edits against the narrow one
};

struct NameField {
  std::vector<uint8_t> bytes;
  bool wide = false;  // the entry needs the wide-name flag
};

// The narrow stand-in for a wide name: one byte per UTF-16 unit, so that the compact encoding
// can copy runs of it by position. Characters outside ASCII become '_', which every file system
// accepts, because a reader falls back to the narrow name when the wide one cannot be used.
std::string NarrowStandIn(const std::u16string& name);

// The compact wide-name encoding of `name` against `narrow` (the bytes before the zero).
std::vector<uint8_t> EncodeCompactWideName(const std::u16string& name, const std::string& narrow);

// UTF-8 form of a UTF-16 name; unpaired surrogates are written as U+FFFD.
std::string WideToUtf8(const std::u16string& name);
// UTF-16 form of UTF-8 text; false on malformed input (overlong forms, surrogates, truncation).
bool Utf8ToWide(const std::string& text, std::u16string& out);

// Plain ASCII names are stored narrow only; everything else gets the wide flag in `form`.
NameField BuildNameField(const std::u16string& name, WideNameForm form);
