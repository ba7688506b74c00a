// Reader/writer locks with the same two scopes, Reading and Writing.
// ReadMostlyMutex is for tables that every call reads and that change
// seldom: a reader locks only the mutex of its processor's slot, a writer
// every slot in turn, so readers on different processors never share a
// cache line. SharedMutex is one std::shared_mutex, for tables that calls
// change. Neither is re-entrant. Thread-safe.
#pragma once

#include <array>
#include <mutex>
#include <shared_mutex>

#include "per_processor.h"

namespace krengine {

class ReadMostlyMutex {
 public:
  class Reading {
   public:
    explicit Reading(const ReadMostlyMutex& lock)
        : slot_(lock.slots_[CurrentProcessorSlot()].mutex) {
      slot_.lock();
    }
    ~Reading() { slot_.unlock(); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    std::mutex& slot_;
  };

  // Always in the same order, so two writers never wait for each other's slots.
  class Writing {
   public:
    explicit Writing(ReadMostlyMutex& lock) : lock_(lock) {
      for (Slot& slot : lock_.slots_) slot.mutex.lock();
    }
    ~Writing() {
      for (Slot& slot : lock_.slots_) slot.mutex.unlock();
    }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

   private:
    ReadMostlyMutex& lock_;
  };

 private:
  struct alignas(kCacheLine) Slot {
    mutable std::mutex mutex;
  };

  std::array<Slot, kProcessorSlots> slots_;
};

class SharedMutex {
 public:
  class Reading {
   public:
    explicit Reading(const SharedMutex& lock) : lock_(lock.mutex_) {}

   private:
    std::shared_lock<std::shared_mutex> lock_;
  };
  class Writing {
   public:
    explicit Writing(SharedMutex& lock) : lock_(lock.mutex_) {}

   private:
    std::unique_lock<std::shared_mutex> lock_;
  };

 private:
  mutable std::shared_mutex mutex_;
};

}  // namespace krengine
