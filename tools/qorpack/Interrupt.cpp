#include "Interrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) { gInterrupted = 1; }

}  // namespace

void StopOnSignals() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
#ifdef SIGHUP
  // A closed terminal or ssh session: the partial archive is removed as after Ctrl-C.
  std::signal(SIGHUP, OnInterrupt);
#endif
}

bool Interrupted() { return gInterrupted != 0; }
