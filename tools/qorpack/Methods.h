// The compression methods qorpack can write. Each row makes the encoder for one method; a method
// whose encoder is not built in is listed but refused.
#pragma once

#include <memory>
#include <string>

#include "archive/EntryEncoder.h"

struct MethodInfo {
  const char* name;
  int defaultLevel;
  // Null when this build has no encoder for the method.
  std::unique_ptr<EntryEncoder> (*make)(int level);
};

// The method used when none is named: lz when it is built in, else store.
const MethodInfo& DefaultMethod();
// Null for an unknown name.
const MethodInfo* FindMethod(const std::string& name);
