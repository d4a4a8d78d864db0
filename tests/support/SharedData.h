// Data that an independent writer made for us lives beside the project (../shared) and is read in
// place. CI always has it, so there a test that needs it fails without it; elsewhere (a clone
// without the folder) the test is skipped and says what it looked for.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qortest {

// CI sets CI (to "true"); an empty value, "false" or "0" counts as unset.
inline bool RunningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != 0 && std::strcmp(ci, "false") != 0 && std::strcmp(ci, "0") != 0;
}

}  // namespace qortest

// Ends the test when `present` is false: a failure in CI, a skip with its reason elsewhere.
#define QOR_NEED_SHARED_DATA(present, where)                                                 \
  do {                                                                                      \
    if (!(present)) {                                                                       \
      if (qortest::RunningInCi()) FAIL() << "CI run without the shared data at " << (where); \
      GTEST_SKIP() << "no shared data at " << (where) << " (a clone without ../shared)";     \
    }                                                                                       \
  } while (0)
