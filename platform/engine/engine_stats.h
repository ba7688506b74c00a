// Counters of one loaded engine that the test-only exports report: starts,
// file loads, opens, runs and aborts. Live counts of ids and handles come
// from their owners. Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace krengine {

struct EngineStats {
  std::atomic<int64_t> starts{0}, secondStarts{0}, stops{0}, badTokens{0};
  std::atomic<int64_t> tavFileLoads{0}, opens{0}, opensWithPassword{0};
  std::atomic<int64_t> runsStarted{0}, runsAborted{0}, abortRequests{0};

  void RunBegan() {
    ++runsStarted;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++inProgress_;
    }
    changed_.notify_all();
  }

  void RunEnded(bool aborted) {
    if (aborted) ++runsAborted;
    std::lock_guard<std::mutex> lock(mutex_);
    --inProgress_;
  }

  int64_t RunsInProgress() {
    std::lock_guard<std::mutex> lock(mutex_);
    return inProgress_;
  }

  bool WaitRunning(int64_t runs, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return inProgress_ >= runs; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t inProgress_ = 0;
};

}  // namespace krengine
