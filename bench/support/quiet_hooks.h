// Where a benchmark's Tav calls report: nowhere, so that only the runtime's
// own work is measured. Stateless; one instance may serve every thread.
#pragma once

#include <cstdint>

#include "execution/tav_calls/tav_call_hooks.h"

namespace bench {

struct QuietHooks : tarvel::ActiveCallCounter, tarvel::TavCallEvents {
  void IncrementActiveThreadCnt(uint32_t, hj::brx::StatusChain&) override {}
  void DecrementActiveThreadCnt(uint32_t, hj::brx::StatusChain&) override {}
  void EventTavInstanceBegin(uint32_t, const hj::brx::WString&) override {}
  void EventTavInstanceEnd(uint32_t, const hj::brx::WString&, hj::brx::AbsTime) override {}
};

}  // namespace bench
