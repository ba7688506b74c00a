// The operating system's id of a thread (the kernel's thread id), written in
// the "t=" field of trace lines. A plain value.
#pragma once

#include <cstdint>

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

class ThreadId {
 public:
  constexpr explicit ThreadId(uint32_t id) : id_(id) {}

  static ThreadId Current();

  constexpr uint32_t Value() const { return id_; }
  // Upper-case hexadecimal without prefix or padding: 3054 gives "BEE".
  WString ToString() const;

 private:
  uint32_t id_;
};

}  // namespace hj::brx::osdep
