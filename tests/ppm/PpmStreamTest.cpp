// PPM data through the whole version-29 decoder: the entry encoder's streams, and hand-made item
// sequences for the escape codes that the encoder does not write.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>

#include "PpmTestSupport.h"
#include "tools/lib/ppm/PpmEncoder.h"
#include "unpack/LzDecoder.h"
#include "unpack/UnpackIo.h"

namespace {

class MemoryIo final : public UnpackIo {
public:
  int readPacked(uint8_t* buffer, int count) override {
    size_t n = std::min(size_t(count), packed.size() - pos);
    memcpy(buffer, packed.data() + pos, n);
    pos += n;
    return int(n);
  }
  void writeUnpacked(const uint8_t* data, size_t count) override {
    out.insert(out.end(), data, data + count);
  }
  void Next(std::vector<uint8_t> data) {
    packed = std::move(data);
    pos = 0;
    out.clear();
  }
  std::vector<uint8_t> packed;
  size_t pos = 0;
  std::vector<uint8_t> out;
};

class VectorSink final : public ByteSink {
public:
  void write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
  std::vector<uint8_t> bytes;
};

struct DecoderRun {
  MemoryIo io;
  LzDecoder decoder{io};
  DecoderRun() { decoder.PrepareWindow(); }
  std::vector<uint8_t> Decode(std::vector<uint8_t> packed, uint64_t size, bool solid) {
    io.Next(std::move(packed));
    decoder.SetExpectedSize(size);
    decoder.DecodeEntry(29, solid);
    return io.out;
  }
};

TEST(PpmStream, EntryEncoderOutputDecodes) {
  const std::vector<uint8_t> entries[] = {SampleText(120000), SampleBinary(90000), {},
                                          SampleSource(60000), RandomBytes(20000),
                                          SampleRepeats(150000), SampleRepeats(50000)};
  const bool solid[] = {false, true, true, false, true, true, true};
  PpmEncoder encoder(PpmParams{6, 2}, 3);
  DecoderRun run;
  for (size_t i = 0; i < std::size(entries); i++) {
    VectorSink sink;
    encoder.beginEntry(solid[i], entries[i].size(), "f");
    encoder.feed(entries[i].data(), entries[i].size(), sink);
    encoder.endEntry(sink);
    EXPECT_TRUE(run.Decode(sink.bytes, entries[i].size(), solid[i]) == entries[i]) << i;
  }
}

// Literal runs go straight into the window between flushes; around the window end and the
// unflushed bytes the general step takes over. Two entries longer than the window, the second
// solid so that it starts in the middle of it.
TEST(PpmStream, LiteralsAcrossTheWindowEnd) {
  const size_t size = LzDecoder::kWindowSize + 123457;
  const std::vector<uint8_t> entries[] = {SampleText(size, 31), SampleSource(size)};
  PpmEncoder encoder(PpmParams{4, 8}, 3);
  DecoderRun run;
  for (size_t i = 0; i < std::size(entries); i++) {
    VectorSink sink;
    encoder.beginEntry(i != 0, entries[i].size(), "f");
    encoder.feed(entries[i].data(), entries[i].size(), sink);
    encoder.endEntry(sink);
    EXPECT_TRUE(run.Decode(sink.bytes, entries[i].size(), i != 0) == entries[i]) << i;
  }
}

// Items coded straight through the model, so that any control sequence can be written. One
// writer serves several entries, as one decoder does.
class ItemWriter {
public:
  void Block(bool reset, int escape = -1) {
    if (open) model.Flush(bytes);
    model.StartBlock(bytes, reset, 6, 1, escape);
    open = true;
  }
  void Items(std::initializer_list<int> items) {
    for (int b : items) model.EncodeByte(uint8_t(b), bytes);
  }
  std::vector<uint8_t> EndEntry() {
    model.Flush(bytes);
    open = false;
    return std::exchange(bytes, {});
  }

private:
  PpmModelEncoder model;
  std::vector<uint8_t> bytes;
  bool open = false;
};

TEST(PpmStream, EscapeSequences) {
  ItemWriter w;
  w.Block(true);
  w.Items({'a', 'b', 2, 1,   // escaped escape byte
           'c', 2, 7,        // any other code also stands for the escape byte
           'x', 2, 5, 3,     // the last byte 3 + 4 more times
           'y', 'z', 2, 4, 0, 0, 1, 0,  // 32 bytes from distance 3
           2, 2, 'n', 'o'});  // end of entry: the rest is not decoded
  std::vector<uint8_t> expected = {'a', 'b', 2, 'c', 2, 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
                                   'y', 'z'};
  for (int i = 0; i < 32; i++) expected.push_back(expected[expected.size() - 3]);
  DecoderRun run;
  EXPECT_TRUE(run.Decode(w.EndEntry(), expected.size(), false) == expected);
}

TEST(PpmStream, NewEscapeByteLastsUntilANonSolidEntry) {
  DecoderRun run;
  ItemWriter w;
  w.Block(true, 0x55);
  w.Items({2, 'a', 0x55, 1, 0x55, 2});
  EXPECT_TRUE(run.Decode(w.EndEntry(), 3, false) == (std::vector<uint8_t>{2, 'a', 0x55}));
  // A solid entry continues the model and keeps the escape byte.
  w.Block(false);
  w.Items({2, 'b', 0x55, 2});
  EXPECT_TRUE(run.Decode(w.EndEntry(), 2, true) == (std::vector<uint8_t>{2, 'b'}));
  // A non-solid entry is back at 2.
  w.Block(true);
  w.Items({0x55, 'c', 2, 2});
  EXPECT_TRUE(run.Decode(w.EndEntry(), 2, false) == (std::vector<uint8_t>{0x55, 'c'}));
}

TEST(PpmStream, BlockChangeInsidePpmData) {
  // Escape then 0 reads a new block header: here a reset with a new order.
  ItemWriter w;
  w.Block(true);
  w.Items({'p', 'q', 2, 0});
  w.Block(true);
  w.Items({'r', 2, 2});
  DecoderRun run;
  EXPECT_TRUE(run.Decode(w.EndEntry(), 3, false) == (std::vector<uint8_t>{'p', 'q', 'r'}));
}

TEST(PpmStream, ContinuationWithoutModelFails) {
  DecoderRun run;
  EXPECT_TRUE(run.Decode({0x80, 0, 0, 0, 0, 0, 0, 0}, 10, false).empty());
  // Order 1 releases the model and fails the block.
  EXPECT_TRUE(run.Decode({0xA0, 0, 0, 0, 0, 0, 0, 0}, 10, false).empty());
}

// Damaged PPM entries end early inside the whole decoder too (run under the sanitizers): the
// model's failures and the decoder's input end meet here.
TEST(PpmStream, DamagedEntriesEndEarly) {
  std::vector<uint8_t> data = SampleBinary(40000, 4);
  PpmEncoder encoder(PpmParams{5, 1}, 2);
  VectorSink sink;
  encoder.beginEntry(false, data.size(), "f");
  encoder.feed(data.data(), data.size(), sink);
  encoder.endEntry(sink);
  const std::vector<uint8_t>& good = sink.bytes;

  std::mt19937 rng{99};
  DecoderRun run;
  for (int trial = 0; trial < 60; trial++) {
    std::vector<uint8_t> bad = good;
    if (trial % 2 == 0) {
      bad.resize(1 + rng() % bad.size());
    } else {
      for (int i = 0; i < 1 + trial % 5; i++) bad[2 + rng() % (bad.size() - 2)] = uint8_t(rng());
    }
    // Some are decoded as solid continuations of the damaged entry before them.
    std::vector<uint8_t> out = run.Decode(bad, data.size(), trial % 3 == 0);
    EXPECT_LE(out.size(), data.size());
  }
  // A clean non-solid entry afterwards decodes in full.
  EXPECT_TRUE(run.Decode(good, data.size(), false) == data);
}

}  // namespace
