// Writes decoder seeds that our encoder never makes (programs for the filter machine, the RGB and
// audio filters, every match form) into the folder given: option byte 0, then the stream.
#include <cstdio>
#include <fstream>
#include <string>

#include "LzSeedStreams.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
      {"forged-filters", SeedWithFilters()}, {"forged-blocks", SeedWithBlocks()}};
  for (const auto& [name, stream] : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    out.put(0);
    out.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    if (!out) return 1;
  }
  return 0;
}
