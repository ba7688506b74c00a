// A fake of where Tav calls report: counts active calls the way a loaded
// service does (and the most seen at once), and records begin and end
// events. Thread-safe; tests wait on it for a number of ended calls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "execution/tav_calls/tav_call_hooks.h"

namespace tarvel::testing {

class RecordingHooks : public ActiveCallCounter, public TavCallEvents {
 public:
  void IncrementActiveThreadCnt(uint32_t /*serviceHandle*/, hj::brx::StatusChain& status) override {
    if (status.IsError()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++active_;
    if (active_ > peak_) peak_ = active_;
  }
  void DecrementActiveThreadCnt(uint32_t /*serviceHandle*/, hj::brx::StatusChain& status) override {
    if (status.IsError()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    --active_;
  }
  void EventTavInstanceBegin(uint32_t /*serviceHandle*/, const hj::brx::WString& tavName) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back("begin " + std::string(hj::brx::NString(tavName).c_str()));
  }
  void EventTavInstanceEnd(uint32_t /*serviceHandle*/, const hj::brx::WString& tavName,
                           hj::brx::AbsTime /*duration*/) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back("end " + std::string(hj::brx::NString(tavName).c_str()));
    ++ends_;
    changed_.notify_all();
  }

  TavCallHooks Hooks() { return TavCallHooks(*this, *this); }

  int Active() {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
  }
  int Peak() {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // Whether `count` calls have ended, waiting up to 10 s for them.
  bool WaitEnds(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return ends_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int active_ = 0;
  int peak_ = 0;
  int ends_ = 0;
  std::vector<std::string> events_;
};

}  // namespace tarvel::testing
