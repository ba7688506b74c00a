/*
 * Maps the caller's current processor to a slot below kProcessorSlots, or 0 when the lookup fails.
 */
#include "execution/processor_slot.h"

#include <sched.h>

namespace tarvel {

size_t CurrentProcessorSlot() {
  const int cpu = sched_getcpu();
  return cpu >= 0 ? static_cast<size_t>(cpu) % kProcessorSlots : 0;
}

}  // namespace tarvel
