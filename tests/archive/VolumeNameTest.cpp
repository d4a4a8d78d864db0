/*
 * Checks how the next volume's name is derived from the current one, in place in a name buffer,
 * under the extension scheme and the numbered scheme.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/ArchiveReader.h"

namespace {

std::string Next(const std::string& name, bool extensionScheme) {
  char buf[kNameBufferSize];
  std::strcpy(buf, name.c_str());
  ArchiveReader::nextVolumeName(buf, extensionScheme);
  return buf;
}

// Extensions not ending in two digits become "q00"; otherwise the digits count up and carry into
// the letter, q99 to r00, with 9 stepping to A.
TEST(NextVolumeName, ExtensionScheme) {
  const struct {
    const char* from;
    const char* to;
  } cases[] = {
      {"setup.exe", "setup.q00"},   {"setup.q00", "setup.q01"},   {"setup.q09", "setup.q10"},
      {"setup.q99", "setup.r00"},   {"setup.999", "setup.A00"},   {"SETUP.SFX", "SETUP.q00"},
      {"noext", "noext.q00"},       {"dot.", "dot.q00"},          {"a.part1.exe", "a.part1.q00"},
      {"dir.x/setup.qor", "dir.x/setup.q00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Next(c.from, true), c.to) << c.from;
}

// The number after "part" grows, not the total in "3of5", and folder digits stay untouched. A name
// without digits gains a 1, and ".exe" becomes ".qor".
TEST(NextVolumeName, NumberedScheme) {
  const struct {
    const char* from;
    const char* to;
  } cases[] = {
      {"setup.part1.exe", "setup.part2.qor"},   {"setup.part9.qor", "setup.part10.qor"},
      {"x.part99.qor", "x.part100.qor"},        {"data.part3of5.qor", "data.part4of5.qor"},
      {"vol7.qor", "vol8.qor"},                 {"v2\\setup.part1.qor", "v2\\setup.part2.qor"},
      {"9.qor", "10.qor"},                      {"setup.qor", "setup1.qor"},
      {"dir.v1/x.qor", "dir.v1/x1.qor"},        {"dir9/x.part9.qor", "dir9/x.part10.qor"},
      {"a1.b/9.qor", "a1.b/10.qor"},
  };
  for (const auto& c : cases) EXPECT_EQ(Next(c.from, false), c.to) << c.from;
}

}  // namespace
