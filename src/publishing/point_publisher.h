// Writes an entry's points without concurrent events blocking one another: a
// change marks its points dirty (one atomic operation, no lock); the one
// publishing thread writes the dirty points in the entry's order until none is
// left, and a thread finding it at work leaves the writes to it. The latest
// values always reach the library, and no lock is held across a call into it.
// Points are bits below the highest. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>

#include "hj/brx/status_chain.h"

namespace tarvel::status {

class PointPublisher {
 public:
  // write(take, status) writes the points of the bits in take, lowest bit
  // first. A failed write ends the pass; its points stay dirty for the next.
  template <typename Write>
  void Publish(uint32_t points, hj::brx::StatusChain& status, Write write) {
    if (!Mark(points)) return;
    for (uint32_t take = Take(); take != 0; take = Take()) {
      write(take, status);
      if (status.IsError()) {
        Abandon(take);
        return;
      }
    }
  }

 private:
  // Set while a thread publishes; the other bits are the dirty points.
  static constexpr uint32_t kPublishing = 0x80000000u;

  // Adds the points; true when this thread is now the publisher.
  bool Mark(uint32_t points) {
    return (state_.fetch_or(points | kPublishing, std::memory_order_acq_rel) & kPublishing) == 0;
  }
  // The dirty points, cleared; with none left the thread stops publishing.
  uint32_t Take() {
    uint32_t current = state_.load(std::memory_order_acquire);
    for (;;) {
      const uint32_t dirty = current & ~kPublishing;
      if (state_.compare_exchange_weak(current, dirty != 0 ? kPublishing : 0u, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
        return dirty;
      }
    }
  }
  void Abandon(uint32_t points) {
    state_.fetch_or(points, std::memory_order_acq_rel);
    state_.fetch_and(~kPublishing, std::memory_order_release);
  }

  std::atomic<uint32_t> state_{0};
};

}  // namespace tarvel::status
