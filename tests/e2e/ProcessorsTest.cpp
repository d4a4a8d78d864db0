#include "Processors.h"

#include <sched.h>

#include <vector>

#include <gtest/gtest.h>

// The default number of jobs follows the processors the process may use: a machine of many cores
// shared through taskset or a container's CPU set must not get a thread per core it cannot use.
TEST(UsableProcessors, FollowTheAffinityMaskNotTheMachine) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(UsableProcessors(), CPU_COUNT(&saved));
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; c++)
    if (CPU_ISSET(c, &saved)) cpus.push_back(c);
  for (size_t allowed : {size_t(1), size_t(2)}) {
    if (cpus.size() < allowed) continue;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < allowed; i++) CPU_SET(cpus[cpus.size() - 1 - i], &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(UsableProcessors(), int(allowed));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}
