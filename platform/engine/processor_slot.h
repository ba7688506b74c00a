// The engine's per-processor slots: state that calls change at once is spread
// over kProcessorSlots copies, each on a cache line of its own, and a thread
// uses the copy of the processor it runs on. The engine is a library of its
// own, so it keeps this small helper rather than borrowing the runtime's.
// Thread-safe.
#pragma once

#include <sched.h>

#include <cstddef>

namespace krengine {

constexpr size_t kProcessorSlots = 16;
constexpr size_t kCacheLine = 64;

// The slot of the processor the calling thread runs on, below kProcessorSlots.
inline size_t CurrentProcessorSlot() {
  const int cpu = sched_getcpu();
  return cpu >= 0 ? static_cast<size_t>(cpu) % kProcessorSlots : 0;
}

}  // namespace krengine
