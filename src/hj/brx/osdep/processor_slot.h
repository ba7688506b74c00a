// Per-processor slots: state that threads change at once on every call is
// spread over kProcessorSlots copies, each on a cache line of its own, and a
// thread uses the copy of the processor it runs on, so threads running at
// the same moment seldom touch one line. A thread that moves on merely uses
// another copy. The family built on it: hj::brx::SpreadShare (one object
// shared like a shared_ptr), hj::brx::SpreadHolds (holds of which exactly one
// party deletes) and hj::brx::ReadMostlyLock (readers lock one slot, writers
// all). Thread-safe.
#pragma once

#include <sched.h>

#include <cstddef>

namespace hj::brx::osdep {

constexpr size_t kProcessorSlots = 16;
constexpr size_t kCacheLine = 64;

// The slot of the processor the calling thread runs on, below kProcessorSlots.
inline size_t CurrentProcessorSlot() {
  const int cpu = sched_getcpu();
  return cpu >= 0 ? static_cast<size_t>(cpu) % kProcessorSlots : 0;
}

}  // namespace hj::brx::osdep
