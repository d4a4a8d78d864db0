#include "Methods.h"

#include "archive/StoredEncoder.h"
#include "lz/LzEncoder.h"

namespace {

std::unique_ptr<EntryEncoder> MakeStored(int) { return std::make_unique<StoredEncoder>(); }
std::unique_ptr<EntryEncoder> MakeLz(int level) { return std::make_unique<LzEncoder>(level); }

const MethodInfo kMethods[] = {
    {"store", 0, MakeStored},
    {"lz", 3, MakeLz},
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
