// A count that many threads change at once without fighting over one cache
// line: a thread adds to the slot of the processor it runs on, and a read
// adds the slots up. For statistics that are read far less often than they
// change. Thread-safe; a read taken while others add sees some of them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "processor_slot.h"

namespace krengine {

class StripedCounter {
 public:
  StripedCounter& operator++() {
    Add(1);
    return *this;
  }
  StripedCounter& operator--() {
    Add(-1);
    return *this;
  }
  void Add(int64_t n) {
    slots_[CurrentProcessorSlot()].value.fetch_add(n, std::memory_order_relaxed);
  }
  int64_t Read() const {
    int64_t sum = 0;
    for (const Slot& slot : slots_) sum += slot.value.load(std::memory_order_relaxed);
    return sum;
  }

 private:
  struct alignas(kCacheLine) Slot {
    std::atomic<int64_t> value{0};
  };

  std::array<Slot, kProcessorSlots> slots_;
};

}  // namespace krengine
