// A count that many threads change at once: one atomic per processor slot,
// each on a cache line of its own, summed when read, so changes on different
// processors share no cache line. A read is a sum of relaxed loads: order it
// with the changes through some other synchronisation. Thread-safe.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "per_processor/processor_slot.h"

namespace hj::brx {

class SpreadCount {
 public:
  void Add(int64_t delta) {
    slots_[osdep::CurrentProcessorSlot()].value.fetch_add(delta, std::memory_order_relaxed);
  }
  int64_t Sum() const {
    int64_t sum = 0;
    for (const Slot& slot : slots_) sum += slot.value.load(std::memory_order_relaxed);
    return sum;
  }

 private:
  struct alignas(osdep::kCacheLine) Slot {
    std::atomic<int64_t> value{0};
  };
  std::array<Slot, osdep::kProcessorSlots> slots_;
};

}  // namespace hj::brx
