// The PPM model's memory: one heap block cut into 12-byte units. Contexts take one unit from the
// top, state arrays grow from the bottom of the units area, and freed blocks wait in 38 lists by
// size. Every link inside the model is a 32-bit offset from the start of the block, so that a
// context is one unit and a state six bytes on every machine: the moment memory runs out, and so
// the moment the model restarts, must not depend on the pointer size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ppm {

inline constexpr uint32_t kUnitSize = 12;
inline constexpr int kIndexCount = 38;
inline constexpr uint32_t kMaxBlockUnits = 128;

// Units of the blocks kept in each free list: 1..4, then steps of 2, 3 and 4 up to 128.
struct UnitTables {
  uint8_t indexToUnits[kIndexCount];
  uint8_t unitsToIndex[kMaxBlockUnits];  // by units - 1: the smallest list that holds them
};

constexpr UnitTables MakeUnitTables() {
  UnitTables t{};
  int i = 0;
  int k = 1;
  for (; i < 4; i++, k += 1) t.indexToUnits[i] = uint8_t(k);
  for (k++; i < 8; i++, k += 2) t.indexToUnits[i] = uint8_t(k);
  for (k++; i < 12; i++, k += 3) t.indexToUnits[i] = uint8_t(k);
  for (k++; i < kIndexCount; i++, k += 4) t.indexToUnits[i] = uint8_t(k);
  for (int units = 1, index = 0; units <= int(kMaxBlockUnits); units++) {
    if (t.indexToUnits[index] < units) index++;
    t.unitsToIndex[units - 1] = uint8_t(index);
  }
  return t;
}

inline constexpr UnitTables kUnits = MakeUnitTables();
static_assert(kUnits.indexToUnits[kIndexCount - 1] == kMaxBlockUnits);

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void Store16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }
inline void Store32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

}  // namespace ppm

class PpmSubAllocator {
public:
  PpmSubAllocator() = default;
  ~PpmSubAllocator() { Release(); }
  PpmSubAllocator(const PpmSubAllocator&) = delete;
  PpmSubAllocator& operator=(const PpmSubAllocator&) = delete;

  // Makes the memory `megabytes` MB large, keeping the present block when it already has that
  // size. Running out of memory is reported (ReportOutOfMemory); returns false only when a test
  // replaced the fatal exit.
  bool Reserve(uint32_t megabytes);
  void Release();
  bool HasMemory() const { return base != nullptr; }

  // All memory empty: text at the start, no units handed out, every free list empty.
  void Reset();

  // Each returns the offset of the block, or 0 when memory is exhausted.
  uint32_t AllocContext();
  uint32_t AllocUnits(uint32_t units);
  // Grows a state array of `oldUnits` by one unit; the old block is freed when it moves.
  uint32_t ExpandUnits(uint32_t block, uint32_t oldUnits);
  uint32_t ShrinkUnits(uint32_t block, uint32_t oldUnits, uint32_t newUnits);
  void FreeUnits(uint32_t block, uint32_t units);

  uint8_t* At(uint32_t offset) const { return base + offset; }
  uint32_t OffsetOf(const uint8_t* p) const { return uint32_t(p - base); }

  // A context or state array offset the model may follow: above the text and not above the end
  // of whole units. One unsigned comparison: an offset at or below the text wraps around to above
  // the span (the text never passes the end of the units).
  bool IsNode(uint32_t offset) const { return offset - text - 1 < usableEnd - text; }

  uint8_t* base = nullptr;
  uint32_t sizeBytes = 0;   // S: the memory size asked for
  uint32_t usableEnd = 0;   // S rounded down to whole units
  uint32_t text = 0;        // next text byte; text grows upwards from 0
  uint32_t unitsStart = 0;  // lowest unit handed out; moves down into the text gap when needed
  uint32_t loUnit = 0;      // state arrays are carved upwards from here...
  uint32_t hiUnit = 0;      // ...and contexts downwards from here

private:
  uint32_t AllocUnitsSlow(int index);
  void InsertNode(uint32_t block, int index);
  uint32_t RemoveNode(int index);
  void SplitBlock(uint32_t block, int oldIndex, int newIndex);
  void GlueFreeBlocks();

  uint32_t freeList[ppm::kIndexCount] = {};
  uint32_t glueCount = 0;
};
