#include "tools/lib/ppm/PpmEncoder.h"

#include <cstdlib>

namespace {

// What follows the escape byte in the decoded stream.
constexpr uint8_t kEscapeLiteral = 1;   // the escape byte itself is data
constexpr uint8_t kEscapeEndEntry = 2;

bool ParseNumber(const char*& p, long low, long high, long& value) {
  if (*p < '0' || *p > '9') return false;
  char* end = nullptr;
  value = std::strtol(p, &end, 10);
  p = end;
  return value >= low && value <= high;
}

}  // namespace

PpmParams PpmParamsForLevel(int level) {
  static const PpmParams kLevels[] = {{4, 4}, {5, 8}, {6, 16}, {8, 32}, {12, 64}};
  if (level < 1) level = 1;
  if (level > 5) level = 5;
  return kLevels[level - 1];
}

bool ParsePpmParams(const char* text, int level, PpmParams& params) {
  params = PpmParamsForLevel(level);
  const char* p = text;
  if (*p == 0) return true;
  long value;
  if (*p++ != ':' || !ParseNumber(p, 2, 64, value)) return false;
  params.order = int(value);
  if (*p == 0) return true;
  if (*p++ != ':' || !ParseNumber(p, 1, 256, value)) return false;
  params.megabytes = uint32_t(value);
  return *p == 0;
}

bool LooksLikeText(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  size_t control = 0;
  size_t stray = 0;  // bytes above 0x7F outside well-formed UTF-8 sequences
  for (size_t i = 0; i < size; i++) {
    uint8_t c = data[i];
    if (c < 0x80) {
      if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') || c == 0x7F) control++;
      continue;
    }
    size_t follow = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    size_t k = 1;
    while (k <= follow && i + k < size && (data[i + k] & 0xC0) == 0x80) k++;
    if (follow != 0 && k == follow + 1) i += follow;
    else stray++;
  }
  // Text in a single-byte code page has a few letters above 0x7F; other data has many.
  return control * 100 <= size && stray * 20 <= size;
}

PpmEncoder::PpmEncoder(PpmParams params, int level) : params(params), level(level) {}

void PpmEncoder::beginEntry(bool solid, uint64_t, const char*) {
  pending.clear();
  if (solid && modelStarted) {
    // The model and the escape byte carry over; only the range coder restarts.
    model.StartBlock(pending, false, 0, 0);
    return;
  }
  escape = 2;
  model.StartBlock(pending, true, params.order, params.megabytes);
  modelStarted = true;
}

void PpmEncoder::feed(const uint8_t* data, size_t size, ByteSink& out) {
  for (size_t i = 0; i < size; i++) {
    put(data[i]);
    if (data[i] == escape) put(kEscapeLiteral);
  }
  drain(out);
}

void PpmEncoder::endEntry(ByteSink& out) {
  put(escape);
  put(kEscapeEndEntry);
  model.Flush(pending);
  drain(out);
}

void PpmEncoder::drain(ByteSink& out) {
  if (!pending.empty()) out.write(pending.data(), pending.size());
  pending.clear();
}
