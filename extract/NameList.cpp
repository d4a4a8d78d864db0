/*
 * Stores narrow names back to back, zeros included, in one buffer and the wide companions in
 * another. companionIndex ties the two together: it holds the narrow offset of each name that has
 * a companion. Reading moves three cursors in step, so names come out in the order added.
 */
#include "extract/NameList.h"

#include <cstring>

#include "platform/Charset.h"


size_t NameList::add(const char* narrow, const WideChar* wide) {
  const size_t offset = narrowData.size();
  narrowData.append(narrow, std::strlen(narrow) + 1);
  if (wide && wide[0]) {
    companionIndex.push(uint32_t(offset));
    wideData.append(wide, WideLength(wide) + 1);
  }
  ++items;
  return offset;
}

bool NameList::next(const char** narrow, const WideChar** wide) {
  if (narrowCursor >= narrowData.size()) {
    *narrow = nullptr;
    if (wide) *wide = nullptr;
    return false;
  }
  *narrow = narrowData.data() + narrowCursor;
  const WideChar* companion = nullptr;
  // Offsets rise as names are added, so looking at one index element is enough. After "a" and then
  // "bc" with a companion, the index holds 2, which matches when the cursor reaches "bc".
  if (indexCursor < companionIndex.size() && companionIndex[indexCursor] == narrowCursor) {
    ++indexCursor;
    companion = wideData.data() + wideCursor;
    wideCursor += WideLength(companion) + 1;
  }
  if (wide) *wide = companion;
  narrowCursor += std::strlen(*narrow) + 1;
  return true;
}

bool NameList::next(char* narrow, WideChar* wide, size_t capacity) {
  const char* n;
  const WideChar* w;
  if (!next(&n, &w)) return false;
  // With no room even for a terminator the buffers stay untouched, yet the name counts as handed
  // out.
  if (capacity == 0) return true;
  size_t i = 0;
  for (; n[i] && i + 1 < capacity; ++i) narrow[i] = n[i];
  narrow[i] = 0;
  if (wide) {
    i = 0;
    if (w)
      for (; w[i] && i + 1 < capacity; ++i) wide[i] = w[i];
    wide[i] = 0;
  }
  return true;
}

void NameList::reset() {
  rewind();
  narrowData.clear();
  wideData.clear();
  companionIndex.clear();
  items = 0;
}
