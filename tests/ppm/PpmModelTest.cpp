// The model with its range coders, framed by the block header alone.
#include <gtest/gtest.h>

#include "PpmTestSupport.h"
#include "ppm/PpmModelEncoder.h"

namespace {

struct Encoded {
  std::vector<uint8_t> stream;
  uint32_t restarts;
};

Encoded EncodeBlock(const std::vector<uint8_t>& data, int order, uint32_t megabytes) {
  PpmModelEncoder encoder;
  Encoded e;
  encoder.StartBlock(e.stream, true, order, megabytes);
  for (uint8_t b : data) encoder.EncodeByte(b, e.stream);
  encoder.Flush(e.stream);
  e.restarts = encoder.RestartCount();
  return e;
}

// Decodes `count` bytes; stops early at -1.
std::vector<uint8_t> DecodeBlock(PpmModel& model, size_t count) {
  std::vector<uint8_t> out;
  out.reserve(count);
  for (size_t i = 0; i < count; i++) {
    int c = model.DecodeByte();
    if (c < 0) break;
    out.push_back(uint8_t(c));
  }
  return out;
}

struct RoundTripCase {
  const char* name;
  std::vector<uint8_t> (*make)(size_t);
  size_t size;
  int order;
  uint32_t megabytes;
};

std::vector<uint8_t> Text(size_t n) { return SampleText(n); }
std::vector<uint8_t> Source(size_t n) { return SampleSource(n); }
std::vector<uint8_t> Binary(size_t n) { return SampleBinary(n); }
std::vector<uint8_t> Random(size_t n) { return RandomBytes(n); }

class PpmRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(PpmRoundTrip, DecoderReproducesInputAndRestartsInStep) {
  const RoundTripCase& c = GetParam();
  std::vector<uint8_t> data = c.make(c.size);
  Encoded e = EncodeBlock(data, c.order, c.megabytes);

  VectorSource source(e.stream);
  PpmModel model(source);
  uint8_t escape = 2;
  ASSERT_TRUE(model.StartPpmBlock(escape));
  EXPECT_EQ(model.MaxOrder(), c.order);
  std::vector<uint8_t> out = DecodeBlock(model, data.size());
  ASSERT_EQ(out.size(), data.size());
  EXPECT_TRUE(out == data);
  EXPECT_EQ(model.RestartCount(), e.restarts);
  // The decoder consumes exactly what the encoder wrote.
  EXPECT_EQ(source.pos, e.stream.size());
}

const RoundTripCase kRoundTrips[] = {
    {"text_o2", Text, 200000, 2, 1},
    {"text_o4", Text, 200000, 4, 4},
    {"text_o6", Text, 300000, 6, 16},
    {"text_o16", Text, 200000, 16, 8},
    {"text_o64", Text, 150000, 64, 2},
    {"source_o8", Source, 200000, 8, 1},
    {"source_o31", Source, 100000, 31 - 31 % 3 + 1, 1},
    {"binary_o5", Binary, 300000, 5, 1},
    {"binary_o40", Binary, 200000, 40, 3},
    {"random_o2", Random, 100000, 2, 1},
    {"random_o12", Random, 100000, 12, 1},
    // Small memory against incompressible data: the units and the text run out many times.
    {"random_restarts_o8", Random, 1500000, 8, 1},
    {"text_restarts_o64", Text, 1200000, 64, 1},
    {"binary_restarts_o16", Binary, 1200000, 16, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, PpmRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PpmModel, SmallMemoryRunsRestartTheModel) {
  std::vector<uint8_t> data = RandomBytes(1500000);
  EXPECT_GT(EncodeBlock(data, 8, 1).restarts, 3u);
}

}  // namespace
