// The system's one mutual-exclusion primitive: a lock that the thread holding
// it may take again (the callers re-enter their locks). Process-wide locks are
// static objects; every other object reached from several threads owns one.
// Not copyable; Lock and Unlock report nothing.
#pragma once

#include <mutex>

namespace hj::brx::osdep {

class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  // Takes the lock when that needs no wait; true when taken.
  bool TryLock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace hj::brx::osdep
