#include "tools/lib/ppm/PpmEncoder.h"

#include <cstdlib>
#include <cstring>

namespace {

// What follows the escape byte in the decoded stream.
constexpr uint8_t kEscapeLiteral = 1;   // the escape byte itself is data
constexpr uint8_t kEscapeEndEntry = 2;
constexpr uint8_t kEscapeMatch = 4;     // 3 bytes distance - 2, 1 byte length - 32
constexpr uint8_t kEscapeRun = 5;       // 1 byte length - 4, distance 1

constexpr uint32_t kMaxMatch = 287;
constexpr uint32_t kMaxRun = 259;
constexpr size_t kHistorySize = size_t(1) << 22;  // the decoder's window
// Copies reach no further back than the window holds, with room for the copy itself.
constexpr uint64_t kMaxDistance = kHistorySize - 2 * kMaxMatch;
constexpr int kHashBits = 16;
constexpr size_t kLookahead = kMaxMatch + 8;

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
  input.clear();
  inputPos = 0;
  minMatch = wantedMatch;
  minRun = wantedRun;
  if ((minMatch != 0 || minRun != 0) && history.empty()) {
    history.assign(kHistorySize, 0);
    lastSeen.assign(size_t(1) << kHashBits, 0);
  }
  if (solid && modelStarted) {
    // The model, the window and the escape byte carry over; only the range coder restarts.
    model.StartBlock(pending, false, 0, 0);
    return;
  }
  // A new entry starts the decoder's window afresh: copies reach back to here only.
  historyStart = streamPos;
  escape = 2;
  model.StartBlock(pending, true, params.order, params.megabytes);
  modelStarted = true;
}

void PpmEncoder::passOver(const uint8_t* data, size_t size) {
  if (!history.empty())
    for (size_t i = 0; i < size; i++) history[(streamPos + i) & (kHistorySize - 1)] = data[i];
  streamPos += size;
}

void PpmEncoder::literal(uint8_t byte) {
  put(byte);
  if (byte == escape) put(kEscapeLiteral);
}

uint8_t PpmEncoder::byteAt(uint64_t position) const {
  if (position < streamPos) return history[position & (kHistorySize - 1)];
  return input[inputPos + size_t(position - streamPos)];
}

// The next `count` input bytes are coded: into the window, and their strings into the table.
void PpmEncoder::remember(uint64_t count) {
  for (; count != 0; count--) {
    uint8_t b = input[inputPos++];
    if (!history.empty()) {
      history[streamPos & (kHistorySize - 1)] = b;
      if (input.size() - inputPos >= 7) {
        uint64_t v;
        memcpy(&v, input.data() + inputPos - 1, 8);
        lastSeen[(v * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits)] = streamPos + 1;
      }
    }
    streamPos++;
  }
}

void PpmEncoder::process(size_t keep) {
  while (input.size() - inputPos > keep) {
    const size_t avail = input.size() - inputPos;
    const uint8_t* here = input.data() + inputPos;
    if (minRun != 0 && streamPos > historyStart) {
      const uint8_t last = byteAt(streamPos - 1);
      uint32_t run = 0;
      while (run < kMaxRun && run < avail && here[run] == last) run++;
      if (run >= minRun) {
        put(escape), put(kEscapeRun), put(uint8_t(run - 4));
        remember(run);
        continue;
      }
    }
    if (minMatch != 0 && avail >= 8) {
      uint64_t v;
      memcpy(&v, here, 8);
      const uint64_t seen = lastSeen[(v * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits)];
      if (seen != 0 && seen - 1 >= historyStart && streamPos - (seen - 1) >= 2 &&
          streamPos - (seen - 1) <= kMaxDistance) {
        const uint64_t from = seen - 1;
        uint32_t length = 0;
        while (length < kMaxMatch && length < avail && byteAt(from + length) == here[length]) length++;
        if (length >= minMatch) {
          const uint32_t d = uint32_t(streamPos - from - 2);
          put(escape), put(kEscapeMatch), put(uint8_t(d >> 16)), put(uint8_t(d >> 8)), put(uint8_t(d)),
              put(uint8_t(length - 32));
          remember(length);
          continue;
        }
      }
    }
    literal(*here);
    remember(1);
  }
  // Keep the look-ahead at the front of the buffer.
  if (inputPos > (size_t(1) << 16)) {
    input.erase(input.begin(), input.begin() + long(inputPos));
    inputPos = 0;
  }
}

void PpmEncoder::feed(const uint8_t* data, size_t size, ByteSink& out) {
  if (minMatch == 0 && minRun == 0) {
    for (size_t i = 0; i < size; i++) literal(data[i]);
    streamPos += size;
  } else {
    input.insert(input.end(), data, data + size);
    process(kLookahead);
  }
  drain(out);
}

void PpmEncoder::endEntry(ByteSink& out) {
  process(0);
  put(escape);
  put(kEscapeEndEntry);
  model.Flush(pending);
  drain(out);
}

void PpmEncoder::drain(ByteSink& out) {
  if (!pending.empty()) out.write(pending.data(), pending.size());
  pending.clear();
}
