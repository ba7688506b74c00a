// The per-processor helpers that the engine shares with the runtime
// (platform/include/per_processor/), under the engine's own namespace.
#pragma once

#include "per_processor/processor_slot.h"
#include "per_processor/spread_count.h"
#include "per_processor/spread_share.h"

namespace krengine {

using hj::brx::SpreadCount;
using hj::brx::SpreadShare;
using hj::brx::osdep::CurrentProcessorSlot;
using hj::brx::osdep::kCacheLine;
using hj::brx::osdep::kProcessorSlots;

}  // namespace krengine
