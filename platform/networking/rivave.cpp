// The socket library stand-in: a started count, nothing more. The networking
// core refuses to register services while the count is 0, so a missing or
// misordered start shows up as a real failure.
#include "networking/rivave.h"

#include <atomic>

namespace {
std::atomic<int> g_started{0};
}

extern "C" {

void RivaveStartup() { g_started.fetch_add(1); }

void RivaveCleanup() {
  int current = g_started.load();
  while (current > 0 && !g_started.compare_exchange_weak(current, current - 1)) {
  }
}

int RivaveStartedCount() { return g_started.load(); }
}
