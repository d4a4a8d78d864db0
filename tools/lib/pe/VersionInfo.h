// The version resource: its fixed file and product version numbers and the strings of its first
// string table (ProductName, FileVersion, ...), read, changed and written back.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The string keys a builder may set, in the order the version tab shows them.
extern const char* const kVersionKeys[6];

// Longest value of a version string in UTF-16 units: enough for any product name or copyright
// line, far inside what the resource's 16-bit lengths allow.
inline constexpr size_t kVersionValueLimit = 256;

// Sets each (key, UTF-8 value) of `values` in the version resource `data`; ProductVersion and
// FileVersion set the fixed numbers too when they are one to four dotted numbers below 65536.
// False with `error` (and `data` unchanged) for an unknown key, a value too long or not UTF-8,
// or a resource that cannot be read.
bool SetVersionStrings(std::vector<uint8_t>& data, const std::vector<std::pair<std::string, std::string>>& values,
                       std::string& error);

