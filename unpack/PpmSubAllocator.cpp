#include "unpack/PpmSubAllocator.h"

#include "platform/Memory.h"
#include "report/ExitStatus.h"

using namespace ppm;

namespace {

// Free-list links live in the freed block itself: the next block's offset at byte 4, as in a
// 32-bit node (bytes 0..3 stay free for the stamp and unit count that merging writes).
inline uint32_t NextOf(const uint8_t* block) { return Load32(block + 4); }
inline void SetNextOf(uint8_t* block, uint32_t v) { Store32(block + 4, v); }

inline uint32_t UnitBytes(uint32_t units) { return units * kUnitSize; }

// One unit more than whole units need: the merge of free blocks reads the stamp of the unit
// behind the last one, which must not be outside the block.
inline uint32_t AllocationSize(uint32_t size) { return size / kUnitSize * kUnitSize + kUnitSize; }

}  // namespace

bool PpmSubAllocator::Reserve(uint32_t megabytes) {
  uint32_t size = megabytes << 20;
  if (base != nullptr && sizeBytes == size) return true;
  Release();
  uint32_t allocation = AllocationSize(size);
  base = static_cast<uint8_t*>(MemAllocLarge(allocation));
  if (base == nullptr) {
    ReportOutOfMemory();
    return false;
  }
  sizeBytes = size;
  usableEnd = size / kUnitSize * kUnitSize;
  // Behind the units area: never a free block's stamp.
  memset(base + size, 0, allocation - size);
  return true;
}

void PpmSubAllocator::Release() {
  MemFreeLarge(base, AllocationSize(sizeBytes));
  base = nullptr;
  sizeBytes = 0;
  usableEnd = 0;
}

void PpmSubAllocator::Reset() {
  memset(freeList, 0, sizeof(freeList));
  // Seven eighths of the memory, in whole units, hold contexts and states; the rest is text.
  uint32_t unitsBytes = kUnitSize * (sizeBytes / 8 / kUnitSize * 7);
  text = 0;
  hiUnit = sizeBytes;
  loUnit = unitsStart = hiUnit - unitsBytes;
  glueCount = 0;
}

void PpmSubAllocator::InsertNode(uint32_t block, int index) {
  SetNextOf(base + block, freeList[index]);
  freeList[index] = block;
}

uint32_t PpmSubAllocator::RemoveNode(int index) {
  uint32_t block = freeList[index];
  freeList[index] = NextOf(base + block);
  return block;
}

// Cuts the tail of a block of list oldIndex off so that the head fits list newIndex; the tail
// goes into at most two lists.
void PpmSubAllocator::SplitBlock(uint32_t block, int oldIndex, int newIndex) {
  uint32_t diff = kUnits.indexToUnits[oldIndex] - kUnits.indexToUnits[newIndex];
  uint32_t p = block + UnitBytes(kUnits.indexToUnits[newIndex]);
  int i = kUnits.unitsToIndex[diff - 1];
  if (kUnits.indexToUnits[i] != diff) {
    uint32_t k = kUnits.indexToUnits[--i];
    InsertNode(p, i);
    p += UnitBytes(k);
    diff -= k;
  }
  InsertNode(p, kUnits.unitsToIndex[diff - 1]);
}

