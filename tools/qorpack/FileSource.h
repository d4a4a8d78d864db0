// An input file as the writer reads it: exactly the size the scan saw. A file may change between
// the scan and the read, or while it is read (a log written to, a download going on); the
// archive stays whole and the run says which file it holds other than as it now is. Reads fail
// once the run is interrupted, so that a long file does not hold up the stop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/lib/archive/ArchiveWriter.h"

class FileSource final : public EntrySource {
public:
  // `promised`: the size the entry was scanned with, the number of bytes read gives.
  FileSource(const std::filesystem::path& p, uint64_t promised);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool ok() const { return file_ != nullptr; }
  // errno of a failed open.
  int openError() const { return openError_; }
  bool rewind() override;
  // Up to `size` bytes of the promised ones. A file that ends early gives zeros for the rest
  // (as tar pads it), so the entry keeps its size and its CRC matches what was stored.
  int64_t read(uint8_t* buffer, size_t size) override;

  // After the entry was written: the file did not hold what it was scanned as. Empty when it
  // did; else the warning, naming it (`shown`) and what the archive holds of it.
  std::string changeWarning(const std::string& shown);

private:
  std::FILE* file_ = nullptr;
  int openError_ = 0;
  uint64_t promised_;
  uint64_t delivered_ = 0;  // since the last rewind
  uint64_t real_ = 0;       // of them, read from the file (the rest were zeros)
  bool atEnd_ = false;      // since the last rewind
  bool shrank_ = false;     // in any pass
};
