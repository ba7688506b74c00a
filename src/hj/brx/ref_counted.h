// Reference counting for objects shared with other libraries across threads:
// the atomic count policy and the AddRef/Release implementation that deletes
// the object on its last Release. Counts are sequentially consistent atomics.
#pragma once

#include <atomic>
#include <cstdint>

#include "hj_interface/ref_counted.h"

namespace hj::brx {

class RefCountedThreadSafePolicy {
 public:
  RefCountedThreadSafePolicy() = default;
  RefCountedThreadSafePolicy(const RefCountedThreadSafePolicy&) = delete;
  RefCountedThreadSafePolicy& operator=(const RefCountedThreadSafePolicy&) = delete;
  virtual ~RefCountedThreadSafePolicy() = default;

  uint32_t Increment() { return count_.fetch_add(1) + 1; }
  uint32_t Decrement() { return count_.fetch_sub(1) - 1; }
  uint32_t CountForTest() const { return count_.load(); }

 private:
  std::atomic<uint32_t> count_{0};
};

// Implements Interface's AddRef and Release with Policy. The count starts at 0;
// whoever creates the object takes the first reference.
template <typename Interface, typename Policy = RefCountedThreadSafePolicy>
class RefCountedImplementation : public Interface, public Policy {
 public:
  uint32_t AddRef() override { return Policy::Increment(); }
  uint32_t Release() override {
    const uint32_t remaining = Policy::Decrement();
    if (remaining == 0) delete this;
    return remaining;
  }
};

}  // namespace hj::brx
