// The encoding side of the PPM model: the shared context model driven by the carry-less range
// encoder, writing PPM blocks of the version-29 format into a byte vector.
#pragma once

#include <cstdint>
#include <vector>

#include "unpack/PpmContextModel.h"

// Sees every sub-range the encoder codes, in order: `binary` for the decision of a one-symbol
// context (scale 2^14), otherwise a frequency range of a context with several symbols.
class PpmCallObserver {
public:
  virtual void onCall(bool binary, const ppm::SubRange& range) = 0;

protected:
  ~PpmCallObserver() = default;
};

class PpmModelEncoder : public PpmContextModel {
public:
  PpmModelEncoder() = default;
  ~PpmModelEncoder() { ReleaseMemory(); }

  // The order the block header can express for a wanted order: 2..16 exactly, above that the
  // next lower of 19, 22 … 64.
  static int CodableOrder(int order);

  // Writes a block header and restarts the range encoder. With `reset` the model starts afresh
  // with `order` (2..64, see CodableOrder) in `megabytes` (1..256, clamped) MB of memory; without it the
  // model continues. `escape` >= 0 announces a new escape byte to the decoder.
  void StartBlock(std::vector<uint8_t>& out, bool reset, int order, uint32_t megabytes,
                  int escape = -1);

  // Codes one byte of the model's alphabet (escape handling is the caller's business).
  void EncodeByte(uint8_t symbol, std::vector<uint8_t>& out);

  // Writes the range encoder's remaining state; the block ends here.
  void Flush(std::vector<uint8_t>& out);

  void setObserver(PpmCallObserver* o) { observer = o; }

private:
  void EncodeSymbol1(uint8_t* context, uint8_t symbol);
  void EncodeBinSymbol(uint8_t* context, uint8_t symbol);
  void EncodeSymbol2(uint8_t* context, uint8_t symbol);
  void Encode() {
    if (observer != nullptr) observer->onCall(false, range);
    low += range.low * (rangeSize /= range.scale);
    rangeSize *= range.high - range.low;
  }
  void EncodeShift(int shift) {
    if (observer != nullptr) observer->onCall(true, range);
    low += range.low * (rangeSize >>= shift);
    rangeSize *= range.high - range.low;
  }
  void Normalize(std::vector<uint8_t>& out);

  uint32_t low = 0;
  uint32_t rangeSize = 0xFFFFFFFFu;
  PpmCallObserver* observer = nullptr;
};
