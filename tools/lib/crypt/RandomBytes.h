// Unpredictable bytes from the operating system, for salts.
#pragma once

#include <cstddef>

// Fills `size` bytes; false when the system source fails (the caller must not fall back to a
// predictable salt silently).
bool FillRandomBytes(void* data, size_t size);
