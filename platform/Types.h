// Basic types shared by every layer of the module and its tools.
#pragma once

#include <cstddef>
#include <cstdint>

// UTF-16 code unit. Windows' WCHAR is 16 bits while the host's wchar_t is 32, so portable code
// uses char16_t and the win32 backend casts at the API boundary.
using WideChar = char16_t;

// Name buffers hold 1023 characters plus the terminator (bytes for narrow names, UTF-16 units
// for wide names).
inline constexpr int kNameBufferSize = 1024;

// Windows' FILETIME as one number: 100-nanosecond intervals since 1601-01-01 00:00 UTC.
using FileTime64 = uint64_t;
