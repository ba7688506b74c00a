/*
 * Keeps one flag under a mutex: Set raises it and wakes waiters, and a successful wait takes the
 * signal before it releases that lock.
 */
#include "hj/brx/osdep/event.h"

#include <chrono>

namespace hj::brx::osdep {

Event::Event(bool manualReset, bool initialState)
    : manualReset_(manualReset), signalled_(initialState) {}

void Event::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = true;
  if (manualReset_) {
    changed_.notify_all();
  } else {
    // One waiter is enough, as it clears the flag; two Sets before any wait count as one.
    changed_.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

void Event::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return signalled_; });
  TakeSignal();
}

bool Event::Wait(uint32_t timeoutMs) {
  if (timeoutMs == kInfinite) {
    Wait();
    return true;
  }
  // The deadline is fixed once, so wakeups without a signal do not prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_until(lock, deadline, [this] { return signalled_; })) return false;
  TakeSignal();
  return true;
}

void Event::TakeSignal() {
  if (!manualReset_) signalled_ = false;
}

}  // namespace hj::brx::osdep
