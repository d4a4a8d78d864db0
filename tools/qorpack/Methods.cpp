#include "Methods.h"

#include "tools/lib/archive/StoredEncoder.h"
#include "tools/lib/lz/LzEncoder.h"
#include "tools/lib/ppm/PpmEncoder.h"

namespace {

std::unique_ptr<EntryEncoder> MakeStored(int, const std::string& params) {
  if (!params.empty()) return nullptr;
  return std::make_unique<StoredEncoder>();
}

std::unique_ptr<EntryEncoder> MakeLz(int level, const std::string& params) {
  if (!params.empty()) return nullptr;
  return std::make_unique<LzEncoder>(level);
}

// "ppm:ORDER" or "ppm:ORDER:MB" choose the model; the level picks the rest.
std::unique_ptr<EntryEncoder> MakePpm(int level, const std::string& params) {
  PpmParams p = PpmParamsForLevel(level);
  if (!params.empty() && !ParsePpmParams((":" + params).c_str(), level, p)) return nullptr;
  return std::make_unique<PpmEncoder>(p, level);
}

const MethodInfo kMethods[] = {
    {"store", 0, MakeStored},
    {"lz", 3, MakeLz},
    {"ppm", 3, MakePpm},
};

}  // namespace

const MethodInfo& DefaultMethod() { return kMethods[1]; }

const MethodInfo* FindMethod(const std::string& option, std::string& params) {
  const size_t colon = option.find(':');
  const std::string name = option.substr(0, colon);
  params = colon == std::string::npos ? "" : option.substr(colon + 1);
  for (const auto& m : kMethods)
    if (name == m.name) return &m;
  return nullptr;
}
