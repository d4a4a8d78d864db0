// PPM blocks reach the window through the same items as LZ data; their matches are the longest
// (287 bytes), so they are the sharpest test of the rule that no item may overrun unflushed bytes.
#include <gtest/gtest.h>

#include <memory>

#include "UnpackTestSupport.h"
#include "tools/lib/ppm/PpmModelEncoder.h"

namespace {

constexpr uint32_t kWindow = LzDecoder::kWindowSize;
constexpr int kEscape = 2;

class PpmItems {
public:
  PpmItems() : window(kWindow, 0) { model.StartBlock(bytes, true, 4, 1); }
  void Literal(uint8_t b) {
    Put(b);
    if (b == kEscape) Put(1);
    Model(1, 0, b);
  }
  // Escape 5: length 4..259 at distance 1.
  void RunMatch(uint32_t length) {
    Put(kEscape), Put(5), Put(int(length - 4));
    Model(length, 1);
  }
  // Escape 4: length 32..287 at distance 2 .. 2^24 + 1.
  void Match(uint32_t length, uint32_t distance) {
    uint32_t d = distance - 2;
    Put(kEscape), Put(4), Put(int(d >> 16)), Put(int(d >> 8 & 0xFF)), Put(int(d & 0xFF)),
        Put(int(length - 32));
    Model(length, distance);
  }
  std::vector<uint8_t> Finish() {
    Put(kEscape), Put(2);
    model.Flush(bytes);
    return bytes;
  }
  std::vector<uint8_t> expected;

private:
  void Put(int b) { model.EncodeByte(uint8_t(b), bytes); }
  void Model(uint32_t length, uint32_t distance, uint8_t literal = 0) {
    for (uint32_t i = 0; i < length; ++i) {
      uint8_t b = distance == 0 ? literal : window[(pos - distance) & (kWindow - 1)];
      window[pos] = b;
      pos = (pos + 1) & (kWindow - 1);
      expected.push_back(b);
    }
  }
  PpmModelEncoder model;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> window;
  uint32_t pos = 0;
};

}  // namespace

TEST(PpmItems, LongestMatchNeverOverrunsUnflushedBytes) {
  for (uint32_t room : {260u, 275u, 287u, 288u}) {
    SCOPED_TRACE(room);
    PpmItems p;
    for (uint8_t b : {uint8_t('p'), uint8_t('p'), uint8_t('m'), uint8_t(2), uint8_t('!')}) p.Literal(b);
    uint32_t produced = 5;
    const uint32_t target = kWindow - room;
    while (target - produced > 259 + 4) {
      p.RunMatch(259);
      produced += 259;
    }
    p.RunMatch(target - produced);
    p.Match(287, 0x12345);
    p.Literal('e');
    p.Match(100, kWindow - 1000);
    auto packed = p.Finish();
    auto out = DecodeOnce(packed, p.expected.size());
    ASSERT_EQ(out.size(), p.expected.size());
    EXPECT_TRUE(out == p.expected);
  }
}
