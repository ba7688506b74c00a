// Counters of one loaded engine that the test-only exports report: starts,
// file loads, opens, runs and aborts. Live counts of ids and handles come
// from their owners. Thread-safe; counting takes no lock, so runs on many
// threads do not meet here.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "striped_counter.h"

namespace krengine {

struct EngineStats {
  StripedCounter starts, secondStarts, stops, badTokens;
  StripedCounter tavFileLoads, opens, opensWithPassword;
  StripedCounter runsStarted, runsAborted, abortRequests;

  void RunBegan() {
    ++runsStarted;
    ++inProgress_;
  }

  void RunEnded(bool aborted) {
    if (aborted) ++runsAborted;
    --inProgress_;
  }

  int64_t RunsInProgress() const { return inProgress_.Read(); }

  // Looks every 100 microseconds, so that runs never have a waiter to wake.
  bool WaitRunning(int64_t runs, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (RunsInProgress() < runs) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
  }

 private:
  StripedCounter inProgress_;
};

}  // namespace krengine
