// The abort request of one Tav reference: raised from any thread, seen by
// the run at its next step or inside any wait within microseconds. An abort
// that arrives while no run is going stays pending and ends the next run at
// once, so an abort sent just before a run begins is never lost.
// Thread-safe; only raising and waiting take the mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace krengine {

class AbortSignal {
 public:
  void Raise() {
    {
      // Under the mutex, so a waiter between its check and its wait sees it.
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
  }

  // True (and cleared) when an abort is pending. Takes no lock: a run asks
  // at every step.
  bool Take() {
    return pending_.load(std::memory_order_acquire) &&
           pending_.exchange(false, std::memory_order_acq_rel);
  }

  // Waits up to `timeout`, or without limit when it is negative; true (and
  // cleared) when an abort came.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto raised = [this] { return pending_.load(std::memory_order_acquire); };
    if (timeout.count() < 0) {
      wake_.wait(lock, raised);
    } else {
      wake_.wait_for(lock, timeout, raised);
    }
    return pending_.exchange(false, std::memory_order_acq_rel);
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> pending_{false};
};

}  // namespace krengine
