// The model with its range coders, framed by the block header alone.
#include <gtest/gtest.h>

#include <random>

#include "PpmTestSupport.h"
#include "tools/lib/ppm/PpmModelEncoder.h"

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
    {"source_o31", Source, 100000, 31, 1},
    {"binary_o5", Binary, 300000, 5, 1},
    {"binary_o40", Binary, 200000, 40, 3},
    {"random_o2", Random, 100000, 2, 1},
    {"random_o12", Random, 100000, 12, 1},
    // Small memory against incompressible data: the units and the text run out many times.
    {"random_restarts_o8", Random, 500000, 8, 1},
    {"text_restarts_o64", Text, 600000, 64, 1},
    {"binary_restarts_o16", Binary, 600000, 16, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, PpmRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PpmModel, SmallMemoryRunsRestartTheModel) {
  // One start plus the restarts forced by exhausted memory.
  EXPECT_GT(EncodeBlock(RandomBytes(500000), 8, 1).restarts, 5u);
  EXPECT_GT(EncodeBlock(SampleText(600000), 64, 1).restarts, 5u);
}

// Round trips cannot see a change made to the shared model: encoder and decoder would follow it
// together, while streams from any other writer of the format stopped decoding. The decoder is
// held to other writers by the vector tests; these digests of whole streams hold our encoder's
// output, its restarts and the unit memory's merging to the model that passes them.
TEST(PpmModel, StreamsStayBitExact) {
  auto digest = [](const std::vector<uint8_t>& bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
  };
  struct Case {
    std::vector<uint8_t> data;
    int order;
    uint32_t megabytes;
    size_t size;
    uint32_t restarts;
    uint32_t hash;
  };
  const Case kCases[] = {
      {SampleText(200000, 21), 6, 1, 25430, 1, 0x7C250C65},
      {SampleBinary(400000, 22), 64, 1, 168054, 6, 0x82ABDDE5},  // restarts from full memory
      {RandomBytes(300000, 23), 3, 1, 306634, 7, 0x32345858},
  };
  for (const Case& c : kCases) {
    Encoded e = EncodeBlock(c.data, c.order, c.megabytes);
    EXPECT_EQ(e.stream.size(), c.size) << c.order;
    EXPECT_EQ(e.restarts, c.restarts) << c.order;
    EXPECT_EQ(digest(e.stream), c.hash) << c.order;
  }
}

struct HeaderCase {
  uint8_t flags;
  int order;
};

TEST(PpmBlockHeader, OrderField) {
  // Codes up to 15 give order code + 1; 16..31 give 19, 22 … 64.
  const HeaderCase kCases[] = {{0xA1, 2}, {0xAF, 16}, {0xB0, 19}, {0xB1, 22}, {0xBF, 64}};
  for (const HeaderCase& c : kCases) {
    std::vector<uint8_t> bytes = {c.flags, 0, 0, 0, 0, 0};
    VectorSource source(bytes);
    PpmModel model(source);
    uint8_t escape = 2;
    EXPECT_TRUE(model.StartPpmBlock(escape)) << int(c.flags);
    EXPECT_EQ(model.MaxOrder(), c.order) << int(c.flags);
    EXPECT_EQ(model.MemoryMegabytes(), 1u);
    EXPECT_EQ(source.pos, bytes.size());
    EXPECT_EQ(escape, 2);
  }
}

TEST(PpmBlockHeader, MemorySizeByteCountsMegabytesFromOne) {
  std::vector<uint8_t> bytes = {0xA3, 0xFF, 0, 0, 0, 0, 0xA3, 0x00, 0, 0, 0, 0};
  VectorSource source(bytes);
  PpmModel model(source);
  uint8_t escape = 2;
  ASSERT_TRUE(model.StartPpmBlock(escape));
  EXPECT_EQ(model.MemoryMegabytes(), 256u);
  int allocations = gMemAllocCalls;
  ASSERT_TRUE(model.StartPpmBlock(escape));
  EXPECT_EQ(model.MemoryMegabytes(), 1u);
  EXPECT_EQ(gMemAllocCalls, allocations + 1);  // another size is allocated anew
}

