// Counters of one loaded engine that the test-only exports report: starts,
// file loads, opens, runs and aborts. Live counts of ids and handles come
// from their owners. Thread-safe; counting takes no lock, so runs on many
// threads do not meet here.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "per_processor.h"

namespace krengine {

struct EngineStats {
  SpreadCount starts, secondStarts, stops, badTokens;
  SpreadCount tavFileLoads, opens, opensWithPassword;
  SpreadCount runsStarted, runsAborted, abortRequests;

  void RunBegan() {
    runsStarted.Add(1);
    inProgress_.Add(1);
  }

  void RunEnded(bool aborted) {
    if (aborted) runsAborted.Add(1);
    inProgress_.Add(-1);
  }

  int64_t RunsInProgress() const { return inProgress_.Sum(); }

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
  SpreadCount inProgress_;
};

}  // namespace krengine
