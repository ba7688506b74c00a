// What every payload object of the stand-in shares: its atomic count, the
// process-wide count of live objects, and the factory helper.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "dynamicdata/qdd_guts.h"

namespace qdd {

constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002u);  // E_NOINTERFACE

inline std::atomic<int64_t>& LiveObjects() {
  static std::atomic<int64_t> live{0};
  return live;
}

inline bool SameId(const InterfaceId& a, const InterfaceId& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// AddRef, Release and the live count for every family.
template <typename Interface>
class Counted : public Interface {
 public:
  Counted() { LiveObjects().fetch_add(1); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  virtual ~Counted() { LiveObjects().fetch_sub(1); }

  uint32_t AddRef() override { return references_.fetch_add(1) + 1; }
  uint32_t Release() override {
    const uint32_t left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  void Reserved() override {}

 private:
  std::atomic<uint32_t> references_{1};
};

// A new object with one reference, or null when memory runs out.
template <typename Object, typename... Arguments>
IGuts* Make(Arguments... arguments) {
  try {
    return new Object(arguments...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qdd
