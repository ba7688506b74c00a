// A count of things in progress that many threads raise and lower at once,
// one atomic per processor slot on a cache line of its own, that never goes
// below 0: no slot ever does, so a slot above 0 proves the sum is too, and a
// lowering takes its one from whichever slot holds one. A thing begun on one
// processor may so end on another without a negative slot that would hide a
// running one from a sum. Thread-safe.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "hj/brx/osdep/processor_slot.h"

namespace hj::brx {

class SpreadGauge {
 public:
  void Raise() {
    slots_[osdep::CurrentProcessorSlot()].value.fetch_add(1, std::memory_order_relaxed);
  }
  // Takes one away, from the current processor's slot when it holds one,
  // else from the first other that does; false when it found none. Exact
  // (false only when the sum is 0) while no other thread raises or lowers;
  // otherwise a slot that gained its one after it was looked at may be
  // missed, so the caller then asks again with the others held off.
  bool TryLower() {
    const size_t own = osdep::CurrentProcessorSlot();
    if (TakeFrom(own)) return true;
    for (size_t slot = 0; slot < osdep::kProcessorSlots; ++slot) {
      if (slot != own && TakeFrom(slot)) return true;
    }
    return false;
  }
  // A sum of relaxed loads: exact while no other thread raises or lowers.
  int64_t Sum() const {
    int64_t sum = 0;
    for (const Slot& slot : slots_) sum += slot.value.load(std::memory_order_relaxed);
    return sum;
  }

 private:
  bool TakeFrom(size_t slot) {
    std::atomic<int64_t>& value = slots_[slot].value;
    int64_t seen = value.load(std::memory_order_relaxed);
    while (seen > 0) {
      if (value.compare_exchange_weak(seen, seen - 1, std::memory_order_relaxed)) return true;
    }
    return false;
  }

  struct alignas(osdep::kCacheLine) Slot {
    std::atomic<int64_t> value{0};
  };
  std::array<Slot, osdep::kProcessorSlots> slots_;
};

}  // namespace hj::brx
