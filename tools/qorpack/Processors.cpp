#include "Processors.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

int UsableProcessors() {
#ifdef _WIN32
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process) {
    int n = 0;
    for (; process; process &= process - 1) n++;
    return n;
  }
#elif defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  // No mask to ask (or more processors than the fixed-size set holds): the machine's count.
  const unsigned n = std::thread::hardware_concurrency();
  return n ? int(n) : 1;
}
