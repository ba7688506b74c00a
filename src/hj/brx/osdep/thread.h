// The base of the system's own threads: a subclass gives the body (proc) and
// its owner starts it and joins it before destroying the object. Start, Join
// and destruction belong to the owner's thread; proc runs on the new thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace hj::brx::osdep {

class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // An owner that never joined leaves the thread running on its own, as the
  // system's threads do when their handle is dropped.
  virtual ~Thread();

  // Runs proc on a new thread with the platform's default stack (stackSize is
  // accepted for the callers' sake; every one passes 0). Creation failing
  // throws WinError; starting a thread that runs and was not joined throws
  // InvalidOperation.
  void Start(uint32_t stackSize = 0);
  // Waits for proc to return. Harmless on a thread never started or joined.
  void Join();
  // From Start until Join.
  bool IsRunning() const { return running_.load(); }

 protected:
  // The thread's body; its result is the thread's exit code.
  virtual uint32_t proc() = 0;

 private:
  static void ThreadEntry(Thread* self);

  std::thread thread_;
  std::atomic<bool> running_{false};
};

// Suspends the calling thread for ms milliseconds.
void Sleep(uint32_t ms);

}  // namespace hj::brx::osdep
