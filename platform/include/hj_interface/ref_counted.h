// The binary reference interface that objects crossing between the runtime
// and the libraries it loads share: AddRef and Release are the first two
// virtual slots of every interface derived from it. Counting and deletion are
// the implementer's; both calls may come from any thread.
#pragma once

#include <cstdint>

namespace hj::brx {

class IRefCounted {
 public:
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IRefCounted() = default;
};

}  // namespace hj::brx
