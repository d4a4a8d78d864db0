// The PPM side of the decoder: block start and byte decoding through the context model. Until the
// model is wired in, a PPM block fails at its header, which ends the entry as corrupt data would.
#include "unpack/LzDecoder.h"

bool LzDecoder::StartPpmBlock() { return false; }

int LzDecoder::DecodePpmByte() { return -1; }

void LzDecoder::ReleasePpm() {}
