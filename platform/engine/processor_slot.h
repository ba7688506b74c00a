// Per-processor slots: state that every call changes is spread over
// kProcessorSlots copies, each on a cache line of its own, and a thread uses
// the copy of the processor it runs on, so threads running at the same
// moment seldom touch one line. A thread that moves on merely uses another
// copy. Thread-safe.
#pragma once

#include <cstddef>

namespace krengine {

constexpr size_t kProcessorSlots = 16;
constexpr size_t kCacheLine = 64;

// The slot of the processor the calling thread runs on, below kProcessorSlots.
size_t CurrentProcessorSlot();

}  // namespace krengine
