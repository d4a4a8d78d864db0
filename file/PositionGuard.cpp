/*
 * Compares close counts, so a file closed and reopened keeps its new position.
 */
#include "file/PositionGuard.h"

PositionGuard::PositionGuard(DiskFile& f)
    : file(f), position(f.tell()), closeCount(f.closeCount()) {}

PositionGuard::~PositionGuard() {
  if (file.closeCount() == closeCount) file.seek(position, SeekOrigin::Begin);
}
