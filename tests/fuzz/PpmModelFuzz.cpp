// The PPM model and its range decoder over arbitrary bytes, starting at a block header (flags,
// memory size, escape byte, the range coder's first bytes). Escape followed by 0 starts a new
// block as in the decoder; the model's memory comes from the claimed size.
#include <memory>

#include "FuzzSupport.h"
#include "unpack/PpmModel.h"

namespace {

class Bytes final : public PpmByteSource {
 public:
  Bytes(const uint8_t* data, size_t size) : data(data), size(size) {}
  uint8_t ReadPackedByte() override {
    if (pos >= size) {
      ++overrun;
      return 0;
    }
    return data[pos++];
  }
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  size_t overrun = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BeginInput();
  Bytes source(data, size);
  auto model = std::make_unique<PpmModel>(source);
  uint8_t escape = 2;
  if (!model->StartPpmBlock(escape)) return 0;
  // The decoder stops an entry once the input is exhausted; here a bounded count of bytes past
  // the end stands for that. 64 KiB of output fill the model's memory at its smallest size;
  // beyond, a run costs the target its rate and adds little.
  for (int produced = 0; produced < 64 * 1024 && source.overrun < 64; ++produced) {
    const int c = model->DecodeByte();
    if (c < 0) break;
    if (c != escape) continue;
    const int code = model->DecodeByte();
    if (code < 0) break;
    if (code == 0 && !model->StartPpmBlock(escape)) break;
  }
  return 0;
}
