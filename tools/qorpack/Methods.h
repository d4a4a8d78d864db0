// The compression methods qorpack can write. Each row makes the encoder for one method; a method
// whose encoder is not built in is listed but refused.
#pragma once

#include <memory>
#include <string>

#include "tools/lib/archive/EntryEncoder.h"

struct MethodInfo {
  const char* name;
  int defaultLevel;
  // Makes the encoder for `level`; `params` is the text after "name:" in the method option (empty
  // when none was given). Null result: the parameters are not valid.
  std::unique_ptr<EntryEncoder> (*make)(int level, const std::string& params);
};

// The method used when none is named: lz when it is built in, else store.
const MethodInfo& DefaultMethod();
// The method of a method option ("lz", "ppm:8:32"), with the parameter text after the first
// colon in `params`. Null for an unknown name.
const MethodInfo* FindMethod(const std::string& option, std::string& params);
