// The model against the coder-call traces of an independent PPM writer: every input byte coded
// through our model must make the same range-coder calls, with the same sub-ranges, in the same
// order. The first line that differs names the symbol and the path where the models part.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/SharedData.h"
#include "tools/lib/ppm/PpmModelEncoder.h"

namespace {

const std::string kTraceDir = QOR_PPM_VECTORS_DIR "/trace";

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Prints the calls of one byte in the trace's notation.
class CallRecorder final : public PpmCallObserver {
public:
  void onCall(bool binary, const ppm::SubRange& r) override {
    char buf[64];
    if (binary) {
      bool escape = r.low != 0;
      snprintf(buf, sizeof buf, "B%d %u", escape ? 1 : 0, escape ? r.low : r.high);
    } else {
      snprintf(buf, sizeof buf, "F %u %u %u", r.low, r.high - r.low, r.scale);
    }
    if (!line.empty()) line += " | ";
    line += buf;
  }
  std::string line;
};

void CheckTrace(const std::string& name) {
  std::string trace;
  std::string input;
  ASSERT_TRUE(ReadFile(kTraceDir + "/" + name + ".trace", trace)) << name << ".trace";
  ASSERT_TRUE(ReadFile(kTraceDir + "/" + name + ".input", input)) << name << ".input";

  std::istringstream lines(trace);
  std::string header;
  std::getline(lines, header);
  int order = 0;
  unsigned megabytes = 0;
  ASSERT_EQ(sscanf(header.c_str(), "# order %d, %u MB", &order, &megabytes), 2) << header;

  PpmModelEncoder model;
  CallRecorder recorder;
  model.setObserver(&recorder);
  std::vector<uint8_t> out;
  model.StartBlock(out, true, order, megabytes);

  std::vector<std::string> recent;
  std::string expected;
  for (size_t i = 0; i < input.size(); i++) {
    ASSERT_TRUE(std::getline(lines, expected)) << "trace ends before byte " << i;
    recorder.line.clear();
    model.EncodeByte(uint8_t(input[i]), out);
    std::string ours = std::to_string(i) + " " + std::to_string(uint8_t(input[i])) + " " +
                       recorder.line;
    if (ours != expected) {
      std::string before;
      for (const auto& r : recent) before += "  " + r + "\n";
      FAIL() << name << ": first divergence at byte " << i << " (restarts so far "
             << model.RestartCount() - 1 << ")\n"
             << before << "expected " << expected << "\nours     " << ours;
    }
    recent.push_back(expected);
    if (recent.size() > 4) recent.erase(recent.begin());
  }
}

TEST(PpmTrace, MatchesIndependentModel) {
  QOR_NEED_SHARED_DATA(std::filesystem::is_directory(kTraceDir), kTraceDir);
  for (const char* name : {"source-o2", "text-o6", "text-o64"}) {
    SCOPED_TRACE(name);
    CheckTrace(name);
  }
}

}  // namespace
