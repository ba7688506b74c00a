// Writes an entry's points without concurrent events blocking one another: a
// change marks its points dirty; the one publishing thread writes the dirty
// points in the entry's order until none is left, and a thread finding it at
// work leaves the writes to it. The latest values always reach the library,
// and no lock is held across a call into it. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>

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
  // Adds the points; true when this thread is now the publisher.
  bool Mark(uint32_t points) {
    std::lock_guard<std::mutex> lock(mutex_);
    dirty_ |= points;
    if (publishing_) return false;
    publishing_ = true;
    return true;
  }
  // The dirty points, cleared; with none left the thread stops publishing.
  uint32_t Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t take = dirty_;
    dirty_ = 0;
    publishing_ = take != 0;
    return take;
  }
  void Abandon(uint32_t points) {
    std::lock_guard<std::mutex> lock(mutex_);
    dirty_ |= points;
    publishing_ = false;
  }

  std::mutex mutex_;
  uint32_t dirty_ = 0;
  bool publishing_ = false;
};

}  // namespace tarvel::status
