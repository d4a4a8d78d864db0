// The seam between the archive writer and a compression method's encoder.
#pragma once

#include <cstddef>
#include <cstdint>

// Receives compressed bytes as an encoder produces them.
class ByteSink {
public:
  virtual ~ByteSink() = default;
  virtual void write(const uint8_t* data, size_t size) = 0;
};

// One method's encoder state over all entries of an archive: solid archives continue the window or
// model from one entry to the next, so the writer keeps one encoder for the whole run.
class EntryEncoder {
public:
  virtual ~EntryEncoder() = default;
  // Starts an entry. `solid` continues the previous entry's state (the header then carries the
  // solid flag); `name` lets an encoder pick filters by kind of file (executables).
  virtual void beginEntry(bool solid, uint64_t size, const char* name) = 0;
  // The entry's bytes in order, in pieces of any size.
  virtual void feed(const uint8_t* data, size_t size, ByteSink& out) = 0;
  // Ends the entry so that the decoder reproduces exactly the bytes fed.
  virtual void endEntry(ByteSink& out) = 0;
  // Header method byte (0x30 stored … 0x35 best) and the version needed to unpack (29).
  virtual uint8_t methodByte() const = 0;
  virtual uint8_t unpackVersion() const { return 29; }
};
