// A contiguous growable array of trivially copyable elements (bytes, wide characters, integers).
// Growth takes the larger of the needed length and capacity + capacity / 4 + 32 elements. When
// memory runs out OutOfMemory (platform/Memory.h) ends the process with code 8; the false results
// below are only seen where a test has replaced the process exit.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/Memory.h"

template <typename T>
class GrowArray {
  static_assert(std::is_trivially_copyable_v<T>, "GrowArray holds plain values");

 public:
  GrowArray() = default;
  ~GrowArray() { MemFree(data_); }
  GrowArray(const GrowArray&) = delete;
  GrowArray& operator=(const GrowArray&) = delete;

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

  // Makes room for at least `needed` elements in total.
  bool reserve(size_t needed) {
    if (needed <= capacity_) return true;
    size_t grown = capacity_ + capacity_ / 4 + 32;
    size_t target = needed > grown ? needed : grown;
    if (target > static_cast<size_t>(-1) / sizeof(T)) {
      OutOfMemory();
      return false;
    }
    void* p = MemRealloc(data_, target * sizeof(T));
    if (p == nullptr) {
      OutOfMemory();
      return false;
    }
    data_ = static_cast<T*>(p);
    capacity_ = target;
    return true;
  }

  // New elements are not initialised.
  bool resize(size_t n) {
    if (!reserve(n)) return false;
    size_ = n;
    return true;
  }

  bool push(const T& value) {
    if (size_ == capacity_ && !reserve(size_ + 1)) return false;
    data_[size_++] = value;
    return true;
  }

  bool append(const T* values, size_t n) {
    if (n > static_cast<size_t>(-1) - size_ || !reserve(size_ + n)) return false;
    if (n != 0) std::memcpy(data_ + size_, values, n * sizeof(T));
    size_ += n;
    return true;
  }

  void clear() { size_ = 0; }

  // Frees the memory.
  void reset() {
    MemFree(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  // Hands the block to the caller (who frees it with MemFree).
  T* release() {
    T* p = data_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return p;
  }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
