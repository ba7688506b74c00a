// The abort request of one Tav reference: raised from any thread, seen by
// the run at its next step or inside any wait within microseconds. An abort
// that arrives while no run is going stays pending and ends the next run at
// once, so an abort sent just before a run begins is never lost.
// Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace krengine {

class AbortSignal {
 public:
  void Raise() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ = true;
    }
    wake_.notify_all();
  }

  // True (and cleared) when an abort is pending.
  bool Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Consume();
  }

  // Waits up to `timeout`, or without limit when it is negative; true (and
  // cleared) when an abort came.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeout.count() < 0) {
      wake_.wait(lock, [this] { return pending_; });
    } else {
      wake_.wait_for(lock, timeout, [this] { return pending_; });
    }
    return Consume();
  }

 private:
  bool Consume() {
    const bool was = pending_;
    pending_ = false;
    return was;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
};

}  // namespace krengine
