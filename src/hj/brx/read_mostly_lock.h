// A reader/writer lock for maps that every call reads and seldom change: a
// reader locks one processor's slot, a writer every slot, so readers on
// different processors share no cache line. Re-entry is safe (a reader
// reads again on the slot it holds, even after moving processor; a writer may
// read or write again); a reader asking to write is refused. Thread-safe.
#pragma once

#include <array>
#include <cstddef>

#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/processor_slot.h"

namespace hj::brx {

class ReadMostlyLock {
 public:
  // Holds one slot for the life of a scope: readers only.
  class Reading {
   public:
    explicit Reading(ReadMostlyLock& lock);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    ReadMostlyLock& lock_;
    size_t slot_;
  };

  // Holds every slot for the life of a scope: no reader is inside meanwhile.
  class Writing {
   public:
    // Throws std::logic_error, holding nothing, when this thread reads the lock.
    explicit Writing(ReadMostlyLock& lock);
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

   private:
    ReadMostlyLock& lock_;
  };

  // Whether the slot is held by a thread other than the caller (tests only).
  bool SlotHeldElsewhereForTest(size_t slot);

 private:
  // The slots are recursive, so the thread that holds every slot as a writer
  // may also take one as a reader.
  struct alignas(osdep::kCacheLine) Slot {
    osdep::CriticalSection lock;
  };

  std::array<Slot, osdep::kProcessorSlots> slots_;
};

}  // namespace hj::brx
