#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "LzRoundTrip.h"

namespace {

void ExpectRoundTrip(const std::vector<Bytes>& files, const EncodeOptions& options, lz::EncoderCounts* counts = nullptr) {
  const std::vector<PackedEntry> packed = EncodeEntries(files, options, counts);
  const std::vector<Bytes> back = DecodeEntries(packed);
  ASSERT_EQ(back.size(), files.size());
  for (size_t i = 0; i < files.size(); i++) {
    ASSERT_EQ(back[i].size(), files[i].size()) << "entry " << i;
    auto diff = std::mismatch(back[i].begin(), back[i].end(), files[i].begin());
    ASSERT_TRUE(diff.first == back[i].end()) << "entry " << i << " differs at " << (diff.first - back[i].begin());
  }
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Runs(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < size) b.insert(b.end(), 1 + rng() % 700, uint8_t(rng() % 4 ? rng() : 0));
  b.resize(size);
  return b;
}

// Copies of 64-byte pieces of a random pool at 16-byte aligned distances: the low four bits of
// every far distance agree, which the low-distance repeat code is for.
Bytes AlignedCopies(size_t pieces, uint32_t seed) {
  Bytes pool = RandomBytes(1 << 16, seed);
  std::mt19937 rng(seed);
  Bytes b = pool;
  for (size_t i = 0; i < pieces; i++) {
    size_t from = (rng() % (pool.size() / 16 - 4)) * 16;
    b.insert(b.end(), pool.begin() + from, pool.begin() + from + 64);
  }
  return b;
}

// Matches at exactly the distances where the long match code adds length.
Bytes LengthBonusDistances() {
  Bytes near = RandomBytes(0x2000, 21);
  Bytes far = RandomBytes(0x40000, 22);
  return Concat({near, near, near, far, far});
}

std::string FirstExisting(std::initializer_list<const char*> paths) {
  for (const char* p : paths)
    if (std::filesystem::exists(p) && std::filesystem::file_size(p) > 100000) return p;
  return {};
}

struct Corpus {
  const char* name;
  std::function<Bytes()> make;
};

const std::vector<Corpus>& Corpora() {
  static const std::vector<Corpus> corpora = {
      {"empty", [] { return Bytes(); }},
      {"one byte", [] { return Bytes{0x41}; }},
      {"text", [] { return TextLike(300000, 1); }},
      {"zeros", [] { return Bytes(1 << 20, 0); }},
      {"random", [] { return RandomBytes(200000, 2); }},
      {"runs", [] { return Runs(400000, 3); }},
      {"pcm", [] { return StereoPcm(70000); }},
      {"x86", [] { return SyntheticX86(500000, 4); }},
      {"aligned copies", [] { return AlignedCopies(3000, 5); }},
      {"length bonus distances", [] { return LengthBonusDistances(); }},
      {"mixed", [] { return Concat({TextLike(100000, 6), RandomBytes(50000, 7), Runs(50000, 8), SyntheticX86(100000, 9)}); }},
      // Long enough for the parser to thin out its searches, then matches again.
      {"noise then text", [] { return Concat({RandomBytes(300000, 11), TextLike(100000, 12), RandomBytes(3000, 11)}); }},
      {"executable", [] {
         std::string path = FirstExisting({"/usr/bin/cmake", "/usr/bin/gdb", "/usr/bin/bash", "/bin/ls"});
         if (path.empty()) return SyntheticX86(300000, 10);
         Bytes exe = ReadFileBytes(path);
         exe.resize(std::min<size_t>(exe.size(), 1500000));
         return exe;
       }},
  };
  return corpora;
}

class LzRoundTrip : public testing::TestWithParam<int> {};

TEST_P(LzRoundTrip, EveryCorpusComesBackBitForBit) {
  for (const Corpus& c : Corpora()) {
    SCOPED_TRACE(c.name);
    EncodeOptions options;
    options.level = GetParam();
    ExpectRoundTrip({c.make()}, options);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LzRoundTrip, testing::Values(1, 2, 3, 4, 5));

TEST(LzRoundTrip, EachSymbolKindAndFilterIsUsed) {
  const Bytes data = Concat({TextLike(200000, 11), Bytes(100000, 0), AlignedCopies(2000, 12), StereoPcm(40000),
                             SyntheticX86(400000, 13), SyntheticX86(200000, 21, true), LengthBonusDistances()});
  lz::EncoderCounts counts;
  ExpectRoundTrip({data}, EncodeOptions{}, &counts);
  const char* kinds[] = {"literal", "repeat", "short", "long", "last match", "filter"};
  for (int k = 0; k < 6; k++) EXPECT_GT(counts.tokens[k], 0u) << kinds[k];
  EXPECT_GT(counts.lowRepeats, 0u);
  EXPECT_GT(counts.x86Blocks, 0u);
  EXPECT_GT(counts.x64Blocks, 0u);
  EXPECT_GT(counts.deltaBlocks, 0u);
  EXPECT_GT(counts.headers, 1u);  // text, noise and code call for different tables
}

TEST(LzRoundTrip, BlockChangesMidEntry) {
  for (size_t limit : {size_t(1), size_t(700), size_t(2000)}) {
    SCOPED_TRACE(limit);
    EncodeOptions options;
    options.maxBlockTokens = limit;
    lz::EncoderCounts counts;
    ExpectRoundTrip({Concat({TextLike(20000, 14), SyntheticX86(20000, 15)})}, options, &counts);
    EXPECT_GT(counts.headers, 2u);
  }
}

TEST(LzRoundTrip, DataBeyondTheWindow) {
  // The first block recurs once within reach of the window and once beyond it; the buffer
  // slides several times on the way.
  const Bytes a = RandomBytes(1500000, 16);
  const Bytes filler = TextLike(3000000, 17);
  const Bytes data = Concat({a, filler, a, TextLike(2500000, 18), a});
  EncodeOptions options;
  options.level = 2;
  const auto packed = EncodeEntries({data}, options);
  EXPECT_LT(PackedSize(packed), data.size() * 6 / 10);  // the near copy of `a` is found
  ASSERT_EQ(DecodeEntries(packed), std::vector<Bytes>{data});
}

TEST(LzRoundTrip, OutputDoesNotDependOnFeedPieces) {
  const Bytes data = Concat({TextLike(150000, 19), SyntheticX86(300000, 20), StereoPcm(30000)});
  EncodeOptions whole;
  const auto reference = EncodeEntries({data}, whole);
  for (size_t piece : {size_t(1), size_t(7), size_t(4093), size_t(65536)}) {
    EncodeOptions options;
    options.piece = piece;
    const auto packed = EncodeEntries({data}, options);
    ASSERT_EQ(packed[0].packed, reference[0].packed) << "pieces of " << piece;
  }
  ASSERT_EQ(DecodeEntries(reference)[0], data);
}

std::vector<Bytes> SmallFiles() {
  std::vector<Bytes> files;
  const std::filesystem::path root = "/usr/include";
  if (std::filesystem::exists(root)) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (!e.is_regular_file() || e.file_size() == 0 || e.file_size() > 60000) continue;
      files.push_back(ReadFileBytes(e.path().string()));
      if (files.size() == 300) break;
    }
  }
  for (uint32_t i = 0; files.size() < 300; i++) files.push_back(TextLike(200 + i * 37 % 5000, 100 + i));
  files.insert(files.begin() + 10, Bytes());  // an empty entry inside the group
  files.insert(files.begin() + 20, SyntheticX86(200000, 23));
  return files;
}

