// qorpack --method auto: text on which the model packs much smaller goes to PPM, other text and
// other data to LZ, file by file, also inside a solid stream. Which encoder ran shows in the packed
// size: the same file alone packs to the same archive as with the method named outright.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kQorpack = QORPACK_BINARY;

int Qorpack(const std::string& args) {
  int status = std::system(("'" + kQorpack + "' " + args + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

std::string Text(size_t size) {
  static const char* const kWords[] = {"archive ", "model ", "of ", "the ", "text ", "and ",
                                       "order ", "context\n", "escape ", "symbol "};
  std::mt19937 rng(5);
  std::string s;
  while (s.size() < size) s += kWords[std::min(rng() % 10, rng() % 10)];
  s.resize(size);
  return s;
}

// Text of random hexadecimal numbers: the model packs it only about a tenth smaller than LZ, too
// little for its decoding time.
std::string HexLines(size_t size) {
  std::mt19937 rng(3);
  std::string s;
  char line[40];
  while (s.size() < size) {
    const uint32_t name = rng(), value = rng();
    std::snprintf(line, sizeof line, "#define KEY_%08X 0x%08x\n", unsigned(name), unsigned(value));
    s += line;
  }
  s.resize(size);
  return s;
}

// Tables of little-endian numbers with zero padding: compressible, but no text.
std::string Records(size_t size) {
  std::mt19937 rng(9);
  std::string s;
  for (uint32_t v = 0x401000; s.size() < size; v += 4 + rng() % 32) {
    for (int i = 0; i < 4; i++) s += char(v >> (8 * i));
    s.append(rng() % 8, '\0');
  }
  s.resize(size);
  return s;
}

class AutoMethod : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qor-auto-" + std::to_string(getpid()));
    fs::remove_all(dir);
    Write(dir / "src/a-text.txt", Text(300000));
    Write(dir / "src/b-records.bin", Records(300000));
    Write(dir / "src/c-more.txt", Text(100000).substr(50000));
    Write(dir / "src/d-hex.txt", HexLines(300000));
    // Equal times, so that archives of the same file differ only in their packed data.
    for (const auto& e : fs::directory_iterator(dir / "src"))
      fs::last_write_time(e.path(), fs::file_time_type(std::chrono::seconds(0)));
  }
  void TearDown() override { fs::remove_all(dir); }

  uintmax_t Pack(const std::string& options, const std::string& file) {
    const fs::path archive = dir / ("a" + std::to_string(count++) + ".qor");
    EXPECT_EQ(Qorpack("create -q " + options + " -C '" + (dir / "src").string() + "' '" +
                      archive.string() + "' " + file),
              0);
    return fs::file_size(archive);
  }
  // Packs all files (in the order given), extracts them and compares.
  void RoundTrip(const std::string& options, const std::string& files = ".") {
    const fs::path archive = dir / "all.qor";
    const fs::path out = dir / "out";
    fs::remove_all(out);
    fs::remove(archive);
    ASSERT_EQ(Qorpack("create -q " + options + " -C '" + (dir / "src").string() + "' '" +
                      archive.string() + "' " + files),
              0);
    ASSERT_EQ(Qorpack("x -q -C '" + out.string() + "' '" + archive.string() + "'"), 0);
    for (const char* f : {"a-text.txt", "b-records.bin", "c-more.txt"})
      EXPECT_TRUE(Read(dir / "src" / f) == Read(out / f)) << options << " " << f;
  }

  fs::path dir;
  int count = 0;
};

TEST_F(AutoMethod, TextToPpmWhereItPaysOffOtherDataToLz) {
  EXPECT_EQ(Pack("-m auto", "a-text.txt"), Pack("-m ppm", "a-text.txt"));
  EXPECT_NE(Pack("-m lz", "a-text.txt"), Pack("-m ppm", "a-text.txt"));
  EXPECT_EQ(Pack("-m auto", "d-hex.txt"), Pack("-m lz", "d-hex.txt"));
  EXPECT_NE(Pack("-m lz", "d-hex.txt"), Pack("-m ppm", "d-hex.txt"));
  EXPECT_EQ(Pack("-m auto", "b-records.bin"), Pack("-m lz", "b-records.bin"));
  EXPECT_NE(Pack("-m lz", "b-records.bin"), Pack("-m ppm", "b-records.bin"));
  // The level reaches both encoders.
  EXPECT_EQ(Pack("-m auto -l 5", "a-text.txt"), Pack("-m ppm -l 5", "a-text.txt"));
  EXPECT_EQ(Pack("-m auto -l 1", "b-records.bin"), Pack("-m lz -l 1", "b-records.bin"));
}

TEST_F(AutoMethod, MixedFilesComeBack) {
  RoundTrip("-m auto");
  // Solid: the coders take turns in one stream, from text to LZ data and back (the model goes on,
  // and the last text copies from the first across the LZ entry), and the other way round.
  RoundTrip("-m auto --solid");
  RoundTrip("-m auto --solid -l 5", "b-records.bin a-text.txt c-more.txt");
  RoundTrip("-m auto --solid -l 1", "c-more.txt b-records.bin a-text.txt");
  // Each file went to the coder that suits it: smaller than either coder alone.
  for (const char* files : {"a-text.txt b-records.bin c-more.txt", "b-records.bin a-text.txt c-more.txt"}) {
    const uintmax_t mixed = Pack("-m auto --solid", files);
    EXPECT_LT(mixed, Pack("-m ppm --solid", files)) << files;
    EXPECT_LT(mixed, Pack("-m lz --solid", files)) << files;
  }
}

}  // namespace
