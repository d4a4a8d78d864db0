// A growable array of trivially copyable elements on the process heap. Running out of memory
// ends the process (exit code 8) rather than being reported to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "unpack/UnpackMemory.h"

template <typename T>
class PodArray {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  PodArray() = default;
  ~PodArray() { MemFree(items); }
  PodArray(const PodArray&) = delete;
  PodArray& operator=(const PodArray&) = delete;

  size_t size() const { return length; }
  T* data() { return items; }
  T& operator[](size_t i) { return items[i]; }
  const T& operator[](size_t i) const { return items[i]; }

  void push(const T& value) {
    reserve(length + 1);
    items[length++] = value;
  }
  // New elements are not initialised.
  void resize(size_t newLength) {
    reserve(newLength);
    length = newLength;
  }
  void clear() { length = 0; }
  // Hands the block to the caller (who frees it with MemFree) and leaves the array empty.
  T* release() {
    T* p = items;
    items = nullptr;
    length = capacity = 0;
    return p;
  }

private:
  void reserve(size_t needed) {
    if (needed <= capacity) return;
    size_t grown = capacity + capacity / 4 + 32;
    size_t newCapacity = needed > grown ? needed : grown;
    items = static_cast<T*>(UnpackRealloc(items, newCapacity * sizeof(T)));
    capacity = newCapacity;
  }

  T* items = nullptr;
  size_t length = 0;
  size_t capacity = 0;
};
