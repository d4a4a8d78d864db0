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

// UTF-16 form of a name as the host's file system gives it, which need not be UTF-8 (a name
// copied from an older system in Latin-1, say). Valid UTF-8 is taken as it is; every byte that
// is not part of a valid sequence is read as the Latin-1 character of the same value, so that no
// name is ever refused and different byte strings stay different. `reread` tells whether that
// happened.
std::u16string HostNameToWide(const std::string& bytes, bool& reread);

// Plain ASCII names are stored narrow only; everything else gets the wide flag in `form`.
NameField BuildNameField(const std::u16string& name, WideNameForm form);
