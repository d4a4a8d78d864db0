// Fixtures shared by the PPM tests: sample data and a memory byte source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "unpack/PpmModel.h"

// Reads a vector; past its end yields zeros and counts how far the reader strayed.
class VectorSource final : public PpmByteSource {
public:
  explicit VectorSource(const std::vector<uint8_t>& data) : data(data) {}
  uint8_t ReadPackedByte() override { return pos < data.size() ? data[pos++] : (pos++, 0); }
  size_t pos = 0;

private:
  const std::vector<uint8_t>& data;
};

// MemAlloc calls so far (ExitStubs.cpp).
extern int gMemAllocCalls;

std::vector<uint8_t> SampleText(size_t size, uint32_t seed = 1);
std::vector<uint8_t> SampleSource(size_t size);
std::vector<uint8_t> SampleBinary(size_t size, uint32_t seed = 7);
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed = 3);
// Noise with long repeats of itself at all distances, and runs of one byte.
std::vector<uint8_t> SampleRepeats(size_t size, uint32_t seed = 4);