TEST(PpmBlockHeader, OrderOneReleasesTheMemory) {
  std::vector<uint8_t> bytes = {0xA5, 2, 0, 0, 0, 0, 0xA0, 0, 0, 0, 0, 0};
  VectorSource source(bytes);
  PpmModel model(source);
  uint8_t escape = 2;
  ASSERT_TRUE(model.StartPpmBlock(escape));
  EXPECT_EQ(model.MemoryMegabytes(), 3u);
  EXPECT_FALSE(model.StartPpmBlock(escape));
  EXPECT_EQ(model.MemoryMegabytes(), 0u);
  EXPECT_FALSE(model.HasModel());
  EXPECT_EQ(model.DecodeByte(), -1);
}

TEST(PpmBlockHeader, ContinuationNeedsAModel) {
  // Without the reset flag and without a model only the flags byte is read.
  std::vector<uint8_t> bytes = {0xC0, 7, 0, 0, 0, 0};
  VectorSource source(bytes);
  PpmModel model(source);
  uint8_t escape = 2;
  EXPECT_FALSE(model.StartPpmBlock(escape));
  EXPECT_EQ(source.pos, 1u);
  EXPECT_EQ(escape, 2);
  EXPECT_EQ(model.DecodeByte(), -1);
}

TEST(PpmBlockHeader, EscapeByteFollowsTheMemorySize) {
  std::vector<uint8_t> bytes = {0xE5, 0, 0x7F, 0, 0, 0, 0, 0x40 | 0x80, 0x11, 0, 0, 0, 0};
  VectorSource source(bytes);
  PpmModel model(source);
  uint8_t escape = 2;
  ASSERT_TRUE(model.StartPpmBlock(escape));
  EXPECT_EQ(escape, 0x7F);
  EXPECT_EQ(model.MaxOrder(), 6);
  ASSERT_TRUE(model.StartPpmBlock(escape));
  EXPECT_EQ(escape, 0x11);
  EXPECT_EQ(source.pos, bytes.size());
}

// Blocks without the reset flag continue the model; a reset with the same memory size starts
// from scratch in the memory it keeps.
TEST(PpmBlocks, ContinueAndResetAcrossBlocks) {
  std::vector<uint8_t> a = SampleText(150000, 11);
  std::vector<uint8_t> b = SampleSource(120000);
  std::vector<uint8_t> c = SampleBinary(100000);

  std::vector<uint8_t> stream;
  PpmModelEncoder encoder;
  encoder.StartBlock(stream, true, 10, 2);
  for (uint8_t x : a) encoder.EncodeByte(x, stream);
  encoder.Flush(stream);
  encoder.StartBlock(stream, false, 0, 0, 0x33);
  for (uint8_t x : b) encoder.EncodeByte(x, stream);
  encoder.Flush(stream);
  size_t resetAt = stream.size();
  encoder.StartBlock(stream, true, 10, 2);
  for (uint8_t x : c) encoder.EncodeByte(x, stream);
  encoder.Flush(stream);

  VectorSource source(stream);
  PpmModel model(source);
  uint8_t escape = 2;
  ASSERT_TRUE(model.StartPpmBlock(escape));
  EXPECT_TRUE(DecodeBlock(model, a.size()) == a);
  ASSERT_TRUE(model.StartPpmBlock(escape));
  EXPECT_EQ(escape, 0x33);
  EXPECT_TRUE(DecodeBlock(model, b.size()) == b);
  ASSERT_EQ(source.pos, resetAt);
  int allocations = gMemAllocCalls;
  ASSERT_TRUE(model.StartPpmBlock(escape));
  EXPECT_EQ(gMemAllocCalls, allocations);  // the same size keeps its memory
  EXPECT_TRUE(DecodeBlock(model, c.size()) == c);
  EXPECT_EQ(source.pos, stream.size());

  // The third block alone, from a fresh model, codes to the same bytes.
  EXPECT_TRUE(EncodeBlock(c, 10, 2).stream ==
              std::vector<uint8_t>(stream.begin() + long(resetAt), stream.end()));
}

