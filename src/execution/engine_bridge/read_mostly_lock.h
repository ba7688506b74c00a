// A reader/writer lock for maps that every call reads and administration
// seldom changes: a reader locks only the slot of its processor, a writer
// every slot in turn, so readers on different processors never share a
// cache line. The slots are CriticalSections, so a thread may take the lock
// again in either mode. Thread-safe.
#pragma once

#include <array>
#include <cstddef>

#include "hj/brx/osdep/processor_slot.h"
#include "hj/brx/osdep/critical_section.h"

namespace tarvel {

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
    hj::brx::osdep::CriticalSection& slot_;
  };

  // Holds every slot for the life of a scope: no reader is inside meanwhile.
  class Writing {
   public:
    explicit Writing(ReadMostlyLock& lock);
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

   private:
    ReadMostlyLock& lock_;
  };

 private:
  struct alignas(hj::brx::osdep::kCacheLine) Slot {
    hj::brx::osdep::CriticalSection lock;
  };

  std::array<Slot, hj::brx::osdep::kProcessorSlots> slots_;
};

}  // namespace tarvel
