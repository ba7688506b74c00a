// Per-processor slots: state that every call changes is spread over
// kProcessorSlots copies on cache lines of their own, a thread using its
// processor's. The family built on it: hj::brx::SpreadShare (one object shared
// like a shared_ptr) and hj::brx::SpreadCount (a count summed when read),
// header-only here so that the runtime and the engine stand-in use the same
// code, and, in the runtime only, hj::brx::SpreadHolds (exactly one party
// deletes) and hj::brx::ReadMostlyLock (readers lock one slot, writers all).
// Thread-safe.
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
