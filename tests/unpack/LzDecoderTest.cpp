#include <gtest/gtest.h>

#include <memory>

#include "UnpackTestSupport.h"

namespace {

constexpr uint32_t kWindow = LzDecoder::kWindowSize;

std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

std::vector<uint8_t> Letters(int count) {
  std::vector<uint8_t> text;
  for (int i = 0; i < count; ++i) text.push_back(uint8_t('a' + i % 23));
  return text;
}

// A stream that uses every kind of main symbol and every kind of distance coding.
void WriteEverySymbolKind(LzStreamWriter& s) {
  s.Literals(Text("abcdefghijklmnopqrstuvwxyz0123456789"));
  s.Match(3, 1);            // slot 0
  s.Match(10, 5);           // slot 4: one plain extra bit
  s.Match(7, 9);            // slot 6
  s.Match(20, 33);          // slot 10: low bits from the low-distance code
  s.Match(30, 0x15A);       // slot with high and low extra bits
  s.Match(12, 0x1FFF);      // just below the first length bonus
  s.Match(12, 0x2000);      // one bonus byte
  s.Match(12, 0x3FFFF);
  s.Match(12, 0x40000);     // two bonus bytes; reaches before the start: zeros
  s.Match(258, 0x100000);
  s.ShortMatch(1);
  s.ShortMatch(4);
  s.ShortMatch(200);
  s.ShortMatch(256);
  s.RepeatDistance(0, 2);
  s.RepeatDistance(3, 257);
  s.RepeatDistance(2, 40);
  s.RepeatDistance(1, 9);
  s.RepeatLast();
  s.Match(6, 0x41);        // low bits 0
  s.Match(4, 0x41, true);  // low-distance repeat code: the next 15 such matches read no low code
  for (uint32_t i = 0; i < 16; ++i) s.Match(3 + i, 0x81 + 0x10 * i);
  s.Literal(0);
  s.Literal(255);
}

}  // namespace

TEST(LzDecoder, DecodesEverySymbolKindInAnyInputChunking) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  // Repeated, so that the items meet both the step-by-step decoding near the input's end and the
  // fast loop away from it.
  for (int i = 0; i < 40; ++i) WriteEverySymbolKind(s);
  s.EndEntry(false);
  auto expected = s.TakeExpected();
  auto packed = s.TakeStream();
  for (int chunk : {1 << 30, 16, 32, 48}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(DecodeOnce(packed, expected.size(), 29, chunk), expected);
  }
}

TEST(LzDecoder, VersionSelectsTheDecoder) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  s.Literals(Text("version"));
  s.EndEntry(false);
  auto expected = s.TakeExpected();
  auto packed = s.TakeStream();
  EXPECT_EQ(DecodeOnce(packed, expected.size(), 36), expected);
  EXPECT_TRUE(DecodeOnce(packed, expected.size(), 20).empty());
}

TEST(LzDecoder, RepeatLastBeforeAnyMatchProducesNothing) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  s.Literal('a');
  s.RepeatLast();
  s.Literal('b');
  s.EndEntry(false);
  EXPECT_EQ(DecodeOnce(s.TakeStream(), 100), Text("ab"));
}

TEST(LzDecoder, LowDistanceRepeatCodeReusesTheLowBits) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  s.Literals(Text("0123456789abcdef"));
  // Code 16 with last low distance 0 adds 0, and the next 15 slot>9 matches read no low code.
  s.Match(4, 0x40 + 1, true);
  for (int i = 0; i < 15; ++i) s.Match(3, 0x80 + 1 + 0x10 * i);
  s.Match(5, 0x23);  // reads a low code again
  s.EndEntry(false);
  auto expected = s.TakeExpected();
  EXPECT_EQ(DecodeOnce(s.TakeStream(), expected.size()), expected);
}

