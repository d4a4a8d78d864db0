#include "Methods.h"

#include "archive/StoredEncoder.h"

namespace {

std::unique_ptr<EntryEncoder> MakeStored(int) { return std::make_unique<StoredEncoder>(); }

const MethodInfo kMethods[] = {
    {"store", 0, MakeStored},
    {"lz", 3, nullptr},
    {"ppm", 3, nullptr},
};

}  // namespace

const MethodInfo& DefaultMethod() {
  const MethodInfo* lz = FindMethod("lz");
  return lz && lz->make ? *lz : kMethods[0];
}

const MethodInfo* FindMethod(const std::string& name) {
  for (const auto& m : kMethods)
    if (name == m.name) return &m;
  return nullptr;
}
