// How a routing template finds the handle of the Tav it runs: the registry of
// loaded services answers. Service management implements it; a template holds
// a reference, so the lookup outlives every template. Called from many
// request threads at once, so implementations must be thread-safe.
#pragma once

#include <cstdint>

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace tarvel {

class TavHandleLookup {
 public:
  virtual ~TavHandleLookup() = default;

  // The handle of the Tav named tavName in the service serviceHandle, looking
  // in its web-method Tavs and then its auxiliary ones; 0 when the service or
  // the Tav is unknown.
  virtual uint32_t GetWebServicePathByHandle(uint32_t serviceHandle,
                                             const hj::brx::WString& tavName,
                                             hj::brx::StatusChain& status) = 0;
};

}  // namespace tarvel
