// Worker slots and the queue in front of them.
#include "request_scheduler.h"

namespace webserver {

RequestScheduler::Admission RequestScheduler::admit(std::function<void()> resume) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_ < slots_) {
    ++running_;
    return Admission::kRunNow;
  }
  if (static_cast<int>(waiting_.size()) >= queueLimit_) return Admission::kRefused;
  waiting_.push_back(std::move(resume));
  return Admission::kQueued;
}

bool RequestScheduler::tryAcquire() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_ >= slots_) return false;
  ++running_;
  return true;
}

void RequestScheduler::release() {
  std::function<void()> next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.empty()) {
      --running_;
      return;
    }
    next = std::move(waiting_.front());
    waiting_.pop_front();
  }
  next();  // the slot passes to the queued request
}

}  // namespace webserver
