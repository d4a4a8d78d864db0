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

void LzDecoder::ReleasePpm() {
  if (ppm == nullptr) return;
  ppm->~PpmModel();
  MemFree(ppm);
  ppm = nullptr;
}
