// Benchmark corpora built from files of the host system, the same bytes for every peer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Corpus {
  std::string name;
  std::vector<uint8_t> bytes;
};

// "source": C headers of /usr/include; "text": licenses and copyright texts of /usr/share;
// "exe": executables of /usr/bin. Each is the concatenation of whole files up to `limit` bytes,
// in name order so that runs are comparable.
const std::vector<Corpus>& Corpora();
size_t CorpusLimit();
