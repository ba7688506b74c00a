// Holds on an object that the threads of many calls take and drop at once,
// each counted on the slot of the processor it runs on, so that they never
// fight over one count. The object lives while its owner or any hold keeps
// it: exactly one of Close (the owner letting go) and the Drops after it
// answers true, and that caller deletes the object. Take only where the
// owner is known to hold it still. Thread-safe.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "hj/brx/osdep/processor_slot.h"

namespace hj::brx {

class SpreadHolds {
 public:
  void Take() {
    slots_[osdep::CurrentProcessorSlot()].count.fetch_add(1, std::memory_order_relaxed);
  }
  // True when this was the last hold and the owner has let go.
  bool Drop();
  // The owner lets go; true when no hold is left.
  bool Close();

 private:
  // True for the one caller that sees no owner and no hold left.
  bool Last();

  struct alignas(osdep::kCacheLine) Slot {
    std::atomic<int64_t> count{0};  // a hold dropped on another processor makes one negative
  };
  std::array<Slot, osdep::kProcessorSlots> slots_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> deleted_{false};
};

}  // namespace hj::brx
