// How long one direction of a request's transfer (its body, or its answer) may
// still take: each wait at most the I/O timeout, and the whole no slower than the
// minimum rate once the first timeout has passed, so that a client trickling bytes
// cannot hold a connection or a worker for long. One thread at a time.
#pragma once

#include <chrono>
#include <cstdint>

namespace webserver {

class TransferPace {
 public:
  using Clock = std::chrono::steady_clock;

  // minimumRate in bytes per second; 0 leaves only the per-wait timeout.
  TransferPace(std::chrono::milliseconds waitTimeout, int64_t minimumRate)
      : wait_(waitTimeout), rate_(minimumRate) {}

  void start(Clock::time_point now = Clock::now()) {
    start_ = last_ = now;
    bytes_ = 0;
  }
  void progress(int64_t bytes, Clock::time_point now = Clock::now()) {
    bytes_ += bytes;
    if (bytes > 0) last_ = now;
  }
  Clock::time_point deadline() const {
    const Clock::time_point waited = last_ + wait_;
    if (rate_ <= 0) return waited;
    const Clock::time_point paced =
        start_ + wait_ + std::chrono::microseconds(bytes_ * 1000000 / rate_);
    return paced < waited ? paced : waited;
  }

 private:
  std::chrono::milliseconds wait_;
  int64_t rate_;
  Clock::time_point start_;
  Clock::time_point last_;
  int64_t bytes_ = 0;
};

}  // namespace webserver
