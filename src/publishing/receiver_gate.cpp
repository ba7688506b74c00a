/*
 * Counts the callbacks inside under one mutex, so Close misses none.
 */
#include "publishing/receiver_gate.h"

namespace tarvel::status {

ReceiverGate::Pass::Pass(ReceiverGate& gate) : gate_(gate) {
  std::lock_guard<std::mutex> lock(gate_.mutex_);
  open_ = !gate_.closed_;
  if (open_) ++gate_.inside_;
}

ReceiverGate::Pass::~Pass() {
  if (!open_) return;
  std::lock_guard<std::mutex> lock(gate_.mutex_);
  if (--gate_.inside_ == 0) gate_.idle_.notify_all();
}

void ReceiverGate::Close() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Set before the wait gives up the mutex: later passes find it closed and the count can only
  // fall.
  closed_ = true;
  idle_.wait(lock, [this] { return inside_ == 0; });
}

}  // namespace tarvel::status
