#include "hj/brx/read_mostly_lock.h"

#include <stdexcept>
#include <vector>

namespace hj::brx {

namespace {

// A read this thread holds: the slot it took first, and how often it holds it.
struct HeldRead {
  const ReadMostlyLock* lock;
  size_t slot;
  size_t depth;
};

// The locks this thread reads; a handful at most, so a list. A read made in
// the thread's last destructors, after the list itself is gone (a registry
// destroyed at exit reads its lock then), takes its slot untracked.
struct ThreadReads {
  std::vector<HeldRead> held;
  ~ThreadReads();
};
thread_local bool t_readsGone = false;
thread_local ThreadReads t_reads;
ThreadReads::~ThreadReads() { t_readsGone = true; }

HeldRead* FindRead(const ReadMostlyLock* lock) {
  if (t_readsGone) return nullptr;
  for (HeldRead& held : t_reads.held) {
    if (held.lock == lock) return &held;
  }
  return nullptr;
}

}  // namespace

// Again on the slot this thread holds: a writer that has taken the slots up
// to this one waits for it, so a slot of the new processor could be the
// writer's already.
ReadMostlyLock::Reading::Reading(ReadMostlyLock& lock) : lock_(lock) {
  HeldRead* held = FindRead(&lock);
  if (held != nullptr) {
    slot_ = held->slot;
    ++held->depth;
  } else {
    slot_ = osdep::CurrentProcessorSlot();
    if (!t_readsGone)
      t_reads.held.push_back(HeldRead{&lock, slot_, 1});  // may throw, holding nothing
  }
  lock_.slots_[slot_].lock.Lock();
}

ReadMostlyLock::Reading::~Reading() {
  lock_.slots_[slot_].lock.Unlock();
  HeldRead* held = FindRead(&lock_);
  if (held != nullptr && --held->depth == 0) {
    *held = t_reads.held.back();
    t_reads.held.pop_back();
  }
}

// Always in the same order, so two writers never wait for each other's slots.
ReadMostlyLock::Writing::Writing(ReadMostlyLock& lock) : lock_(lock) {
  if (FindRead(&lock) != nullptr) {
    throw std::logic_error("a reader of a read-mostly lock asked to write");
  }
  for (Slot& slot : lock_.slots_) slot.lock.Lock();
}

ReadMostlyLock::Writing::~Writing() {
  for (auto slot = lock_.slots_.rbegin(); slot != lock_.slots_.rend(); ++slot) slot->lock.Unlock();
}

bool ReadMostlyLock::SlotHeldElsewhereForTest(size_t slot) {
  if (!slots_[slot].lock.TryLock()) return true;
  slots_[slot].lock.Unlock();
  return false;
}

}  // namespace hj::brx
