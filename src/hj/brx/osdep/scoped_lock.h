// Holds a CriticalSection for the life of a scope, so that an exception leaving
// the scope releases it too. Belongs to the thread that made it.
#pragma once

#include "hj/brx/osdep/critical_section.h"

namespace hj::brx::osdep {

class ScopedLock {
 public:
  explicit ScopedLock(CriticalSection& section) : section_(section) { section_.Lock(); }
  ~ScopedLock() { section_.Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& section_;
};

}  // namespace hj::brx::osdep
