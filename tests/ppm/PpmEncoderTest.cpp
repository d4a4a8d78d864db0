// The entry encoder's streams, read back the way the LZ decoder reads PPM items.
#include <gtest/gtest.h>

#include <cstring>

#include "PpmTestSupport.h"
#include "tools/lib/ppm/PpmEncoder.h"

namespace {

class VectorSink final : public ByteSink {
public:
  void write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
  std::vector<uint8_t> bytes;
};

// A reader of one decoder run over several entries: the model persists, each entry's stream is
// read from its own start, as the LZ decoder restarts its input per entry.
class EntryReader {
public:
  // Decodes one entry; false when its stream is malformed.
  bool read(const std::vector<uint8_t>& stream, bool solid, std::vector<uint8_t>& out) {
    VectorSource source(stream);
    PpmModel* m = model(source);
    if (!solid) {
      escape = 2;
      window.clear();
    }
    if ((stream[0] & 0x80) == 0 || !m->StartPpmBlock(escape)) return false;
    for (;;) {
      int c = m->DecodeByte();
      if (c < 0) return false;
      if (c == escape) {
        int d = m->DecodeByte();
        if (d == 2) break;
        if (d == 4 || d == 5) {  // a copy from the bytes before
          uint32_t distance = 1;
          if (d == 4) {
            distance = 2;
            for (int shift = 16; shift >= 0; shift -= 8) distance += uint32_t(m->DecodeByte()) << shift;
          }
          int length = m->DecodeByte() + (d == 4 ? 32 : 4);
          if (distance > window.size()) return false;
          for (int i = 0; i < length; i++) {
            uint8_t b = window[window.size() - distance];
            window.push_back(b);
            out.push_back(b);
          }
          continue;
        }
        if (d != 1) return false;  // the encoder writes no other sequence
      }
      window.push_back(uint8_t(c));
      out.push_back(uint8_t(c));
    }
    return source.pos == stream.size();
  }

private:
  // The model reads through whichever source the current entry has.
  struct Redirect final : PpmByteSource {
    VectorSource* current = nullptr;
    uint8_t ReadPackedByte() override { return current->ReadPackedByte(); }
  };
  PpmModel* model(VectorSource& source) {
    redirect.current = &source;
    return &ppm;
  }
  Redirect redirect;
  PpmModel ppm{redirect};
  uint8_t escape = 2;
  std::vector<uint8_t> window;  // the bytes of the solid stream so far
};

std::vector<uint8_t> EncodeEntry(PpmEncoder& encoder, const std::vector<uint8_t>& data, bool solid) {
  VectorSink sink;
  encoder.beginEntry(solid, data.size(), "x");
  // Uneven pieces, as a file reader hands them over.
  for (size_t pos = 0; pos < data.size();) {
    size_t n = std::min(data.size() - pos, size_t(1 + (pos * 7919) % 70000));
    encoder.feed(data.data() + pos, n, sink);
    pos += n;
  }
  encoder.endEntry(sink);
  return sink.bytes;
}

TEST(PpmEncoder, SolidAndNonSolidEntriesRoundTrip) {
  const std::vector<uint8_t> entries[] = {
      SampleText(80000), SampleBinary(70000),  // the binary sample is full of escape bytes
      {},                                     // empty entry: header and end sequence only
      {2, 2, 2},  SampleSource(50000), RandomBytes(30000), SampleText(40000, 9)};
  const bool solid[] = {false, true, true, true, false, true, true};

  PpmEncoder encoder(PpmParams{8, 1}, 4);
  EntryReader reader;
  for (size_t i = 0; i < std::size(entries); i++) {
    std::vector<uint8_t> stream = EncodeEntry(encoder, entries[i], solid[i]);
    // Non-solid entries start with a reset header: order 8 (code 7) and 1 MB.
    if (!solid[i]) EXPECT_EQ(stream[0], 0xA7) << i;
    else EXPECT_EQ(stream[0], 0x80) << i;
    std::vector<uint8_t> out;
    ASSERT_TRUE(reader.read(stream, solid[i], out)) << i;
    EXPECT_TRUE(out == entries[i]) << i;
  }
}

// Copies reach back into earlier solid entries but never behind the start of a non-solid one,
// whose decoder starts with an empty window.
TEST(PpmEncoder, LongRepeatsGoOutAsCopies) {
  const std::vector<uint8_t> first = SampleRepeats(200000);
  const std::vector<uint8_t> entries[] = {first, first, first};
  const bool solid[] = {false, true, false};
  PpmEncoder plain(PpmParams{6, 4}, 3);
  plain.setCopyThresholds(0, 0);
  PpmEncoder copying(PpmParams{6, 4}, 3);
  EntryReader reader;
  size_t sizes[3];
  size_t plainSizes[3];
  for (size_t i = 0; i < std::size(entries); i++) {
    std::vector<uint8_t> stream = EncodeEntry(copying, entries[i], solid[i]);
    sizes[i] = stream.size();
    std::vector<uint8_t> out;
    ASSERT_TRUE(reader.read(stream, solid[i], out)) << i;
    EXPECT_TRUE(out == entries[i]) << i;
    plainSizes[i] = EncodeEntry(plain, entries[i], solid[i]).size();
  }
  // The solid repeat is one copy after another, far below what the model alone makes of it; the
  // non-solid one starts from nothing again, as the first did.
  EXPECT_LT(sizes[1] * 5, plainSizes[1]);
  EXPECT_EQ(sizes[2], sizes[0]);
}

TEST(PpmEncoder, FirstEntryStartsAModelEvenWhenMarkedSolid) {
  PpmEncoder encoder(PpmParams{20, 2}, 5);
  EXPECT_EQ(encoder.order(), 19);
  std::vector<uint8_t> data = SampleText(10000);
  std::vector<uint8_t> stream = EncodeEntry(encoder, data, true);
  EXPECT_EQ(stream[0], 0xB0);
  EXPECT_EQ(stream[1], 1);
  EntryReader reader;
  std::vector<uint8_t> out;
  ASSERT_TRUE(reader.read(stream, true, out));
  EXPECT_TRUE(out == data);
}

TEST(PpmEncoder, MethodParameters) {
  struct Case {
    const char* text;
    bool ok;
    int order;
    uint32_t megabytes;
  };
  const Case kCases[] = {
      {"", true, 6, 16},        {":2", true, 2, 16},     {":64:256", true, 64, 256},
      {":10:1", true, 10, 1},   {":1", false, 0, 0},     {":65", false, 0, 0},
      {":8:0", false, 0, 0},    {":8:257", false, 0, 0}, {":8:", false, 0, 0},
      {":x", false, 0, 0},      {"8", false, 0, 0},      {":8:4:2", false, 0, 0},
      {":-4", false, 0, 0},
  };
  for (const Case& c : kCases) {
    PpmParams p;
    EXPECT_EQ(ParsePpmParams(c.text, 3, p), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(p.order, c.order) << c.text;
      EXPECT_EQ(p.megabytes, c.megabytes) << c.text;
    }
  }
}

}  // namespace

