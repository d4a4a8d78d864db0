// A new file written front to back, with the occasional rewrite of bytes already written (entry
// headers get their final sizes and CRC once the data behind them is known).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

class OutputFile {
public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool create(const std::filesystem::path& path);  // replaces an existing file
  // Makes a file where nothing of that name is; fails (errno EEXIST) when anything is there, a
  // link included, without touching it.
  bool createNew(const std::filesystem::path& path);
  bool write(const void* data, size_t size);
  // Rewrites bytes at an earlier position; the write position stays at the end.
  bool rewrite(uint64_t position, const void* data, size_t size);
  uint64_t position() const { return flushed_ + buffer_.size(); }
  // Drops everything from `position` on; later writes continue there.
  bool truncate(uint64_t position);
  bool close();
  bool isOpen() const { return file_ != nullptr; }

private:
  bool flush();

  std::FILE* file_ = nullptr;
  std::vector<uint8_t> buffer_;
  uint64_t flushed_ = 0;  // bytes already handed to the file
};
