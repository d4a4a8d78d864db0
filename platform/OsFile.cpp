/*
 * Hands out the file operation table in use: the installed one, or else the backend's default.
 */
#include "platform/OsFile.h"

namespace {
const OsFileOps* gOps = nullptr;
}

const OsFileOps& OsFile() { return gOps != nullptr ? *gOps : DefaultOsFileOps(); }

const OsFileOps* SetOsFileOps(const OsFileOps* ops) {
  const OsFileOps* previous = gOps != nullptr ? gOps : &DefaultOsFileOps();
  gOps = ops;
  return previous;
}