TEST(LzDecoder, BlockHeadersChangeTablesMidEntry) {
  LzTables skewed = LzTables::Uniform();
  for (int i = 0; i < 299; ++i) skewed.main[i] = i < 64 ? 7 : (i < 256 ? 0 : 8);
  skewed.main['z'] = 15;  // deepest code, not in the direct table
  skewed.main[0] = 15;
  skewed.distance.assign(60, 0);
  for (int i = 0; i < 20; ++i) skewed.distance[i] = 5;
  skewed.repeatLength.assign(28, 0);
  for (int i = 0; i < 8; ++i) skewed.repeatLength[i] = 3;
  skewed.lowDistance.assign(17, 0);

  // A length code for the first header: a 15-bit symbol (x = 15, z = 0) and zero runs written
  // as x = 15, z > 0 (indices 0..4: z = 3; 10..12: z = 1, three zeros).
  std::vector<uint8_t> lengthCode(20, 0);
  lengthCode[5] = 2;
  lengthCode[6] = 2;
  lengthCode[8] = 15;
  lengthCode[9] = 3;
  lengthCode[13] = 4;
  lengthCode[16] = 3;
  lengthCode[17] = 3;
  LzTables uniform = LzTables::Uniform();

  LzStreamWriter s;
  s.Header(uniform, false, true, &lengthCode);
  s.Literals(Text("first block "));
  s.Match(5, 3);
  s.NewTables(skewed);
  s.Literals(Text("0123"));
  s.Literal('z');
  s.Literal(0);
  s.Match(6, 2);
  s.RepeatDistance(0, 4);
  // Deltas against the skewed lengths bring the uniform tables back.
  s.NewTables(uniform, true);
  s.Literals(Text("third"));
  s.Match(40, 100);
  s.EndEntry(false);
  auto expected = s.TakeExpected();
  EXPECT_EQ(DecodeOnce(s.TakeStream(), expected.size(), 29, 16), expected);
}

TEST(LzDecoder, SolidEntryContinuesWithOrWithoutNewHeader) {
  MemoryIo io;
  auto decoder = std::make_unique<LzDecoder>(io);
  decoder->PrepareWindow();
  LzStreamWriter s;

  s.Header(LzTables::Uniform());
  s.Literals(Text("first entry"));
  s.EndEntry(false);  // 0, 0: the next entry uses these tables
  auto first = s.TakeExpected();
  io.SetPacked(s.TakeStream());
  decoder->SetExpectedSize(first.size());
  decoder->DecodeEntry(29, false);
  EXPECT_EQ(io.out, first);

  // No header: symbols at once, matches reach into the previous entry's window.
  io.out.clear();
  s.Match(11, 11);
  s.Literals(Text("+"));
  s.EndEntry(true);  // 0, 1: a header comes first next time
  auto second = s.TakeExpected();
  io.SetPacked(s.TakeStream());
  decoder->SetExpectedSize(second.size());
  decoder->DecodeEntry(29, true);
  EXPECT_EQ(io.out, second);

  io.out.clear();
  LzTables other = LzTables::Uniform();
  other.main.assign(299, 0);
  for (int i = 0; i < 299; ++i) other.main[i] = i >= 256 ? 9 : (i % 2 ? 9 : 10);
  s.Header(other);
  s.RepeatLast();
  s.Literals(Text("third"));
  s.EndEntry(false);
  auto third = s.TakeExpected();
  io.SetPacked(s.TakeStream());
  decoder->SetExpectedSize(third.size());
  decoder->DecodeEntry(36, true);
  EXPECT_EQ(io.out, third);
}

TEST(LzDecoder, OutputStopsAtTheExpectedSize) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  s.Literals(Text("0123456789"));
  s.Match(200, 10);
  s.EndEntry(false);
  auto expected = s.TakeExpected();
  auto packed = s.TakeStream();
  for (uint64_t limit : {uint64_t(0), uint64_t(1), uint64_t(15), uint64_t(209)}) {
    auto out = DecodeOnce(packed, limit);
    EXPECT_EQ(out, std::vector<uint8_t>(expected.begin(), expected.begin() + limit));
  }
}

// Over 4 MB of output: several flushes, a match across the window end and one whose source lies
// in the previous window pass.
// Matches are copied in pieces whose shape depends on the length and the distance; every short
// length against every short distance, overlapping or not, must give the bytewise result.
TEST(LzDecoder, ShortMatchesOfEveryLengthAndDistance) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  std::vector<uint8_t> seed(300);
  for (size_t i = 0; i < seed.size(); ++i) seed[i] = uint8_t(i * 37 + (i >> 3));
  s.Literals(seed);
  for (uint32_t distance : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 11u, 15u, 16u, 17u, 24u, 31u, 64u, 257u}) {
    for (uint32_t length = 3; length <= 40; ++length) {
      s.Match(length, distance);
      s.Literal(uint8_t(length));
    }
    s.ShortMatch(distance < 256 ? distance : 256);
    for (uint32_t length = 2; length <= 9; ++length) s.RepeatDistance(1, length);
  }
  s.EndEntry(false);
  auto expected = s.TakeExpected();
  auto out = DecodeOnce(s.TakeStream(), expected.size());
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