// Damaged streams must end in -1 or in wrong bytes, never outside the model memory (run these
// under the sanitizers).
TEST(PpmCorruption, DamagedStreamsStayInsideTheModel) {
  std::vector<uint8_t> data = SampleText(60000, 5);
  for (int order : {2, 6, 64}) {
    std::vector<uint8_t> good = EncodeBlock(data, order, 1).stream;
    std::mt19937 rng{uint32_t(order)};
    for (int trial = 0; trial < 40; trial++) {
      std::vector<uint8_t> bad = good;
      switch (trial % 4) {
        case 0:  // a few flipped bits
          for (int i = 0; i < 3; i++) bad[6 + rng() % (bad.size() - 6)] ^= uint8_t(1 << (rng() % 8));
          break;
        case 1:  // truncated: the source then yields zeros
          bad.resize(6 + rng() % (bad.size() - 6));
          break;
        case 2:  // noise after the header
          for (size_t i = 6 + rng() % 1000; i < bad.size(); i++) bad[i] = uint8_t(rng());
          break;
        default:  // all-ones tail drives counts to the top of every range
          for (size_t i = 6 + rng() % 5000; i < bad.size(); i++) bad[i] = 0xFF;
          break;
      }
      VectorSource source(bad);
      PpmModel model(source);
      uint8_t escape = 2;
      ASSERT_TRUE(model.StartPpmBlock(escape));
      DecodeBlock(model, data.size() * 2);
    }
  }
}

// After -1 the model may be half way through an escape; it is not continued, but a reset
// rebuilds it in the same memory.
TEST(PpmCorruption, ModelAfterAFailureNeedsAReset) {
  std::vector<uint8_t> data = SampleText(30000, 8);
  std::vector<uint8_t> good = EncodeBlock(data, 6, 1).stream;
  std::vector<uint8_t> stream = good;
  for (size_t i = 200; i < stream.size(); i++) stream[i] = 0xFF;
  size_t continuation = stream.size();
  stream.insert(stream.end(), {0x80, 0, 0, 0, 0});
  size_t reset = stream.size();
  stream.insert(stream.end(), good.begin(), good.end());

  VectorSource source(stream);
  PpmModel model(source);
  uint8_t escape = 2;
  ASSERT_TRUE(model.StartPpmBlock(escape));
  ASSERT_LT(DecodeBlock(model, data.size() * 4).size(), data.size() * 4);
  EXPECT_EQ(model.DecodeByte(), -1);
  source.pos = continuation;
  EXPECT_FALSE(model.StartPpmBlock(escape));
  EXPECT_EQ(model.DecodeByte(), -1);
  ASSERT_EQ(source.pos, reset);
  ASSERT_TRUE(model.StartPpmBlock(escape));
  EXPECT_TRUE(DecodeBlock(model, data.size()) == data);
}

TEST(PpmCorruption, NoiseFromTheFirstByte) {
  for (uint32_t seed = 0; seed < 60; seed++) {
    std::vector<uint8_t> noise = RandomBytes(20000, seed);
    noise[0] = uint8_t(0xA0 | (1 + seed % 31));  // reset, orders 2..64
    noise[1] = 0;                                 // 1 MB
    VectorSource source(noise);
    PpmModel model(source);
    uint8_t escape = 2;
    ASSERT_TRUE(model.StartPpmBlock(escape));
    for (int i = 0; i < 200000 && model.DecodeByte() >= 0; i++) {
    }
  }
}

}  // namespace