TEST(LzRoundTrip, SolidSetsContinueTheWindowAndTables) {
  const std::vector<Bytes> files = SmallFiles();
  EncodeOptions solid;
  solid.solid = true;
  lz::EncoderCounts counts;
  ExpectRoundTrip(files, solid, &counts);
  // An entry ends with tables that code every symbol where that costs less than a header, so
  // most small followers need none of their own.
  EXPECT_GT(counts.reusedTables, files.size() / 2);
  EncodeOptions separate;
  EXPECT_LT(PackedSize(EncodeEntries(files, solid)), PackedSize(EncodeEntries(files, separate)));
  ExpectRoundTrip(files, separate);
}

TEST(LzRoundTrip, FilterProgramsCarryOverSolidEntriesAndResetBetweenGroups) {
  // Filtered entries in two solid groups: later entries reuse the programs the group defined,
  // the second group must define them again.
  std::vector<Bytes> files;
  for (uint32_t i = 0; i < 6; i++) files.push_back(i % 2 ? StereoPcm(20000 + i * 1000) : SyntheticX86(100000 + i * 7, 30 + i));
  EncodeOptions options;
  options.solidFlags = {false, true, true, false, true, true};
  lz::EncoderCounts counts;
  ExpectRoundTrip(files, options, &counts);
  EXPECT_GE(counts.x86Blocks, 3u);
  EXPECT_GE(counts.deltaBlocks, 3u);
}

TEST(LzRoundTrip, RandomMixturesOfEntriesSettingsAndPieces) {
  // Shuffled corpus pieces, solid flags, block limits and feed sizes: the encoder's mirror of the
  // decoder state must hold in every combination.
  for (uint32_t seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::vector<Bytes> files;
    EncodeOptions options;
    options.level = int(1 + rng() % 5);
    options.maxBlockTokens = rng() % 2 ? 0 : 50 + rng() % 3000;
    options.piece = rng() % 2 ? 0 : 1 + rng() % 9000;
    for (int i = 0, n = int(2 + rng() % 8); i < n; i++) {
      Bytes f;
      for (int part = 0, parts = int(rng() % 4); part < parts; part++) {
        const size_t size = rng() % 60000;
        switch (rng() % 5) {
          case 0: f = Concat({f, TextLike(size, rng())}); break;
          case 1: f = Concat({f, RandomBytes(size / 8, rng())}); break;
          case 2: f = Concat({f, Runs(size, rng())}); break;
          case 3: f = Concat({f, SyntheticX86(size * 2, rng())}); break;
          default: f = Concat({f, StereoPcm(size / 2)}); break;
        }
      }
      files.push_back(std::move(f));
      options.solidFlags.push_back(rng() % 3 != 0);
    }
    ExpectRoundTrip(files, options);
  }
}

TEST(LzRoundTrip, PackedSizesAreSane) {
  EncodeOptions options;
  EXPECT_LT(PackedSize(EncodeEntries({Bytes(1 << 20, 0)}, options)), 1000u);
  EXPECT_LT(PackedSize(EncodeEntries({RandomBytes(100000, 24)}, options)), 100000u + 1000u);
  EXPECT_LT(PackedSize(EncodeEntries({TextLike(100000, 25)}, options)), 40000u);
  // Searches thinned out over noise pick up again once the data repeats.
  for (int level : {1, 3, 5}) {
    options.level = level;
    EXPECT_LT(PackedSize(EncodeEntries({Concat({RandomBytes(300000, 26), TextLike(100000, 25)})}, options)),
              300000u + 41000u)
        << level;
  }
}

}  // namespace