// The longest codes everywhere: items that take the most bits the decoder reads between two
// top-ups of its bit buffer.
TEST(LzDecoder, ItemsOfTheLongestCodesDecode) {
  LzTables deep = LzTables::Uniform();
  for (uint32_t sym = 258; sym < deep.main.size(); ++sym) deep.main[sym] = 15;
  for (auto* table : {&deep.distance, &deep.lowDistance, &deep.repeatLength})
    for (auto& length : *table) length = 15;
  LzStreamWriter s;
  s.Header(deep);
  s.Literals(Text("the longest codes of every table"));
  for (uint32_t i = 0; i < 3000; ++i) {
    s.Literal(uint8_t(i));
    if (i % 3 == 0) s.Match(200 + i % 58, 0x300000 + i * 37);  // 18 extra distance bits
    s.RepeatDistance(int(i % 4), 226 + i % 32);               // length code with 5 extra bits
    if (i % 5 == 0) s.Match(3 + i % 9, 17 + i % 1000);
  }
  s.EndEntry(false);
  auto expected = s.TakeExpected();
  auto out = DecodeOnce(s.TakeStream(), expected.size());
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

TEST(LzDecoder, MatchesWrapAroundTheWindow) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  s.Literals(Text("wrap-around test pattern"));
  uint32_t produced = 24;
  uint32_t step = 0;
  while (produced < kWindow + 100000) {
    if (step++ % 7 == 0) {
      s.Literal(uint8_t(step));
      ++produced;
    }
    s.Match(258, 1 + (step * 7919) % 200000);
    produced += 258;
  }
  s.Match(250, kWindow - 10);  // the byte 10 ahead of the write position, one pass old
  s.EndEntry(false);
  auto expected = s.TakeExpected();
  auto out = DecodeOnce(s.TakeStream(), expected.size());
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

// A distance of almost a whole window reads the bytes just ahead of the write position: the
// oldest of the previous pass, which no copy may have overwritten beforehand. Each probe is a
// short copy (whose pieces may run on past it) and then a match from the next few bytes.
TEST(LzDecoder, MatchesFromAWholeWindowBackReadThePreviousPass) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  std::vector<uint8_t> seed(4096);
  uint32_t x = 12345;
  for (auto& b : seed) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  s.Literals(seed);
  uint32_t produced = uint32_t(seed.size());
  while (produced < kWindow + 5000) {
    x = x * 1103515245u + 12345u;
    s.Match(258, 1 + x % (produced < 0x3F0000 ? produced : 0x3F0000));
    produced += 258;
  }
  // Copies in 16-byte pieces, in 8-byte pieces, and of short repeating patterns.
  for (uint32_t ahead = 0; ahead <= 64; ++ahead) {
    for (int kind = 0; kind < 3; ++kind) {
      s.Literal(uint8_t(ahead));
      if (kind == 0) s.Match(3, 20 + ahead);
      if (kind == 1) s.ShortMatch(9 + ahead % 7);
      if (kind == 2) s.Match(3 + ahead % 5, 1 + ahead % 7);
      s.Match(5 + ahead % 4, kWindow - ahead);
    }
  }
  s.EndEntry(false);
  auto expected = s.TakeExpected();
  auto out = DecodeOnce(s.TakeStream(), expected.size());
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

// When exactly 260 unflushed bytes' worth of room is left, a 260-byte match must not complete the
// window: the bytes it would overwrite have not been written out yet. The same for every room
// size around the flush gap.
TEST(LzDecoder, ItemsNeverOverrunUnflushedBytes) {
  for (uint32_t room : {259u, 260u, 261u, 262u}) {
    SCOPED_TRACE(room);
    LzStreamWriter s;
    s.Header(LzTables::Uniform());
    s.Literals(Text("flush"));
    uint32_t produced = 5;
    const uint32_t target = kWindow - room;
    while (target - produced > 258) {
      s.Match(258, 1 + produced % 3);
      produced += 258;
    }
    uint32_t rest = target - produced;
    if (rest >= 3) s.Match(rest, 2);
    else for (uint32_t i = 0; i < rest; ++i) s.Literal('.');
    s.Match(260, 0x40000);
    s.Literals(Text("tail"));
    s.Match(200, kWindow - 100);
    s.EndEntry(false);
    auto expected = s.TakeExpected();
    auto out = DecodeOnce(s.TakeStream(), expected.size());
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
  }
}

TEST(LzDecoder, TruncatedOrFailingInputEndsTheEntryWithWhatWasDecoded) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  s.Literals(Letters(3000));
  s.EndEntry(false);
  auto expected = s.TakeExpected();
  auto packed = s.TakeStream();
  packed.resize(packed.size() / 2);
  for (bool error : {false, true}) {
    MemoryIo io(packed, 64);
    io.errorAtEnd = error;
    auto decoder = std::make_unique<LzDecoder>(io);
    decoder->PrepareWindow();
    decoder->SetExpectedSize(expected.size());
    decoder->DecodeEntry(29, false);
    // The last item may be decoded from the bytes behind the data before the end is noticed.
    ASSERT_GT(io.out.size(), 1000u);
    ASSERT_LT(io.out.size(), expected.size());
    EXPECT_TRUE(std::equal(io.out.begin(), io.out.end() - 260, expected.begin()));
  }
}

