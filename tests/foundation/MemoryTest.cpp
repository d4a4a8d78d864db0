/*
 * Checks the growing array, the raw memory calls beneath it and the sink that captures log lines.
 */
#include <gtest/gtest.h>

#include "platform/GrowArray.h"
#include "platform/Memory.h"
#include "report/MessageLog.h"

namespace {

TEST(GrowArray, GrowsByAQuarterPlus32) {
  GrowArray<uint16_t> a;
  ASSERT_TRUE(a.push(1));
  EXPECT_EQ(a.capacity(), 32u);
  ASSERT_TRUE(a.reserve(33));
  // The old 32, a quarter of it and 32 more make 72, which covers the 33 asked for. From 72 the
  // rule gives 122, too little for 1000.
  EXPECT_EQ(a.capacity(), 32u + 8 + 32);
  ASSERT_TRUE(a.reserve(1000));
  EXPECT_EQ(a.capacity(), 1000u);  // the needed length when it is larger
  const uint16_t more[] = {2, 3, 4};
  ASSERT_TRUE(a.append(more, 3));
  EXPECT_EQ(a.size(), 4u);
  EXPECT_EQ(a[3], 4);
  // The caller now owns the block and must free it.
  uint16_t* block = a.release();
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(block[0], 1);
  MemFree(block);
  MemFree(nullptr);
  void* p = MemRealloc(nullptr, 16);  // reallocating null allocates
  ASSERT_NE(p, nullptr);
  MemFree(p);
}

TEST(CaptureLogSink, KeepsLinesAndFlags) {
  CaptureLogSink sink;
  LogSink* previous = SetLogSink(&sink);
  LogLine("one %d", 1);
  LogError("two");
  // The sink is local, so the log must let go of it.
  SetLogSink(previous);
  ASSERT_EQ(sink.lineCount(), 2);
  EXPECT_STREQ(sink.line(0), "one 1");
  EXPECT_TRUE(sink.isError(1));
  EXPECT_EQ(sink.errorLines(), 1);
  EXPECT_TRUE(sink.contains("tw"));
  sink.clear();
  EXPECT_EQ(sink.lineCount(), 0);
}

}  // namespace