namespace {

TEST(PpmTextSample, TextAgainstOtherData) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool text;
  };
  std::vector<uint8_t> utf8;
  for (int i = 0; i < 200; i++)
    for (const char* w : {"Gr\xC3\xBC\xC3\x9F" "e ", "\xCE\xB1\xCE\xB2\xCE\xB3 ", "plain words\r\n"})
      utf8.insert(utf8.end(), w, w + strlen(w));
  std::vector<uint8_t> tabs = SampleSource(5000);
  tabs.insert(tabs.begin(), {'\t', '\f'});
  std::vector<uint8_t> oneNul = SampleText(50);
  oneNul[10] = 0;
  std::vector<uint8_t> latin1 = SampleText(3000);
  for (size_t i = 0; i < latin1.size(); i += 40) latin1[i] = 0xE4;  // an umlaut here and there
  std::vector<uint8_t> highNoise = RandomBytes(4000);
  for (auto& b : highNoise) b |= 0x80;  // no control bytes, but no UTF-8 either
  std::vector<uint16_t> wide(2000, u'a');
  std::vector<uint8_t> utf16(reinterpret_cast<uint8_t*>(wide.data()),
                             reinterpret_cast<uint8_t*>(wide.data() + wide.size()));
  const Case kCases[] = {
      {"english", SampleText(20000), true},
      {"source with tabs", tabs, true},
      {"utf-8", utf8, true},
      {"latin-1", latin1, true},
      {"high bytes only", highNoise, false},
      {"empty", {}, false},
      {"executable-like", SampleBinary(20000), false},
      {"noise", RandomBytes(20000), false},
      {"utf-16", utf16, false},
      {"short text with a zero byte", oneNul, false},
  };
  for (const Case& c : kCases) EXPECT_EQ(LooksLikeText(c.data.data(), c.data.size()), c.text) << c.name;
}

}  // namespace