TEST(LzDecoder, RepeatOfAPreviousLengthAtTheFirstPositionIsCorrupt) {
  BitWriter w;
  w.Put(0, 2);
  for (int i = 0; i < 20; ++i) w.Put(5, 4);  // length code: 20 symbols of 5 bits
  w.Put(16, 5);                              // symbol 16 first: nothing to repeat
  w.Put(7, 3);
  for (int i = 0; i < 64; ++i) w.Put(0, 8);
  EXPECT_TRUE(DecodeOnce(w.bytes, 100).empty());
}

// The result tells what the decoder saw; the output stays what it was without it.
TEST(LzDecoder, ResultSaysHowTheEntryEnded) {
  LzStreamWriter s;
  s.Header(LzTables::Uniform());
  s.Literals(Letters(3000));
  s.Match(100, 7);
  s.EndEntry(false);
  const size_t size = s.TakeExpected().size();
  const std::vector<uint8_t> whole = s.TakeStream();
  const std::vector<uint8_t> half(whole.begin(), whole.begin() + long(whole.size() / 2));
  BitWriter badHeader;
  badHeader.Put(0, 2);
  for (int i = 0; i < 20; ++i) badHeader.Put(5, 4);
  badHeader.Put(16, 5);  // a repeat of the previous length at the first position
  badHeader.Put(7, 3);
  for (int i = 0; i < 64; ++i) badHeader.Put(0, 8);

  const struct {
    const char* name;
    const std::vector<uint8_t>& packed;
    uint64_t expected;
    bool errorAtEnd;
    int version;
    DecodeResult result;
  } cases[] = {
      {"whole", whole, size, false, 29, DecodeResult::Ok},
      {"whole, version 36", whole, size, false, 36, DecodeResult::Ok},
      {"more than the entry's size", whole, size - 5, false, 29, DecodeResult::OutputLimit},
      {"end before the entry's size", whole, size + 5, false, 29, DecodeResult::Corrupt},
      {"cut in half", half, size, false, 29, DecodeResult::Corrupt},
      {"input failing", half, size, true, 29, DecodeResult::InputFailed},
      // A failing read stops the decoder at once, before the items still in its buffer.
      {"input failing behind the whole data", whole, size, true, 29, DecodeResult::InputFailed},
      {"corrupt header", badHeader.bytes, 100, false, 29, DecodeResult::Corrupt},
      {"unknown version", whole, size, false, 20, DecodeResult::Corrupt},
  };
  for (const auto& c : cases) {
    MemoryIo io(c.packed, 64);
    io.errorAtEnd = c.errorAtEnd;
    auto decoder = std::make_unique<LzDecoder>(io);
    decoder->PrepareWindow();
    decoder->SetExpectedSize(c.expected);
    EXPECT_EQ(int(decoder->DecodeEntry(c.version, false)), int(c.result)) << c.name;
  }
}
