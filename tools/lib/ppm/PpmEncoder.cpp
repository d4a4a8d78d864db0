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
