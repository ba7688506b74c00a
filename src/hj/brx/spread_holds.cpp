#include "hj/brx/spread_holds.h"

namespace hj::brx {

// Sequentially consistent, so that of a Drop and Close (or two Drops) that
// run at once the later one sees the other's change: the last to leave
// always finds the sum at 0.
bool SpreadHolds::Drop() {
  slots_[osdep::CurrentProcessorSlot()].count.fetch_sub(1, std::memory_order_seq_cst);
  return closed_.load(std::memory_order_seq_cst) && Last();
}

bool SpreadHolds::Close() {
  closed_.store(true, std::memory_order_seq_cst);
  return Last();
}

// Every Take came before Close, so a sum of 0 means every hold is gone.
bool SpreadHolds::Last() {
  int64_t holds = 0;
  for (const Slot& slot : slots_) holds += slot.count.load(std::memory_order_seq_cst);
  return holds == 0 && !deleted_.exchange(true, std::memory_order_acq_rel);
}

}  // namespace hj::brx
