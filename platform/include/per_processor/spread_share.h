// Shares one object with many threads at once through an owner per
// processor slot, each with its reference count on a cache line of its own:
// taking and dropping a share touches the count of the current processor
// only. The object goes once this and every share handed out have let go,
// and a weak pointer to it expires then, as with one shared_ptr. Share may
// be called from any thread while this lives; the rest is the holder's.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "per_processor/processor_slot.h"

namespace hj::brx {

using osdep::CurrentProcessorSlot;
using osdep::kCacheLine;
using osdep::kProcessorSlots;

template <typename T>
class SpreadShare {
 public:
  SpreadShare() = default;
  // Throws std::bad_alloc (and object is let go as usual).
  explicit SpreadShare(const std::shared_ptr<T>& object) {
    if (object == nullptr) return;
    for (Owner& owner : owners_) {
      owner.share = std::shared_ptr<T>(object.get(), Keeper{object}, LineAllocator<T>());
    }
  }
  SpreadShare(SpreadShare&& other) noexcept : owners_(std::move(other.owners_)) {
    busy_.store(other.busy_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  SpreadShare& operator=(SpreadShare&& other) noexcept {
    owners_ = std::move(other.owners_);
    busy_.store(other.busy_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }

  T* Get() const { return owners_[0].share.get(); }
  // A share for the caller's processor; null when empty.
  std::shared_ptr<T> Share() const { return owners_[CurrentProcessorSlot()].share; }

  // Whether a share handed out is still held. Looks first at the caller's
  // processor, then where it last found one, then at every owner.
  bool Shared() const {
    if (owners_[CurrentProcessorSlot()].share.use_count() > 1) return true;
    const size_t hint = busy_.load(std::memory_order_relaxed);
    if (owners_[hint].share.use_count() > 1) return true;
    for (size_t slot = 0; slot < kProcessorSlots; ++slot) {
      if (owners_[slot].share.use_count() > 1) {
        busy_.store(slot, std::memory_order_relaxed);
        return true;
      }
    }
    return false;
  }

 private:
  // Lets go of the object when the last share of one owner is gone.
  struct Keeper {
    std::shared_ptr<T> object;
    void operator()(T*) { object.reset(); }
  };

  // Gives each owner's count block whole cache lines of its own.
  template <typename U>
  struct LineAllocator {
    using value_type = U;
    LineAllocator() = default;
    template <typename V>
    LineAllocator(const LineAllocator<V>&) {}  // NOLINT: rebinding converts implicitly
    static size_t Bytes(size_t n) {
      return (n * sizeof(U) + kCacheLine - 1) / kCacheLine * kCacheLine;
    }
    U* allocate(size_t n) {
      return static_cast<U*>(::operator new(Bytes(n), std::align_val_t(kCacheLine)));
    }
    void deallocate(U* block, size_t /*n*/) {
      ::operator delete(block, std::align_val_t(kCacheLine));
    }
    friend bool operator==(const LineAllocator&, const LineAllocator&) { return true; }
    friend bool operator!=(const LineAllocator&, const LineAllocator&) { return false; }
  };

  struct alignas(kCacheLine) Owner {
    std::shared_ptr<T> share;
  };

  std::array<Owner, kProcessorSlots> owners_;
  mutable std::atomic<size_t> busy_{0};  // where Shared last found a share
};

}  // namespace hj::brx
