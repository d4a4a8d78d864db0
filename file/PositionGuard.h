// Remembers a file position and restores it, unless the file was closed in between (a volume
// switch reopens the archive reader under another name, where the old position means nothing).
#pragma once

#include <cstdint>

#include "file/DiskFile.h"

class PositionGuard {
public:
  explicit PositionGuard(DiskFile& file);
  ~PositionGuard();
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;

private:
  DiskFile& file;
  int64_t position;
  uint32_t closeCount;
};
