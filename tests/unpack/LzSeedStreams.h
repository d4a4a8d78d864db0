// Two packed streams that reach most of the decoder: filter records of every standard filter and
// a program for the filter machine between literals and matches, and a stream of LZ blocks with
// every match form, table changes and a kept table. The damaged-stream tests start from them and
// they seed the decoder's fuzz target.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> SeedWithFilters();
std::vector<uint8_t> SeedWithBlocks();
