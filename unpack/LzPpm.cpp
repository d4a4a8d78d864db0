// The PPM side of the decoder: block start and byte decoding through the context model, which is
// created at the first PPM block and kept, with its memory, for the rest of the run.
#include <new>

#include "unpack/LzDecoder.h"
#include "unpack/PpmModel.h"
#include "unpack/UnpackMemory.h"

bool LzDecoder::StartPpmBlock() {
  if (ppm == nullptr) ppm = new (UnpackAlloc(sizeof(PpmModel))) PpmModel(ppmInput);
  return ppm->StartPpmBlock(ppmEscape);
}

int LzDecoder::DecodePpmByte() { return ppm != nullptr ? ppm->DecodeByte() : -1; }

// Literals of a PPM block straight into the window while the general step could do nothing else:
// the input is inside its refill margin, and no item can reach unflushed bytes, make a flush due
// or reach the ring end. The first item with the escape byte (or a failure) goes through the
// general item and ends the run, as does leaving those bounds.
LzDecoder::Step LzDecoder::DecodePpmRun() {
  constexpr uint32_t kMaxItem = 288;  // longer than any PPM item, and beyond the flush gap
  if (ppm == nullptr) return Step::Continue;
  static_assert(kMaxItem <= kFlushEarly);
  uint32_t pos = windowPos;
  const uint32_t flushed = flushedPos;
  const uint32_t limit = RunLimit(kMaxItem);
  int stop = PpmModel::kRunOpen;
  pos += ppm->DecodeRun(window + pos, pos < limit ? limit - pos : 0, ppmEscape, &inputPos, refillMark,
                        stop);
  windowPos = pos;
  if (stop == PpmModel::kRunOpen) return Step::Continue;
  uint32_t gap = RingGap(flushed, pos);
  return PpmItem(stop, gap == 0 ? kRingSize : gap);
}

void LzDecoder::ReleasePpm() {
  if (ppm == nullptr) return;
  ppm->~PpmModel();
  MemFree(ppm);
  ppm = nullptr;
}
