#include "Methods.h"

#include "tools/lib/archive/StoredEncoder.h"
#include "tools/lib/lz/LzEncoder.h"
#include "tools/lib/ppm/PpmEncoder.h"

#include <memory>
#include <vector>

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

// Counts what an encoder writes: the size of a trial pack.
class CountingSink final : public ByteSink {
public:
  void write(const uint8_t*, size_t size) override { count += size; }
  uint64_t count = 0;
};

// "auto": PPM for text where it pays off at install time, LZ for everything else, chosen by the
// first bytes of each entry. In a solid stream the two take turns: both see every byte (the one
// that does not code an entry takes it into its window), and the LZ coder hands over to the model
// with a block end.
class AutoEncoder final : public EntryEncoder {
public:
  explicit AutoEncoder(int level) : level(level), lz(level), ppm(PpmParamsForLevel(level), level) {}

  void beginEntry(bool solid, uint64_t size, const char* name) override {
    entrySolid = solid;
    entrySize = size;
    entryName = name;
    current = nullptr;
    sample.clear();
  }
  void feed(const uint8_t* data, size_t size, ByteSink& out) override {
    if (current == nullptr) {
      sample.insert(sample.end(), data, data + size);
      if (sample.size() < kSampleSize) return;
      choose(out);
      data = sample.data();
      size = sample.size();
    }
    current->feed(data, size, out);
    passOver(data, size);
    if (!sample.empty()) sample = {};
  }
  void endEntry(ByteSink& out) override {
    if (current == nullptr) {
      choose(out);
      if (!sample.empty()) {
        current->feed(sample.data(), sample.size(), out);
        passOver(sample.data(), sample.size());
      }
      sample = {};
    }
    current->endEntry(out);
  }
  uint8_t methodByte() const override { return uint8_t(0x30 + level); }

private:
  static constexpr size_t kSampleSize = 64 * 1024;
  // The model decodes some fifty times slower than LZ (11.9 MB of C++ headers: 1.29 s against
  // 26 ms), which an installer pays on every machine it runs on; the bytes it saves are paid once
  // per download. So PPM codes text only where it packs at least this share smaller than LZ at
  // the same level. Measured at level 5: C++ headers 9.7 % smaller, license texts 18 %; both
  // stay with LZ, and an installer of them unpacks as fast as an LZ one. Very regular text
  // (word lists, logs, generated tables), where the model saves a fifth and more, still gets it.
  static constexpr uint64_t kPpmSavingPercent = 20;
  // The verdict comes from trial packs of the run's first text samples, up to this many bytes;
  // later text follows it without packing anything twice.
  static constexpr size_t kTrialBudget = 256 * 1024;

  bool ppmPaysOff() {
    if (trialBytes < kTrialBudget && !sample.empty()) {
      if (!trialLz) {
        trialLz = std::make_unique<LzEncoder>(level);
        trialPpm = std::make_unique<PpmEncoder>(PpmParamsForLevel(level), level);
      }
      for (EntryEncoder* e : {static_cast<EntryEncoder*>(trialLz.get()), static_cast<EntryEncoder*>(trialPpm.get())}) {
        CountingSink sink;
        e->beginEntry(false, sample.size(), entryName.c_str());
        e->feed(sample.data(), sample.size(), sink);
        e->endEntry(sink);
        (e == trialLz.get() ? lzTrialSize : ppmTrialSize) += sink.count;
      }
      trialBytes += sample.size();
    }
    return lzTrialSize > 0 && ppmTrialSize * 100 <= lzTrialSize * (100 - kPpmSavingPercent);
  }

  void choose(ByteSink& out) {
    const bool text = LooksLikeText(sample.data(), sample.size()) && ppmPaysOff();
    current = text ? static_cast<EntryEncoder*>(&ppm) : &lz;
    if (text && entrySolid) lz.yieldToPpm(out);
    if (!entrySolid) {
      // The decoder starts everything afresh at a non-solid entry (the first file after the
      // archive comment, say): the coder that does not pack it forgets what it saw before, or a
      // solid entry after it would continue a model, or copy from a window, the decoder lacks.
      if (text) lz.beginEntry(false, entrySize, entryName.c_str());
      else ppm.restart();
    }
    current->beginEntry(entrySolid, entrySize, entryName.c_str());
  }
  // The other coder's window must hold this entry too, should a solid entry follow.
  void passOver(const uint8_t* data, size_t size) {
    if (current == &ppm) lz.passOver(data, size);
    else ppm.passOver(data, size);
  }

  int level;
  LzEncoder lz;
  PpmEncoder ppm;
  EntryEncoder* current = nullptr;  // the encoder of this entry, once chosen
  std::unique_ptr<LzEncoder> trialLz;    // made for the first text sample
  std::unique_ptr<PpmEncoder> trialPpm;
  size_t trialBytes = 0;
  uint64_t lzTrialSize = 0;
  uint64_t ppmTrialSize = 0;
  std::vector<uint8_t> sample;
  bool entrySolid = false;
  uint64_t entrySize = 0;
  std::string entryName;
};

std::unique_ptr<EntryEncoder> MakeAuto(int level, const std::string& params) {
  if (!params.empty()) return nullptr;
  return std::make_unique<AutoEncoder>(level);
}

const MethodInfo kMethods[] = {
    {"store", 0, MakeStored},
    {"lz", 3, MakeLz},
    {"ppm", 3, MakePpm},
    {"auto", 3, MakeAuto},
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
