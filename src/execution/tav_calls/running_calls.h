// The calls of one Tav that are inside the engine now, so that a hard stop
// can abort them. A call goes into the shard of the processor it starts on,
// each shard under a lock of its own, so calls that run at once seldom wait
// for one another; a hard stop goes through the shards one by one.
// Thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "hj/brx/osdep/processor_slot.h"
#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/scoped_lock.h"

namespace tarvel {

class TavInstance;

class RunningCalls {
 public:
  // Adds the call to the current shard and runs then() under the same
  // lock; the shard, for Remove. Throws std::bad_alloc with nothing added.
  template <typename Then>
  size_t Add(TavInstance* call, Then&& then) {
    const size_t index = hj::brx::osdep::CurrentProcessorSlot();
    Shard& shard = shards_[index];
    hj::brx::osdep::ScopedLock lock(shard.lock);
    shard.calls.push_back(call);
    then();
    return index;
  }

  // Takes the call out of the shard that Add named and runs then() under its lock.
  template <typename Then>
  void Remove(size_t index, TavInstance* call, Then&& then) {
    Shard& shard = shards_[index];
    hj::brx::osdep::ScopedLock lock(shard.lock);
    EraseFrom(shard.calls, call);
    then();
  }

  // visit(TavInstance*) for every call, under the lock of the call's shard.
  template <typename Visit>
  void ForEach(Visit&& visit) {
    for (Shard& shard : shards_) {
      hj::brx::osdep::ScopedLock lock(shard.lock);
      for (TavInstance* call : shard.calls) visit(call);
    }
  }

  size_t Count();

 private:
  struct alignas(hj::brx::osdep::kCacheLine) Shard {
    hj::brx::osdep::CriticalSection lock;
    std::vector<TavInstance*> calls;
  };

  static void EraseFrom(std::vector<TavInstance*>& calls, TavInstance* call);

  std::array<Shard, hj::brx::osdep::kProcessorSlots> shards_;
};

}  // namespace tarvel
