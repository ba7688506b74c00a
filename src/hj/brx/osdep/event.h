// A signal that threads wait for: manual-reset (stays set and releases every
// waiter until Reset) or auto-reset (each Set releases one waiter, which clears
// it). Shared between the waiting thread and the threads that set it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace hj::brx::osdep {

class Event {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFF;  // a timeout that never ends

  Event(bool manualReset, bool initialState);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Waits until set; an auto-reset event is cleared by the wait that takes it.
  void Wait();
  // As Wait for at most timeoutMs; false when the time ran out unset.
  bool Wait(uint32_t timeoutMs);

 private:
  void TakeSignal();  // with mutex_ held and the event set

  std::mutex mutex_;
  std::condition_variable changed_;
  const bool manualReset_;
  bool signalled_;
};

}  // namespace hj::brx::osdep