// Joins neighbouring free blocks so that requests for larger blocks can be met again. The order in
// which blocks are collected, joined and handed back decides later allocations and with them the
// point where the model runs out of memory, so it is kept exactly.
void PpmSubAllocator::GlueFreeBlocks() {
  // A doubly linked list through the free blocks: stamp u16 | units u16 | next u32 | prev u32.
  // The list head lives outside the memory, named by kHead.
  constexpr uint32_t kHead = 0xFFFFFFFFu;
  uint32_t headNext = kHead;
  uint32_t headPrev = kHead;
  auto next = [&](uint32_t b) { return b == kHead ? headNext : Load32(base + b + 4); };
  auto prev = [&](uint32_t b) { return b == kHead ? headPrev : Load32(base + b + 8); };
  auto setNext = [&](uint32_t b, uint32_t v) {
    if (b == kHead) headNext = v;
    else Store32(base + b + 4, v);
  };
  auto setPrev = [&](uint32_t b, uint32_t v) {
    if (b == kHead) headPrev = v;
    else Store32(base + b + 8, v);
  };
  auto unlink = [&](uint32_t b) {
    uint32_t n = next(b);
    uint32_t p = prev(b);
    setNext(p, n);
    setPrev(n, p);
  };
  auto stamp = [&](uint32_t b) { return Load16(base + b); };
  auto units = [&](uint32_t b) -> uint32_t { return Load16(base + b + 2); };

  // The gap between the two allocation fronts is no block: joining must stop at it.
  if (loUnit != hiUnit) Store16(base + loUnit, 0);

  for (int i = 0; i < kIndexCount; i++) {
    while (freeList[i] != 0) {
      uint32_t b = RemoveNode(i);
      // Insert at the front of the list.
      uint32_t first = headNext;
      setNext(b, first);
      setPrev(b, kHead);
      setPrev(first, b);
      headNext = b;
      Store16(base + b, 0xFFFF);
      Store16(base + b + 2, kUnits.indexToUnits[i]);
    }
  }

  for (uint32_t b = headNext; b != kHead; b = next(b)) {
    for (;;) {
      uint32_t behind = b + UnitBytes(units(b));
      if (stamp(behind) != 0xFFFF || units(b) + units(behind) >= 0x10000) break;
      unlink(behind);
      Store16(base + b + 2, uint16_t(units(b) + units(behind)));
    }
  }

  while (headNext != kHead) {
    uint32_t b = headNext;
    unlink(b);
    uint32_t size = units(b);
    for (; size > kMaxBlockUnits; size -= kMaxBlockUnits, b += UnitBytes(kMaxBlockUnits))
      InsertNode(b, kIndexCount - 1);
    int i = kUnits.unitsToIndex[size - 1];
    if (kUnits.indexToUnits[i] != size) {
      uint32_t k = size - kUnits.indexToUnits[--i];
      InsertNode(b + UnitBytes(size - k), int(k) - 1);
    }
    InsertNode(b, i);
  }
}

uint32_t PpmSubAllocator::AllocUnitsSlow(int index) {
  if (glueCount == 0) {
    glueCount = 255;
    GlueFreeBlocks();
    if (freeList[index] != 0) return RemoveNode(index);
  }
  int i = index;
  do {
    if (++i == kIndexCount) {
      glueCount--;
      uint32_t bytes = UnitBytes(kUnits.indexToUnits[index]);
      // Last resort: units taken from the free space above the text.
      if (unitsStart - text > bytes) {
        unitsStart -= bytes;
        return unitsStart;
      }
      return 0;
    }
  } while (freeList[i] == 0);
  uint32_t block = RemoveNode(i);
  SplitBlock(block, i, index);
  return block;
}

uint32_t PpmSubAllocator::AllocUnits(uint32_t units) {
  int index = kUnits.unitsToIndex[units - 1];
  if (freeList[index] != 0) return RemoveNode(index);
  uint32_t bytes = UnitBytes(kUnits.indexToUnits[index]);
  if (hiUnit - loUnit >= bytes) {
    uint32_t block = loUnit;
    loUnit += bytes;
    return block;
  }
  return AllocUnitsSlow(index);
}

uint32_t PpmSubAllocator::AllocContext() {
  if (hiUnit != loUnit) return hiUnit -= kUnitSize;
  if (freeList[0] != 0) return RemoveNode(0);
  return AllocUnitsSlow(0);
}

uint32_t PpmSubAllocator::ExpandUnits(uint32_t block, uint32_t oldUnits) {
  int i0 = kUnits.unitsToIndex[oldUnits - 1];
  int i1 = kUnits.unitsToIndex[oldUnits];
  if (i0 == i1) return block;
  uint32_t moved = AllocUnits(oldUnits + 1);
  if (moved != 0) {
    memcpy(base + moved, base + block, UnitBytes(oldUnits));
    InsertNode(block, i0);
  }
  return moved;
}

uint32_t PpmSubAllocator::ShrinkUnits(uint32_t block, uint32_t oldUnits, uint32_t newUnits) {
  int i0 = kUnits.unitsToIndex[oldUnits - 1];
  int i1 = kUnits.unitsToIndex[newUnits - 1];
  if (i0 == i1) return block;
  if (freeList[i1] != 0) {
    uint32_t moved = RemoveNode(i1);
    memcpy(base + moved, base + block, UnitBytes(newUnits));
    InsertNode(block, i0);
    return moved;
  }
  SplitBlock(block, i0, i1);
  return block;
}

void PpmSubAllocator::FreeUnits(uint32_t block, uint32_t units) {
  InsertNode(block, kUnits.unitsToIndex[units - 1]);
}
