#include "execution/engine_bridge/read_mostly_lock.h"

namespace tarvel {

ReadMostlyLock::Reading::Reading(ReadMostlyLock& lock)
    : slot_(lock.slots_[hj::brx::osdep::CurrentProcessorSlot()].lock) {
  slot_.Lock();
}

ReadMostlyLock::Reading::~Reading() { slot_.Unlock(); }

// Always in the same order, so two writers never wait for each other's slots.
ReadMostlyLock::Writing::Writing(ReadMostlyLock& lock) : lock_(lock) {
  for (Slot& slot : lock_.slots_) slot.lock.Lock();
}

ReadMostlyLock::Writing::~Writing() {
  for (auto slot = lock_.slots_.rbegin(); slot != lock_.slots_.rend(); ++slot) slot->lock.Unlock();
}

}  // namespace tarvel
