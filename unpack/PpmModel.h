// PPM blocks of the version-29 format: the context model driven by the carry-less range decoder.
// The LZ decoder owns one PpmModel for the whole run; the model, its memory and the range decoder
// persist across blocks and solid entries until a block header with the reset flag.
#pragma once

#include <cstdint>

#include "unpack/PpmContextModel.h"

// Where the range decoder gets its packed bytes from (the LZ decoder's input).
class PpmByteSource {
public:
  // The next packed byte. Past the end of the data any value will do: the caller ends the entry.
  virtual uint8_t ReadPackedByte() = 0;

protected:
  ~PpmByteSource() = default;
};

class PpmModel : public PpmContextModel {
public:
  explicit PpmModel(PpmByteSource& source) : source(source) {}
  ~PpmModel() { ReleaseMemory(); }

  // Reads a PPM block header, starting with the flags byte whose top bit announced the block:
  // flags, then the memory size in MB - 1 when the reset flag 0x20 is set, then a new escape byte
  // when 0x40 is set (stored into `ppmEscape`), then the four bytes that start the range decoder.
  // Returns true when a usable model exists afterwards. An order-1 reset frees the model memory
  // and returns false, as does a header without reset before any model was built.
  bool StartPpmBlock(uint8_t& ppmEscape);

  // The next byte 0..255, or -1 when the stream is found to be corrupt. After -1 the model stays
  // as it is, but only a block header with the reset flag makes it usable again: a damaged model
  // is not continued.
  int DecodeByte();

  // DecodeByte for a run of literals: writes decoded bytes to `out` while fewer than `room` are
  // written and `*inputPos` has not passed `inputMark` (the caller's input reads move it). Returns
  // the count written; `stop` is then the escape byte or -1 that ended the run unwritten, or
  // kRunOpen when the room or the input ended it.
  static constexpr int kRunOpen = 256;
  uint32_t DecodeRun(uint8_t* out, uint32_t room, int escape, const int* inputPos, int inputMark,
                     int& stop);

  // The model memory in MB (0 when none is allocated).
  uint32_t MemoryMegabytes() const { return memory.sizeBytes >> 20; }

private:
  uint8_t NextByte() { return source.ReadPackedByte(); }
  void Normalize();
  void NormalizeSlow();

  int DecodeAfterEscape();
  bool DecodeSymbol2(uint8_t* context, uint32_t& lo, uint32_t& rng, uint32_t cd);

  PpmByteSource& source;
  uint32_t low = 0;
  uint32_t code = 0;
  uint32_t rangeSize = 0;
  bool damaged = false;
  // The symbols of the current escape that take part in the next context: 0xFF, or 0 for a
  // symbol that a longer context already had. Set anew at each escape from the first context,
  // which makes the model's stamped mask unneeded here.
  uint8_t takesPart[256];
};
