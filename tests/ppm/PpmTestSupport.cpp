/*
 * Generates the byte samples for the PPM tests, from skewed words and near-identical code to
 * binary-like records, noise and noise that repeats itself. The seeded functions each own their
 * mt19937, so a given size and seed yield the same bytes on every run and calls share no state.
 * The bytes depend on the order of the draws: adding, dropping or moving one rng() call changes
 * what follows it. Every result is exactly size bytes long, often by overshooting and cutting the
 * tail.
 */
#include "PpmTestSupport.h"

#include <cstdlib>
#include <random>

namespace {

// Words must start with a lower-case letter, because SampleText capitalises by shifting the first
// one.
const char* const kWords[] = {
    "the", "model", "context", "of", "a", "symbol", "and", "escape", "in", "order", "memory",
    "to", "is", "frequency", "range", "decoder", "which", "text", "with", "state", "archive",
    "entry", "that", "for", "block", "it", "restart", "units", "when", "suffix"};

}  // namespace

std::vector<uint8_t> SampleText(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  out.reserve(size);
  size_t sentence = 0;
  while (out.size() < size) {
    // A skewed choice of words gives text-like statistics. (The generator's raw output is the
    // same on every standard library; its distributions are not.)
    uint32_t w1 = rng() % 30;
    uint32_t w2 = rng() % 30;
    // The smaller of two draws favours the front of the list: index 0 has 59 chances in 900, index
    // 29 only one. The 30 above is the length of kWords and must change with it.
    uint32_t w = std::min(w1, w2);
    std::string word = kWords[w];
    if (sentence == 0) word[0] = char(word[0] - 'a' + 'A');
    for (char c : word) out.push_back(uint8_t(c));
    // The limit is drawn anew after every word, so a sentence has at least 7 words (7 > 6 + 0) and
    // at most 16 (16 > 6 + 9).
    if (++sentence > 6 + rng() % 10) {
      out.push_back('.');
      out.push_back(rng() % 5 == 0 ? '\n' : ' ');
      sentence = 0;
    } else {
      out.push_back(' ');
    }
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> SampleSource(size_t size) {
  static const char kCode[] =
      "uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size) {\n"
      "  for (size_t i = 0; i < size; i++)\n"
      "    crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);\n"
      "  return crc;\n"
      "}\n\n"
      "bool PpmModel::StartPpmBlock(uint8_t& ppmEscape) {\n"
      "  uint8_t flags = NextByte();\n"
      "  if (flags & 0x40) ppmEscape = NextByte();\n"
      "  return minContext != nullptr;\n"
      "}\n";
  std::vector<uint8_t> out;
  uint32_t n = 0;
  while (out.size() < size) {
    for (const char* p = kCode; *p != 0 && out.size() < size; p++) out.push_back(uint8_t(*p));
    // The rising number keeps successive copies from being wholly identical.
    std::string tag = "// revision " + std::to_string(n++) + "\n";
    for (char c : tag)
      if (out.size() < size) out.push_back(uint8_t(c));
  }
  return out;
}

std::vector<uint8_t> SampleBinary(size_t size, uint32_t seed) {
  // Records of little-endian counters, small tables and padding, like an executable's data.
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  uint32_t counter = 0x401000;
  while (out.size() < size) {
    switch (rng() % 4) {
      case 0:
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(counter >> (8 * i)));
        counter += 4 + rng() % 64;
        break;
      case 1:
        out.insert(out.end(), 4 + rng() % 12, 0);
        break;
      case 2:
        out.push_back(0xE8);
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(rng() % 3 == 0 ? 0xFF : rng()));
        break;
      default:
        out.push_back(uint8_t(rng() % 16));
        out.push_back(2);  // the default escape byte, so that escaping it gets exercised
        break;
    }
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = uint8_t(rng());
  return out;
}

std::vector<uint8_t> SampleRepeats(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    size_t n = 20 + rng() % 600;
    switch (rng() % 3) {
      case 0:
        for (size_t i = 0; i < n; i++) out.push_back(uint8_t(rng()));
        break;
      case 1:
        // The run may be empty, as with n = 300; the outer loop then simply draws again.
        out.insert(out.end(), n % 300, uint8_t(rng() % 4 == 0 ? 2 : rng()));
        break;
      default:
        // With nothing to copy from yet, the modulo below would divide by zero.
        if (out.empty()) break;
        // Up to the whole sample back, overlapping the copy itself now and then.
        size_t from = rng() % out.size();
        // The index stays in range even when the copy overlaps itself, since each step appends one
        // byte. Starting at the last byte repeats that byte n times.
        for (size_t i = 0; i < n; i++) out.push_back(out[from + i]);
        break;
    }
  }
  out.resize(size);
  return out;
}
