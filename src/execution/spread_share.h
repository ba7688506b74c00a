// Shares one object with the threads of many calls at once through an owner
// per processor slot, each with its reference count on a cache line of its
// own: taking and dropping a share touches the count of the current
// processor only, never one that every call fights over. The object goes
// once this and every share handed out have let go, as with one shared_ptr.
// Share may be called from any thread while this lives; the rest is the
// holder's.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "execution/processor_slot.h"

namespace tarvel {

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

  // A share for the caller's processor; null when empty.
  std::shared_ptr<T> Share() const { return owners_[CurrentProcessorSlot()].share; }
  T* Get() const { return owners_[0].share.get(); }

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
};

}  // namespace tarvel
