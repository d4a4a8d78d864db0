// A list of narrow names, each with an optional wide companion, handed out in the order added.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/GrowArray.h"
#include "platform/Types.h"

class NameList {
public:
  // Appends a name; an empty or absent wide name stores no companion. Returns the offset of the
  // narrow string in the list's data.
  size_t add(const char* narrow, const WideChar* wide = nullptr);

  // The next name, or false after the last. `wide` (when asked for) is null for a name without
  // companion. The pointers stay valid until the list changes.
  bool next(const char** narrow, const WideChar** wide = nullptr);
  // Copies the next name into caller buffers of `capacity` characters each (cut and terminated);
  // a name without companion gives an empty wide string.
  bool next(char* narrow, WideChar* wide, size_t capacity);

  void rewind() { narrowCursor = wideCursor = indexCursor = 0; }
  void reset();
  size_t count() const { return items; }

private:
  GrowArray<char> narrowData;
  GrowArray<WideChar> wideData;
  GrowArray<uint32_t> companionIndex;  // narrow offsets of the names that have a companion
  size_t narrowCursor = 0, wideCursor = 0, indexCursor = 0;
  size_t items = 0;
};
