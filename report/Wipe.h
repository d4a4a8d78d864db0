// Clearing memory that held passwords or key material.
#pragma once

#include <cstddef>
#include <cstring>

// A plain memset before the end of an object's life is a dead store the optimiser may drop; the
// empty asm that "reads" the memory makes the zeroes observable, so they stay.
inline void SecureWipe(void* data, size_t size) {
  std::memset(data, 0, size);
  __asm__ __volatile__("" : : "r"(data) : "memory");
}
