// Method 0x30: the entry's bytes as they are.
#pragma once

#include "archive/BlockFormat.h"
#include "tools/lib/archive/EntryEncoder.h"

// Hands each piece straight to the sink, so no state passes between entries and endEntry has
// nothing left to write.
class StoredEncoder final : public EntryEncoder {
public:
  void beginEntry(bool, uint64_t, const char*) override {}
  void feed(const uint8_t* data, size_t size, ByteSink& out) override { out.write(data, size); }
  void endEntry(ByteSink&) override {}
  uint8_t methodByte() const override { return kMethodStored; }
};
