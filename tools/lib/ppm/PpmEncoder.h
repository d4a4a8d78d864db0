// The PPM method as the archive writer's entry encoder: every entry becomes a version-29 stream
// that starts with a PPM block header and ends with the escape sequence that ends an entry.
// Solid entries continue the model behind a header without the reset flag.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lib/archive/EntryEncoder.h"
#include "tools/lib/ppm/PpmModelEncoder.h"

struct PpmParams {
  int order = 6;              // 2..64; above 16 the header can only express 19, 22 … 64
  uint32_t megabytes = 16;    // model memory, 1..256 MB; the installer needs as much to unpack
};

// Order and memory for the compression levels 1 (fastest) … 5 (best).
PpmParams PpmParamsForLevel(int level);

// Reads the text after "ppm" in a method name: "", ":ORDER" or ":ORDER:MB". False when a number
// is missing, not a number, or out of range (order 2..64, MB 1..256); `params` keeps the defaults
// of `level` for the parts not given.
bool ParsePpmParams(const char* text, int level, PpmParams& params);

// Whether a sample reads as text, where the model beats LZ: nearly no control bytes other than
// line breaks and tabs, and bytes above 0x7F in UTF-8 sequences or, as the letters of a single-byte
// code page, only now and then. Empty samples do not count as text.
bool LooksLikeText(const uint8_t* data, size_t size);

class PpmEncoder final : public EntryEncoder {
public:
  explicit PpmEncoder(PpmParams params = PpmParams(), int level = 3);

  void beginEntry(bool solid, uint64_t size, const char* name) override;
  void feed(const uint8_t* data, size_t size, ByteSink& out) override;
  void endEntry(ByteSink& out) override;
  uint8_t methodByte() const override { return uint8_t(0x30 + level); }

  // The order the stream actually carries (see PpmModelEncoder::CodableOrder).
  int order() const { return PpmModelEncoder::CodableOrder(params.order); }
  uint32_t megabytes() const { return params.megabytes; }

  // Long repeats go out as copies from the decoder's window, which the model codes in fewer bits
  // than the bytes themselves (and decodes faster): at least `minMatch` (32..287) bytes from two
  // bytes back or more, or `minRun` (4..259) repeats of the byte before; 0 turns either off. The
  // defaults, 64 and 6, did best on text and on executables. Takes effect at the next entry.
  void setCopyThresholds(uint32_t minMatch, uint32_t minRun) {
    wantedMatch = minMatch;
    wantedRun = minRun;
  }

  // Bytes of a solid stream's entry that the LZ coder codes: they go into the window the copies
  // reach into, so that distances count them as the decoder does. Between entries only.
  void passOver(const uint8_t* data, size_t size);
  // The stream starts afresh for the decoder here (a non-solid entry another coder packs): the
  // next entry this one packs starts a new model, as if none had been made before.
  void restart() { modelStarted = false; }

private:
  void put(uint8_t byte) { model.EncodeByte(byte, pending); }
  void literal(uint8_t byte);
  // Codes the buffered input but its last `keep` bytes (the look-ahead a copy needs).
  void process(size_t keep);
  uint8_t byteAt(uint64_t position) const;
  void remember(uint64_t count);
  void drain(ByteSink& out);

  PpmParams params;
  int level;
  PpmModelEncoder model;
  bool modelStarted = false;
  // The byte that introduces control sequences: 2 at every non-solid entry, as the decoder's
  // reset sets it.
  uint8_t escape = 2;
  std::vector<uint8_t> pending;

  // Copies: the bytes coded so far (the decoder's window), a table of where 8-byte strings were
  // last seen, and the input not yet coded.
  uint32_t wantedMatch = 64;
  uint32_t wantedRun = 6;
  uint32_t minMatch = 0;
  uint32_t minRun = 0;
  std::vector<uint8_t> history;       // ring of kHistorySize bytes, by stream position
  std::vector<uint64_t> lastSeen;     // stream position + 1, by hash
  uint64_t streamPos = 0;             // bytes coded since the model's start
  uint64_t historyStart = 0;          // first position a copy may reach (the entry's start)
  std::vector<uint8_t> input;
  size_t inputPos = 0;
};
