// Writes an entry's points without concurrent events blocking one another: a
// change marks its points dirty (one atomic operation, no lock); the thread
// that finds no publisher at work becomes the publisher and writes the dirty
// points once, in the entry's order. Points marked meanwhile by other threads
// are left to the status manager's writer thread, so no event writes more
// than one pass however many threads keep marking. The latest values always
// reach the library, and no lock is held across a call into it. Points are
// bits below the highest. Thread-safe; the owner calls Stop before it releases
// what the writes use.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "hj/brx/status_chain.h"
#include "publishing/point_writer.h"

namespace tarvel::status {

class PointPublisher {
 public:
  // write(take, status) writes the points of the bits in take, lowest bit
  // first; the writer's thread calls it too.
  using Write = std::function<void(uint32_t take, hj::brx::StatusChain& status)>;

  PointPublisher(PointWriter& writer, Write write) : writer_(writer), write_(std::move(write)) {}
  PointPublisher(const PointPublisher&) = delete;
  PointPublisher& operator=(const PointPublisher&) = delete;

  // Marks the points and, when no other thread publishes, writes one pass. A
  // failed write ends the pass; its points stay dirty for the next event.
  void Publish(uint32_t points, hj::brx::StatusChain& status) {
    if (Mark(points) && Pass(status)) writer_.Post(this);
  }
  // On the writer's thread: one more pass; true while points are left.
  bool WriteLeft() {
    hj::brx::StatusChain own;
    return Pass(own);
  }
  // Returns once no write of this publisher runs or waits on the writer.
  void Stop() { writer_.Forget(this); }

 private:
  // Set while a thread publishes; the other bits are the dirty points.
  static constexpr uint32_t kPublishing = 0x80000000u;

  // Adds the points; true when this thread is now the publisher.
  bool Mark(uint32_t points) {
    return (state_.fetch_or(points | kPublishing, std::memory_order_acq_rel) & kPublishing) == 0;
  }
  // Writes the points dirty now; true when more were marked meanwhile, and the
  // publisher's part is kept for the writer.
  bool Pass(hj::brx::StatusChain& status) {
    const uint32_t take = state_.fetch_and(kPublishing, std::memory_order_acq_rel) & ~kPublishing;
    if (take != 0) write_(take, status);
    if (status.IsError()) {
      Abandon(take);
      return false;
    }
    uint32_t idle = kPublishing;
    return !state_.compare_exchange_strong(idle, 0u, std::memory_order_acq_rel,
                                           std::memory_order_acquire);
  }
  void Abandon(uint32_t points) {
    state_.fetch_or(points, std::memory_order_acq_rel);
    state_.fetch_and(~kPublishing, std::memory_order_release);
  }

  PointWriter& writer_;
  const Write write_;
  std::atomic<uint32_t> state_{0};
};

}  // namespace tarvel::status
