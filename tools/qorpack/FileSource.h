// An input file as the archive writer reads it: unbuffered (the writer reads in large blocks),
// failing its reads once the run is interrupted so that a long file does not hold up the stop.
#pragma once

#include <cstdio>
#include <filesystem>

#include "tools/lib/archive/ArchiveWriter.h"

class FileSource final : public EntrySource {
public:
  explicit FileSource(const std::filesystem::path& p);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // False when the file could not be opened (errno tells why).
  bool ok() const { return file_ != nullptr; }
  bool rewind() override;
  int64_t read(uint8_t* buffer, size_t size) override;

private:
  std::FILE* file_ = nullptr;
};
