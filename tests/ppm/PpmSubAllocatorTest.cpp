// The unit memory: when it runs out decides when the model restarts, so the slow path is pinned
// down here: merging of freed neighbours, the merge counter, and units taken from the text gap.
#include <gtest/gtest.h>

#include <vector>

#include "unpack/PpmSubAllocator.h"

namespace {

TEST(PpmSubAllocator, AreasOfOneMegabyte) {
  PpmSubAllocator memory;
  ASSERT_TRUE(memory.Reserve(1));
  memory.Reset();
  const uint32_t size = 1u << 20;
  // Seven eighths in whole units for contexts and states, the rest for text.
  const uint32_t units = 84 * (size / 8 / 12);
  EXPECT_EQ(memory.usableEnd, size / 12 * 12);
  EXPECT_EQ(memory.hiUnit, size);
  EXPECT_EQ(memory.unitsStart, size - units);
  EXPECT_EQ(memory.loUnit, memory.unitsStart);
  EXPECT_EQ(memory.text, 0u);
  // Contexts come from the top, state arrays from the bottom, rounded up to a list size.
  EXPECT_EQ(memory.AllocContext(), size - 12);
  EXPECT_EQ(memory.AllocUnits(5), size - units);
  EXPECT_EQ(memory.loUnit, size - units + 6 * 12);
}

// Links the model may follow lie above the text and within the whole units; everything else,
// including the far end of the offset range, is refused.
TEST(PpmSubAllocator, NodeOffsetsLieBetweenTheTextAndTheEndOfTheUnits) {
  PpmSubAllocator memory;
  ASSERT_TRUE(memory.Reserve(1));
  memory.Reset();
  memory.text = 5000;
  const uint32_t end = memory.usableEnd;
  const struct {
    uint32_t offset;
    bool node;
  } cases[] = {{0, false},       {4999, false},    {5000, false}, {5001, true},      {end - 12, true},
               {end, true},      {end + 1, false}, {1u << 31, false}, {0xFFFFFFFFu, false}};
  for (const auto& c : cases) EXPECT_EQ(memory.IsNode(c.offset), c.node) << c.offset;
  // Text up to the start of the units: still only offsets above it.
  memory.text = memory.unitsStart;
  EXPECT_FALSE(memory.IsNode(memory.unitsStart));
  EXPECT_TRUE(memory.IsNode(memory.unitsStart + 1));
}

TEST(PpmSubAllocator, SlowPathMergesFreedNeighboursThenUsesTheTextGap) {
  PpmSubAllocator memory;
  ASSERT_TRUE(memory.Reserve(1));
  memory.Reset();
  std::vector<uint32_t> contexts;
  while (memory.hiUnit != memory.loUnit) contexts.push_back(memory.AllocContext());
  // 256 neighbouring single units freed: no list holds a 128-unit block yet.
  const uint32_t first = contexts[1000 + 255];  // contexts are handed out downwards
  for (int i = 0; i < 256; i++) memory.FreeUnits(contexts[1000 + i], 1);

  // The first slow-path request merges them into two blocks of 128 units.
  uint32_t a = memory.AllocUnits(128);
  uint32_t b = memory.AllocUnits(128);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_TRUE(a == first || a == first + 128 * 12);
  EXPECT_EQ(a + b, 2 * first + 128 * 12);

  // Nothing left to merge and the merge counter holds further merges off: the units come from
  // the free space above the text, downwards from the start of the units area.
  uint32_t start = memory.unitsStart;
  EXPECT_EQ(memory.AllocUnits(100), start - 100 * 12);
  EXPECT_EQ(memory.unitsStart, start - 100 * 12);

  // Until the text gap is used up as well.
  memory.text = memory.unitsStart - 100 * 12;
  EXPECT_EQ(memory.AllocUnits(100), 0u);
}

TEST(PpmSubAllocator, MergingStopsAtTheUnallocatedGap) {
  PpmSubAllocator memory;
  ASSERT_TRUE(memory.Reserve(1));
  memory.Reset();
  memory.AllocUnits(1);
  uint32_t last = memory.AllocUnits(1);
  while (memory.hiUnit - memory.loUnit > 2 * 12) memory.AllocContext();
  memory.FreeUnits(last, 1);
  // Stale bytes in the gap that look like a free block of two units.
  ppm::Store16(memory.At(memory.loUnit), 0xFFFF);
  ppm::Store16(memory.At(memory.loUnit) + 2, 2);
  // Three units fit nowhere: the merge must not join the freed unit with the gap behind it.
  uint32_t start = memory.unitsStart;
  EXPECT_EQ(memory.AllocUnits(3), start - 3 * 12);
  // The gap is still there...
  uint32_t hi = memory.hiUnit;
  EXPECT_EQ(memory.AllocContext(), hi - 12);
  EXPECT_EQ(memory.AllocContext(), hi - 24);
  EXPECT_EQ(memory.AllocContext(), last);  // and the freed unit waits in its list
}

TEST(PpmSubAllocator, SplitRemaindersServeSmallerRequests) {
  PpmSubAllocator memory;
  ASSERT_TRUE(memory.Reserve(1));
  memory.Reset();
  std::vector<uint32_t> contexts;
  while (memory.hiUnit != memory.loUnit) contexts.push_back(memory.AllocContext());
  uint32_t big = contexts.back();
  // Free 10 neighbouring units; a request for 3 takes them apart: 3 handed out, 7 = 6 + 1 kept.
  for (int i = 0; i < 10; i++) memory.FreeUnits(contexts[contexts.size() - 1 - i], 1);
  uint32_t three = memory.AllocUnits(3);
  EXPECT_EQ(three, big);
  EXPECT_EQ(memory.AllocUnits(6), big + 3 * 12);
  EXPECT_EQ(memory.AllocContext(), big + 9 * 12);
}

}  // namespace
